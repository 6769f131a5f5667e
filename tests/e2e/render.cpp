/*
 * Renders audio through generated Pd patches and returns the captured samples with the run's
 * result. render_rig writes the inputs to a WAV file, builds a patch that plays them from tables
 * and records into others, runs Pd on it and reads the capture back. render sits on top: it turns
 * a list of boxes into such a rig and, when the Pd under test is not the native one, renders the
 * rig again there and notes the first difference.
 */
#include "render.h"
#include <sstream>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace host {

Render render_rig(const Rig &rig, const Host &h)
{
    // The first input sets the length of the output tables and of the run; at() throws if there is
    // no input.
    const size_t n = rig.in.at(0).size();
    TempDir scratch;
    const std::string &dir = scratch.path;
    write_wav(dir + "/in.wav", rig.in, rig.sr);
    std::string names, outs;
    for (size_t k = 0; k < rig.in.size(); k++)
        names += " i" + std::to_string(k);
    for (int k = 0; k < rig.outs; k++)
        outs += " o" + std::to_string(k);

    Patch p;
    int lb = p.obj("loadbang");
    // Trigger outlets fire from right to left: the tables are loaded, the players and writers are
    // started, audio is switched on, then the quit delay begins. Starting them before audio makes
    // playing and recording begin together at the first block.
    int tr = p.obj("t b b b b");
    p.connect(lb, 0, tr, 0);
    int sf = p.obj("soundfiler");
    int rd = p.msg("read -resize in.wav" + names);
    p.connect(tr, 3, rd, 0);
    p.connect(rd, 0, sf, 0);
    for (size_t k = 0; k < rig.in.size(); k++)
        p.obj("table i" + std::to_string(k));
    for (int k = 0; k < rig.outs; k++)
        p.obj("table o" + std::to_string(k) + " " + std::to_string(n));
    int st = p.obj("s start");
    p.connect(tr, 2, st, 0);
    int on = p.msg("\\; pd dsp 1");
    p.connect(tr, 1, on, 0);
    /* quit once the whole material has been written, with a block to spare */
    int dl = p.obj("delay " + std::to_string(1000.0 * (n + 2048) / rig.sr));
    // For 2560 samples at 48000 Hz the delay is 1000 * 4608 / 48000 = 96 ms, against 53.3 ms of
    // material.
    p.connect(tr, 0, dl, 0);
    int wr = p.msg("write -bytes 4 out.wav" + outs + " \\, \\; pd quit");
    p.connect(dl, 0, wr, 0);
    p.connect(wr, 0, sf, 0);

    Patch &d = p.sub("dsp");
    if (!rig.block.empty())
        d.obj("block~ " + rig.block);
    int rs = d.obj("r start");
    std::vector<int> play, write;
    for (size_t k = 0; k < rig.in.size(); k++)
    {
        play.push_back(d.obj("tabplay~ i" + std::to_string(k)));
        d.connect(rs, 0, play.back(), 0);
    }
    for (int k = 0; k < rig.outs; k++)
    {
        write.push_back(d.obj("tabwrite~ o" + std::to_string(k)));
        d.connect(rs, 0, write.back(), 0);
    }
    rig.build(d, rs, play, write);

    Render r;
    r.run = run_pd(dir, p, rig.sr, "", true, h);
    r.out = read_wav(dir + "/out.wav");
    if ((int)r.out.size() != rig.outs)
        throw std::runtime_error("wrong channel count in " + dir);
    // Each channel leaves with exactly n samples, cut or padded with zeros, so callers can index
    // up to n.
    for (auto &o : r.out)
        o.resize(n);
    return r;
}

Render render(const Material &m, const std::vector<Box> &boxes, int sr, const std::string &block)
{
    const size_t n = m.in.size();
    const bool params = !m.freq.empty();
    Rig rig{{m.in}, (int)boxes.size(), [&](Patch &d, int rs, const std::vector<int> &play,
                                           const std::vector<int> &write) {
        for (size_t k = 0; k < boxes.size(); k++)
        {
            int f = d.obj("sorvane~ " + boxes[k].args);
            d.connect(play[0], 0, f, 0);
            d.connect(f, 0, write[k], 0);
            /* one argument or none, after the flags (a cascade's with its
               number) */
            std::istringstream words(boxes[k].args);
            std::vector<std::string> a;
            for (std::string w; words >> w;)
                a.push_back(w);
            size_t from = 0;
            while (from < a.size() && (a[from] == "-svf" || a[from] == "-bw"
                || a[from] == "-slope" || a[from] == "-order" || a[from] == "-lr"))
                from += a[from] == "-order" || a[from] == "-lr" ? 2 : 1;
            // "-order 4 lowpass" has three words and from is 2, so the signals are connected;
            // "lowpass 900 2" has from 0 and keeps its arguments.
            bool signal = a.size() <= from + 1;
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
    }, sr, block};
    // This order makes them tables 1 to 3, matching the inlet numbers used in the lambda, which
    // runs only inside render_rig.
    if (params)
        rig.in.insert(rig.in.end(), {m.freq, m.q, m.gain});

    Render r = render_rig(rig);
    if (!host_under_test().native)
    {
        /* the same patch in the build machine's Pd, compared bit for bit
           after its own store rule */
        Render want = render_rig(rig, native_host());
        for (size_t k = 0; k < boxes.size() && r.run.mismatch.empty(); k++)
            for (size_t i = 0; i < n; i++)
            {
                // Comparing bytes tells 0 from -0 and lets identical NaNs match, which == would
                // not.
                float got = as_stored(r.out[k][i], false), w = want.out[k][i];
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
