/* The channels of a multichannel object in vector lanes, in the control
 * variant and in the signal variant with its parameters shared: every
 * channel against a one-channel object with the same settings, bit for
 * bit, over a table of channel counts and block sizes, in place and not,
 * with hostile inputs, parameters and coefficients, flush-to-zero off and
 * on; counts that change between DSP starts; and outputs laid partly over
 * an input, which no host makes, channel by channel as before. */
#include <cfloat>
#include <random>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif
#include "filter_test_util.h"
#include "bank.h"
#include "reference_svf.h"

using fakepd::fl;
using fakepd::sym;

namespace {

/* flush-to-zero and denormals-are-zero while alive, as Pd runs audio on x86 */
struct FlushToZero {
#if defined(__x86_64__)
    unsigned saved = _mm_getcsr();
    explicit FlushToZero(bool on) { if (on) _mm_setcsr(saved | 0x8040); }
    ~FlushToZero() { _mm_setcsr(saved); }
#else
    explicit FlushToZero(bool) {}
#endif
};

/* settings whose coefficients are ordinary, at the limits, -0 (a highpass
   at half the sample rate) or NaN */
const std::vector<std::vector<t_atom>> SETTINGS = {
    {sym("lowpass"), fl(1000), fl(0.7f)},
    {sym("highpass"), fl(24000), fl(1)},
    {sym("highshelf"), fl(15000), fl(0.1f), fl(24)},
    {sym("peaking"), fl(100), fl(30), fl(-40)},
    {sym("notch"), fl(0), fl(0)},
    {sym("allpass"), fl(1e30f), fl(INFINITY)},
    {sym("bandpass"), fl(NAN), fl(2)},
    {sym("lowshelf"), fl(500), fl(1), fl(1e30f)},
};

/* inputs with NaN, infinities, subnormals and huge values here and there */
void hostile(std::vector<float> &v, std::mt19937 &rng)
{
    static const float odd[] = {NAN, INFINITY, -INFINITY, 1e-40f, -1e-45f, FLT_MIN, 3e38f,
        -0.0f};
    std::uniform_real_distribution<float> u(-1, 1);
    for (auto &s : v)
        s = rng() % 97 == 0 ? odd[rng() % 8] : u(rng);
}

/* one-channel records beside the object, each run by the one-channel routine */
struct Singles {
    std::vector<t_sorvane *> x;
    Singles(int n, const std::vector<t_atom> &args, float sr)
    {
        std::vector<float> dummy(1);
        for (int c = 0; c < n; c++)
        {
            x.push_back((t_sorvane *)fakepd::create(args));
            if (args.size() < 2)
                fakepd::dsp(x[c], {dummy.data(), dummy.data(), dummy.data(), dummy.data(),
                    dummy.data()}, 1, sr);
            else
                fakepd::dsp(x[c], {dummy.data(), dummy.data()}, 1, sr);
        }
    }
    ~Singles()
    {
        for (auto *o : x)
            fakepd::destroy(o);
    }
    std::vector<float> block(int c, const float *in, int n)
    {
        std::vector<float> v(in, in + n);
        t_int w[] = {(t_int)sorvane_arg_perform, (t_int)v.data(), (t_int)v.data(), n,
            (t_int)x[c]};
        sorvane_arg_perform(w);
        return v;
    }
    /* the signal variant, on parameters shared by all */
    std::vector<float> block(int c, const float *in, int n, const std::vector<float> &f,
        const std::vector<float> &q, const std::vector<float> &g)
    {
        std::vector<float> v(in, in + n), vf = f, vq = q, vg = g;
        t_int w[] = {(t_int)sorvane_perform, (t_int)v.data(), (t_int)vf.data(), (t_int)vq.data(),
            (t_int)vg.data(), (t_int)v.data(), n, (t_int)x[c]};
        sorvane_perform(w);
        return v;
    }
};

/* the same bits, or both NaN: which of two NaN operands an operation
   passes on depends on the order the compiler gives them, so sign and
   payload of a NaN are not part of the result */
template <typename F> bool same(F a, F b)
{
    return ref::bits(a) == ref::bits(b) || (std::isnan(a) && std::isnan(b));
}

::testing::AssertionResult same_run(const float *got, const std::vector<float> &want)
{
    for (size_t i = 0; i < want.size(); i++)
        if (!same(got[i], want[i]))
            return ::testing::AssertionFailure() << "sample " << i << ": " << got[i]
                << " vs " << want[i];
    return ::testing::AssertionSuccess();
}

t_sorvane *record(t_sorvane *x, int c)
{
    return channel_record(x, c);
}

::testing::AssertionResult same_memory(const t_sorvane *a, const t_sorvane *b)
{
    const double *pa[] = {&a->x_x1, &a->x_x2, &a->x_y1, &a->x_y2, &a->x_s1, &a->x_s2};
    const double *pb[] = {&b->x_x1, &b->x_x2, &b->x_y1, &b->x_y2, &b->x_s1, &b->x_s2};
    for (int i = 0; i < 6; i++)
        if (!same(*pa[i], *pb[i]))
            return ::testing::AssertionFailure() << "memory " << i << ": " << *pa[i]
                << " vs " << *pb[i];
    return ::testing::AssertionSuccess();
}

/* one block through the chain, and every channel's output (and with
   `memory` its filter memory) against its one-channel record fed the same
   input */
::testing::AssertionResult block_as_singles(Singles &one, t_sorvane *x, const float *out,
    const std::vector<float> &in, int nch, int n, bool memory = true,
    const std::vector<float> *f = nullptr, const std::vector<float> *q = nullptr,
    const std::vector<float> *g = nullptr)
{
    const std::vector<float> i0 = in;
    const std::vector<float> f0 = f ? *f : i0, q0 = q ? *q : i0, g0 = g ? *g : i0;
    fakepd::run_chain();
    for (int c = 0; c < nch; c++)
    {
        const float *ic = i0.data() + (size_t)c * n;
        auto r = same_run(out + (size_t)c * n, f ? one.block(c, ic, n, f0, q0, g0) :
            one.block(c, ic, n));
        if (r && memory)
            r = same_memory(record(x, c), one.x[c]);
        if (!r)
            return r << " (channel " << c << ")";
    }
    return ::testing::AssertionSuccess();
}

/* each kind of routine this build and CPU have, in turn, then setup's */
template <typename F> void every_kind(F f)
{
    fakepd::load();
    for (int kind : {BANK_VECTORS, BANK_AVX512})
        if (sorvane_bank_use(kind))
        {
            SCOPED_TRACE(::testing::Message() << "kind " << kind);
            f();
        }
    sorvane_bank_setup();
}

/* a control-variant object's chain over nch channels of in, its output
   laid over the input if inplace */
const fakepd::Signal &control_dsp(t_sorvane *x, std::vector<float> &in, int nch, int n,
    float sr, bool inplace)
{
    fakepd::reuse_input = inplace ? 0 : -1;
    const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch}}, n, sr);
    fakepd::reuse_input = -1;
    return out;
}

}  // namespace

TEST(Bank, EveryChannelAsItsOwnObject)
{
    every_kind([] {
    const int COUNTS[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 64};
    const int SIZES[] = {1, 2, 3, 4, 5, 8, 63, 64, 256, 1024};
    const float sr = 48000;
    std::mt19937 rng(24);
    int trial = 0;
    for (int nch : COUNTS)
        for (int n : SIZES)
            for (int inplace = 0; inplace < 2; inplace++)
                for (int ftz = 0; ftz < 2; ftz++, trial++)
                {
                    const auto &args = SETTINGS[trial % SETTINGS.size()];
                    SCOPED_TRACE(::testing::Message() << nch << " channels, block " << n
                        << (inplace ? ", in place" : "") << (ftz ? ", flush to zero" : "")
                        << ", settings " << trial % SETTINGS.size());
                    FlushToZero mode(ftz);
                    fakepd::reset();
                    Singles one(nch, args, sr);
                    t_sorvane *x = (t_sorvane *)fakepd::create(args);
                    std::vector<float> in((size_t)nch * n);
                    const fakepd::Signal &out = control_dsp(x, in, nch, n, sr, inplace);
                    ASSERT_EQ(out.s_nchans, nch);
                    ASSERT_EQ(out.s_vec == in.data(), inplace == 1);
                    for (int blk = 0; blk < 3; blk++)
                    {
                        if (blk == 2)   /* a float inlet between blocks */
                            for (auto *o : one.x)
                                o->x_freq = 2500;
                        if (blk == 2)
                            x->x_freq = 2500;
                        hostile(in, rng);
                        ASSERT_TRUE(block_as_singles(one, x, out.s_vec, in, nch, n))
                            << "block " << blk;
                    }
                    fakepd::destroy(x);
                }
    });
}

/* coefficients no design makes, set in the records after a block (the
   design is kept while the parameters stay): signed zeros, subnormals,
   NaN, infinities, huge values; with inputs that are mostly zeros of
   either sign, so that the sign of a zero product shows */
TEST(Bank, HostileCoefficients)
{
    every_kind([] {
    const double SUB = 1e-310;
    const double SETS[][5] = {
        {-0.0, -0.0, -0.0, 0.0, 0.0},
        {0.0, -0.0, 0.0, -0.0, -0.0},
        {-SUB, SUB, -0.0, SUB, -SUB},
        {1, -2, 1, -1.9, 0.95},
        {NAN, 1, 1, 0.5, 0.25},
        {1, 1, 1, INFINITY, 0},
        {1e300, -1e300, 1e300, 1e-300, -1e-300},
        {0.5, -SUB, 0.25, -0.0, SUB},
    };
    const float sr = 48000;
    const int n = 64;
    std::mt19937 rng(5);
    for (int nch : {4, 9, 17})
        for (const auto &k : SETS)
            for (int ftz = 0; ftz < 2; ftz++)
            {
                SCOPED_TRACE(::testing::Message() << nch << " channels, coefficients "
                    << k[0] << " " << k[1] << " " << k[2] << " " << k[3] << " " << k[4]
                    << (ftz ? ", flush to zero" : ""));
                FlushToZero mode(ftz);
                const std::vector<t_atom> args{sym("lowpass"), fl(1000), fl(1)};
                fakepd::reset();
                Singles one(nch, args, sr);
                t_sorvane *x = (t_sorvane *)fakepd::create(args);
                std::vector<float> in((size_t)nch * n);
                const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch}}, n, sr);
                fakepd::run_chain();
                for (int c = 0; c < nch; c++)
                    one.block(c, in.data() + (size_t)c * n, n);
                std::vector<t_sorvane *> all(one.x);
                all.push_back(x);
                for (auto *o : all)
                {
                    o->x_b0 = k[0], o->x_b1 = k[1], o->x_b2 = k[2];
                    o->x_a1 = k[3], o->x_a2 = k[4];
                }
                for (int blk = 0; blk < 2; blk++)
                {
                    std::uniform_real_distribution<float> u(-1, 1);
                    for (auto &s : in)
                        s = rng() % 4 ? (rng() % 2 ? 0.0f : -0.0f) : u(rng);
                    ASSERT_TRUE(block_as_singles(one, x, out.s_vec, in, nch, n, false))
                        << "block " << blk;
                }
                fakepd::destroy(x);
            }
    });
}

/* parameter signals that stay, move, jump or carry NaN, infinities and
   values out of range, for the signal variant */
void shaped(std::vector<float> &v, int shape, float base, float spread, std::mt19937 &rng)
{
    static const float odd[] = {NAN, INFINITY, -INFINITY, 0.0f, -5.0f, 1e30f, FLT_MIN, 24000};
    std::uniform_real_distribution<float> u(0, 1);
    const size_t jump = rng() % v.size();
    for (size_t i = 0; i < v.size(); i++)
        switch (shape)
        {
        case 0: v[i] = base; break;
        case 1: v[i] = base + spread * std::sin(0.01f * (float)i + u(rng) * 0.001f); break;
        case 2: v[i] = i < jump ? base : base + spread * u(rng); break;
        default: v[i] = u(rng) < 0.05f ? odd[rng() % 8] : base + spread * (u(rng) - 0.5f);
        }
}

/* in either form; in the state-variable form Q and gain often stay those
   of the block before, over whole chunks or blocks, where the channels
   share a design */
TEST(Bank, SignalVariantWithSharedParameters)
{
    const int COUNTS[] = {2, 3, 4, 5, 7, 8, 9, 16, 17, 64};
    const int SIZES[] = {1, 3, 4, 5, 8, 64, 300, 1024};
    std::mt19937 rng(240);
    int trial = 0;
    every_kind([&] {
      for (int svf = 0; svf < 2; svf++)
        for (int nch : COUNTS)
            for (int n : SIZES)
                for (int inplace = 0; inplace < 2; inplace++, trial++)
                {
                    const int type = trial % sorvane::NTYPES, ftz = trial / sorvane::NTYPES % 2;
                    const float sr = trial % 5 ? 48000.0f : 44100.0f;
                    SCOPED_TRACE(::testing::Message() << nch << " channels, block " << n
                        << (inplace ? ", in place" : "") << (ftz ? ", flush to zero" : "")
                        << ", type " << type << (svf ? ", -svf" : ""));
                    FlushToZero mode(ftz);
                    fakepd::reset();
                    const std::vector<t_atom> args = svf ? std::vector<t_atom>{sym("-svf")} :
                        std::vector<t_atom>{};
                    Singles one(nch, args, sr);
                    t_sorvane *x = (t_sorvane *)fakepd::create(args);
                    x->x_type = type;
                    for (auto *o : one.x)
                        o->x_type = type;
                    std::vector<float> in((size_t)nch * n), f(n), q(n), g(n);
                    fakepd::reuse_input = inplace ? 0 : -1;
                    const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch},
                        {f.data(), 1}, {q.data(), 1}, {g.data(), 1}}, n, sr);
                    fakepd::reuse_input = -1;
                    ASSERT_EQ(out.s_nchans, nch);
                    ASSERT_EQ(fakepd::dsp_chain.back().words[0], (t_int)sorvane_bank_perform);
                    for (int blk = 0; blk < 3; blk++)
                    {
                        hostile(in, rng);
                        for (auto &s : in)      /* (NaN in the memory ends the test) */
                            s = std::isnan(s) ? 0.25f : s;
                        shaped(f, rng() % 4, 100 + 8000 * (float)(rng() % 3), 3000, rng);
                        const int qs = rng() % 4, gs = rng() % 4;
                        shaped(q, svf && qs == 3 ? 0 : qs,
                            0.5f + (float)(svf ? trial % 4 : rng() % 4), 1, rng);
                        shaped(g, svf && gs == 3 ? 0 : gs,
                            -12 + 6 * (float)(svf ? trial % 5 : rng() % 5), 12, rng);
                        ASSERT_TRUE(block_as_singles(one, x, out.s_vec, in, nch, n, true, &f,
                            &q, &g)) << "block " << blk;
                        if (std::isnan(x->x_y1))    /* NaN stays in the memory */
                        {
                            fakepd::send(x, "clear");
                            for (auto *o : one.x)
                                fakepd::send(o, "clear");
                        }
                    }
                    fakepd::destroy(x);
                }
    });
}

/* the output laid on the shared frequency (channel 0's run on it), and
   partly over the input: as one-channel objects */
TEST(Bank, SignalVariantOutputOverAnInput)
{
    const int nch = 6, n = 300;
    const float sr = 48000;
    std::mt19937 rng(9);
    for (int layout = 0; layout < 2; layout++)
    {
        fakepd::reset();
        Singles one(nch, {fakepd::sym("peaking")}, sr);
        t_sorvane *x = (t_sorvane *)fakepd::create({fakepd::sym("peaking")});
        std::vector<float> dummy((size_t)nch * n);
        fakepd::dsp_multi(x, {{dummy.data(), nch}, {dummy.data(), 1}, {dummy.data(), 1},
            {dummy.data(), 1}}, n, sr);
        std::vector<float> buf((size_t)(nch + 1) * n), f(n), q(n), g(n);
        hostile(buf, rng);
        for (auto &s : buf)
            s = std::isfinite(s) ? s : 0.5f;
        shaped(f, 1, 2000, 1500, rng), shaped(q, 1, 2, 1, rng), shaped(g, 1, 3, 9, rng);
        std::vector<float> want = buf;
        float *in = buf.data(), *out;
        if (layout == 0)    /* the output on the frequency, the input apart */
        {
            std::vector<float> ins(buf.begin(), buf.begin() + (size_t)nch * n);
            for (int c = nch - 1; c >= 0; c--)
            {
                auto r = one.block(c, ins.data() + (size_t)c * n, n, f, q, g);
                std::copy(r.begin(), r.end(), want.begin() + (size_t)c * n);
            }
            std::vector<float> fo((size_t)nch * n);
            std::copy(f.begin(), f.end(), fo.begin());
            std::vector<float> ins2 = ins;
            t_int w[] = {(t_int)sorvane_bank_perform, (t_int)ins2.data(), (t_int)fo.data(),
                (t_int)q.data(), (t_int)g.data(), (t_int)fo.data(), n, nch, (t_int)x};
            sorvane_bank_perform(w);
            want.resize((size_t)nch * n);
            EXPECT_TRUE(same_run(fo.data(), want));
        }
        else                /* the output one channel into the input */
        {
            out = buf.data() + n;
            for (int c = nch - 1; c >= 0; c--)
            {
                auto r = one.block(c, want.data() + (size_t)c * n, n, f, q, g);
                std::copy(r.begin(), r.end(), want.begin() + (size_t)(c + 1) * n);
            }
            /* (the chain's routine ahead of the channels, which hands them
               the type, first) */
            t_int ws[] = {(t_int)sorvane_share_perform, (t_int)x};
            sorvane_share_perform(ws);
            t_int w[] = {(t_int)sorvane_bank_perform, (t_int)in, (t_int)f.data(),
                (t_int)q.data(), (t_int)g.data(), (t_int)out, n, nch, (t_int)x};
            sorvane_bank_perform(w);
            EXPECT_TRUE(same_run(buf.data(), want));
        }
        fakepd::destroy(x);
    }
}

/* the state-variable form asked for and left again while the channels run
   in lanes: every channel's memory goes over as a one-channel object's
   does, from the design its record holds */
TEST(Bank, FormChangesAsOneChannelObjects)
{
    const int nch = 9, n = 64;
    const float sr = 48000;
    std::mt19937 rng(23);
    for (int sig = 0; sig < 2; sig++)
    {
        SCOPED_TRACE(sig ? "signal variant" : "control variant");
        const std::vector<t_atom> args = sig ? std::vector<t_atom>{sym("peaking")} :
            std::vector<t_atom>{sym("lowshelf"), fl(700), fl(2), fl(-6)};
        fakepd::reset();
        Singles one(nch, args, sr);
        t_sorvane *x = (t_sorvane *)fakepd::create(args);
        std::vector<float> in((size_t)nch * n), f(n), q(n), g(n);
        const fakepd::Signal &out = sig ?
            fakepd::dsp_multi(x, {{in.data(), nch}, {f.data(), 1}, {q.data(), 1}, {g.data(), 1}},
                n, sr) :
            fakepd::dsp_multi(x, {{in.data(), nch}}, n, sr);
        std::vector<t_sorvane *> all(one.x);
        all.push_back(x);
        for (int blk = 0; blk < 8; blk++)
        {
            if (blk == 3 || blk == 6)
                for (auto *o : all)
                    fakepd::send(o, "svf", {fl(blk == 3)});
            if (!sig && (blk == 3 || blk == 5))     /* a float inlet with the change */
                for (auto *o : all)
                    o->x_freq = blk == 3 ? 2300.0f : 900.0f;
            hostile(in, rng);
            for (auto &v : in)
                v = std::isfinite(v) ? v : 0.5f;
            shaped(f, 1, 1500, 900, rng), shaped(q, 2, 1, 0.5f, rng), shaped(g, 1, 3, 6, rng);
            ASSERT_TRUE(sig ? block_as_singles(one, x, out.s_vec, in, nch, n, true, &f, &q, &g) :
                block_as_singles(one, x, out.s_vec, in, nch, n)) << "block " << blk;
        }
        fakepd::destroy(x);
    }
}

/* The control variant in the state-variable form, its recursions in
   lanes: every channel as a one-channel object, integrators included,
   over channel counts, block sizes, in place and not, with Q and gain
   moving between blocks (the memory carried over) and hostile inputs
   (a memory no longer finite starts again at the block's end) */
TEST(Bank, StateVariableFormAsOneChannelObjects)
{
    every_kind([] {
    const int COUNTS[] = {1, 2, 3, 4, 5, 8, 9, 17, 64};
    const int SIZES[] = {1, 3, 4, 5, 64, 257, 1024};
    const float sr = 48000;
    std::mt19937 rng(25);
    int trial = 0;
    for (int nch : COUNTS)
        for (int n : SIZES)
            for (int inplace = 0; inplace < 2; inplace++, trial++)
            {
                std::vector<t_atom> args = SETTINGS[trial % SETTINGS.size()];
                args.insert(args.begin(), sym("-svf"));
                SCOPED_TRACE(::testing::Message() << nch << " channels, block " << n
                    << (inplace ? ", in place" : "") << ", settings " << trial % SETTINGS.size());
                fakepd::reset();
                Singles one(nch, args, sr);
                t_sorvane *x = (t_sorvane *)fakepd::create(args);
                std::vector<float> in((size_t)nch * n);
                const fakepd::Signal &out = control_dsp(x, in, nch, n, sr, inplace);
                std::vector<t_sorvane *> all(one.x);
                all.push_back(x);
                for (int blk = 0; blk < 4; blk++)
                {
                    for (auto *o : all)     /* float inlets between blocks */
                    {
                        if (blk == 1)
                            o->x_q = 12, o->x_gain = 9;
                        if (blk == 2)
                            o->x_freq = 3000, o->x_q = 0.5f;
                    }
                    hostile(in, rng);
                    ASSERT_TRUE(block_as_singles(one, x, out.s_vec, in, nch, n)) << "block " << blk;
                    for (int c = 0; c < nch; c++)
                    {
                        ASSERT_TRUE(same(record(x, c)->x_s1, one.x[c]->x_s1)) << "channel " << c;
                        ASSERT_TRUE(same(record(x, c)->x_s2, one.x[c]->x_s2)) << "channel " << c;
                    }
                }
                fakepd::destroy(x);
            }
    });
}

/* Q moving in the state-variable form, the channels' memories at sizes
   whose squares leave the range of normal doubles (tiny and huge beside
   ordinary ones in the same vectors): each channel as a one-channel
   object, bit for bit, where the memory is requalified */
TEST(Bank, StateVariableFormMovingQAtAnySize)
{
    every_kind([] {
    const float sr = 48000;
    const int n = 64;
    const double sizes[] = {1e-200, 1, 1e200, 1e-160, 1e-300, 1e150, 0.5, 1e-140, 1e280};
    for (int nch : {5, 9})
        for (int type = 0; type < sorvane::NTYPES; type++)
        {
            SCOPED_TRACE(::testing::Message() << nch << " channels, type " << type);
            fakepd::reset();
            const std::vector<t_atom> args{sym("-svf")};
            Singles one(nch, args, sr);
            t_sorvane *x = (t_sorvane *)fakepd::create(args);
            std::vector<t_sorvane *> all(one.x);
            all.push_back(x);
            for (auto *o : all)
                o->x_type = type;
            std::vector<float> in((size_t)nch * n, 0.25f), f(n, 800), q(n, 2), g(n, 6);
            const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch}, {f.data(), 1},
                {q.data(), 1}, {g.data(), 1}}, n, sr);
            ASSERT_TRUE(block_as_singles(one, x, out.s_vec, in, nch, n, true, &f, &q, &g));
            for (int c = 0; c < nch; c++)
                for (t_sorvane *r : {record(x, c), one.x[c]})
                {
                    const double z = sizes[c];
                    r->x_s1 = 0.3 * z, r->x_s2 = -0.2 * z, r->x_y1 = 0.4 * z, r->x_y2 = 0.1 * z;
                    r->x_x1 = r->x_x2 = 0;
                }
            for (int i = 0; i < n; i++)
                q[i] = 2 + 0.05f * (float)i, g[i] = 6 - 0.1f * (float)i;
            std::fill(in.begin(), in.end(), 0.0f);
            ASSERT_TRUE(block_as_singles(one, x, out.s_vec, in, nch, n, true, &f, &q, &g));
            fakepd::destroy(x);
        }
    });
}

/* The state-variable form in lanes against its model (reference_svf.h),
   channel by channel: every type of the table, both variants, with Q,
   gain and frequency moving (floats between blocks; shared signals) and
   a type message on the way */
TEST(Bank, StateVariableFormAsTheModel)
{
    every_kind([] {
    const float sr = 48000;
    const int n = 64, blocks = 8;
    std::mt19937 rng(27);
    for (int sig = 0; sig < 2; sig++)
        for (int nch : {5, 9})
            for (int type = 0; type < sorvane::NTYPES; type++)
            {
                SCOPED_TRACE(::testing::Message() << nch << " channels, type " << type
                    << (sig ? ", signal variant" : ", control variant"));
                fakepd::reset();
                const std::vector<t_atom> args = sig ? std::vector<t_atom>{sym("-svf")} :
                    std::vector<t_atom>{sym("-svf"), sym("lowpass"), fl(700), fl(2), fl(6)};
                t_sorvane *x = (t_sorvane *)fakepd::create(args);
                x->x_type = type;
                std::vector<float> in((size_t)nch * n), f(n), q(n), g(n);
                const fakepd::Signal &out = sig ?
                    fakepd::dsp_multi(x, {{in.data(), nch}, {f.data(), 1}, {q.data(), 1},
                        {g.data(), 1}}, n, sr) :
                    fakepd::dsp_multi(x, {{in.data(), nch}}, n, sr);
                std::vector<refsvf::Object> model(nch, refsvf::Object(true, sr));
                std::vector<std::vector<float>> ins(nch), got(nch);
                std::vector<std::vector<double>> want(nch);
                int t = type;
                for (int blk = 0; blk < blocks; blk++)
                {
                    if (blk == 5)   /* a type message: the next code's */
                    {
                        for (const auto &r : sorvane::TYPES)
                            if (r.code == (t + 1) % sorvane::NTYPES)
                                fakepd::send(x, r.name);
                        t = x->x_type;
                        ASSERT_EQ(t, (type + 1) % sorvane::NTYPES);
                    }
                    if (!sig && blk % 2)    /* floats between blocks */
                        x->x_q = 0.5f + 3 * (blk % 3), x->x_gain = -9.0f + blk * 3,
                            x->x_freq = blk == 3 ? 3000.0f : 700.0f;
                    for (int i = 0; i < n; i++)     /* frequency, Q and gain moving */
                    {
                        const int k = blk * n + i;
                        f[i] = 900 * std::exp2f(2 * std::sin(0.003f * (float)k));
                        q[i] = 0.7f + (float)(k / 40 % 4) * 2, g[i] = (float)(k / 50 % 5) * 6 - 12;
                    }
                    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
                    for (auto &v : in)
                        v = u(rng);
                    for (int c = 0; c < nch; c++)
                    {
                        const float *ic = in.data() + (size_t)c * n;
                        ins[c].insert(ins[c].end(), ic, ic + n);
                        std::vector<double> y(n);
                        model[c].block(true, [&](size_t i) {
                            return sig ? refsvf::Settings{t, f[i], q[i], g[i]} :
                                refsvf::Settings{t, x->x_freq, x->x_q, x->x_gain};
                        }, ic, y.data(), n);
                        want[c].insert(want[c].end(), y.begin(), y.end());
                    }
                    fakepd::run_chain();
                    for (int c = 0; c < nch; c++)
                        got[c].insert(got[c].end(), out.s_vec + (size_t)c * n,
                            out.s_vec + (size_t)(c + 1) * n);
                }
                const double tol = std::max(refsvf::tolerance(type), refsvf::tolerance(t));
                for (int c = 0; c < nch; c++)
                {
                    const t_sorvane *r = record(x, c);
                    const refsvf::Stray d = refsvf::stray(got[c], want[c], ins[c],
                        refsvf::Memory{r->x_s1, r->x_s2}, model[c].s);
                    EXPECT_LT(d.out, tol) << "channel " << c;
                    EXPECT_LT(d.memory, tol) << "channel " << c;
                }
                fakepd::destroy(x);
            }
    });
}

/* counts up and down across DSP starts: the channels that stay go on from
   their memory, the others start cleared */
TEST(Bank, CountChangesKeepTheChannelsThatStay)
{
    const float sr = 44100;
    const int n = 64;
    const std::vector<t_atom> args{sym("peaking"), fl(900), fl(3), fl(9)};
    fakepd::reset();
    t_sorvane *x = (t_sorvane *)fakepd::create(args);
    Singles one(64, args, sr);
    std::mt19937 rng(8);
    int before = 1;
    for (int nch : {17, 64, 5, 16, 1, 9, 64})
    {
        std::vector<float> in((size_t)nch * n);
        const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch}}, n, sr);
        ASSERT_EQ(out.s_nchans, nch);
        for (int c = before; c < nch; c++)
            fakepd::send(one.x[c], "clear");
        before = nch;
        for (int blk = 0; blk < 2; blk++)
        {
            hostile(in, rng);
            for (auto &s : in)      /* (no NaN to carry on) */
                s = std::isfinite(s) ? s : 0.5f;
            ASSERT_TRUE(block_as_singles(one, x, out.s_vec, in, nch, n)) << nch << " channels";
        }
    }
    EXPECT_TRUE(errors().empty());
    fakepd::destroy(x);
}

/* an output that begins one channel into the input: channel by channel,
   the last first, as the one-channel routines ran before */
TEST(Bank, AnOutputPartlyOverTheInputRunsChannelByChannel)
{
    const int nch = 9, n = 16;
    const float sr = 48000;
    const std::vector<t_atom> args{sym("lowpass"), fl(3000), fl(0.7f)};
    fakepd::reset();
    t_sorvane *x = (t_sorvane *)fakepd::create(args);
    Singles one(nch, args, sr);
    std::vector<float> dummy((size_t)nch * n);
    fakepd::dsp_multi(x, {{dummy.data(), nch}}, n, sr);
    std::mt19937 rng(3);
    std::vector<float> buf((size_t)(nch + 1) * n), want;
    hostile(buf, rng);
    want = buf;
    for (int c = nch - 1; c >= 0; c--)
    {
        std::vector<float> r = one.block(c, want.data() + (size_t)c * n, n);
        std::copy(r.begin(), r.end(), want.begin() + (size_t)(c + 1) * n);
    }
    t_int w[] = {(t_int)sorvane_arg_bank_perform, (t_int)buf.data(), (t_int)(buf.data() + n),
        n, nch, (t_int)x};
    sorvane_arg_bank_perform(w);
    EXPECT_TRUE(same_run(buf.data(), want));
    fakepd::destroy(x);
}
