/* The "dsp" routines and the block routines. */
#include <random>
#include "filter_test_util.h"
#include "test_signals.h"

using fakepd::fl;
using fakepd::sym;

using testsig::noise;

/* a control-variant object scheduled on in -> out */
struct ArgFilter {
    // Owned by this struct: made in the constructor and destroyed with it. The scheduled words
    // keep raw pointers to in and out, so both vectors must outlive the struct, and a test may
    // only refill them in place unless it also updates the words.
    t_sorvane *x;
    ArgFilter(std::vector<t_atom> args, std::vector<float> &in, std::vector<float> &out,
        float sr = 48000)
    {
        // The arguments must include a parameter after the type name. A name alone makes the
        // signal variant, which needs five vectors instead of the two wired here.
        x = make(args);
        EXPECT_FALSE(signal_variant(x));
        fakepd::dsp(x, {in.data(), out.data()}, (int)in.size(), sr);
    }
    ~ArgFilter() { fakepd::destroy(x); }
    // run_last is not told which object to run, so call this before another object is scheduled.
    long run() { return fakepd::run_last(); }
};

TEST(Dsp, WordsOfBothVariants)
{
    std::vector<float> a(64), b(64), c(64), d(64), e(64);
    t_sorvane *x = make({});
    fakepd::dsp(x, {a.data(), b.data(), c.data(), d.data(), e.data()}, 64, 44100);
    ASSERT_EQ(fakepd::dsp_chain.size(), 1u);
    auto &w = fakepd::dsp_chain[0].words;
    // The routine, its seven arguments and one closing word.
    ASSERT_EQ(w.size(), 1u + 7 + 1);
    EXPECT_EQ(w[0], (t_int)sorvane_perform);
    EXPECT_EQ(w[1], (t_int)a.data()); EXPECT_EQ(w[2], (t_int)b.data());
    EXPECT_EQ(w[3], (t_int)c.data()); EXPECT_EQ(w[4], (t_int)d.data());
    EXPECT_EQ(w[5], (t_int)e.data());
    EXPECT_EQ(w[6], 64); EXPECT_EQ(w[7], (t_int)x);
    EXPECT_EQ(x->x_sr, 44100.0f);
    // Eight is the routine's own word plus its seven arguments; the control variant below has four
    // arguments and gives 5.
    EXPECT_EQ(fakepd::run_last(), 8);
    fakepd::destroy(x);

    ArgFilter f({sym("lowpass"), fl(800)}, a, b, 96000);
    auto &v = fakepd::dsp_chain[0].words;
    ASSERT_EQ(v.size(), 1u + 4 + 1);
    EXPECT_EQ(v[0], (t_int)sorvane_arg_perform);
    EXPECT_EQ(v[1], (t_int)a.data()); EXPECT_EQ(v[2], (t_int)b.data());
    EXPECT_EQ(v[3], 64); EXPECT_EQ(v[4], (t_int)f.x);
    EXPECT_EQ(f.x->x_sr, 96000.0f);
    /* the dsp routine leaves memory and coefficients alone */
    EXPECT_EQ(f.x->x_b0, 0.0);
    EXPECT_EQ(f.run(), 5);
}

TEST(Block, ImpulseAfterClearGivesB0ThenB1MinusA1B0)
{
    std::vector<float> in(8, 0.f), out(8);
    ArgFilter f({sym("peaking"), fl(1200), fl(3), fl(-5)}, in, out);
    // A first block of 0.3 leaves non-zero memory behind, so the impulse response below comes out
    // right only if "clear" really zeroes it. Assigning the same size keeps the vector's storage,
    // which the scheduled words point to.
    in.assign(8, 0.3f);
    f.run();
    fakepd::send(f.x, "clear");
    in.assign(8, 0.f);
    in[0] = 1;
    f.run();
    EXPECT_EQ(out[0], (float)f.x->x_b0);
    // With x = 1, 0 and empty memory, y0 = b0 and y1 = b1 * 1 - a1 * y0. The feedback uses the
    // unrounded y0, so the expected value is rounded to float once, at the end.
    EXPECT_EQ(out[1], (float)(f.x->x_b1 - f.x->x_a1 * f.x->x_b0));
    EXPECT_EQ(f.x->x_type, 5);
    EXPECT_EQ(f.x->x_q, 3.0f);
}

TEST(Block, SilenceStaysExactlyZero)
{
    // The output starts at 1 so that a sample left unwritten is noticed. The check on bits also
    // refuses -0, which would compare equal to 0.
    std::vector<float> in(64, 0.f), out(64, 1.f);
    for (int t = 0; t < sorvane::NTYPES; t++)
    {
        ArgFilter f({sym("lowpass"), fl(100), fl(40), fl(24)}, in, out);
        f.x->x_type = t;
        f.run();
        for (float s : out)
            ASSERT_EQ(ref::bits(s), 0u);
    }
}

/* many blocks of random audio and parameter changes against the model */
TEST(Block, ControlVariantMatchesTheModelAcrossBlocksAndChanges)
{
    for (int n : {1, 3, 64, 1024})
    {
        std::vector<float> in(n), out(n);
        ArgFilter f({sym("lowpass"), fl(800), fl(0.7f)}, in, out, 44100);
        ref::State m;
        std::mt19937 rng(n);
        std::uniform_real_distribution<float> u(0, 1);
        for (int blk = 0; blk < 64; blk++)
        {
            // Changes fall on blocks 0, 5, 10 and so on, giving types 0, 5, 2, 7, 4, 1, 6, 3: all
            // eight by block 35. The model's memory is not reset at a change, so the filter must
            // keep its own too.
            if (blk % 5 == 0)
            {
                f.x->x_type = blk % sorvane::NTYPES;   /* what the type messages do */
                f.x->x_freq = 20 + 20000 * u(rng);
                f.x->x_q = 0.1f + 10 * u(rng);
                f.x->x_gain = -20 + 40 * u(rng);
            }
            in = noise(n, blk * 7 + n);
            // The assignment above may give the vector new storage, so the input pointer in the
            // scheduled words is set again.
            fakepd::dsp_chain.back().words[1] = (t_int)in.data();
            ref::Coefs k = ref::design(f.x->x_type, f.x->x_freq, f.x->x_q, f.x->x_gain, 44100);
            f.run();
            for (int i = 0; i < n; i++)
                ASSERT_EQ(ref::bits(out[i]), ref::bits(ref::step(k, m, in[i])))
                    << "n " << n << " block " << blk << " sample " << i;
            // The memory is compared unrounded, which catches a difference too small to show in
            // the float output.
            ASSERT_EQ(ref::bits(f.x->x_y1), ref::bits(m.y1));
            ASSERT_EQ(ref::bits(f.x->x_x2), ref::bits(m.x2));
        }
    }
}

TEST(Block, OneSampleBlockShiftsTheMemory)
{
    std::vector<float> in{0.25f}, out(1);
    ArgFilter f({sym("highpass"), fl(500)}, in, out);
    // Four distinct values, all exact in binary, show which slot each one moves to: the old x1
    // goes to x2, the old y1 to y2, and the old x2 and y2 drop out.
    f.x->x_x1 = 0.5; f.x->x_x2 = 0.75; f.x->x_y1 = 0.125; f.x->x_y2 = -1;
    f.run();
    EXPECT_EQ(f.x->x_x2, 0.5);
    EXPECT_EQ(f.x->x_x1, 0.25);
    EXPECT_EQ(f.x->x_y2, 0.125);
    EXPECT_EQ(ref::bits((float)f.x->x_y1), ref::bits(out[0]));
}

TEST(Block, EmptyBlocks)
{
    std::vector<float> in(1), out(1, 7.f);
    ArgFilter f({sym("notch"), fl(500)}, in, out);
    f.x->x_x1 = 0.5; f.x->x_y2 = 2;
    // Word 3 is the control variant's block length.
    fakepd::dsp_chain.back().words[3] = 0;
    EXPECT_EQ(f.run(), 5);
    EXPECT_NE(f.x->x_b0, 0.0);   /* coefficients are computed even so */
    EXPECT_EQ(f.x->x_x1, 0.5);
    EXPECT_EQ(f.x->x_y2, 2.0);
    EXPECT_EQ(out[0], 7.f);

    t_sorvane *x = make({});
    fakepd::dsp(x, {in.data(), in.data(), in.data(), in.data(), out.data()}, 0, 48000);
    x->x_x1 = 0.5;
    EXPECT_EQ(fakepd::run_last(), 8);
    // Here the parameters come from the signals, so with no samples there is nothing to design
    // from: the coefficients stay zero and the frequency keeps its default.
    EXPECT_EQ(x->x_b0, 0.0);
    EXPECT_EQ(x->x_x1, 0.5);
    EXPECT_EQ(x->x_freq, 1000.f);
    EXPECT_EQ(out[0], 7.f);
    fakepd::destroy(x);
}

/* runs the signal variant over in with per-sample parameters */
static std::vector<float> run_signal(int type, std::vector<float> in, std::vector<float> f,
    std::vector<float> q, std::vector<float> g, int block, int alias, t_sorvane **keep = nullptr)
{
    t_sorvane *x = make({});
    x->x_type = type;
    size_t n = in.size();
    std::vector<float> out(n), vin(block), vf(block), vq(block), vg(block), vout(block);
    /* alias: 0 separate output, 1 output on the input, 2 on the frequency, 4 on the gain */
    float *o = alias == 1 ? vin.data() : alias == 2 ? vf.data() : alias == 4 ? vg.data() : vout.data();
    fakepd::dsp(x, {vin.data(), vf.data(), vq.data(), vg.data(), o}, block, 48000);
    // Only whole blocks are handled: the input length must be a multiple of block, and f, q and g
    // must be at least as long as in.
    for (size_t at = 0; at < n; at += block)
    {
        // All four vectors are refilled for each block, since a shared output has overwritten one
        // of them.
        for (int i = 0; i < block; i++)
            vin[i] = in[at + i], vf[i] = f[at + i], vq[i] = q[at + i], vg[i] = g[at + i];
        fakepd::run_last();
        std::copy(o, o + block, out.begin() + at);
    }
    // With keep given, the caller owns the object and must destroy it.
    if (keep)
        *keep = x;
    else
        fakepd::destroy(x);
    return out;
}

TEST(Block, SignalVariantWithConstantSignalsEqualsTheControlVariant)
{
    const int n = 512;
    for (int t = 0; t < sorvane::NTYPES; t++)
    {
        std::vector<float> in = noise(n, t);
        std::vector<float> sig = run_signal(t, in, std::vector<float>(n, 2500),
            std::vector<float>(n, 0.9f), std::vector<float>(n, -7), 64, 0);
        std::vector<float> bin(64), bout(64), ctl;
        ArgFilter f({sym("lowpass"), fl(2500), fl(0.9f), fl(-7)}, bin, bout);
        f.x->x_type = t;
        for (int at = 0; at < n; at += 64)
        {
            std::copy(in.begin() + at, in.begin() + at + 64, bin.begin());
            f.run();
            ctl.insert(ctl.end(), bout.begin(), bout.end());
        }
        for (int i = 0; i < n; i++)
            ASSERT_EQ(ref::bits(sig[i]), ref::bits(ctl[i])) << t << " " << i;
    }
}

TEST(Block, SignalVariantFollowsItsParametersSampleBySampleAndMayShareVectors)
{
    const int n = 256;
    std::vector<float> in = noise(n, 99), f(n), q(n), g(n);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < n; i++)
    {
        // Sample 100 is the 37th of the second 64-sample block, so a routine reading the frequency
        // once per block would fail.
        f[i] = i < 100 ? 300 : 9000;            /* a jump mid-block */
        q[i] = 0.2f + 5 * u(rng);
        g[i] = -30 + 60 * u(rng);
    }
    for (int t : {0, 2, 5, 7})
    {
        std::vector<float> want(n);
        ref::State m;
        for (int i = 0; i < n; i++)
            want[i] = ref::step(ref::design(t, f[i], q[i], g[i], 48000), m, in[i]);
        for (int alias : {0, 1, 2, 4})
        {
            t_sorvane *x;
            std::vector<float> got = run_signal(t, in, f, q, g, 64, alias, &x);
            for (int i = 0; i < n; i++)
                ASSERT_EQ(ref::bits(got[i]), ref::bits(want[i])) << t << " " << alias << " " << i;
            /* the record holds the last sample's parameters */
            EXPECT_EQ(x->x_freq, f[n - 1]);
            // Compared with the caller's copy: when the output lies over the gain vector, the last
            // gain has been overwritten by the end of the block, so the routine must have read it
            // earlier.
            EXPECT_EQ(x->x_gain, g[n - 1]);
            fakepd::destroy(x);
        }
    }
}

TEST(Block, NanInputPoisonsUntilClear)
{
    std::vector<float> in(16, 0.5f), out(16);
    ArgFilter f({sym("bandpass"), fl(3000)}, in, out);
    in[3] = NAN;
    f.run();
    for (int i = 3; i < 16; i++)
        EXPECT_TRUE(std::isnan(out[i]));
    // The input is finite again, yet the NaN lives on through the fed-back outputs y1 and y2.
    in[3] = 0.5f;
    f.run();
    EXPECT_TRUE(std::isnan(out[15]));
    fakepd::send(f.x, "clear");
    f.run();
    for (float s : out)
        EXPECT_TRUE(std::isfinite(s));
}

TEST(Block, OutputOnTheInputVectorMatchesSeparateVectors)
{
    std::vector<float> a = noise(64, 3), b(64), c = a;
    ArgFilter f1({sym("allpass"), fl(700), fl(2)}, a, b);
    f1.run();
    // In place, each input sample is lost once its output is written, so the recursion must take
    // earlier inputs from its memory and not from the vector.
    ArgFilter f2({sym("allpass"), fl(700), fl(2)}, c, c);
    f2.run();
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(ref::bits(b[i]), ref::bits(c[i]));
}
