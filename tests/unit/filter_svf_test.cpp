/* The state-variable form: the same responses as the direct form, a memory
 * that stays bounded however the parameters move, switching between the
 * forms, recovery after NaN, and its creation forms and messages. */
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include "filter_test_util.h"
#include "test_signals.h"

using fakepd::fl;
using fakepd::sym;
using testsig::noise;

namespace {

const float SR = 48000;
const char *const NAMES[] = {"lowpass", "highpass", "bandpass", "notch", "allpass",
    "peaking", "lowshelf", "highshelf"};

struct Setting {
    float f, q, g;
};
typedef std::function<Setting(size_t)> Path;

/* An object made from args, run block by block over in: the signal
 * variant takes its parameters sample by sample from path, the control
 * variant from path at each block's first sample.  before(x, at) runs
 * ahead of the block at sample at. */
struct Render {
    std::vector<float> out;
    t_sorvane *x;
    Render(std::vector<t_atom> args, const std::vector<float> &in, Path path,
        std::function<void(t_sorvane *, size_t)> before = {}, int block = 64)
    {
        x = make(args);
        const bool sig = signal_variant(x);
        std::vector<float> vin(block), vf(block), vq(block), vg(block), vout(block);
        if (sig)
            fakepd::dsp(x, {vin.data(), vf.data(), vq.data(), vg.data(), vout.data()}, block, SR);
        else
            fakepd::dsp(x, {vin.data(), vout.data()}, block, SR);
        for (size_t at = 0; at < in.size(); at += block)
        {
            if (before)
                before(x, at);
            for (int i = 0; i < block; i++)
            {
                const size_t j = std::min(at + i, in.size() - 1);
                const Setting s = path(j);
                vin[i] = in[j], vf[i] = s.f, vq[i] = s.q, vg[i] = s.g;
            }
            if (!sig)
            {
                const Setting s = path(at);
                x->x_freq = s.f, x->x_q = s.q, x->x_gain = s.g;
            }
            fakepd::run_last();
            out.insert(out.end(), vout.begin(), vout.begin() + std::min<size_t>(block, in.size() - at));
        }
    }
    ~Render() { fakepd::destroy(x); }
};

std::vector<t_atom> args_of(bool svf, int type, bool control, Setting s)
{
    std::vector<t_atom> a;
    if (svf)
        a.push_back(sym("-svf"));
    a.push_back(sym(NAMES[type]));
    if (control)
        a.push_back(fl(s.f)), a.push_back(fl(s.q)), a.push_back(fl(s.g));
    return a;
}

Path steady(Setting s)
{
    return [s](size_t) { return s; };
}

double peak(const std::vector<float> &v, size_t from = 0, size_t to = SIZE_MAX)
{
    double p = 0;
    for (size_t i = from; i < std::min(to, v.size()); i++)
        p = std::isfinite(v[i]) ? std::max(p, (double)std::fabs(v[i])) : INFINITY;
    return p;
}

std::vector<float> saw(size_t n, float hz, float amp = 0.5f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
    {
        double ph = std::fmod(i * hz / SR, 1.0);
        v[i] = (float)(amp * (2 * ph - 1));
    }
    return v;
}

/* the loudest steady state of the settings a motion passes through: the
   peak, after it has settled, of the same input through each setting
   held fixed */
double loudest(int type, const std::vector<float> &in, const std::vector<Setting> &through)
{
    double p = 0;
    for (const Setting &s : through)
    {
        Render r(args_of(true, type, true, s), in, steady(s));
        p = std::max(p, peak(r.out, in.size() / 4));
    }
    return p;
}

} // namespace

/* ------------------------------------------------------------------ */

/* The impulse response of each form, float output, at every type over
   frequencies from below the held range to above half the sample rate, Q
   and gains at their edges, in both variants. */
TEST(SvfResponse, ImpulseResponsesEqualTheDirectForm)
{
    const float freqs[] = {0, 1.5f, 20, 440, 5000, 18000, 23990, 30000};
    const float qs[] = {0.1f, 0.707f, 4, 40};
    const float gains[] = {-24, -6, 6, 24};
    const size_t n = 1 << 14;
    std::vector<float> imp(n, 0.f);
    imp[0] = 1;
    double worst = 0;
    for (int t = 0; t < 8; t++)
        for (float f : freqs)
            for (float q : qs)
                for (float g : gains)
                {
                    if (!sorvane::type_uses_gain(t) && g != gains[0])
                        continue;
                    const Setting s{f, q, g};
                    const bool control = (int)(f + q + g) % 2;
                    Render a(args_of(false, t, control, s), imp, steady(s));
                    Render b(args_of(true, t, control, s), imp, steady(s));
                    double e = 0, r = 0;
                    for (size_t i = 0; i < n; i++)
                        e += std::pow((double)a.out[i] - b.out[i], 2), r += std::pow(a.out[i], 2.0);
                    const double rel = r > 0 ? std::sqrt(e / r) : std::sqrt(e);
                    worst = std::max(worst, rel);
                    EXPECT_LT(rel, 1e-5) << NAMES[t] << " f " << f << " q " << q << " g " << g
                                         << (control ? " control" : " signal");
                }
    std::printf("worst relative L2 %.3g\n", worst);
}

/* ------------------------------------------------------------------ */

/* Audio-rate FM, f = fc 2^(2 sin(2 pi 1000 t)), on a saw of +-0.5 at 100 Hz:
   every output finite and the peak within 1.5 times the loudest steady
   state of the frequencies it sweeps over; the direct form diverges on
   the same motion (which is why the test exists). */
TEST(SvfBounded, AudioRateFrequencyModulation)
{
    const size_t n = SR / 2;
    const std::vector<float> in = saw(n, 100);
    double worst = 0;
    int diverged = 0;
    for (int t = 0; t < 8; t++)
        for (float fc : {250.f, 1000.f, 4000.f})
            for (float q : {0.7f, 4.f, 20.f})
            {
                const float g = sorvane::type_uses_gain(t) ? 6 : 0;
                Path fm = [=](size_t i) {
                    return Setting{fc * std::exp2f(2 * std::sin(6.2831853f * 1000 * i / SR)), q, g};
                };
                std::vector<Setting> through;
                for (int j = 0; j <= 16; j++)
                    through.push_back(Setting{fc * std::exp2f(-2 + j / 4.f), q, g});
                const double ref = loudest(t, std::vector<float>(in.begin(), in.begin() + n / 2),
                    through);
                Render r(args_of(true, t, false, {}), in, fm);
                const double p = peak(r.out);
                worst = std::max(worst, p / ref);
                EXPECT_LE(p, 1.5 * ref) << NAMES[t] << " fc " << fc << " q " << q;
                Render d(args_of(false, t, false, {}), in, fm);
                diverged += !(peak(d.out) < 1e6);
            }
    std::printf("FM: worst peak / loudest steady %.3f; direct form diverged in %d of 72\n",
        worst, diverged);
    EXPECT_GT(diverged, 0);
}

/* Every parameter jumping at random every sample, over the whole range:
   finite, and within a few times the loudest steady state of the range's
   corners. */
TEST(SvfBounded, RandomJumpsEverySample)
{
    const size_t n = SR / 2;
    const std::vector<float> in = noise(n, 5, 0.5f);
    for (int t = 0; t < 8; t++)
    {
        std::vector<Setting> corners;
        for (float f : {20.f, 200.f, 2000.f, 20000.f})
            for (float q : {0.1f, 1.f, 20.f})
                for (float g : {-24.f, 0.f, 24.f})
                    corners.push_back(Setting{f, q, g});
        const double ref = loudest(t, std::vector<float>(in.begin(), in.begin() + n / 8), corners);
        for (unsigned seed : {1u, 2u, 3u})
        {
            std::vector<Setting> jumps(n);
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> u(0, 1);
            for (auto &s : jumps)
                s = Setting{20 * std::pow(1000.f, u(rng)), 0.1f * std::pow(200.f, u(rng)),
                    -24 + 48 * u(rng)};
            Render r(args_of(true, t, false, {}), in, [&](size_t i) { return jumps[i]; });
            const double p = peak(r.out);
            EXPECT_LE(p, 4 * ref) << NAMES[t] << " seed " << seed;
        }
    }
}

/* One float to the frequency inlet of the control variant: 5000 -> 10 Hz
   and 20000 -> 20 Hz on full-scale noise, 1000 -> 0 Hz on a sine of 0.25:
   within 1.5 times the loudest steady state of the two settings, 5 times
   for the widest jump */
TEST(SvfBounded, ControlVariantFrequencyJumps)
{
    const size_t n = SR;
    struct Case {
        int type;
        float from, to, q, g;
        bool sine;
        double goal;
    } cases[] = {
        {sorvane::LOWPASS, 5000, 10, 0.7f, 0, false, 1.5},
        {sorvane::PEAKING, 5000, 10, 1, 6, false, 1.5},
        {sorvane::BANDPASS, 5000, 10, 4, 0, false, 1.5},
        {sorvane::LOWPASS, 1000, 0, 0.7f, 0, true, 1.5},
        {sorvane::HIGHPASS, 10, 5000, 0.7f, 0, false, 1.5},
        /* the widest jump: the noise left at 20 kHz meets 20 Hz */
        {sorvane::LOWPASS, 20000, 20, 0.7f, 0, false, 5},
        {sorvane::BANDPASS, 20000, 20, 4, 0, false, 5},
        {sorvane::PEAKING, 20000, 20, 2, 12, false, 5},
    };
    for (const Case &c : cases)
    {
        std::vector<float> in = noise(n, 9);
        if (c.sine)
            for (size_t i = 0; i < n; i++)
                in[i] = 0.25f * std::sin(6.2831853f * 1000 * i / SR);
        const Setting a{c.from, c.q, c.g}, b{c.to, c.q, c.g};
        const double ref = loudest(c.type, in, {a, b});
        Render r(args_of(true, c.type, true, a), in,
            [&](size_t i) { return i < n / 2 ? a : b; });
        EXPECT_LE(peak(r.out), c.goal * ref) << NAMES[c.type] << " " << c.from << " -> " << c.to;
    }
}

/* One float to the Q inlet, 20 -> 0.5 and back, at 100 Hz on a saw of
   +-0.5 at 100 Hz: the peak after the jump no higher than the direct
   form's on the same jump */
TEST(SvfBounded, QJumpNoWorseThanTheDirectForm)
{
    const size_t n = SR / 2;
    const std::vector<float> in = saw(n, 100);
    for (int t = 0; t < 8; t++)
        for (auto qq : {std::pair<float, float>{20, 0.5f}, {0.5f, 20}, {10, 0.1f}})
        {
            const float g = sorvane::type_uses_gain(t) ? 12 : 0;
            const Setting a{100, qq.first, g}, b{100, qq.second, g};
            Path p = [&](size_t i) { return i < n / 2 ? a : b; };
            Render r(args_of(true, t, true, a), in, p);
            Render d(args_of(false, t, true, a), in, p);
            const double ps = peak(r.out, n / 2), pd = peak(d.out, n / 2);
            EXPECT_LE(ps, pd * 1.001) << NAMES[t] << " " << qq.first << " -> " << qq.second;
        }
}

/* Sweeps and ramps in the signal variant, on a saw of +-0.5 at 100 Hz and
   on noise: within 1.5 times the loudest steady state of the settings
   passed through (3 times for a shelf's gain ramp at Q 20). */
TEST(SvfBounded, SweepsAndRamps)
{
    const size_t n = SR / 5, at = SR / 20;
    struct Case {
        const char *what;
        int type;
        Setting from, to;
        float ms;
        bool exponential;
        double goal;
    } cases[] = {
        {"sweep 10k -> 20, 5 ms", sorvane::LOWPASS, {10000, 20, 0}, {20, 20, 0}, 5, true, 1.5},
        {"sweep 10k -> 20, 5 ms", sorvane::BANDPASS, {10000, 4, 0}, {20, 4, 0}, 5, true, 1.5},
        {"sweep 20 -> 10k, 50 ms", sorvane::HIGHPASS, {20, 20, 0}, {10000, 20, 0}, 50, false, 1.5},
        {"sweep 10k -> 20, 50 ms", sorvane::PEAKING, {10000, 20, 12}, {20, 20, 12}, 50, true, 1.5},
        {"Q 0.5 -> 20, 50 ms", sorvane::NOTCH, {100, 0.5f, 0}, {100, 20, 0}, 50, false, 1.5},
        {"Q 20 -> 0.5, 50 ms", sorvane::ALLPASS, {100, 20, 0}, {100, 0.5f, 0}, 50, false, 1.5},
        {"Q 20 -> 0.5, 5 ms", sorvane::PEAKING, {100, 20, 12}, {100, 0.5f, 12}, 5, false, 1.5},
        {"gain -24 -> 24, 5 ms", sorvane::LOWSHELF, {100, 20, -24}, {100, 20, 24}, 5, false, 3},
    };
    for (const Case &c : cases)
        for (int input = 0; input < 2; input++)
        {
            const std::vector<float> in = input ? noise(n, 3, 0.5f) : saw(n, 100);
            const size_t len = (size_t)(c.ms * SR / 1000);
            auto mix = [&](float a, float b, double u) {
                return (float)(c.exponential ? a * std::pow((double)b / a, u) : a + (b - a) * u);
            };
            auto at_u = [&](double u) {
                return Setting{mix(c.from.f, c.to.f, u), mix(c.from.q, c.to.q, u),
                    (float)(c.from.g + (c.to.g - c.from.g) * u)};
            };
            Path p = [&](size_t i) {
                return at_u(i < at ? 0.0 : std::min(1.0, (double)(i - at) / len));
            };
            std::vector<Setting> through;
            for (int j = 0; j <= 24; j++)
                through.push_back(at_u(j / 24.0));
            const double ref = loudest(c.type, in, through);
            Render r(args_of(true, c.type, false, {}), in, p);
            const double pk = peak(r.out);
            EXPECT_LE(pk, c.goal * ref) << c.what << " " << NAMES[c.type];
        }
}

/* ------------------------------------------------------------------ */

/* "svf 1" and "svf 0" with fixed parameters: after the switch the output
   goes on as if the new form had run all along, in both variants, at
   every type, at settings near the edges too. */
TEST(SvfSwitch, OutputGoesOnAsIfTheNewFormHadRunAllAlong)
{
    const size_t n = 64 * 40, at = 64 * 20;
    const std::vector<float> in = noise(n, 11, 0.5f);
    const Setting settings[] = {{800, 2, 6}, {20, 0.7f, -12}, {15000, 10, 24}, {3, 0.2f, 0}};
    double worst = 0;
    for (int t = 0; t < 8; t++)
        for (const Setting &s : settings)
            for (bool control : {false, true})
                for (bool to : {true, false})
                {
                    auto flip = [&](t_sorvane *x, size_t i) {
                        if (i == at)
                            fakepd::send(x, "svf", {fl(to)});
                    };
                    Render sw(args_of(!to, t, control, s), in, steady(s), flip);
                    Render all(args_of(to, t, control, s), in, steady(s));
                    EXPECT_EQ(sw.x->x_svf, to);
                    double e = 0;
                    for (size_t i = at; i < n; i++)
                        e = std::max(e, (double)std::fabs(sw.out[i] - all.out[i]));
                    worst = std::max(worst, e);
                    EXPECT_LT(e, 1e-5) << NAMES[t] << " f " << s.f << " q " << s.q
                                       << (control ? " control" : " signal")
                                       << (to ? " to svf" : " to direct");
                }
    std::printf("switch: worst difference %.3g\n", worst);
}

/* the messages: "svf" and "svf 1" ask for the state-variable form, "svf 0"
   for the direct one, from the next block on; type changes keep the
   memory */
TEST(SvfSwitch, MessagesAndTypeChanges)
{
    t_sorvane *x = make({sym("lowpass"), fl(500)});
    EXPECT_EQ(x->x_svf, 0);
    fakepd::send(x, "svf", {});
    EXPECT_EQ(x->x_svf, 1);
    EXPECT_EQ(x->x_svfon, 0);   /* not before the next block */
    fakepd::send(x, "svf", {fl(0)});
    EXPECT_EQ(x->x_svf, 0);
    fakepd::send(x, "svf", {fl(1)});
    EXPECT_EQ(x->x_svf, 1);
    EXPECT_TRUE(errors().empty());
    fakepd::destroy(x);

    std::vector<float> in = noise(64, 2, 0.5f), out(64);
    x = make({sym("-svf"), sym("lowpass"), fl(500)});
    fakepd::dsp(x, {in.data(), out.data()}, 64, SR);
    fakepd::run_last();
    const double s1 = x->x_s1, s2 = x->x_s2;
    fakepd::send(x, "highshelf");
    EXPECT_EQ(x->x_s1, s1);
    EXPECT_EQ(x->x_s2, s2);
    EXPECT_EQ(x->x_type, sorvane::HIGHSHELF);
    fakepd::destroy(x);
}

/* A NaN or an infinity in the state-variable form's memory is gone at the
   end of its block: the next block is finite.  The direct form keeps its
   NaN until "clear"; "clear" zeroes both forms' memories. */
TEST(SvfRecovery, NonFiniteMemoryClearedAtTheBlockEnd)
{
    for (bool control : {false, true})
        for (float bad : {NAN, INFINITY, -INFINITY, 3e38f})
        {
            std::vector<float> in = noise(64 * 6, 4, 0.5f);
            in[64 + 10] = bad;
            if (bad == 3e38f)
                in[64 + 11] = bad;
            const Setting s{1000, 4, 6};
            Render r(args_of(true, sorvane::PEAKING, control, s), in, steady(s));
            for (size_t i = 128; i < in.size(); i++)
                ASSERT_TRUE(std::isfinite(r.out[i])) << i << (control ? " control" : " signal");
            Render d(args_of(false, sorvane::PEAKING, control, s), in, steady(s));
            if (bad != 3e38f)
            {
                EXPECT_FALSE(std::isfinite(d.out.back()));
            }
        }

    /* a NaN frequency for one block in the signal variant */
    std::vector<float> in = noise(64 * 4, 6, 0.5f);
    Render r(args_of(true, sorvane::BANDPASS, false, {}), in,
        [](size_t i) { return Setting{i / 64 == 1 ? NAN : 700.f, 2, 0}; });
    for (size_t i = 128; i < in.size(); i++)
        ASSERT_TRUE(std::isfinite(r.out[i])) << i;

    std::vector<float> one(64, 0.5f), out(64);
    t_sorvane *x = make({sym("-svf"), sym("notch"), fl(300)});
    fakepd::dsp(x, {one.data(), out.data()}, 64, SR);
    fakepd::run_last();
    EXPECT_NE(x->x_s1, 0.0);
    fakepd::send(x, "clear");
    EXPECT_EQ(x->x_s1, 0.0);
    EXPECT_EQ(x->x_s2, 0.0);
    EXPECT_EQ(x->x_x1, 0.0);
    EXPECT_EQ(x->x_y1, 0.0);
    fakepd::destroy(x);
}

/* "-svf" as the first argument, with 0 to 4 arguments after it: the
   variant, type, parameters and errors those arguments give without it */
TEST(SvfCreation, FlagBeforeTheUsualArguments)
{
    struct Case {
        std::vector<t_atom> args;
        bool signal;
        int type;
        float f, q, g;
        std::vector<std::string> errs;
    } cases[] = {
        {{}, true, 0, 1000, 1, 0, {}},
        {{sym("bandpass")}, true, 2, 1000, 1, 0, {}},
        {{fl(500)}, true, 0, 1000, 1, 0, {"sorvane~: invalid argument 1 type"}},
        {{sym("highpass"), fl(800)}, false, 1, 800, 1, 0, {}},
        {{sym("lowpass"), fl(800), fl(0.7f)}, false, 0, 800, 0.7f, 0, {}},
        {{sym("peaking"), fl(900), fl(2), fl(6)}, false, 5, 900, 2, 6, {}},
        {{sym("Lowpass"), fl(800)}, false, 0, 800, 1, 0, {"sorvane~: unknown filter type"}},
        {{sym("notch"), fl(1), fl(2), fl(3), fl(4)}, false, 3, 1, 2, 3,
            {"sorvane~: extra arguments ignored"}},
    };
    for (const Case &c : cases)
    {
        std::vector<t_atom> a{sym("-svf")};
        a.insert(a.end(), c.args.begin(), c.args.end());
        t_sorvane *x = make(a);
        EXPECT_EQ(signal_variant(x), c.signal) << c.args.size();
        EXPECT_EQ(x->x_svf, 1);
        EXPECT_EQ(x->x_type, c.type);
        EXPECT_EQ(x->x_freq, c.f);
        EXPECT_EQ(x->x_q, c.q);
        EXPECT_EQ(x->x_gain, c.g);
        EXPECT_EQ(errors(), c.errs);
        fakepd::destroy(x);
    }
    /* an unknown flag is an unknown type name, as before */
    t_sorvane *x = make({sym("-fast"), fl(800)});
    EXPECT_EQ(x->x_svf, 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"sorvane~: unknown filter type"});
    EXPECT_FALSE(signal_variant(x));
    fakepd::destroy(x);
}

/* The flag elsewhere or in another case is not the flag: the box is made
   as without it, with the errors it causes as the argument it stands in
   for, and one line before them that names it and says where it goes */
TEST(SvfCreation, MisplacedFlagNamedOnce)
{
    const std::string named = "sorvane~: flag %s ignored: write -svf as the first argument";
    struct Case {
        std::vector<t_atom> args;
        const char *flag;
        bool signal;
        int type;
        float f;
        std::vector<std::string> errs;
    } cases[] = {
        {{sym("lowpass"), sym("-svf")}, "-svf", false, 0, 1000,
            {"sorvane~: invalid argument 2 type"}},
        {{sym("lowpass"), fl(800), fl(0.7f), sym("-svf")}, "-svf", false, 0, 800,
            {"sorvane~: invalid argument 4 type"}},
        {{sym("-SVF"), sym("lowpass")}, "-SVF", false, 0, 1000,
            {"sorvane~: unknown filter type", "sorvane~: invalid argument 2 type"}},
        {{sym("-Svf")}, "-Svf", true, 0, 1000, {"sorvane~: unknown filter type"}},
        /* twice the flag: the second is misplaced; one line for two */
        {{sym("-svf"), sym("-svf"), sym("notch"), sym("-SVF")}, "-svf", false, 0, 1000,
            {"sorvane~: unknown filter type", "sorvane~: invalid argument 2 type",
             "sorvane~: invalid argument 3 type"}},
    };
    for (const Case &c : cases)
    {
        t_sorvane *x = make(c.args);
        char line[128];
        std::snprintf(line, sizeof line, named.c_str(), c.flag);
        std::vector<std::string> want{line};
        want.insert(want.end(), c.errs.begin(), c.errs.end());
        EXPECT_EQ(errors(), want) << c.flag << " in " << c.args.size();
        EXPECT_EQ(signal_variant(x), c.signal);
        EXPECT_EQ(x->x_svf, c.args[0].a_w.w_symbol == gensym("-svf"));
        EXPECT_EQ(x->x_type, c.type);
        EXPECT_EQ(x->x_freq, c.f);
        fakepd::destroy(x);
    }
    /* words that only begin like it are type names, as before */
    for (const char *w : {"-sv", "-svff", "svf"})
    {
        t_sorvane *x = make({sym(w), fl(800)});
        EXPECT_EQ(errors(), std::vector<std::string>{"sorvane~: unknown filter type"}) << w;
        fakepd::destroy(x);
    }
}

/* "svf" takes a number, nonzero for on; a word or a pointer changes
   nothing and says so; extra arguments are reported, the first applied */
TEST(SvfSwitch, ArgumentsOfTheMessage)
{
    t_atom ptr;
    ptr.a_type = A_POINTER;
    ptr.a_w.w_gpointer = nullptr;
    const char *refused = "sorvane~: svf takes 0 or 1: nothing changed";
    const char *extra = "sorvane~: extra arguments ignored";
    struct Case {
        std::vector<t_atom> args;
        int from, to;
        std::vector<std::string> errs;
    } cases[] = {
        {{}, 0, 1, {}},
        {{fl(1)}, 0, 1, {}},
        {{fl(0)}, 1, 0, {}},
        {{fl(-0.0f)}, 1, 0, {}},
        {{fl(127)}, 0, 1, {}},     /* a toggle with another nonzero value */
        {{fl(-1)}, 0, 1, {}},
        {{fl(0.5f)}, 0, 1, {}},
        {{sym("on")}, 0, 0, {refused}},
        {{sym("off")}, 1, 1, {refused}},
        {{sym("1")}, 0, 0, {refused}},
        {{ptr}, 1, 1, {refused}},
        {{fl(1), fl(2), fl(3)}, 0, 1, {extra}},
        {{fl(0), sym("x")}, 1, 0, {extra}},
        {{sym("true"), fl(1)}, 0, 0, {refused, extra}},
    };
    for (const Case &c : cases)
    {
        t_sorvane *x = make({sym("lowpass"), fl(500)});
        x->x_svf = c.from;
        ASSERT_TRUE(fakepd::send(x, "svf", c.args));
        EXPECT_EQ(x->x_svf, c.to) << c.args.size() << " from " << c.from;
        EXPECT_EQ(errors(), c.errs) << c.args.size() << " from " << c.from;
        fakepd::destroy(x);
    }
}

/* ------------------------------------------------------------------ */

/* The same bits whatever path a block takes (a NaN aside, whose memory
   is cleared at the end of its block): sample by sample (blocks
   shorter than a vector, a moving Q or gain), four samples at a time in
   chunks, a short last vector; and the control variant equals the
   signal variant with constant signals. */
TEST(SvfPaths, EveryBlockSizeGivesTheSameBits)
{
    const size_t n = 3000;
    const std::vector<float> in = noise(n, 8, 0.5f);
    for (int t = 0; t < 8; t++)
    {
        Path p = [](size_t i) {
            const float f = 300 * std::exp2f(3 * std::sin(6.2831853f * 3 * i / SR));
            return Setting{f, i < 1500 ? 0.7f : 0.7f + (i / 100) % 3,
                i < 2200 ? 6.f : -3.f + (float)(i % 7)};
        };
        Render one(args_of(true, t, false, {}), in, p, {}, 1);
        for (int block : {3, 4, 64, 100, 1024})
        {
            Render r(args_of(true, t, false, {}), in, p, {}, block);
            for (size_t i = 0; i < n; i++)
                ASSERT_EQ(ref::bits(r.out[i]), ref::bits(one.out[i]))
                    << NAMES[t] << " block " << block << " sample " << i;
        }
        const Setting s{1234, 3, -5};
        Render c(args_of(true, t, true, s), in, steady(s));
        Render v(args_of(true, t, false, {}), in, steady(s));
        Render v1(args_of(true, t, false, {}), in, steady(s), {}, 1);
        for (size_t i = 0; i < n; i++)
        {
            ASSERT_EQ(ref::bits(c.out[i]), ref::bits(v.out[i])) << NAMES[t] << " sample " << i;
            ASSERT_EQ(ref::bits(v1.out[i]), ref::bits(v.out[i])) << NAMES[t] << " sample " << i;
        }
        /* the control variant's blocks of one sample, of a chunk and one
           more (its last chunk a single sample) and of several chunks */
        for (int block : {1, 257, 1024})
        {
            Render cb(args_of(true, t, true, s), in, steady(s), {}, block);
            for (size_t i = 0; i < n; i++)
                ASSERT_EQ(ref::bits(cb.out[i]), ref::bits(v.out[i]))
                    << NAMES[t] << " control block " << block << " sample " << i;
        }
    }
}

/* The output laid on the gain inlet's buffer, as the host may lay an
   output over an input it no longer needs: a type without gain keeps the
   last sample's gain all the same, so that a change to a gain type goes
   on as with the buffers apart. */
TEST(SvfPaths, OutputOverTheGainSignal)
{
    const int n = 64;
    const std::vector<float> in = noise(4 * n, 3, 0.5f);
    std::vector<float> outs[2];
    for (int over = 0; over < 2; over++)
    {
        t_sorvane *x = make({sym("-svf"), sym("lowpass")});
        std::vector<float> vin(n), vf(n), vq(n), vg(n), vout(n);
        float *out = over ? vg.data() : vout.data();
        fakepd::dsp(x, {vin.data(), vf.data(), vq.data(), vg.data(), out}, n, SR);
        for (int b = 0; b < 4; b++)
        {
            if (b == 2)
                fakepd::send(x, "peaking");
            for (int i = 0; i < n; i++)
                vin[i] = in[b * n + i], vf[i] = 500 + 10.0f * (b * n + i), vq[i] = 2, vg[i] = 6;
            fakepd::run_last();
            outs[over].insert(outs[over].end(), out, out + n);
        }
        fakepd::destroy(x);
    }
    for (int i = 0; i < 4 * n; i++)
        ASSERT_EQ(ref::bits(outs[1][i]), ref::bits(outs[0][i])) << "sample " << i;
}

/* ------------------------------------------------------------------ */

namespace {

/* the text of an example patch, or "" where it cannot be read (a cross
   build's emulator) */
std::string example(const char *name)
{
    std::string text;
    if (FILE *f = std::fopen((std::string(SORVANE_EXAMPLES) + "/" + name).c_str(), "r"))
    {
        char buf[4096];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
            text.append(buf, got);
        std::fclose(f);
    }
    return text;
}

bool has(const std::string &text, const char *line)
{
    return text.find(line) != std::string::npos;
}

/* Pd's mtof~ */
float pd_mtof(float m)
{
    return m <= -1500 ? 0 : (float)(8.17579891564 * std::exp(.0577622650 * std::min(m, 1499.f)));
}

/* The examples' level after the filter, as their message chain sets it:
   the level the settings call for -> [t f f f] -> [expr 20*($f1 > $f2)]
   -> [pack f f] -> [line~]: below the last one it applies at once (the
   next block), above it it is reached in 20 ms, so that a resonance that
   a higher Q or gain left behind has died away first.  want(i) is the
   level the settings in force at sample i call for. */
std::vector<float> level_after(size_t n, const std::function<double(size_t)> &want)
{
    std::vector<float> v(n);
    const size_t ramp = (size_t)SR / 50;
    double cur = 0, step = 0, last = 0;
    size_t left = 0;
    for (size_t i = 0; i < n; i++)
    {
        const double w = want(i);
        if (w != last)
        {
            if (w > last)
                step = (w - cur) / ramp, left = ramp;
            else
                cur = w, left = 0;
            last = w;
        }
        if (left)
            cur = --left ? cur + step : last;
        v[i] = (float)cur;
    }
    return v;
}

/* the output of r scaled by that level, and its peak */
double peak_after(std::vector<float> out, const std::vector<float> &level)
{
    for (size_t i = 0; i < out.size(); i++)
        out[i] *= level[i];
    return peak(out);
}

/* the patch holds the level chain after its filter */
void expect_level_chain(const std::string &patch, const char *what)
{
    for (const char *box : {"t f f f;", "expr 20*($f1 > $f2);", "pack f f;", "line~;"})
        EXPECT_TRUE(has(patch, box)) << what << ": no [" << box << "]";
}

/* a setting before a typed jump and one after it, at sample `at` */
template <typename T> T at_jump(size_t i, size_t at, T before, T after)
{
    return i < at ? before : after;
}

} // namespace

/* examples/sweep.pd at a grid of the settings its boxes allow, level at
   full: its chain rebuilt here (notes 36..47 every 250 ms, the envelope
   floor -> peak in 5 ms -> floor over the decay, a saw of 1, the level
   after the filter 0.3/sqrt(max(1, Q))), settings held and Q typed from
   one value to another at three moments of a note: finite, peak below 1.0 */
TEST(SvfExamples, SweepStaysBelowFullScale)
{
    const std::string patch = example("sweep.pd");
    if (patch.empty())
        GTEST_SKIP() << "examples not readable here";
    ASSERT_TRUE(has(patch, "sorvane~ -svf lowpass"));
    ASSERT_TRUE(has(patch, "expr 0.3/sqrt(max(1 \\, $f1))"));
    expect_level_chain(patch, "sweep.pd");
    const size_t note = SR / 4;
    double worst = 0;
    auto run = [&](float floor, float top, float decay, float qa, float qb, size_t jump, size_t n) {
        std::mt19937 rng(7);
        std::vector<float> in(n), env(n);
        double phase = 0, hz = 0;
        for (size_t i = 0; i < n; i++)
        {
            const size_t t = i % note;
            if (!t)
                hz = pd_mtof(36 + (float)(rng() % 12));
            const double ms = t * 1000.0 / SR;
            env[i] = (float)(ms < 5 ? floor + (top - floor) * ms / 5
                : ms < 5 + decay ? top + (floor - top) * (ms - 5) / decay : floor);
            in[i] = (float)(phase - 0.5);
            phase += hz / SR;
            phase -= std::floor(phase);
        }
        Render r({sym("-svf"), sym("lowpass")}, in,
            [&](size_t i) { return Setting{env[i], at_jump(i, jump, qa, qb), 0}; });
        const double p = peak_after(r.out, level_after(n, [&](size_t i) {
            return 0.3 / std::sqrt(std::max(1.f, at_jump(i, jump, qa, qb))); }));
        worst = std::max(worst, p);
        EXPECT_LT(p, 1.0) << "floor " << floor << " peak " << top << " decay " << decay
                          << " Q " << qa << " -> " << qb << " at " << jump;
    };
    for (float floor : {20.f, 150.f, 2000.f})
        for (float top : {100.f, 3000.f, 16000.f})
            for (float decay : {10.f, 300.f, 5000.f})
                for (float q : {0.5f, 4.f, 20.f})
                    run(floor, top, decay, q, q, 0, 2 * SR);
    /* typed jumps: at a note's start, at its envelope's peak, in its decay */
    const size_t at[] = {4 * note, 4 * note + 256, 4 * note + 2560};
    for (float floor : {20.f, 150.f, 2000.f})
        for (float top : {3000.f, 16000.f})
            for (float qa : {0.5f, 4.f, 20.f})
                for (float qb : {0.5f, 4.f, 20.f})
                    for (size_t jump : at)
                        if (qa != qb)
                            run(floor, top, 300, qa, qb, jump, 6 * note);
    std::printf("sweep.pd: loudest %.3f\n", worst);
}

/* examples/lfo.pd likewise: two saws at 55 and 82.5 Hz, the cutoff an LFO
   in semitones around a centre note, every type, the level after the
   filter 0.15/(sqrt(max(1, Q)) 10^(max(0, gain)/20)); settings held, and
   typed jumps of Q, gain and the centre */
TEST(SvfExamples, LfoStaysBelowFullScale)
{
    const std::string patch = example("lfo.pd");
    if (patch.empty())
        GTEST_SKIP() << "examples not readable here";
    ASSERT_TRUE(has(patch, "sorvane~ -svf lowpass"));
    ASSERT_TRUE(has(patch, "expr 0.15/(sqrt(max(1 \\, $f1))*pow(10 \\, max(0 \\, $f2)/20))"));
    expect_level_chain(patch, "lfo.pd");
    const size_t n = SR, jump = n / 2 + 37 * 64;
    double worst = 0;
    struct Side { float centre, q, g; };
    auto run = [&](int t, float rate, float depth, Side a, Side b) {
        std::vector<float> in(n), f(n);
        for (size_t i = 0; i < n; i++)
        {
            const double s1 = std::fmod(55.0 * i / SR, 1.0), s2 = std::fmod(82.5 * i / SR, 1.0);
            in[i] = (float)(s1 + s2 - 1);
            const double m = at_jump(i, jump, a, b).centre
                + depth * std::cos(6.283185307179586 * rate * i / SR);
            f[i] = pd_mtof((float)std::min(127.0, std::max(0.0, m)));
        }
        Render r(args_of(true, t, false, {}), in, [&](size_t i) {
            const Side s = at_jump(i, jump, a, b);
            return Setting{f[i], s.q, s.g}; });
        const double p = peak_after(r.out, level_after(n, [&](size_t i) {
            const Side s = at_jump(i, jump, a, b);
            return 0.15 / (std::sqrt(std::max(1.f, s.q)) * std::pow(10.0, std::max(0.f, s.g) / 20)); }));
        worst = std::max(worst, p);
        EXPECT_LT(p, 1.0) << NAMES[t] << " rate " << rate << " depth " << depth << " centre "
                          << a.centre << " -> " << b.centre << " Q " << a.q << " -> " << b.q
                          << " gain " << a.g << " -> " << b.g;
    };
    for (int t = 0; t < 8; t++)
    {
        const std::vector<float> gains = sorvane::type_uses_gain(t)
            ? std::vector<float>{-24, 0, 24} : std::vector<float>{0};
        for (float rate : {0.01f, 1.f, 20.f})
            for (float depth : {0.f, 18.f, 36.f})
                for (float centre : {24.f, 72.f, 120.f})
                    for (float q : {0.3f, 3.f, 20.f})
                        for (float g : gains)
                            run(t, rate, depth, {centre, q, g}, {centre, q, g});
        for (float centre : {24.f, 120.f})
            for (float qa : {0.3f, 3.f, 20.f})
                for (float qb : {0.3f, 3.f, 20.f})
                    for (float ga : gains)
                        for (float gb : gains)
                            if (qa != qb || ga != gb)
                                run(t, 1, 18, {centre, qa, ga}, {centre, qb, gb});
        for (float ca : {24.f, 72.f, 120.f})
            for (float cb : {24.f, 72.f, 120.f})
                for (float q : {0.3f, 20.f})
                    for (float g : gains)
                        if (ca != cb)
                            run(t, 1, 18, {ca, q, g}, {cb, q, g});
    }
    std::printf("lfo.pd: loudest %.3f\n", worst);
}

/* examples/equaliser.pd: noise at 0.2 through its low shelf, peaking band
   and high shelf, the level after them 10^(-(sum of the boosts)/20), at
   every slider setting of a grid of frequencies and Q (the 2187 settings
   of three values a box), and on jumps of the sliders and of the
   frequencies */
TEST(SvfExamples, EqualiserStaysBelowFullScale)
{
    const std::string patch = example("equaliser.pd");
    if (patch.empty())
        GTEST_SKIP() << "examples not readable here";
    for (const char *band : {"sorvane~ -svf lowshelf 200 0.707 0", "sorvane~ -svf peaking 1000 1 0",
             "sorvane~ -svf highshelf 5000 0.707 0", "*~ 0.2",
             "expr pow(10 \\, -(max(0 \\, $f1)+max(0 \\, $f2)+max(0 \\, $f3))/20)"})
        ASSERT_TRUE(has(patch, band)) << band;
    expect_level_chain(patch, "equaliser.pd");
    struct Bands { float lf, mf, mq, hf, g[3]; };
    const size_t n = SR / 4, jump = n / 2 + 5 * 64;
    const std::vector<float> in = noise(n, 5, 0.2f);
    double worst = 0;
    auto run = [&](const Bands &a, const Bands &b) {
        const char *types[] = {"lowshelf", "peaking", "highshelf"};
        std::vector<float> x = in;
        for (int s = 0; s < 3; s++)
        {
            auto set = [&](const Bands &k) {
                const float f[] = {k.lf, k.mf, k.hf}, q[] = {0.707f, k.mq, 0.707f};
                return Setting{f[s], q[s], k.g[s]}; };
            const Setting first = set(a);
            Render r({sym("-svf"), sym(types[s]), fl(first.f), fl(first.q), fl(first.g)}, x,
                [&](size_t i) { return set(at_jump(i, jump, a, b)); });
            x = r.out;
        }
        const double p = peak_after(x, level_after(n, [&](size_t i) {
            const Bands &k = at_jump(i, jump, a, b);
            return std::pow(10.0, -(std::max(0.f, k.g[0]) + std::max(0.f, k.g[1])
                + std::max(0.f, k.g[2])) / 20); }));
        worst = std::max(worst, p);
        EXPECT_LT(p, 1.0) << "from " << a.lf << " " << a.mf << " Q " << a.mq << " " << a.hf
                          << " gains " << a.g[0] << " " << a.g[1] << " " << a.g[2] << " to "
                          << b.lf << " " << b.mf << " Q " << b.mq << " " << b.hf << " gains "
                          << b.g[0] << " " << b.g[1] << " " << b.g[2];
    };
    const float gs[] = {-18, 0, 18};
    auto gains = [&](int k, Bands b) {
        for (int s = 0; s < 3; s++, k /= 3)
            b.g[s] = gs[k % 3];
        return b;
    };
    std::vector<Bands> freqs;
    for (float lf : {20.f, 200.f, 2000.f})
        for (float mf : {100.f, 1000.f, 10000.f})
            for (float mq : {0.2f, 1.f, 20.f})
                for (float hf : {1000.f, 5000.f, 18000.f})
                    freqs.push_back({lf, mf, mq, hf, {0, 0, 0}});
    for (const Bands &f : freqs)
        for (int k = 0; k < 27; k++)
            run(gains(k, f), gains(k, f));
    /* the sliders jumping, at the usual frequencies and at the edges */
    const Bands some[] = {{200, 1000, 1, 5000, {}}, {20, 10000, 20, 18000, {}},
        {2000, 100, 0.2f, 1000, {}}, {2000, 1000, 20, 1000, {}}};
    for (const Bands &f : {some[0], some[1]})
        for (int ka = 0; ka < 27; ka++)
            for (int kb = 0; kb < 27; kb++)
                if (ka != kb)
                    run(gains(ka, f), gains(kb, f));
    /* the frequencies and Q typed from one edge to the other, boosts at full */
    for (const Bands &fa : some)
        for (const Bands &fb : some)
            for (int k : {13, 26, 8, 18})   /* 0 0 0, all +18, +18 +18 -18, -18 -18 +18 */
                if (&fa != &fb)
                    run(gains(k, fa), gains(k, fb));
    std::printf("equaliser.pd: loudest %.3f\n", worst);
}

/* The help patch's listening chain: full-scale noise through its
   [sorvane~ -svf peaking] (the signal variant), the frequency gliding to
   each new value over 20 ms in semitones, Q and gain set at a block, the
   level after the filter 0.2/(sqrt(max(1, Q)) 10^(max(0, gain)/20)) with
   the slider at full; every type at settings the boxes reach, held and
   typed from one to another */
TEST(SvfExamples, HelpListeningStaysBelowFullScale)
{
    const std::string patch = example("../filter/sorvane~-help.pd");
    if (patch.empty())
        GTEST_SKIP() << "help patch not readable here";
    for (const char *box : {"sorvane~ -svf peaking, f 47", "ftom;",
             "msg 15 120 \\$1 20;", "mtof~;",
             "expr 0.2*$f1/(sqrt(max(1 \\, $f2))*pow(10 \\, max(0 \\, $f3)/20))"})
        ASSERT_TRUE(has(patch, box)) << box;
    expect_level_chain(patch, "sorvane~-help.pd");
    const size_t n = SR / 2, jump = n / 2 + 3 * 64, glide = SR / 50;
    const std::vector<float> in = noise(n, 11, 1.0f);
    auto ftom = [](float f) { return 12 * std::log2(f / 440.0) + 69; };
    double worst = 0;
    auto run = [&](int t, Setting a, Setting b) {
        std::vector<float> f(n);
        double m = 0, step = 0, target = 0;
        size_t left = 0;
        for (size_t i = 0; i < n; i++)
        {
            const double want = ftom(at_jump(i, jump, a, b).f);
            if (want != target)
                target = want, step = (want - m) / glide, left = glide;
            if (left)
                m = --left ? m + step : target;
            f[i] = pd_mtof((float)m);
        }
        Render r(args_of(true, t, false, {}), in, [&](size_t i) {
            const Setting s = at_jump(i, jump, a, b);
            return Setting{f[i], s.q, s.g}; });
        const double p = peak_after(r.out, level_after(n, [&](size_t i) {
            const Setting s = at_jump(i, jump, a, b);
            return 0.2 / (std::sqrt(std::max(1.f, s.q)) * std::pow(10.0, std::max(0.f, s.g) / 20)); }));
        worst = std::max(worst, p);
        EXPECT_LT(p, 1.0) << NAMES[t] << " " << a.f << " Hz Q " << a.q << " gain " << a.g
                          << " -> " << b.f << " Hz Q " << b.q << " gain " << b.g;
    };
    for (int t = 0; t < 8; t++)
    {
        const std::vector<float> gains = sorvane::type_uses_gain(t)
            ? std::vector<float>{-24, 0, 24} : std::vector<float>{0};
        for (float f : {10.f, 100.f, 1000.f, 5000.f, 20000.f})
            for (float q : {0.1f, 0.707f, 4.f, 20.f})
                for (float g : gains)
                    run(t, {f, q, g}, {f, q, g});
        const std::vector<float> jumps = sorvane::type_uses_gain(t)
            ? std::vector<float>{-24, 24} : std::vector<float>{0};
        for (float fa : {10.f, 1000.f, 20000.f})
            for (float fb : {10.f, 1000.f, 20000.f})
                for (float qa : {0.1f, 20.f})
                    for (float qb : {0.1f, 20.f})
                        for (float ga : jumps)
                            for (float gb : jumps)
                                run(t, {fa, qa, ga}, {fb, qb, gb});
    }
    std::printf("sorvane~-help.pd, listening: loudest %.3f\n", worst);
}

/* examples/multichannel.pd, whose only box is its level: four noises
   through bandpasses at Q 12 (a channel filters as a box of its own does),
   summed two by two at 0.02 */
TEST(SvfExamples, MultichannelStaysBelowFullScale)
{
    const std::string patch = example("multichannel.pd");
    if (patch.empty())
        GTEST_SKIP() << "examples not readable here";
    for (const char *box : {"sorvane~ -svf bandpass", "sig~ 12;", "*~ 0.02;", "sig~ 300;",
             "sig~ 700;", "sig~ 1500;", "sig~ 3200;"})
        ASSERT_TRUE(has(patch, box)) << box;
    const size_t n = 2 * SR;
    std::vector<float> ch[4];
    const float centres[] = {300, 700, 1500, 3200};
    for (int c = 0; c < 4; c++)
    {
        Render r({sym("-svf"), sym("bandpass")}, noise(n, 20 + c, 1.0f),
            steady({centres[c], 12, 0}));
        ch[c] = r.out;
    }
    /* [snake~ out 4] -> [+~] of channels 1 and 3, and of 2 and 4 */
    double worst = 0;
    for (size_t i = 0; i < n; i++)
        for (int side = 0; side < 2; side++)
            worst = std::max(worst, std::fabs(0.02 * ((double)ch[side][i] + ch[side + 2][i])));
    EXPECT_LT(worst, 1.0);
    std::printf("multichannel.pd: loudest %.3f\n", worst);
}
