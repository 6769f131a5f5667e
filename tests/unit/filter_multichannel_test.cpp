/* Multichannel signals, as Pd 0.54 and later deliver them: this program's
 * stand-in host says 0.55.2 and exports signal_setmultiout for the module
 * to find.  Every channel must come out as a one-channel object with the
 * same settings gives it, bit for bit. */
#include <random>
#include "filter_test_util.h"
#include "response.h"

using fakepd::fl;
using fakepd::sym;

static const bool as_pd_055 = (fakepd::pd_version[1] = 55, fakepd::pd_version[2] = 2, true);

enum { N = 64 };

/* in place: the chain holds the vectors' addresses */
static void fill(std::vector<float> &v, std::mt19937 &rng, float lo, float hi)
{
    std::uniform_real_distribution<float> u(lo, hi);
    for (auto &s : v)
        s = u(rng);
}

/* run c of a signal of `nchans` runs: its own, or the first when it has one */
static const float *run_of(const std::vector<float> &v, int nchans, int c)
{
    return v.data() + (nchans == 1 ? 0 : (size_t)c * N);
}

/* one-channel objects standing for the channels, driven block by block
   through their own block routine */
struct Singles {
    std::vector<t_sorvane *> x;
    std::vector<std::vector<float>> out;
    Singles(int n, std::vector<t_atom> args, float sr)
    {
        std::vector<float> dummy(N);
        for (int c = 0; c < n; c++)
        {
            x.push_back((t_sorvane *)fakepd::create(args));
            if (signal_variant(x[c]))
                fakepd::dsp(x[c], {dummy.data(), dummy.data(), dummy.data(), dummy.data(),
                    dummy.data()}, N, sr);
            else
                fakepd::dsp(x[c], {dummy.data(), dummy.data()}, N, sr);
            out.emplace_back(N);
        }
    }
    ~Singles()
    {
        for (auto *o : x)
            fakepd::destroy(o);
    }
    void block(int c, const float *in, const float *f, const float *q, const float *g)
    {
        std::vector<float> vin(in, in + N), vf(N), vq(N), vg(N);
        if (f)
        {
            vf.assign(f, f + N), vq.assign(q, q + N), vg.assign(g, g + N);
            t_int w[] = {(t_int)sorvane_perform, (t_int)vin.data(), (t_int)vf.data(),
                (t_int)vq.data(), (t_int)vg.data(), (t_int)out[c].data(), N, (t_int)x[c]};
            sorvane_perform(w);
        }
        else
        {
            t_int w[] = {(t_int)sorvane_arg_perform, (t_int)vin.data(),
                (t_int)out[c].data(), N, (t_int)x[c]};
            sorvane_arg_perform(w);
        }
    }
};

static ::testing::AssertionResult same_run(const float *got, const std::vector<float> &want)
{
    for (int i = 0; i < N; i++)
        if (ref::bits(got[i]) != ref::bits(want[i]))
            return ::testing::AssertionFailure() << "sample " << i << ": " << got[i]
                << " vs " << want[i];
    return ::testing::AssertionSuccess();
}

TEST(Multichannel, BothClassesDeclareItAndFreeWhatTheyAllocate)
{
    fakepd::load();
    for (const auto &c : fakepd::classes)
    {
        EXPECT_EQ(c.flags, 0x10);   /* CLASS_MULTICHANNEL */
        EXPECT_NE(c.freemethod, nullptr);
    }
}

/* Four channels through the signal variant: each parameter inlet carries one
 * channel for all or one per channel, and the host may lay the output on
 * any input that has room for it. */
struct SignalCase {
    const char *what;
    int nf, nq, ng;     /* channels at the frequency, Q and gain inlets */
    int reuse;          /* input signal handed over as the output, -1 none */
};

static void PrintTo(const SignalCase &c, std::ostream *os) { *os << c.what; }

class SignalChannels : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalChannels, EachChannelAsItsOwnObject)
{
    const SignalCase &sc = GetParam();
    const int nch = 4;
    const float sr = 48000;
    std::mt19937 rng(7);
    for (int type = 0; type < sorvane::NTYPES; type++)
    {
        fakepd::reset();
        Singles one(nch, {}, sr);
        t_sorvane *x = (t_sorvane *)fakepd::create({});
        x->x_type = type;
        for (auto *o : one.x)
            o->x_type = type;
        std::vector<float> in(nch * N), f(sc.nf * N), q(sc.nq * N), g(sc.ng * N);
        fakepd::reuse_input = sc.reuse;
        const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch},
            {f.data(), sc.nf}, {q.data(), sc.nq}, {g.data(), sc.ng}}, N, sr);
        fakepd::reuse_input = -1;
        ASSERT_EQ(out.s_nchans, nch);
        EXPECT_TRUE(errors().empty());
        for (int blk = 0; blk < 6; blk++)
        {
            fill(in, rng, -1, 1);
            /* moving in some blocks, constant in others */
            fill(f, rng, blk % 2 ? 100 : 2000, blk % 2 ? 15000 : 2000);
            fill(q, rng, 0.3f, blk % 3 ? 6 : 0.3f);
            fill(g, rng, -12, blk % 3 == 1 ? -12 : 12);
            std::vector<float> i0 = in, f0 = f, q0 = q, g0 = g;
            fakepd::run_chain();
            for (int c = 0; c < nch; c++)
            {
                one.block(c, run_of(i0, nch, c), run_of(f0, sc.nf, c), run_of(q0, sc.nq, c),
                    run_of(g0, sc.ng, c));
                ASSERT_TRUE(same_run(out.s_vec + c * N, one.out[c]))
                    << "type " << type << " block " << blk << " channel " << c;
            }
        }
        fakepd::destroy(x);
    }
}

/* The same with the third inlet read as a bandwidth (a shelf: a slope):
 * each channel as its own object reading Q, given the Qs those stand for
 * at its own frequency and gain, sample by sample. */
TEST_P(SignalChannels, EachChannelReadsItsWidthAsItsOwnObject)
{
    const SignalCase &sc = GetParam();
    const int nch = 4;
    const float sr = 48000;
    std::mt19937 rng(11);
    for (int type = 0; type < sorvane::NTYPES; type++)
    {
        fakepd::reset();
        Singles one(nch, {}, sr);
        t_sorvane *x = (t_sorvane *)fakepd::create({});
        const int reading = sorvane::reading_applies(sorvane::READ_BW, type) ?
            sorvane::READ_BW : sorvane::READ_SLOPE;
        x->x_type = type, x->x_width = reading;
        for (auto *o : one.x)
            o->x_type = type;
        std::vector<float> in(nch * N), f(sc.nf * N), q(sc.nq * N), g(sc.ng * N);
        fakepd::reuse_input = sc.reuse;
        const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch},
            {f.data(), sc.nf}, {q.data(), sc.nq}, {g.data(), sc.ng}}, N, sr);
        fakepd::reuse_input = -1;
        for (int blk = 0; blk < 4; blk++)
        {
            fill(in, rng, -1, 1);
            fill(f, rng, blk % 2 ? 100 : 2000, blk % 2 ? 15000 : 2000);
            fill(q, rng, 0.3f, blk % 3 ? 3 : 0.3f);
            fill(g, rng, -12, blk % 3 == 1 ? -12 : 12);
            std::vector<float> i0 = in, f0 = f, q0 = q, g0 = g;
            fakepd::run_chain();
            for (int c = 0; c < nch; c++)
            {
                const float *fc = run_of(f0, sc.nf, c), *wc = run_of(q0, sc.nq, c),
                    *gc = run_of(g0, sc.ng, c);
                std::vector<float> qc(N);
                for (int i = 0; i < N; i++)
                    qc[i] = sorvane::reading_q(reading, type, fc[i], wc[i], gc[i], sr);
                one.block(c, run_of(i0, nch, c), fc, qc.data(), gc);
                ASSERT_TRUE(same_run(out.s_vec + c * N, one.out[c]))
                    << "type " << type << " block " << blk << " channel " << c;
            }
            EXPECT_EQ(x->x_q, q0[N - 1]);
        }
        fakepd::destroy(x);
    }
}

static const SignalCase signal_cases[] = {
    {"shared parameters", 1, 1, 1, -1},
    {"one frequency per channel", 4, 1, 1, -1},
    {"every parameter per channel", 4, 4, 4, -1},
    {"output on the input", 1, 4, 1, 0},
    {"output on the per-channel frequency", 4, 1, 4, 1},
    {"output on the per-channel gain", 1, 4, 4, 3},
};
INSTANTIATE_TEST_SUITE_P(Table, SignalChannels, ::testing::ValuesIn(signal_cases),
    [](const auto &i) { return "case" + std::to_string(i.index); });

/* A parameter of another count than 1 or the input's: one error at the
 * DSP start that first finds it, and that inlet's first channel for every
 * channel, even when the output is laid over it. */
TEST(Multichannel, MismatchedParameterCountUsesItsFirstChannel)
{
    const float sr = 44100;
    for (int reuse : {-1, 1})
    {
        fakepd::reset();
        Singles one(4, {sym("peaking")}, sr);
        t_sorvane *x = (t_sorvane *)fakepd::create({sym("peaking")});
        std::mt19937 rng(3);
        std::vector<float> in(4 * N), f(5 * N), q(N), g(4 * N);
        for (int start = 0; start < 2; start++)
        {
            fakepd::console.clear();
            fakepd::reuse_input = reuse;
            const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), 4}, {f.data(), 5},
                {q.data(), 1}, {g.data(), 4}}, N, sr);
            fakepd::reuse_input = -1;
            EXPECT_EQ(errors(), start ? std::vector<std::string>{} : std::vector<std::string>{
                "sorvane~: 5 channels at the frequency inlet for 4: using the first"});
            ASSERT_EQ(out.s_nchans, 4);
            for (int blk = 0; blk < 3; blk++)
            {
                fill(in, rng, -1, 1), fill(f, rng, 50, 9000);
                fill(q, rng, 0.5f, 3), fill(g, rng, -9, 9);
                std::vector<float> i0 = in, f0 = f, q0 = q, g0 = g;
                fakepd::run_chain();
                EXPECT_EQ(fakepd::console.size(), start ? 0u : 1u);
                for (int c = 0; c < 4; c++)
                {
                    one.block(c, run_of(i0, 4, c), f0.data(), q0.data(), run_of(g0, 4, c));
                    ASSERT_TRUE(same_run(out.s_vec + c * N, one.out[c]))
                        << "reuse " << reuse << " channel " << c;
                }
            }
        }
        fakepd::destroy(x);
    }
}

/* The mismatch line over DSP restarts: once per inlet and mismatch, again
 * only when the counts that cause it change (or it goes away and returns),
 * for each box on its own. */
TEST(Multichannel, MismatchPostedOncePerBoxAndCounts)
{
    fakepd::reset();
    t_sorvane *a = (t_sorvane *)fakepd::create({sym("lowpass")});
    t_sorvane *b = (t_sorvane *)fakepd::create({sym("lowpass")});
    std::vector<float> buf(8 * N);
    const char *f3 = "sorvane~: 3 channels at the frequency inlet for 4: using the first",
        *f5 = "sorvane~: 5 channels at the frequency inlet for 4: using the first",
        *g3 = "sorvane~: 3 channels at the gain inlet for 4: using the first",
        *f3of2 = "sorvane~: 3 channels at the frequency inlet for 2: using the first";
    struct Start { t_sorvane *x; int in, f, g; std::vector<std::string> lines; } starts[] = {
        {a, 4, 3, 1, {f3}}, {a, 4, 3, 1, {}}, {b, 4, 3, 1, {f3}}, {a, 4, 3, 1, {}},
        {a, 4, 3, 3, {g3}}, {a, 4, 3, 3, {}}, {a, 4, 5, 3, {f5}}, {a, 4, 5, 3, {}},
        {a, 2, 3, 1, {f3of2}}, {a, 2, 3, 1, {}}, {a, 4, 4, 1, {}}, {a, 4, 3, 1, {f3}},
        {a, 4, 3, 1, {}}, {b, 4, 3, 1, {}},
    };
    int i = 0;
    for (const Start &s : starts)
    {
        fakepd::console.clear();
        fakepd::dsp_multi(s.x, {{buf.data(), s.in}, {buf.data(), s.f}, {buf.data(), 1},
            {buf.data(), s.g}}, N, 44100);
        EXPECT_EQ(errors(), s.lines) << "start " << i++;
    }
    fakepd::destroy(a);
    fakepd::destroy(b);
}

/* The control variant: floats, type messages and clear reach every channel. */
TEST(Multichannel, ControlVariantFloatsTypesAndClearReachEveryChannel)
{
    const float sr = 48000;
    std::vector<t_atom> args{sym("bandpass"), fl(700), fl(2)};
    fakepd::reset();
    Singles one(3, args, sr);
    t_sorvane *x = (t_sorvane *)fakepd::create(args);
    std::vector<float> in(3 * N);
    fakepd::reuse_input = 0;
    const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), 3}}, N, sr);
    fakepd::reuse_input = -1;
    ASSERT_EQ(out.s_vec, in.data());
    std::mt19937 rng(11);
    for (int blk = 0; blk < 12; blk++)
    {
        std::vector<t_sorvane *> all(one.x);
        all.push_back(x);
        for (auto *o : all)
        {
            if (blk == 3) o->x_freq = 3100;                 /* float inlets */
            if (blk == 5) fakepd::send(o, "highshelf"), o->x_gain = 7;
            if (blk == 8) fakepd::send(o, "clear");
        }
        fill(in, rng, -1, 1);
        std::vector<float> i0 = in;
        fakepd::run_chain();
        for (int c = 0; c < 3; c++)
        {
            one.block(c, run_of(i0, 3, c), nullptr, nullptr, nullptr);
            ASSERT_TRUE(same_run(out.s_vec + c * N, one.out[c])) << blk << " " << c;
        }
    }
    fakepd::destroy(x);
}

/* The control variant reading a bandwidth: every channel on the Q it
 * stands for at the block's frequency, in lanes as one by one. */
TEST(Multichannel, ControlVariantChannelsShareTheQOfTheirBandwidth)
{
    const float sr = 48000;
    for (int nch : {2, 5})
    {
        fakepd::reset();
        Singles one(nch, {sym("bandpass"), fl(700), fl(1)}, sr);
        t_sorvane *x = (t_sorvane *)fakepd::create({sym("-bw"), sym("bandpass"), fl(700),
            fl(1.5f)});
        std::vector<float> in(nch * N);
        const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch}}, N, sr);
        std::mt19937 rng(5);
        for (int blk = 0; blk < 4; blk++)
        {
            if (blk == 2)
                x->x_freq = 3100, x->x_q = 0.5f;    /* float inlets */
            for (auto *o : one.x)
                o->x_freq = x->x_freq, o->x_q = sorvane::reading_q(sorvane::READ_BW,
                    sorvane::BANDPASS, x->x_freq, x->x_q, 0, sr);
            fill(in, rng, -1, 1);
            std::vector<float> i0 = in;
            fakepd::run_chain();
            EXPECT_EQ(x->x_q, blk < 2 ? 1.5f : 0.5f);
            for (int c = 0; c < nch; c++)
            {
                one.block(c, run_of(i0, nch, c), nullptr, nullptr, nullptr);
                ASSERT_TRUE(same_run(out.s_vec + c * N, one.out[c])) << blk << " " << c;
            }
        }
        fakepd::destroy(x);
    }
}

/* A new count takes effect at the next DSP start: channels that stay keep
 * their memory, channels that come (back) start cleared. */
TEST(Multichannel, CountChangesKeepTheChannelsThatStay)
{
    const float sr = 48000;
    fakepd::reset();
    t_sorvane *x = (t_sorvane *)fakepd::create({sym("lowpass"), fl(300), fl(4)});
    Singles one(6, {sym("lowpass"), fl(300), fl(4)}, sr);
    std::mt19937 rng(5);
    int before = 1;
    for (int nch : {2, 5, 3, 6, 1, 4})
    {
        std::vector<float> in(nch * N);
        const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch}}, N, sr);
        ASSERT_EQ(out.s_nchans, nch);
        for (int c = before; c < nch; c++)
            fakepd::send(one.x[c], "clear");
        before = nch;
        for (int blk = 0; blk < 3; blk++)
        {
            fill(in, rng, -1, 1);
            std::vector<float> i0 = in;
            fakepd::run_chain();
            for (int c = 0; c < nch; c++)
            {
                one.block(c, run_of(i0, nch, c), nullptr, nullptr, nullptr);
                ASSERT_TRUE(same_run(out.s_vec + c * N, one.out[c])) << nch << " " << c;
            }
        }
    }
    EXPECT_TRUE(errors().empty());
    fakepd::destroy(x);
}

/* Out of memory: an error, and the first channel alone, filtered as before. */
TEST(Multichannel, AllocationFailureFallsBackToOneChannel)
{
    const float sr = 48000;
    fakepd::reset();
    Singles one(1, {sym("notch"), fl(1000)}, sr);
    t_sorvane *x = (t_sorvane *)fakepd::create({sym("notch"), fl(1000)});
    std::vector<float> in(8 * N);
    fakepd::fail_getbytes = true;
    const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), 8}}, N, sr);
    fakepd::fail_getbytes = false;
    EXPECT_EQ(errors(), std::vector<std::string>{
        "sorvane~: no memory for 8 channels: filtering one"});
    ASSERT_EQ(out.s_nchans, 1);
    ASSERT_EQ(fakepd::dsp_chain.size(), 1u);
    std::mt19937 rng(9);
    fill(in, rng, -1, 1);
    std::vector<float> i0 = in;
    fakepd::run_chain();
    one.block(0, i0.data(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(same_run(out.s_vec, one.out[0]));
    /* and the next start, with memory back, filters them all */
    fakepd::console.clear();
    EXPECT_EQ(fakepd::dsp_multi(x, {{in.data(), 8}}, N, sr).s_nchans, 8);
    EXPECT_TRUE(errors().empty());
    fakepd::destroy(x);
}

/* One channel in a multichannel host: the chain of before, one routine. */
TEST(Multichannel, OneChannelSchedulesTheOneChannelRoutine)
{
    fakepd::reset();
    t_sorvane *x = (t_sorvane *)fakepd::create({});
    std::vector<float> a(N), b(N), c(N), d(N);
    const fakepd::Signal &out = fakepd::dsp_multi(x, {{a.data(), 1}, {b.data(), 1},
        {c.data(), 1}, {d.data(), 1}}, N, 48000);
    ASSERT_EQ(fakepd::dsp_chain.size(), 1u);
    auto &w = fakepd::dsp_chain[0].words;
    EXPECT_EQ(w[0], (t_int)sorvane_perform);
    EXPECT_EQ(w[5], (t_int)out.s_vec);
    EXPECT_EQ(w[7], (t_int)x);
    fakepd::destroy(x);
}

/* The state-variable form: the flag and the "svf" messages reach every
   channel, each switching its own memory over, in both variants. */
TEST(Multichannel, StateVariableFormOnEveryChannel)
{
    const float sr = 48000;
    for (bool control : {false, true})
    {
        std::vector<t_atom> args{sym("-svf"), sym("notch")};
        if (control)
            args.push_back(fl(900)), args.push_back(fl(3));
        fakepd::reset();
        Singles one(3, args, sr);
        t_sorvane *x = (t_sorvane *)fakepd::create(args);
        std::vector<float> in(3 * N), f(3 * N), q(N), g(N, 0.f);
        const fakepd::Signal &out = control ? fakepd::dsp_multi(x, {{in.data(), 3}}, N, sr)
            : fakepd::dsp_multi(x, {{in.data(), 3}, {f.data(), 3}, {q.data(), 1}, {g.data(), 1}},
                N, sr);
        std::mt19937 rng(5);
        for (int blk = 0; blk < 10; blk++)
        {
            std::vector<t_sorvane *> all(one.x);
            all.push_back(x);
            for (auto *o : all)
            {
                if (blk == 3) fakepd::send(o, "svf", {fl(0)});
                if (blk == 6) fakepd::send(o, "svf", {});
                if (blk == 8 && control) o->x_q = 0.5f;
            }
            fill(in, rng, -1, 1), fill(f, rng, 100, 8000), fill(q, rng, 0.5f, 4);
            std::vector<float> i0 = in, f0 = f, q0 = q, g0 = g;
            fakepd::run_chain();
            for (int c = 0; c < 3; c++)
            {
                one.block(c, run_of(i0, 3, c), control ? nullptr : run_of(f0, 3, c), q0.data(),
                    g0.data());
                ASSERT_TRUE(same_run(out.s_vec + c * N, one.out[c]))
                    << (control ? "control " : "signal ") << blk << " " << c;
            }
        }
        fakepd::destroy(x);
    }
}

/* the same for the channels of a multichannel object, run side by side */
TEST(Modes, ChannelsInLanesFlushedAndTheHostsModesKept)
{
    const double tiny = 1e-310;
    for (bool flush : {false, true})
    {
        SCOPED_TRACE(flush ? "host flushes" : "host does not flush");
        HostModes host(flush);
        const sorvane::fp_control modes = sorvane::fp_control_get();
        const int nch = 3, n = 64;
        std::vector<float> in((size_t)nch * n, 0.f);
        t_sorvane *x = make({sym("lowpass"), fl(167), fl(0.707f)});
        const fakepd::Signal &out = fakepd::dsp_multi(x, {{in.data(), nch}}, n, 48000);
        for (int c = 0; c < nch; c++)
        {
            t_sorvane *r = channel_record(x, c);
            r->x_x1 = r->x_y1 = tiny;
            r->x_x2 = r->x_y2 = -tiny;
        }
        fakepd::run_chain();
        EXPECT_EQ(sorvane::fp_control_get() & sorvane::FP_FLUSH, modes & sorvane::FP_FLUSH);
        for (int i = 0; i < nch * n; i++)
            ASSERT_EQ(ref::bits(out.s_vec[i]), 0u) << out.s_vec[i];
        for (int c = 0; c < nch; c++)
        {
            t_sorvane *r = channel_record(x, c);
            EXPECT_EQ(r->x_y1, 0.0) << "channel " << c;
            EXPECT_EQ(r->x_y2, 0.0) << "channel " << c;
        }
        fakepd::destroy(x);
    }
}

/* Cascades on every channel, each channel as its own one-channel object,
 * bit for bit: the signal variant with parameters shared and per channel,
 * the control variant, in both forms. */
TEST(Multichannel, CascadesEachChannelAsItsOwnObject)
{
    const int nch = 3;
    const float sr = 48000;
    const std::vector<std::vector<t_atom>> heads = {{sym("-order"), fl(8), sym("lowpass")},
        {sym("-svf"), sym("-lr"), fl(4), sym("highpass")}, {sym("-order"), fl(4), sym("peaking")}};
    std::mt19937 rng(5);
    for (const auto &head : heads)
        for (int nf : {0, 1, nch})  /* 0: the control variant */
        {
            std::vector<t_atom> args = head;
            if (!nf)
                args.push_back(fl(1500)), args.push_back(fl(2)), args.push_back(fl(6));
            fakepd::reset();
            Singles one(nch, args, sr);
            t_sorvane *x = (t_sorvane *)fakepd::create(args);
            std::vector<float> in(nch * N), f(std::max(nf, 1) * N), q(N), g(N);
            const fakepd::Signal &out = nf ? fakepd::dsp_multi(x, {{in.data(), nch},
                {f.data(), nf}, {q.data(), 1}, {g.data(), 1}}, N, sr)
                : fakepd::dsp_multi(x, {{in.data(), nch}}, N, sr);
            for (int blk = 0; blk < 6; blk++)
            {
                if (blk == 4)   /* the order changes: the same on both sides */
                {
                    fakepd::send(x, "order", {fl(6)});
                    for (auto *o : one.x)
                        fakepd::send(o, "order", {fl(6)});
                }
                fill(in, rng, -1, 1);
                fill(f, rng, blk % 2 ? 100 : 2000, blk % 2 ? 15000 : 2000);
                fill(q, rng, 0.3f, blk % 3 ? 4 : 0.3f);
                fill(g, rng, -12, 12);
                std::vector<float> i0 = in, f0 = f, q0 = q, g0 = g;
                fakepd::run_chain();
                for (int c = 0; c < nch; c++)
                {
                    if (nf)
                        one.block(c, run_of(i0, nch, c), run_of(f0, nf, c), q0.data(), g0.data());
                    else
                        one.block(c, run_of(i0, nch, c), nullptr, nullptr, nullptr);
                    ASSERT_TRUE(same_run(out.s_vec + c * N, one.out[c]))
                        << "block " << blk << " channel " << c << " nf " << nf;
                }
            }
            EXPECT_TRUE(errors().empty());
            fakepd::destroy(x);
        }
}
