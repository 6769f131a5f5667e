#include "render.h"
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>

namespace host {

std::vector<float> noise(size_t n, unsigned seed, float amp)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amp, amp);
    std::vector<float> v(n);
    for (auto &s : v)
        s = u(rng);
    return v;
}

Render render(const Material &m, const std::vector<Box> &boxes, int sr, const std::string &block)
{
    const size_t n = m.in.size();
    TempDir scratch;
    const std::string &dir = scratch.path;
    std::vector<std::vector<float>> chans{m.in};
    bool params = !m.freq.empty();
    if (params)
        chans.insert(chans.end(), {m.freq, m.q, m.gain});
    write_wav(dir + "/in.wav", chans, sr);

    Patch p;
    std::string names = params ? "in fr q g" : "in";
    std::ostringstream outs;
    for (size_t k = 0; k < boxes.size(); k++)
        outs << " o" << k;

    int lb = p.obj("loadbang");
    int tr = p.obj("t b b b b");
    p.connect(lb, 0, tr, 0);
    int sf = p.obj("soundfiler");
    int rd = p.msg("read -resize in.wav " + names);
    p.connect(tr, 3, rd, 0);
    p.connect(rd, 0, sf, 0);
    for (const char *t : {"in", "fr", "q", "g"})
        p.obj(std::string("table ") + t);
    for (size_t k = 0; k < boxes.size(); k++)
        p.obj("table o" + std::to_string(k) + " " + std::to_string(n));
    int st = p.obj("s start");
    p.connect(tr, 2, st, 0);
    int on = p.msg("\\; pd dsp 1");
    p.connect(tr, 1, on, 0);
    /* quit once the whole material has been written, with a block to spare */
    double ms = 1000.0 * (n + 2048) / sr;
    int dl = p.obj("delay " + std::to_string(ms));
    p.connect(tr, 0, dl, 0);
    int wr = p.msg("write -bytes 4 out.wav" + outs.str() + " \\, \\; pd quit");
    p.connect(dl, 0, wr, 0);
    p.connect(wr, 0, sf, 0);

    Patch &d = p.sub("dsp");
    if (!block.empty())
        d.obj("block~ " + block);
    int rs = d.obj("r start");
    int play[4];
    const char *tabs[] = {"in", "fr", "q", "g"};
    for (int i = 0; i < (params ? 4 : 1); i++)
    {
        play[i] = d.obj(std::string("tabplay~ ") + tabs[i]);
        d.connect(rs, 0, play[i], 0);
    }
    for (size_t k = 0; k < boxes.size(); k++)
    {
        int f = d.obj("sorvane~ " + boxes[k].args);
        int w = d.obj("tabwrite~ o" + std::to_string(k));
        d.connect(rs, 0, w, 0);
        d.connect(play[0], 0, f, 0);
        d.connect(f, 0, w, 0);
        bool signal = boxes[k].args.find(' ') == std::string::npos;
        if (signal && params)
            for (int i = 1; i < 4; i++)
                d.connect(play[i], 0, f, i);
        for (const auto &e : boxes[k].events)
        {
            int de = d.obj("delay " + std::to_string(e.ms));
            int me = d.msg(e.text);
            d.connect(rs, 0, de, 0);
            d.connect(de, 0, me, 0);
            d.connect(me, 0, f, e.inlet);
        }
    }

    Render r;
    r.run = run_pd(dir, p, sr);
    r.out = read_wav(dir + "/out.wav");
    if (r.out.size() != boxes.size())
        throw std::runtime_error("wrong channel count in " + dir);
    for (auto &o : r.out)
        o.resize(n);
    if (!host_under_test().native)
    {
        /* the same patch in the build machine's Pd, compared bit for bit
           after its own store rule */
        TempDir other;
        write_wav(other.path + "/in.wav", chans, sr);
        run_pd(other.path, p, sr, "", true, native_host());
        auto want = read_wav(other.path + "/out.wav");
        for (size_t k = 0; k < boxes.size() && r.run.mismatch.empty(); k++)
            for (size_t i = 0; i < n; i++)
            {
                float got = as_stored(r.out[k][i], false), w = want.at(k).at(i);
                if (memcmp(&got, &w, 4) != 0)
                {
                    char text[160];
                    snprintf(text, sizeof(text), "sample %zu: %.9g here, %.9g on the build machine",
                        i, r.out[k][i], w);
                    r.run.mismatch = "box " + std::to_string(k) + " (" + boxes[k].args + ") " + text;
                    break;
                }
            }
    }
    return r;
}

} // namespace host
