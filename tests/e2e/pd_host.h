/* Running the real Pd host on generated patches, for the end-to-end tests. */
#ifndef SORVANE_PD_HOST_H
#define SORVANE_PD_HOST_H

#include <string>
#include <vector>

namespace host {

/* a patch built box by box; boxes are numbered in the order they are added */
class Patch {
public:
    int obj(const std::string &text);           /* #X obj */
    int msg(const std::string &text);           /* #X msg (text as in the file) */
    void connect(int from, int outlet, int to, int inlet);
    /* a subpatch holding these lines, e.g. for block~ */
    Patch &sub(const std::string &name);
    std::string text(bool top = true) const;
private:
    std::vector<std::string> lines_;
    std::vector<Patch> subs_;
    std::vector<std::pair<int, std::string>> sub_at_;
    int count_ = 0;
    int y_ = 10;
};

struct Run {
    int status;             /* exit status of pd */
    std::string console;    /* what pd printed (stderr) */
};

/* a scratch folder for one test, removed with the object */
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path;
};

/* pd -nogui -batch -noaudio -noprefs -stderr -path <module> -r sr -open main.pd,
   run in dir, bounded by a timeout; `env` goes before the command, and
   with_path false leaves the module to Pd's own search */
Run run_pd(const std::string &dir, const Patch &p, int sr = 48000,
    const std::string &env = "", bool with_path = true);

/* 32-bit float WAV files, channels interleaved */
void write_wav(const std::string &path, const std::vector<std::vector<float>> &chans, int sr);
std::vector<std::vector<float>> read_wav(const std::string &path);

/* what tabwrite~ stores for a sample: NaN, infinities and magnitudes
   below 2^-63 or from 2^65 up become 0 */
float as_stored(float f);

/* the console's lines, without leading blanks and empty lines */
std::vector<std::string> lines(const std::string &console);

} // namespace host

#endif
