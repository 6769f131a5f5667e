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
    std::string mismatch;   /* where a render differs from the build machine's */
};

/* The Pd that runs the tests: by default the build machine's pd with the
 * module just built.  SORVANE_E2E_PD (a command, e.g. a Pd under qemu or
 * wine) and SORVANE_E2E_MODULE_DIR (the module built for it) name another;
 * SORVANE_E2E_STORES_ALL=1 says that its tabwrite~ stores every float as
 * it is, and =finite every finite float (NaN and infinities as 0: a Pd
 * with 64-bit floats, whose tables are written to a float file).  Renders
 * in another Pd are also rendered by the build machine's and must give the
 * same bits. */
struct Host {
    std::string pd;
    std::string module_dir;
    bool stores_all;
    bool native;
    bool stores_nonfinite = true;   /* with stores_all: NaN and infinities too */
};
const Host &host_under_test();
const Host &native_host();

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
    const std::string &env = "", bool with_path = true,
    const Host &h = host_under_test());

/* 32-bit float WAV files, channels interleaved */
void write_wav(const std::string &path, const std::vector<std::vector<float>> &chans, int sr);
std::vector<std::vector<float>> read_wav(const std::string &path);

/* what tabwrite~ stores for a sample in the Pd under test: on amd64 and
   32-bit ARM NaN, infinities and magnitudes below 2^-63 or from 2^65 up
   become 0; `under_test` false gives the rule of the build machine */
float as_stored(float f, bool under_test = true);

/* the console's lines, without leading blanks and empty lines */
std::vector<std::string> lines(const std::string &console);

} // namespace host

#endif
