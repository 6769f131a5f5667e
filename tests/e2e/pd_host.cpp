/*
 * Builds Pd patches as text, runs them in a separate pd process and reads back what it printed and
 * recorded. A Patch gathers boxes and connections as file lines, and run_pd() saves its text() as
 * main.pd in the caller's folder before starting pd there. Audio passes between the processes as
 * WAV files, for which write_wav() and read_wav() are the two ends. as_stored() predicts what a
 * host's tables do to a sample on the way.
 */
#include "pd_host.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SORVANE_MODULE_DIR
#error "SORVANE_MODULE_DIR must name the folder of the built module"
#endif

namespace host {

// The returned index is the number connect() takes. It comes from count_ and not from the size of
// lines_, which also holds connections.
int Patch::obj(const std::string &text)
{
    lines_.push_back("#X obj 10 " + std::to_string(y_) + " " + text + ";");
    y_ += 25;
    return count_++;
}

int Patch::msg(const std::string &text)
{
    lines_.push_back("#X msg 10 " + std::to_string(y_) + " " + text + ";");
    y_ += 25;
    return count_++;
}

void Patch::connect(int from, int outlet, int to, int inlet)
{
    lines_.push_back("#X connect " + std::to_string(from) + " " + std::to_string(outlet) +
        " " + std::to_string(to) + " " + std::to_string(inlet) + ";");
}

// The reference points into subs_, so it holds only until the next sub() on this patch, which may
// move the elements.
Patch &Patch::sub(const std::string &name)
{
    subs_.emplace_back();
    /* the subpatch is a box of this patch, numbered here */
    sub_at_.push_back({(int)lines_.size(), name});
    // An empty line keeps the subpatch's place; text() writes the nested canvas there instead.
    lines_.push_back("");
    count_++;
    return subs_.back();
}

std::string Patch::text(bool top) const
{
    std::ostringstream s;
    s << (top ? "#N canvas 0 0 600 400 12;\n" : "");
    size_t k = 0;
    for (size_t i = 0; i < lines_.size(); i++)
    {
        if (k < sub_at_.size() && sub_at_[k].first == (int)i)
        {
            s << "#N canvas 0 0 400 300 " << sub_at_[k].second << " 0;\n";
            s << subs_[k].text(false);
            s << "#X restore 300 " << (10 + 25 * i) << " pd " << sub_at_[k].second << ";\n";
            k++;
        }
        else
            s << lines_[i] << "\n";
    }
    return s.str();
}

TempDir::TempDir()
{
    char tmpl[] = "/tmp/sorvane-e2e-XXXXXX";
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

static std::string env_or(const char *name, const char *otherwise)
{
    const char *v = getenv(name);
    return v && *v ? v : otherwise;
}

const Host &native_host()
{
    static const Host h{"pd", SORVANE_MODULE_DIR, false, true};
    return h;
}

// The environment is read on the first call only. "finite" gives stores_all true and
// stores_nonfinite false, "1" gives both true, and with "0" stores_all is false, so as_stored()
// does not look at the other flag.
const Host &host_under_test()
{
    static const Host h = [] {
        const std::string stores = env_or("SORVANE_E2E_STORES_ALL", "0");
        Host t{env_or("SORVANE_E2E_PD", "pd"),
            env_or("SORVANE_E2E_MODULE_DIR", SORVANE_MODULE_DIR),
            stores == "1" || stores == "finite", false};
        t.stores_nonfinite = stores != "finite";
        t.native = t.pd == "pd" && t.module_dir == SORVANE_MODULE_DIR;
        return t;
    }();
    return h;
}

Run run_pd(const std::string &dir, const Patch &p, int sr, const std::string &env,
    bool with_path, const Host &h)
{
    {
        // The inner scope closes the file, so main.pd is complete before pd opens it.
        std::ofstream f(dir + "/main.pd");
        f << p.text();
    }
    /* the console goes to a file: a pipe may be held open by processes that
       outlive pd (wine's server) */
    std::string path = with_path ? "-path '" + h.module_dir + "' " : "";
    // h.pd stays unquoted so that it can be a command with arguments, while the two folders stand
    // in single quotes and must not contain one.
    std::string cmd = "cd '" + dir + "' && " + env + " timeout 120 " + h.pd +
        " -nogui -batch -noaudio -noprefs -stderr " + path + "-r " + std::to_string(sr) +
        " -open main.pd >console.txt 2>&1";
    int st = system(cmd.c_str());
    Run r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, "", ""};
    std::ifstream f(dir + "/console.txt", std::ios::binary);
    r.console.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    r.console.erase(std::remove(r.console.begin(), r.console.end(), '\r'), r.console.end());
    return r;
}

static void put32(std::string &s, uint32_t v) { s.append((const char *)&v, 4); }
static void put16(std::string &s, uint16_t v) { s.append((const char *)&v, 2); }

// Needs at least one channel, and every channel as long as the first, whose length is used for
// all. Two channels at 48000 Hz give a byte rate of 384000 and 8 bytes per frame.
void write_wav(const std::string &path, const std::vector<std::vector<float>> &chans, int sr)
{
    uint16_t nc = (uint16_t)chans.size();
    uint32_t n = (uint32_t)chans[0].size();
    std::string fmt, data;
    put16(fmt, 3); put16(fmt, nc); put32(fmt, sr); put32(fmt, sr * nc * 4);
    put16(fmt, nc * 4); put16(fmt, 32);
    for (uint32_t i = 0; i < n; i++)
        for (auto &c : chans)
            data.append((const char *)&c[i], 4);
    std::string body = "WAVEfmt ";
    put32(body, (uint32_t)fmt.size());
    body += fmt + "data";
    put32(body, (uint32_t)data.size());
    body += data;
    std::string file = "RIFF";
    put32(file, (uint32_t)body.size());
    file += body;
    std::ofstream(path, std::ios::binary) << file;
}

std::vector<std::vector<float>> read_wav(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || d.compare(0, 4, "RIFF") || d.compare(8, 4, "WAVE"))
        throw std::runtime_error("not a wave file: " + path);
    uint16_t nc = 0, bits = 0, format = 0;
    size_t at = 12;
    while (at + 8 <= d.size())
    {
        uint32_t len;
        memcpy(&len, &d[at + 4], 4);
        std::string id = d.substr(at, 4);
        if (id == "fmt ")
        {
            memcpy(&format, &d[at + 8], 2);
            memcpy(&nc, &d[at + 10], 2);
            memcpy(&bits, &d[at + 22], 2);
            if (format == 0xfffe)   /* extensible: the subformat's first word */
                memcpy(&format, &d[at + 32], 2);
        }
        else if (id == "data")
        {
            // A data chunk ahead of the fmt chunk is refused here too, as format is still 0.
            if (format != 3 || bits != 32 || nc == 0)
                throw std::runtime_error("not 32-bit float: " + path);
            // Limited to the bytes really there when the length field claims more; an incomplete
            // last frame is dropped.
            size_t n = std::min<size_t>(len, d.size() - at - 8) / (4 * nc);
            std::vector<std::vector<float>> chans(nc, std::vector<float>(n));
            for (size_t i = 0; i < n; i++)
                for (size_t c = 0; c < nc; c++)
                    memcpy(&chans[c][i], &d[at + 8 + 4 * (i * nc + c)], 4);
            return chans;
        }
        // Chunks are padded to an even size: a length of 5 moves on by 14 bytes.
        at += 8 + len + (len & 1);
    }
    throw std::runtime_error("no data chunk: " + path);
}

float as_stored(float f, bool under_test)
{
    /* such a host still runs with flush-to-zero: a subnormal result of the
       filter's conversion to float comes out as a zero of its sign */
    if (under_test && host_under_test().stores_all)
    {
        if (!std::isfinite(f) && !host_under_test().stores_nonfinite)
            return 0.0f;
        return std::fpclassify(f) == FP_SUBNORMAL ? std::copysign(0.0f, f) : f;
    }
    // Keeps a float only if its bits 30 and 29 differ. 1.0 is 0x3f800000, with 0 and 1, and stays;
    // 2^65 is 0x60000000, with both set, and becomes 0.
    uint32_t u;
    memcpy(&u, &f, 4);
    return ((u & 0x20000000) == ((u >> 1) & 0x20000000)) ? 0.0f : f;
}

std::vector<std::string> lines(const std::string &console)
{
    std::vector<std::string> r;
    std::istringstream s(console);
    std::string l;
    while (std::getline(s, l))
    {
        /* poststring's text comes after a space */
        l.erase(0, l.find_first_not_of(' ') == std::string::npos ? l.size() : l.find_first_not_of(' '));
        if (!l.empty())
            r.push_back(l);
    }
    return r;
}

} // namespace host
