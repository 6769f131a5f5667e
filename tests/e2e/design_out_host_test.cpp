/* End to end: the design out in the open, in the real Pd host. */
#include <gtest/gtest.h>
#include <cmath>
#include <sstream>
#include "render.h"
#include "response.h"

using namespace host;

static const char kAnnouncement[] = "sorvane~: biquad filter - v1.0 - Quorvath";

/* [biquad~] fed by the box's "coeffs" (sent before DSP starts: the design
   at Pd's rate) filters the material as the box does, within what its
   single-precision coefficients and arithmetic make of it */
TEST(HostDesignOut, BiquadFedByCoeffsFiltersAsTheBox)
{
    const int sr = 48000, n = 8192;
    const std::vector<std::string> boxes{"peaking 1000 2 6", "lowpass 200 0.707",
        "highshelf 5000 1 -9", "-svf bandpass 3000 4", "-bw notch 1000 1",
        "-slope lowshelf 300 1 12", "allpass"};
    Rig rig{{noise(n, 5, 0.5f)}, 2 * (int)boxes.size(),
        [&](Patch &d, int rs, const std::vector<int> &play, const std::vector<int> &write) {
            for (size_t k = 0; k < boxes.size(); k++)
            {
                const int f = d.obj("sorvane~ " + boxes[k]);
                const int b = d.obj("biquad~");
                const int m = d.msg("coeffs");
                d.connect(rs, 0, m, 0);
                d.connect(m, 0, f, 0);
                d.connect(f, 1, b, 0);
                d.connect(play[0], 0, f, 0);
                d.connect(play[0], 0, b, 0);
                d.connect(f, 0, write[2 * k], 0);
                d.connect(b, 0, write[2 * k + 1], 0);
            }
        }, sr, ""};
    Render r = render_rig(rig);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(lines(r.run.console).at(0), kAnnouncement) << r.run.console;
    for (size_t k = 0; k < boxes.size(); k++)
    {
        const auto &box = r.out[2 * k], &bq = r.out[2 * k + 1];
        double diff = 0, power = 0;
        for (int i = 0; i < n; i++)
            diff += (box[i] - bq[i]) * (double)(box[i] - bq[i]), power += box[i] * (double)box[i];
        EXPECT_GT(power, 1.0) << boxes[k];
        /* (a low pass at 200 Hz, its poles 0.026 from z = 1, makes the
           coefficients' rounding about 1e-4 of its output) */
        EXPECT_LT(std::sqrt(diff / power), 2e-4) << boxes[k];
    }
}

/* "response" and "plot" through the host's outlet, sample rate and arrays;
   an unknown array, one line */
TEST(HostDesignOut, ResponseAndPlotReachTheConsoleAndTheArray)
{
    Patch p;
    p.obj("table curve 5");
    const int f = p.obj("sorvane~ peaking 1000 2 6");
    const int pr = p.obj("print out");
    p.connect(f, 1, pr, 0);
    const int lb = p.obj("loadbang");
    const int tr = p.obj("t b b b b b");
    p.connect(lb, 0, tr, 0);
    const int resp = p.msg("response 1500");
    const int plot = p.msg("plot curve 100 10000");
    const int get = p.obj("array get curve");
    const int pc = p.obj("print curve");
    const int bad = p.msg("plot nothing");
    const int quit = p.msg("\\; pd quit");
    p.connect(tr, 4, resp, 0);
    p.connect(resp, 0, f, 0);
    p.connect(tr, 3, plot, 0);
    p.connect(plot, 0, f, 0);
    p.connect(tr, 2, get, 0);
    p.connect(get, 0, pc, 0);
    p.connect(tr, 1, bad, 0);
    p.connect(bad, 0, f, 0);
    p.connect(tr, 0, quit, 0);
    TempDir dir;
    const host::Run r = run_pd(dir.path, p, 44100);
    EXPECT_EQ(r.status, 0);
    const auto l = lines(r.console);
    ASSERT_EQ(l.size(), 4u) << r.console;
    EXPECT_EQ(l[0], kAnnouncement);
    EXPECT_EQ(l[3], "error: sorvane~: nothing: no such array");

    const sorvane::Coefs k = sorvane::design(sorvane::PEAKING, 1000, 2, 6, 44100);
    auto db = [&](double hz) { return sorvane::response_at(&k, 1, 2 * M_PI * hz / 44100); };
    std::istringstream resp_line(l[1]);
    std::string out, sel;
    double hz, gdb, deg;
    resp_line >> out >> sel >> hz >> gdb >> deg;
    EXPECT_EQ(out + " " + sel, "out: response");
    EXPECT_EQ(hz, 1500);
    EXPECT_NEAR(gdb, db(1500).db, 1e-4);
    EXPECT_NEAR(deg, db(1500).deg, 1e-3);

    std::istringstream curve(l[2]);
    curve >> out;
    EXPECT_EQ(out, "curve:");
    for (int i = 0; i < 5; i++)
    {
        double v = NAN;
        curve >> v;
        EXPECT_NEAR(v, db(sorvane::plot_frequency(100, 10000, i, 5)).db, 1e-4) << i;
    }
}

/* The signal variant switched to the bandwidth reading and back while it
   plays: from the block after each message, every sample's Q is the one
   its frequency and width stand for, bit for bit (the chain built anew
   for the mapping, and again without it) */
TEST(HostDesignOut, ReadingSwitchedWhileThePatchPlays)
{
    const int sr = 48000, n = 2560;
    Material m{noise(n, 9, 0.5f), std::vector<float>(n), std::vector<float>(n),
        std::vector<float>(n)};
    for (int i = 0; i < n; i++)
    {
        m.freq[i] = 300 + 4 * (float)i;
        m.q[i] = 0.5f + (float)(i % 500) / 250;
        m.gain[i] = 0;
    }
    auto ms = [&](int block) { return (block + 0.5) * 64 * 1000.0 / sr; };
    Render r = render(m, {{"bandpass", {{ms(10), 0, "bw"}, {ms(25), 0, "q"}}}}, sr);
    EXPECT_EQ(r.run.status, 0);
    for (const std::string &l : lines(r.run.console))   /* (and soundfiler's report) */
        EXPECT_TRUE(l == kAnnouncement || l.rfind("out.wav: biggest amplitude", 0) == 0) << l;
    ref::State st;
    for (int i = 0; i < n; i++)
    {
        const bool bw = i >= 64 * 10 && i < 64 * 25;
        const float q = bw ? sorvane::reading_q(sorvane::READ_BW, sorvane::BANDPASS,
            m.freq[i], m.q[i], 0, sr) : m.q[i];
        const float want = as_stored(ref::step(ref::design(sorvane::BANDPASS, m.freq[i], q,
            0, sr), st, m.in[i]));
        ASSERT_EQ(ref::bits(r.out[0][i]), ref::bits(want)) << "sample " << i;
    }
}
