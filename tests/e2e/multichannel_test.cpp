/* End to end in a Pd of 0.54 or later (scripts/test-multichannel.sh runs it
 * in Debian 13's Pd 0.55): multichannel signals through one box against
 * one-channel boxes with the same settings, in the same run, bit for bit. */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "render.h"

using namespace host;

static const char kAnnouncement[] = "sorvane~: biquad filter - v1.0 - Quorvath";
static const int kSr = 48000, kBlocks = 40, kLen = 64 * kBlocks;

/* a message at the middle of block k's period is handled before block k */
static double block_ms(int k) { return (k + 0.5) * 64 * 1000.0 / kSr; }

/* `text` sent to inlet `inlet` of box `to` at block k */
static void event(Patch &d, int start, int k, const std::string &text, int to, int inlet)
{
    int de = d.obj("delay " + std::to_string(block_ms(k)));
    int me = d.msg(text);
    d.connect(start, 0, de, 0);
    d.connect(de, 0, me, 0);
    if (to >= 0)
        d.connect(me, 0, to, inlet);
}

/* a [snake~ in n] of the boxes from[0..n) */
static int snake_in(Patch &d, const std::vector<int> &from)
{
    int s = d.obj("snake~ in " + std::to_string(from.size()));
    for (size_t c = 0; c < from.size(); c++)
        d.connect(from[c], 0, s, (int)c);
    return s;
}

/* a [snake~ out n] from box `from` to the writers w[at..at+n) */
static void snake_out(Patch &d, int from, const std::vector<int> &w, int at, int n)
{
    int s = d.obj("snake~ out " + std::to_string(n));
    d.connect(from, 0, s, 0);
    for (int c = 0; c < n; c++)
        d.connect(s, c, w[at + c], 0);
}

static ::testing::AssertionResult same_bits(const std::vector<float> &got,
    const std::vector<float> &want, size_t from = 0, size_t to = kLen)
{
    for (size_t i = from; i < to; i++)
        if (ref::bits(got[i]) != ref::bits(want[i]))
            return ::testing::AssertionFailure() << "sample " << i << ": got " << got[i]
                << " want " << want[i];
    return ::testing::AssertionSuccess();
}

/* the console's lines but soundfiler's report of the capture */
static std::vector<std::string> console_of(const Run &r)
{
    std::vector<std::string> l;
    for (auto &s : lines(r.console))
        if (s.rfind("out.wav: biggest amplitude", 0) != 0)
            l.push_back(s);
    return l;
}

static std::vector<float> ramp(float from, float to)
{
    std::vector<float> v(kLen);
    for (int i = 0; i < kLen; i++)
        v[i] = from + (to - from) * i / kLen;
    return v;
}

/* Tables: x0..x3 audio (0..3), f0..f3 frequencies (4..7), one Q (8),
 * g0..g3 gains (9..12). */
static std::vector<std::vector<float>> material()
{
    std::vector<std::vector<float>> m;
    for (unsigned c = 0; c < 4; c++)
        m.push_back(noise(kLen, 10 + c, 0.7f));
    for (int c = 0; c < 4; c++)
        m.push_back(ramp(200 + 900 * c, 6000 - 1100 * c));
    m.push_back(ramp(0.5f, 6));
    for (int c = 0; c < 4; c++)
        m.push_back(ramp(-10 + 5 * c, 8 - 3 * c));
    return m;
}
enum { X = 0, F = 4, Q = 8, G = 9 };

TEST(Multichannel, FourChannelsThroughEachVariantAsFourObjects)
{
    const auto m = material();
    /* outputs: for each of three multichannel boxes, its 4 channels then the
       4 one-channel boxes that stand for them */
    Rig rig{m, 24, [](Patch &d, int rs, const std::vector<int> &play,
                        const std::vector<int> &w) {
        std::vector<int> x(play.begin() + X, play.begin() + X + 4);
        std::vector<int> f(play.begin() + F, play.begin() + F + 4);
        std::vector<int> g(play.begin() + G, play.begin() + G + 4);
        int xs = snake_in(d, x), fs = snake_in(d, f), gs = snake_in(d, g);
        /* 0: per-channel frequency and gain, shared Q, a type message and
           clear on the way; 1: every parameter shared; 2: control variant
           with a float, a type message and clear */
        const char *args[] = {"peaking", "bandpass", "lowshelf 900 0.8 5"};
        for (int b = 0; b < 3; b++)
        {
            int mc = d.obj(std::string("sorvane~ ") + args[b]);
            d.connect(xs, 0, mc, 0);
            snake_out(d, mc, w, 8 * b, 4);
            std::vector<int> boxes{mc};
            for (int c = 0; c < 4; c++)
            {
                int one = d.obj(std::string("sorvane~ ") + args[b]);
                d.connect(x[c], 0, one, 0);
                d.connect(one, 0, w[8 * b + 4 + c], 0);
                boxes.push_back(one);
            }
            for (size_t k = 0; k < boxes.size(); k++)
            {
                int c = (int)k - 1;
                if (b == 0)
                {
                    d.connect(k ? f[c] : fs, 0, boxes[k], 1);
                    d.connect(play[Q], 0, boxes[k], 2);
                    d.connect(k ? g[c] : gs, 0, boxes[k], 3);
                    event(d, rs, 12, "highshelf", boxes[k], 0);
                    event(d, rs, 25, "clear", boxes[k], 0);
                }
                else if (b == 1)
                {
                    d.connect(f[0], 0, boxes[k], 1);
                    d.connect(play[Q], 0, boxes[k], 2);
                    d.connect(g[0], 0, boxes[k], 3);
                }
                else
                {
                    event(d, rs, 9, "2500", boxes[k], 1);
                    event(d, rs, 17, "notch", boxes[k], 0);
                    event(d, rs, 30, "clear", boxes[k], 0);
                }
            }
        }
    }, kSr, ""};
    Render r = render_rig(rig);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(console_of(r.run), std::vector<std::string>{kAnnouncement}) << r.run.console;
    for (int b = 0; b < 3; b++)
        for (int c = 0; c < 4; c++)
            EXPECT_TRUE(same_bits(r.out[8 * b + c], r.out[8 * b + 4 + c]))
                << "box " << b << " channel " << c;
    /* and the shared-parameter box against the plain model */
    for (int c = 0; c < 4; c++)
    {
        ref::State s;
        std::vector<float> want(kLen);
        for (int i = 0; i < kLen; i++)
            want[i] = as_stored(ref::step(ref::design(2, m[F][i], m[Q][i], m[G][i], kSr), s,
                m[X + c][i]));
        EXPECT_TRUE(same_bits(r.out[8 + c], want)) << "channel " << c;
    }
}

TEST(Multichannel, MismatchedParameterCountUsesItsFirstChannel)
{
    const auto m = material();
    Rig rig{m, 8, [](Patch &d, int, const std::vector<int> &play, const std::vector<int> &w) {
        std::vector<int> x(play.begin() + X, play.begin() + X + 4);
        int xs = snake_in(d, x);
        int fs = snake_in(d, {play[F], play[F + 1], play[F + 2]});
        int mc = d.obj("sorvane~ highpass");
        d.connect(xs, 0, mc, 0);
        d.connect(fs, 0, mc, 1);
        d.connect(play[Q], 0, mc, 2);
        snake_out(d, mc, w, 0, 4);
        for (int c = 0; c < 4; c++)
        {
            int one = d.obj("sorvane~ highpass");
            d.connect(x[c], 0, one, 0);
            d.connect(play[F], 0, one, 1);
            d.connect(play[Q], 0, one, 2);
            d.connect(one, 0, w[4 + c], 0);
        }
    }, kSr, ""};
    Render r = render_rig(rig);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(console_of(r.run), (std::vector<std::string>{kAnnouncement,
        "error: sorvane~: 3 channels at the frequency inlet for 4: using the first"}))
        << r.run.console;
    for (int c = 0; c < 4; c++)
        EXPECT_TRUE(same_bits(r.out[c], r.out[4 + c])) << "channel " << c;
}

/* Counts that fill vectors of channels whole and in part: 9 and 17
 * channels of the control variant (a float on the way) and of the signal
 * variant with one frequency, Q and gain for all, and 9 of each variant
 * in the state-variable form, each channel its own scaled copy of
 * one of the four inputs, against one-channel boxes.  The first, a middle
 * and the last two channels are compared. */
TEST(Multichannel, ManyChannelsAsOneChannelBoxes)
{
    const auto m = material();
    const int counts[] = {9, 17};
    const char *args[] = {"highshelf 2500 0.9 6", "peaking", "-svf highshelf 2500 0.9 6",
        "-svf peaking"};
    auto picked = [](int n) { return std::vector<int>{0, n / 2, n - 2, n - 1}; };
    /* group b: count, and the arguments' index */
    auto count = [&](int b) { return counts[b % 2]; };
    auto kind = [](int b) { return b < 4 ? b / 2 : b - 2; };
    Rig rig{m, 48, [&](Patch &d, int rs, const std::vector<int> &play,
                        const std::vector<int> &w) {
        for (int b = 0; b < 6; b++)
        {
            const int n = count(b);
            const bool sig = kind(b) % 2;
            std::vector<int> x;
            for (int c = 0; c < n; c++)
            {
                x.push_back(d.obj("*~ " + std::to_string(1 + 0.25 * c)));
                d.connect(play[X + c % 4], 0, x.back(), 0);
            }
            /* (the state-variable form's with Q and gain held, where its
               channels share one design per chunk) */
            const bool held = kind(b) == 3;
            const int hq = held ? d.obj("sig~ 3") : play[Q];
            const int hg = held ? d.obj("sig~ 4") : play[G + 2];
            auto box = [&](int from) {
                int o = d.obj(std::string("sorvane~ ") + args[kind(b)]);
                d.connect(from, 0, o, 0);
                if (sig)
                {
                    d.connect(play[F + 1], 0, o, 1);
                    d.connect(hq, 0, o, 2);
                    d.connect(hg, 0, o, 3);
                }
                else
                    event(d, rs, 17, "3100", o, 1);
                return o;
            };
            int mc = box(snake_in(d, x));
            int o = d.obj("snake~ out " + std::to_string(n));
            d.connect(mc, 0, o, 0);
            const auto p = picked(n);
            for (int k = 0; k < 4; k++)
            {
                d.connect(o, p[k], w[8 * b + k], 0);
                d.connect(box(x[p[k]]), 0, w[8 * b + 4 + k], 0);
            }
        }
    }, kSr, ""};
    Render r = render_rig(rig);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(console_of(r.run), std::vector<std::string>{kAnnouncement}) << r.run.console;
    for (int b = 0; b < 6; b++)
        for (int k = 0; k < 4; k++)
            EXPECT_TRUE(same_bits(r.out[8 * b + k], r.out[8 * b + 4 + k]))
                << count(b) << " channels, " << args[kind(b)] << ", channel "
                << picked(count(b))[k];
}

/* With audio off the input is patched from 2 to 4 channels, then 3, then 4
 * again: channels that stay keep their memory, the others start cleared,
 * as one-channel boxes cleared at those moments. */
TEST(Multichannel, CountChangesBetweenRunsKeepTheChannelsThatStay)
{
    const auto m = material();
    const int at[] = {8, 18, 28};   /* blocks where the count changes */
    Rig rig{m, 8, [&](Patch &d, int rs, const std::vector<int> &play, const std::vector<int> &w) {
        std::vector<int> x(play.begin() + X, play.begin() + X + 4);
        int s2 = snake_in(d, {x[0], x[1]});
        int s3 = snake_in(d, {x[0], x[1], x[2]});
        int s4 = snake_in(d, x);
        int mc = d.obj("sorvane~ bandpass 1300 3");
        d.connect(s2, 0, mc, 0);
        snake_out(d, mc, w, 0, 4);
        auto repatch = [&](int k, int from, int to) {
            event(d, rs, k, "\\; pd dsp 0 \\; pd-dsp disconnect " + std::to_string(from) +
                " 0 " + std::to_string(mc) + " 0 \\; pd-dsp connect " + std::to_string(to) +
                " 0 " + std::to_string(mc) + " 0 \\; pd dsp 1", -1, 0);
        };
        repatch(at[0], s2, s4);
        repatch(at[1], s4, s3);
        repatch(at[2], s3, s4);
        for (int c = 0; c < 4; c++)
        {
            int one = d.obj("sorvane~ bandpass 1300 3");
            d.connect(x[c], 0, one, 0);
            d.connect(one, 0, w[4 + c], 0);
            if (c >= 2)
                event(d, rs, at[0], "clear", one, 0);
            if (c == 3)
                event(d, rs, at[2], "clear", one, 0);
        }
    }, kSr, ""};
    Render r = render_rig(rig);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(console_of(r.run), std::vector<std::string>{kAnnouncement}) << r.run.console;
    const size_t b0 = 64 * at[0], b1 = 64 * at[1], b2 = 64 * at[2];
    EXPECT_TRUE(same_bits(r.out[0], r.out[4]));
    EXPECT_TRUE(same_bits(r.out[1], r.out[5]));
    EXPECT_TRUE(same_bits(r.out[2], r.out[6], b0));
    EXPECT_TRUE(same_bits(r.out[3], r.out[7], b0, b1));
    EXPECT_TRUE(same_bits(r.out[3], r.out[7], b2));
}

/* Boxes of several channels deleted while audio runs, the rest going on. */
TEST(Multichannel, DeletedWhileAudioRuns)
{
    const auto m = material();
    Rig rig{m, 1, [](Patch &d, int rs, const std::vector<int> &play, const std::vector<int> &w) {
        int keep = d.obj("sorvane~ notch 700");
        d.connect(play[X], 0, keep, 0);
        d.connect(keep, 0, w[0], 0);
        Patch &g = d.sub("gone");
        int gs = g.obj("r start");
        std::vector<int> x, f;
        for (int c = 0; c < 4; c++)
        {
            x.push_back(g.obj("tabplay~ i" + std::to_string(X + c)));
            f.push_back(g.obj("tabplay~ i" + std::to_string(F + c)));
            g.connect(gs, 0, x.back(), 0);
            g.connect(gs, 0, f.back(), 0);
        }
        int a = g.obj("sorvane~ lowpass");
        g.connect(snake_in(g, x), 0, a, 0);
        g.connect(snake_in(g, f), 0, a, 1);
        int b = g.obj("sorvane~ lowpass 500 2");
        g.connect(a, 0, b, 0);
        int s = g.obj("sorvane~ bandpass");     /* one frequency for all */
        g.connect(b, 0, s, 0);
        g.connect(f[0], 0, s, 1);
        int o = g.obj("snake~ out 4");
        g.connect(s, 0, o, 0);
        event(d, rs, 15, "\\; pd-gone clear", -1, 0);
    }, kSr, ""};
    Render r = render_rig(rig);
    EXPECT_EQ(r.run.status, 0);
    EXPECT_EQ(console_of(r.run), std::vector<std::string>{kAnnouncement}) << r.run.console;
    EXPECT_NE(r.out[0][64 * 30], 0.0f);
}
