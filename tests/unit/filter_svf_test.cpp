/* The state-variable form: the same responses as the direct form, a memory
 * that stays bounded however the parameters move, switching between the
 * forms, recovery after NaN, and its creation forms and messages. */
#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include "filter_test_util.h"
#include "reference_svf.h"
#include "test_signals.h"

using fakepd::fl;
using fakepd::sym;
using refsvf::worse;
using testsig::noise;

namespace {

const float SR = 48000;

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
                vin[i] = in[j];
                if (sig)
                {
                    const Setting s = path(j);
                    vf[i] = s.f, vq[i] = s.q, vg[i] = s.g;
                }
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
    a.push_back(sym(type_name(type)));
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
    for (int t = 0; t < sorvane::NTYPES; t++)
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
                    EXPECT_LT(rel, 1e-5) << type_name(t) << " f " << f << " q " << q << " g " << g
                                         << (control ? " control" : " signal");
                }
    std::printf("worst relative L2 %.3g\n", worst);
}

/* The same at the gain's far edges, where a shelf's g/sqrt(A) or g sqrt(A)
   is huge and 1 - a3 keeps only what is formed apart from a3: deep cuts
   and boosts near half the sample rate, and the steady-state magnitude of
   the two designs within 0.01 dB of each other over the band. */
TEST(SvfResponse, GainEdges)
{
    const size_t n = 1 << 14;
    std::vector<float> imp(n, 0.f);
    imp[0] = 1;
    double worst = 0, worstdb = 0;
    for (int t : gain_types())
        for (float f : {1000.f, 8000.f, 23990.f, 23998.f, 24000.f})
            for (float q : {0.01f, 0.707f, 40.f, 1000.f})
                for (float g : {-1500.f, -342.f, -100.f, 100.f, 337.f, 1500.f})
                {
                    const Setting s{f, q, g};
                    const bool control = t != sorvane::PEAKING;
                    Render a(args_of(false, t, control, s), imp, steady(s));
                    Render b(args_of(true, t, control, s), imp, steady(s));
                    double e = 0, r = 0;
                    for (size_t i = 0; i < n; i++)
                        e += std::pow((double)a.out[i] - b.out[i], 2), r += std::pow(a.out[i], 2.0);
                    const double rel = r > 0 ? std::sqrt(e / r) : std::sqrt(e);
                    worst = std::max(worst, rel);
                    EXPECT_LT(rel, 1e-5) << type_name(t) << " f " << f << " q " << q << " g " << g;
                    /* H(z) of each design: the direct form's ratio, and
                       d + c (zI - M)^-1 B of the state-variable form */
                    const sorvane::Coefs k = sorvane::design(t, f, q, g, SR);
                    const sorvane::Svf v = sorvane::svf_design(t, f, q, g, SR);
                    for (double hz = 10; hz < SR / 2; hz *= 1.05)
                    {
                        typedef std::complex<double> C;
                        const C z = std::polar(1.0, 2 * M_PI * hz / SR), zi = 1.0 / z;
                        const C hd = (k.b0 + k.b1 * zi + k.b2 * zi * zi)
                            / (1.0 + k.a1 * zi + k.a2 * zi * zi);
                        const C a11 = z - v.m11, a22 = z - v.m22, det = a11 * a22 + v.b1 * v.b1;
                        const C u1 = (a22 * v.b1 - v.b1 * v.b2) / det,
                            u2 = (v.b1 * v.b1 + a11 * v.b2) / det;
                        const C hs = v.d + v.c1 * u1 + v.c2 * u2;
                        const double db = std::fabs(20 * std::log10(std::abs(hd) / std::abs(hs)));
                        worstdb = std::max(worstdb, db);
                        EXPECT_LT(db, 0.01) << type_name(t) << " f " << f << " q " << q << " g " << g
                                            << " at " << hz << " Hz";
                    }
                }
    std::printf("gain edges: worst relative L2 %.3g, worst magnitude %.3g dB\n", worst, worstdb);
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
    for (int t = 0; t < sorvane::NTYPES; t++)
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
                EXPECT_LE(p, 1.5 * ref) << type_name(t) << " fc " << fc << " q " << q;
                Render d(args_of(false, t, false, {}), in, fm);
                diverged += !(peak(d.out) < 1e6);
            }
    std::printf("FM: worst peak / loudest steady %.3f; direct form diverged in %d of %d\n",
        worst, diverged, sorvane::NTYPES * 9);
    EXPECT_GT(diverged, 0);
}

/* Every parameter jumping at random every sample, over the whole range:
   finite, and within a few times the loudest steady state of the range's
   corners. */
TEST(SvfBounded, RandomJumpsEverySample)
{
    const size_t n = SR / 2;
    const std::vector<float> in = noise(n, 5, 0.5f);
    for (int t = 0; t < sorvane::NTYPES; t++)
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
            EXPECT_LE(p, 4 * ref) << type_name(t) << " seed " << seed;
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
        EXPECT_LE(peak(r.out), c.goal * ref) << type_name(c.type) << " " << c.from << " -> " << c.to;
    }
}

/* One float to the Q inlet, 20 -> 0.5 and back, at 100 Hz on a saw of
   +-0.5 at 100 Hz: the peak after the jump no higher than the direct
   form's on the same jump */
TEST(SvfBounded, QJumpNoWorseThanTheDirectForm)
{
    const size_t n = SR / 2;
    const std::vector<float> in = saw(n, 100);
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (auto qq : {std::pair<float, float>{20, 0.5f}, {0.5f, 20}, {10, 0.1f}})
        {
            const float g = sorvane::type_uses_gain(t) ? 12 : 0;
            const Setting a{100, qq.first, g}, b{100, qq.second, g};
            Path p = [&](size_t i) { return i < n / 2 ? a : b; };
            Render r(args_of(true, t, true, a), in, p);
            Render d(args_of(false, t, true, a), in, p);
            const double ps = peak(r.out, n / 2), pd = peak(d.out, n / 2);
            EXPECT_LE(ps, pd * 1.001) << type_name(t) << " " << qq.first << " -> " << qq.second;
        }
}

/* Sweeps and ramps in the signal variant, on a saw of +-0.5 at 100 Hz and
   on noise: within 1.5 times the loudest steady state of the settings
   passed through (3 times for a shelf's gain ramp at Q 20, 2.2 times for
   a shelf's slow Q ramp at +18 dB). */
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
        {"Q 0.7 -> 20, 5 ms", sorvane::LOWSHELF, {250, 0.7f, 6}, {250, 20, 6}, 5, false, 1.5},
        {"Q 20 -> 0.7, 5 ms", sorvane::LOWSHELF, {250, 20, 6}, {250, 0.7f, 6}, 5, false, 1.5},
        {"Q 0.7 -> 20, 50 ms", sorvane::LOWSHELF, {250, 0.7f, 6}, {250, 20, 6}, 50, false, 1.5},
        {"Q 20 -> 0.7, 50 ms", sorvane::LOWSHELF, {250, 20, 6}, {250, 0.7f, 6}, 50, false, 1.5},
        /* slower ramps of a shelf at a high gain: the memory that continues
           its past grows with Q, and cut to the size of the one it
           replaces at every sample, it rings (the direct form: 0.7-1.2) */
        {"Q 0.7 -> 20, 100 ms", sorvane::LOWSHELF, {100, 0.7f, 18}, {100, 20, 18}, 100, false, 2.2},
        {"Q 20 -> 0.7, 100 ms", sorvane::LOWSHELF, {250, 20, 18}, {250, 0.7f, 18}, 100, false, 2.2},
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
            EXPECT_LE(pk, c.goal * ref) << c.what << " " << type_name(c.type);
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
    for (int t = 0; t < sorvane::NTYPES; t++)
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
                    EXPECT_LT(e, 1e-5) << type_name(t) << " f " << s.f << " q " << s.q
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
    for (int t = 0; t < sorvane::NTYPES; t++)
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
                    << type_name(t) << " block " << block << " sample " << i;
        }
        const Setting s{1234, 3, -5};
        Render c(args_of(true, t, true, s), in, steady(s));
        Render v(args_of(true, t, false, {}), in, steady(s));
        Render v1(args_of(true, t, false, {}), in, steady(s), {}, 1);
        for (size_t i = 0; i < n; i++)
        {
            ASSERT_EQ(ref::bits(c.out[i]), ref::bits(v.out[i])) << type_name(t) << " sample " << i;
            ASSERT_EQ(ref::bits(v1.out[i]), ref::bits(v.out[i])) << type_name(t) << " sample " << i;
        }
        /* the control variant's blocks of one sample, of a chunk and one
           more (its last chunk a single sample) and of several chunks */
        for (int block : {1, 257, 1024})
        {
            Render cb(args_of(true, t, true, s), in, steady(s), {}, block);
            for (size_t i = 0; i < n; i++)
                ASSERT_EQ(ref::bits(cb.out[i]), ref::bits(v.out[i]))
                    << type_name(t) << " control block " << block << " sample " << i;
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
    std::vector<float> in(n);
    for (size_t i = 0; i < n; i++)
    {
        const double s1 = std::fmod(55.0 * i / SR, 1.0), s2 = std::fmod(82.5 * i / SR, 1.0);
        in[i] = (float)(s1 + s2 - 1);
    }
    /* the cutoff of an LFO and centres, the same for every type, Q and gain */
    std::map<std::tuple<float, float, float, float>, std::vector<float>> cutoffs;
    auto cutoff = [&](float rate, float depth, float ca, float cb) -> const std::vector<float> & {
        std::vector<float> &f = cutoffs[{rate, depth, ca, cb}];
        if (f.empty())
            for (size_t i = 0; i < n; i++)
            {
                const double m = at_jump(i, jump, ca, cb)
                    + depth * std::cos(6.283185307179586 * rate * i / SR);
                f.push_back(pd_mtof((float)std::min(127.0, std::max(0.0, m))));
            }
        return f;
    };
    auto level = [](Side s) {
        return 0.15 / (std::sqrt(std::max(1.f, s.q)) * std::pow(10.0, std::max(0.f, s.g) / 20));
    };
    auto run = [&](int t, float rate, float depth, Side a, Side b) {
        const std::vector<float> &f = cutoff(rate, depth, a.centre, b.centre);
        Render r(args_of(true, t, false, {}), in, [&](size_t i) {
            const Side s = at_jump(i, jump, a, b);
            return Setting{f[i], s.q, s.g}; });
        const double la = level(a), lb = level(b);
        const double p = peak_after(r.out, level_after(n, [&](size_t i) {
            return at_jump(i, jump, la, lb); }));
        worst = std::max(worst, p);
        EXPECT_LT(p, 1.0) << type_name(t) << " rate " << rate << " depth " << depth << " centre "
                          << a.centre << " -> " << b.centre << " Q " << a.q << " -> " << b.q
                          << " gain " << a.g << " -> " << b.g;
    };
    for (int t = 0; t < sorvane::NTYPES; t++)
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
        auto level = [](const Bands &k) {
            return std::pow(10.0, -(std::max(0.f, k.g[0]) + std::max(0.f, k.g[1])
                + std::max(0.f, k.g[2])) / 20);
        };
        const double la = level(a), lb = level(b);
        const double p = peak_after(x, level_after(n, [&](size_t i) {
            return at_jump(i, jump, la, lb); }));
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
        EXPECT_LT(p, 1.0) << type_name(t) << " " << a.f << " Hz Q " << a.q << " gain " << a.g
                          << " -> " << b.f << " Hz Q " << b.q << " gain " << b.g;
    };
    for (int t = 0; t < sorvane::NTYPES; t++)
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

/* examples/steep-sweep.pd: a 0.5 saw at 110 Hz through its [sorvane~ -svf
   -order 8 lowpass], the cutoff mtof(75.5 + 32.5 cos(2 pi rate t)) (100 Hz
   to 8 kHz), the level after the filter 0.3/sqrt(max(1, Q)); at orders 8,
   4 and 2 (its message boxes) over a grid of rates, start phases and Q,
   held, with Q typed from one end to the other, and with the order clicked
   from one to another in the middle of the sweep */
TEST(SvfExamples, SteepSweepStaysBelowFullScale)
{
    const std::string patch = example("steep-sweep.pd");
    if (patch.empty())
        GTEST_SKIP() << "examples not readable here";
    for (const char *box : {"sorvane~ -svf -order 8 lowpass, f 80", "phasor~ 110;", "-~ 0.5;",
             "*~ 32.5;", "+~ 75.5;", "msg 60 320 order 8;", "msg 130 320 order 4;",
             "msg 200 320 order 2;", "nbx 5 18 0.5 10 ", "expr 0.3/sqrt(max(1 \\, $f1))"})
        ASSERT_TRUE(has(patch, box)) << box;
    expect_level_chain(patch, "steep-sweep.pd");
    const size_t n = 2 * SR, jump = n / 2 + 11 * 64 + 5;
    std::vector<float> saw(n);
    for (size_t i = 0; i < n; i++)
        saw[i] = (float)(std::fmod(110.0 * i / SR, 1.0) - 0.5);
    double worst = 0;
    auto run = [&](int order, int to, float rate, double phase, float qa, float qb) {
        std::vector<float> f(n);
        for (size_t i = 0; i < n; i++)
            f[i] = pd_mtof((float)(75.5 + 32.5 * std::cos(6.283185307179586 * rate * i / SR + phase)));
        Render r({sym("-svf"), sym("-order"), fl((float)order), sym("lowpass")}, saw,
            [&](size_t i) { return Setting{f[i], at_jump(i, jump, qa, qb), 0}; },
            [&](t_sorvane *x, size_t at) {
                if (to != order && at == jump - jump % 64)
                    fakepd::send(x, "order", {fl((float)to)}); });
        const double p = peak_after(r.out, level_after(n, [&](size_t i) {
            return 0.3 / std::sqrt(std::max(1.f, at_jump(i, jump, qa, qb))); }));
        worst = std::max(worst, p);
        EXPECT_LT(p, 1.0) << "order " << order << " -> " << to << " rate " << rate << " phase "
                          << phase << " Q " << qa << " -> " << qb;
    };
    for (int order : {8, 4, 2})
    {
        for (float rate : {0.01f, 0.2f, 2.f, 10.f})
            for (double phase : {0.0, 1.5707963267948966, 3.141592653589793})
                for (float q : {0.5f, 0.707f, 4.f, 10.f})
                    run(order, order, rate, phase, q, q);
        for (float qa : {0.5f, 10.f})
            for (float qb : {0.5f, 10.f})
                if (qa != qb)
                    for (double phase : {0.0, 3.141592653589793})
                        run(order, order, 2, phase, qa, qb);
        for (int to : {8, 4, 2})
            if (to != order)
                for (float q : {0.707f, 10.f})
                    for (double phase : {0.0, 3.141592653589793})
                        run(order, to, 2, phase, q, q);
    }
    std::printf("steep-sweep.pd: loudest %.3f\n", worst);
}

/* examples/crossover.pd: noise at 0.2 through its [sorvane~ -svf -lr 4
   lowpass] and [... highpass] at the crossover, each band's level in dB
   reached over 20 ms either way, their sum after the level that falls at
   once by the larger boost and rises over 20 ms; at every pair of band
   levels of a grid at three crossovers, and on jumps of the levels and of
   the crossover.  With both bands at 0 dB the sum is an allpass: its
   impulse response has the energy of the impulse. */
TEST(SvfExamples, CrossoverStaysBelowFullScaleAndSumsFlat)
{
    const std::string patch = example("crossover.pd");
    if (patch.empty())
        GTEST_SKIP() << "examples not readable here";
    for (const char *box : {"sorvane~ -svf -lr 4 lowpass 1000 0.707", "sorvane~ -svf -lr 4 highpass 1000 0.707",
             "*~ 0.2;", "nbx 5 18 -60 12 ", "expr pow(10 \\, $f1/20);", "msg 150 400 \\$1 20;",
             "expr pow(10 \\, -max(0 \\, max($f1 \\, $f2))/20)", "+~;"})
        ASSERT_TRUE(has(patch, box)) << box;
    expect_level_chain(patch, "crossover.pd");
    auto band = [](const char *type, const std::vector<float> &in, float fa, float fb, size_t at) {
        Render r({sym("-svf"), sym("-lr"), fl(4), sym(type), fl(fa), fl(0.707f)}, in,
            [&](size_t i) { return Setting{at_jump(i, at, fa, fb), 0.707f, 0}; });
        return r.out;
    };
    /* the sum of both bands at 0 dB: an allpass */
    for (float f : {50.f, 1000.f, 10000.f})
    {
        std::vector<float> imp(SR);
        imp[0] = 1;
        const std::vector<float> lo = band("lowpass", imp, f, f, 0), hi = band("highpass", imp, f, f, 0);
        double energy = 0;
        for (size_t i = 0; i < imp.size(); i++)
            energy += ((double)lo[i] + hi[i]) * ((double)lo[i] + hi[i]);
        EXPECT_NEAR(energy, 1.0, 1e-4) << f << " Hz";
    }
    const size_t n = SR / 4, jump = n / 2 + 7 * 64;
    const size_t ramp = SR / 50;
    const std::vector<float> in = noise(n, 9, 0.2f);
    /* [line~] over 20 ms to each new value, from the first one held */
    auto glide = [&](double a, double b) {
        std::vector<float> v(n);
        for (size_t i = 0; i < n; i++)
            v[i] = (float)(i < jump ? a : i >= jump + ramp ? b : a + (b - a) * (double)(i - jump + 1) / ramp);
        return v;
    };
    double worst = 0;
    auto run = [&](float fa, float fb, float la, float lb, float ha, float hb) {
        const std::vector<float> lo = band("lowpass", in, fa, fb, jump), hi = band("highpass", in, fa, fb, jump);
        const std::vector<float> gl = glide(std::pow(10.0, la / 20), std::pow(10.0, lb / 20)),
                                 gh = glide(std::pow(10.0, ha / 20), std::pow(10.0, hb / 20));
        std::vector<float> sum(n);
        for (size_t i = 0; i < n; i++)
            sum[i] = lo[i] * gl[i] + hi[i] * gh[i];
        const double p = peak_after(sum, level_after(n, [&](size_t i) {
            return std::pow(10.0, -std::max(0.f, std::max(at_jump(i, jump, la, lb),
                at_jump(i, jump, ha, hb))) / 20); }));
        worst = std::max(worst, p);
        EXPECT_LT(p, 1.0) << fa << " -> " << fb << " Hz, low " << la << " -> " << lb
                          << " dB, high " << ha << " -> " << hb << " dB";
    };
    const float levels[] = {-60, 0, 12};
    for (float f : {50.f, 1000.f, 10000.f})
        for (float l : levels)
            for (float h : levels)
                run(f, f, l, l, h, h);
    for (float la : levels)
        for (float lb : levels)
            for (float ha : levels)
                for (float hb : levels)
                    if (la != lb || ha != hb)
                        run(1000, 1000, la, lb, ha, hb);
    for (float fa : {50.f, 10000.f})
        for (float fb : {50.f, 10000.f})
            if (fa != fb)
                for (float l : {0.f, 12.f})
                    run(fa, fb, l, l, l, l);
    std::printf("crossover.pd: loudest %.3f\n", worst);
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

/* ------------------------------------------------------------------ */

namespace {

/* A change half a second in (at a block's start; in the signal variant a
   frequency, Q or gain signal jumps 17 samples into that block), and the
   peak over the second after it. */
const size_t CHANGE_AT = 64 * 375, CHANGE_N = CHANGE_AT + (size_t)SR;

enum Input { SAW_AT_F, SAW_100, NOISE };

struct Change {
    int from, to;       /* types */
    Setting a, b;
    bool control;
    Input input;
    bool form;          /* "svf 1" at the change, from the direct form */
};

std::string describe(const Change &c)
{
    char s[200];
    std::snprintf(s, sizeof s, "%s %g/%g/%g -> %s %g/%g/%g %s%s%s", type_name(c.from), c.a.f, c.a.q,
        c.a.g, type_name(c.to), c.b.f, c.b.q, c.b.g, c.control ? "control" : "signal",
        c.input == NOISE ? " noise" : c.input == SAW_100 ? " saw 100" : " saw at f",
        c.form ? " svf 0 -> 1" : "");
    return s;
}

/* the state-variable form's peak, the direct form's on the same change
   and input, and the louder of the two settings' steady-state peaks */
struct ChangePeaks {
    double svf, direct, steady;
    double goal() const { return std::max(1.05 * direct, 1.5 * steady); }
};

ChangePeaks change_peaks(const Change &c)
{
    const std::vector<float> in = c.input == NOISE ? noise(CHANGE_N, 21)
        : saw(CHANGE_N, c.input == SAW_100 ? 100 : std::max(c.a.f, 1.f));
    const size_t at = CHANGE_AT + (c.control ? 0 : 17);
    Path p = [&](size_t i) { return i < at ? c.a : c.b; };
    auto change = [&](bool form) {
        return [&c, form](t_sorvane *x, size_t i) {
            if (i != CHANGE_AT)
                return;
            if (c.to != c.from)
                fakepd::send(x, type_name(c.to));
            if (form)
                fakepd::send(x, "svf", {fl(1)});
        };
    };
    Render s(args_of(!c.form, c.from, c.control, c.a), in, p, change(c.form));
    Render d(args_of(false, c.from, c.control, c.a), in, p, change(false));
    double st = 0;
    for (auto ts : {std::pair<int, Setting>{c.from, c.a}, {c.to, c.b}})
    {
        Render r(args_of(true, ts.first, true, ts.second), in, steady(ts.second));
        st = std::max(st, peak(r.out, CHANGE_N / 4));
    }
    return {peak(s.out, CHANGE_AT), peak(d.out, CHANGE_AT), st};
}

/* per block, from its first sample: the type and the form asked for */
struct Block {
    int type;
    bool svf;
};
typedef std::function<Block(size_t)> Script;

Script fixed(int type, bool svf = true)
{
    return [=](size_t) { return Block{type, svf}; };
}

/* how far an object strays from the model over a run (refsvf::stray),
   and the tolerance of the types it ran */
struct Stray : refsvf::Stray {
    double tol = 0;
};

/* The object made as script(0) says, run through path's parameters block
 * by block as Render runs it, with the type and "svf" messages the script
 * asks for ahead of each block; the model beside it. */
Stray against_model(bool control, const std::vector<float> &in, Path path, Script script,
    int block = 64)
{
    const Block first = script(0);
    Render r(args_of(first.svf, first.type, control, path(0)), in, path,
        [&](t_sorvane *x, size_t at) {
            const Block b = script(at);
            if (b.type != x->x_type)
                fakepd::send(x, type_name(b.type));
            if (b.svf != (x->x_svf != 0))
                fakepd::send(x, "svf", {fl(b.svf)});
        }, block);
    refsvf::Object m(first.svf, SR);
    std::vector<float> bin(block);
    std::vector<double> want, bout(block);
    Stray d;
    for (size_t at = 0; at < in.size(); at += block)
    {
        const Block b = script(at);
        d.tol = std::max(d.tol, refsvf::tolerance(b.type));
        /* (a last block short of the input repeats its last sample) */
        auto j = [&](size_t i) { return std::min(at + i, in.size() - 1); };
        for (int i = 0; i < block; i++)
            bin[i] = in[j(i)];
        m.block(b.svf, [&](size_t i) {
            const Setting s = path(control ? at : j(i));
            return refsvf::Settings{b.type, s.f, s.q, s.g};
        }, bin.data(), bout.data(), block);
        want.insert(want.end(), bout.begin(),
            bout.begin() + std::min<size_t>(block, in.size() - at));
    }
    static_cast<refsvf::Stray &>(d) = refsvf::stray(r.out, want, in,
        refsvf::Memory{r.x->x_s1, r.x->x_s2}, m.s);
    return d;
}

/* the settings at the edges of the held ranges and past them, and some
   within, each gain only for the types that read it */
std::vector<Setting> edges(int type)
{
    const float lo = -342.2f, hi = 337.2f;      /* just past the gain's edges */
    std::vector<Setting> v;
    for (float f : {0.f, 1.87f, 20.f, 1000.f, 18000.f, 23998.f, 24000.f, 1e30f})
        for (float q : {0.f, 0.01f, 0.707f, 40.f, 1e4f})
            for (float g : {lo, -24.f, 6.f, hi})
                if (sorvane::type_uses_gain(type) || g == lo)
                    v.push_back(Setting{f, q, sorvane::type_uses_gain(type) ? g : 0});
    return v;
}

} // namespace

/* Changes of each kind, where the state-variable form once met more than
   the direct form does: a type message while a tone plays, frequency
   floats and one-sample jumps across decades at Q 0.01 to 20, Q and gain
   jumps, a switch into the form.  Over the second after the change, the
   peak is at most 1.05 times the direct form's on the same change, or 1.5
   times the louder steady state of the two settings.  (The whole grid:
   scripts/svf-changes.sh.  Where it does not hold: a low shelf's Q
   floated up from 0.1 or below, which meets up to 1.10 times the direct
   form, since the memory that continues its past is 34 times the size of
   the one it replaces and the no-larger rule scales it down.) */
TEST(SvfChanges, NoWorseThanTheDirectForm)
{
    using namespace sorvane;
    const Change cases[] = {
        /* type messages, a saw at the filter frequency */
        {PEAKING, LOWSHELF, {5000, 20, 24}, {5000, 20, 24}, true, SAW_AT_F, false},
        {HIGHSHELF, BANDPASS, {100, 20, -24}, {100, 20, -24}, true, SAW_AT_F, false},
        {NOTCH, PEAKING, {5000, 5, 24}, {5000, 5, 24}, false, SAW_AT_F, false},
        {LOWSHELF, HIGHPASS, {100, 5, 24}, {100, 5, 24}, false, SAW_AT_F, false},
        /* frequency floats and jumps */
        {PEAKING, PEAKING, {20000, 0.01f, 12}, {20, 0.01f, 12}, true, NOISE, false},
        {PEAKING, PEAKING, {24000, 0.01f, 12}, {0, 0.01f, 12}, true, NOISE, false},
        {BANDPASS, BANDPASS, {1000, 5, 0}, {0, 5, 0}, true, NOISE, false},
        {NOTCH, NOTCH, {1000, 0.1f, 0}, {8000, 0.1f, 0}, true, NOISE, false},
        {LOWPASS, LOWPASS, {5000, 20, 0}, {10, 20, 0}, false, NOISE, false},
        {HIGHPASS, HIGHPASS, {100, 20, 0}, {5000, 20, 0}, false, SAW_100, false},
        {LOWSHELF, LOWSHELF, {20, 0.707f, 12}, {20000, 0.707f, 12}, false, NOISE, false},
        {ALLPASS, ALLPASS, {24000, 0.01f, 0}, {0, 0.01f, 0}, false, NOISE, false},
        /* Q */
        {LOWSHELF, LOWSHELF, {100, 0.01f, 12}, {100, 100, 12}, false, SAW_100, false},
        {HIGHSHELF, HIGHSHELF, {100, 0.01f, 12}, {100, 100, 12}, true, SAW_100, false},
        {NOTCH, NOTCH, {100, 20, 0}, {100, 0.5f, 0}, false, SAW_100, false},
        {BANDPASS, BANDPASS, {5000, 0.1f, 0}, {5000, 20, 0}, true, NOISE, false},
        /* gain */
        {LOWSHELF, LOWSHELF, {100, 20, -24}, {100, 20, 24}, true, SAW_100, false},
        {PEAKING, PEAKING, {5000, 5, 24}, {5000, 5, -24}, false, NOISE, false},
        {HIGHSHELF, HIGHSHELF, {100, 0.7f, 0}, {100, 0.7f, 24}, false, SAW_100, false},
        /* into the form */
        {LOWSHELF, LOWSHELF, {250, 4, 6}, {250, 4, 6}, true, SAW_100, true},
        {PEAKING, PEAKING, {5000, 20, 24}, {5000, 20, 24}, false, SAW_AT_F, true},
        {BANDPASS, BANDPASS, {100, 20, 0}, {100, 20, 0}, false, NOISE, true},
    };
    for (const Change &c : cases)
    {
        const ChangePeaks p = change_peaks(c);
        EXPECT_LE(p.svf, p.goal()) << describe(c) << ": direct " << p.direct << " steady "
                                   << p.steady;
    }
}

/* The whole grid of changes, with the worst cases printed (slow: run by
   scripts/svf-changes.sh). */
TEST(SvfChanges, DISABLED_Grid)
{
    struct Family {
        const char *name;
        std::vector<Change> cases;
    };
    std::vector<Family> families(5);
    families[0].name = "type pairs x 4 settings, saw at f";
    families[1].name = "frequency floats, control, noise";
    families[2].name = "frequency jumps, signal, noise";
    families[3].name = "Q jumps, both variants, saw 100";
    families[4].name = "gain jumps and form switches";
    const Setting typeset[] = {{100, 5, 24}, {100, 20, -24}, {5000, 20, 24}, {5000, 5, -24}};
    for (int a = 0; a < sorvane::NTYPES; a++)
        for (int b = 0; b < sorvane::NTYPES; b++)
            if (a != b)
                for (const Setting &s : typeset)
                    families[0].cases.push_back({a, b, s, s, true, SAW_AT_F, false});
    const std::pair<float, float> jumps[] = {{20000, 20}, {5000, 10}, {1000, 0}, {24000, 0},
        {100, 5000}, {20, 20000}, {1000, 8000}};
    const float qs[] = {0.01f, 0.1f, 0.707f, 5, 20};
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (auto j : jumps)
            for (float q : qs)
                for (int v = 0; v < 2; v++)
                    families[1 + v].cases.push_back(
                        {t, t, {j.first, q, 12}, {j.second, q, 12}, v == 0, NOISE, false});
    const float qj[] = {0.01f, 0.1f, 0.707f, 5, 20, 100};
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (float f : {100.f, 5000.f})
            for (float qa : qj)
                for (float qb : qj)
                    if (qa != qb)
                        for (bool control : {true, false})
                            families[3].cases.push_back(
                                {t, t, {f, qa, 12}, {f, qb, 12}, control, SAW_100, false});
    for (int t : gain_types())
        for (float f : {100.f, 5000.f})
            for (float q : {0.7f, 20.f})
                for (float ga : {-24.f, 0.f, 24.f})
                    for (float gb : {-24.f, 0.f, 24.f})
                        for (bool control : {true, false})
                            if (ga != gb)
                                families[4].cases.push_back(
                                    {t, t, {f, q, ga}, {f, q, gb}, control, SAW_100, false});
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (const Setting &s : typeset)
            for (bool control : {true, false})
                families[4].cases.push_back({t, t, s, s, control, SAW_AT_F, true});
    for (const Family &fam : families)
    {
        int worse = 0;
        double worst = 0;
        std::string at;
        for (const Change &c : fam.cases)
        {
            const ChangePeaks p = change_peaks(c);
            const double r = p.svf / p.goal();
            worse += !(r <= 1);
            if (!(r <= 1))
                std::printf("  %s: %g against direct %g, steady %g\n", describe(c).c_str(), p.svf,
                    p.direct, p.steady);
            if (!(r <= worst))
                worst = r, at = describe(c) + ": " + std::to_string(p.svf) + " against direct "
                    + std::to_string(p.direct) + ", steady " + std::to_string(p.steady);
        }
        std::printf("%-40s worse in %3d of %4zu; worst peak / goal %.3f (%s)\n", fam.name, worse,
            fam.cases.size(), worst, at.c_str());
        EXPECT_EQ(worse, 0) << fam.name;
    }
}

/* "svf 1" and "svf 0" alternating every block under audio-rate FM,
   f = fc 2^(2 sin(2 pi 1000 t)), on a saw of +-0.5 at 100 Hz: finite all
   along (the direct form's own blocks grow under this motion, up to 11
   times here, and coming back after one of them the memory is held to
   the size it had when it left, so that the growth does not pile up),
   and the blocks of the state-variable form within 2.2 times the same box
   left in that form */
TEST(SvfSwitch, EveryBlockUnderAudioRateModulation)
{
    const size_t n = SR / 2;
    const std::vector<float> in = saw(n, 100);
    double worst = 0;
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (float fc : {250.f, 1000.f})
            for (float q : {4.f, 20.f})
            {
                const float g = sorvane::type_uses_gain(t) ? 6 : 0;
                Path fm = [=](size_t i) {
                    return Setting{fc * std::exp2f(2 * std::sin(6.2831853f * 1000 * i / SR)), q, g};
                };
                auto flip = [](t_sorvane *x, size_t at) {
                    fakepd::send(x, "svf", {fl(at / 64 % 2 == 0)});
                };
                Render sw(args_of(true, t, false, {}), in, fm, flip);
                Render all(args_of(true, t, false, {}), in, fm);
                double p = 0;
                for (size_t at = 0; at < n; at += 64)
                {
                    const double b = peak(sw.out, at, at + 64);
                    ASSERT_LT(b, 1e3) << type_name(t) << " fc " << fc << " q " << q << " at " << at;
                    if (at / 64 % 2 == 0)
                        p = std::max(p, b);
                }
                const double ref = peak(all.out);
                worst = std::max(worst, p / ref);
                EXPECT_LE(p, 2.2 * ref) << type_name(t) << " fc " << fc << " q " << q;
            }
    std::printf("switching every block under FM: worst peak / the form's own %.3f\n", worst);
}

/* The no-larger rule at any size of the memory: a memory twice the size
   of the one in use comes down to its size, one half its size stays as
   it is, also where the squares of either would flush to zero or
   overflow, with the host's flush-to-zero on and off. */
TEST(SvfRequalify, NoLargerAtAnySize)
{
    for (bool flush : {false, true})
    {
        HostModes modes(flush);
        for (double at : {0x1p-1000, 0x1p-600, 0x1p-300, 1.0, 0x1p300, 0x1p600, 0x1p1000})
        {
            double t1 = 6 * at, t2 = 8 * at;
            sorvane::svf_no_larger(t1, t2, 3 * at, 4 * at);
            EXPECT_NEAR(t1 / at, 3, 1e-15) << at << (flush ? " flushed" : "");
            EXPECT_NEAR(t2 / at, 4, 1e-15) << at << (flush ? " flushed" : "");
            double u1 = 1.5 * at, u2 = 2 * at;
            sorvane::svf_no_larger(u1, u2, 3 * at, 4 * at);
            EXPECT_EQ(u1, 1.5 * at);
            EXPECT_EQ(u2, 2 * at);
        }
    }
}

/* The model itself: its impulse responses are the direct form's model's,
   at every type, to rounding (which the lowest frequencies, poles nearest
   z = 1, amplify the most: up to about 1e-9). */
TEST(SvfModel, HasTheDirectFormsResponses)
{
    const size_t n = 4096;
    double worst = 0;
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (float f : {0.f, 20.f, 1000.f, 15000.f, 24000.f})
            for (float q : {0.1f, 0.707f, 10.f})
                for (float g : {-24.f, 6.f})
                {
                    const refsvf::Coefs v = refsvf::design(t, f, q, g, SR);
                    const ref::Coefs k = ref::design(t, f, q, g, SR);
                    refsvf::Memory m;
                    ref::State d;
                    double e = 0, r = 0;
                    for (size_t i = 0; i < n; i++)
                    {
                        const double y = refsvf::step(v, m, i == 0);
                        ref::step(k, d, i == 0);
                        e += (y - d.y1) * (y - d.y1), r += d.y1 * d.y1;
                    }
                    const double rel = std::sqrt(e / r);
                    worst = std::max(worst, rel);
                    EXPECT_LT(rel, 1e-8) << type_name(t) << " f " << f << " q " << q << " g " << g;
                }
    std::printf("model against the direct form: worst relative L2 %.3g\n", worst);
}

/* How well a steady setting's response is posed: the two models of it,
   the direct form and the state-variable form, each exact to rounding,
   disagree by this much over the size of the run's signals on in (about
   1e-15 at most settings, up to 1e-4 where a shelf at a gain's edge has
   its poles nearly on the unit circle). */
double posed(int type, const Setting &s, const std::vector<float> &in)
{
    const ref::Coefs k = ref::design(type, s.f, s.q, s.g, SR);
    const refsvf::Coefs v = refsvf::design(type, s.f, s.q, s.g, SR);
    ref::State d;
    refsvf::Memory m;
    double e = 0, top = peak(in);
    for (float x : in)
    {
        const double y = refsvf::step(v, m, x);
        ref::step(k, d, x);
        e = std::max(e, std::fabs(y - d.y1)), top = std::max(top, std::fabs(y));
    }
    return e / top;
}

/* Every type at the edges of the held ranges, past them and within, in
   both variants, on noise: the object as the model, within its tolerance
   of the run's size, and where the response is ill-posed within a few
   times the models' own disagreement. */
TEST(SvfModel, SettingsAtTheEdges)
{
    const std::vector<float> in = noise(64 * 32, 21, 0.5f);
    Stray worst;
    double ratio = 0;
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (const Setting &s : edges(t))
        {
            const double p = posed(t, s, in);
            for (bool control : {false, true})
            {
                const Stray d = against_model(control, in, steady(s), fixed(t));
                const double tol = d.tol + 8 * p;
                worst.out = worse(worst.out, d.out), worst.memory = worse(worst.memory, d.memory);
                ratio = std::max(ratio, std::max(d.out, d.memory) / (d.tol + p));
                EXPECT_LT(d.out, tol) << type_name(t) << " f " << s.f << " q " << s.q << " g " << s.g
                                      << (control ? " control" : " signal") << " posed " << p;
                EXPECT_LT(d.memory, tol) << type_name(t) << " f " << s.f << " q " << s.q << " g "
                                         << s.g << (control ? " control" : " signal");
            }
        }
    std::printf("edges: worst output %.3g, memory %.3g; %.3g of the tolerance's unit\n",
        worst.out, worst.memory, ratio);
}

namespace {

/* parameter motions: a sweep with Q and gain steps, jumps at random
   every sample, Q jumps that leave a band memory behind, gain jumps, and
   audio-rate FM */
const struct Motion {
    const char *what;
    Path path;
} MOTIONS[] = {
    {"sweep, Q and gain steps", [](size_t i) {
        return Setting{300 * std::exp2f(3 * std::sin(6.2831853f * 3 * i / SR)),
            i < 1500 ? 0.7f : 0.7f + (i / 100) % 3, i < 2200 ? 6.f : -3.f + (float)(i % 7)};
    }},
    {"random jumps", [](size_t i) {
        std::mt19937 rng((unsigned)i);
        std::uniform_real_distribution<float> u(0, 1);
        return Setting{20 * std::pow(1000.f, u(rng)), 0.1f * std::pow(200.f, u(rng)),
            -24 + 48 * u(rng)};
    }},
    {"Q 20, 0.5, 0.05", [](size_t i) {
        const float qs[] = {20, 0.5f, 0.05f, 8};
        return Setting{100, qs[i / 300 % 4], 12};
    }},
    {"gain -24, 24", [](size_t i) {
        return Setting{2000, 2, i / 200 % 2 ? 24.f : -24.f};
    }},
    {"audio-rate FM", [](size_t i) {
        return Setting{1000 * std::exp2f(2 * std::sin(6.2831853f * 1000 * i / SR)), 4, 6};
    }},
};

} // namespace

/* Every type under each motion, in the signal variant (sample by sample,
   in chunks, blocks not a multiple of a vector) and the control variant
   (the motion's value at each block's start), and through type messages
   between blocks: the object as the model. */
TEST(SvfModel, ParametersMoving)
{
    const size_t n = 3000;
    const std::vector<float> in = noise(n, 31, 0.5f);
    double worst = 0;
    for (const Motion &mo : MOTIONS)
        for (int t = 0; t < sorvane::NTYPES; t++)
            for (int block : {1, 64, 100})
                for (bool control : {false, true})
                {
                    const Stray d = against_model(control, in, mo.path, fixed(t), block);
                    worst = worse(worst, std::max(d.out, d.memory));
                    EXPECT_LT(d.out, d.tol) << mo.what << ", " << type_name(t) << " block " << block
                                            << (control ? " control" : " signal");
                    EXPECT_LT(d.memory, d.tol) << mo.what << ", " << type_name(t) << " block "
                                               << block << (control ? " control" : " signal");
                }
    /* a type message every third block, to the next code: a gain type's
       gain then counts as changed where it changed under a type without */
    for (const Motion &mo : MOTIONS)
        for (int t = 0; t < sorvane::NTYPES; t++)
            for (bool control : {false, true})
            {
                Script types = [t](size_t at) {
                    return Block{(int)((t + at / 64 / 3) % sorvane::NTYPES), true};
                };
                const Stray d = against_model(control, in, mo.path, types);
                worst = worse(worst, std::max(d.out, d.memory));
                EXPECT_LT(std::max(d.out, d.memory), d.tol) << mo.what << ", from " << type_name(t)
                    << (control ? " control" : " signal");
            }
    std::printf("moving: worst %.3g\n", worst);
}

/* "svf 1" and "svf 0" between blocks, with the parameters still, moving,
   with a type message at the same time, and with a NaN in the input:
   the memory goes over as in the model, both ways, in both variants. */
TEST(SvfModel, FormSwitches)
{
    const size_t n = 64 * 40;
    std::vector<float> in = noise(n, 41, 0.5f), bad = in;
    bad[64 * 3 + 5] = NAN;          /* in the direct form, carried into the switch */
    bad[64 * 24 + 7] = INFINITY;    /* in the state-variable form */
    const Path paths[] = {steady({800, 2, 6}), steady({20, 0.7f, -12}), steady({15000, 10, 24}),
        MOTIONS[0].path, MOTIONS[2].path};
    double worst = 0;
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (const Path &p : paths)
            for (bool control : {false, true})
                for (int kind = 0; kind < 3; kind++)
                {
                    /* direct for 5 blocks, then 4 in the state-variable form,
                       and so on; kind 1 with a type message at each switch,
                       kind 2 on the input with a NaN and an infinity */
                    Script s = [=](size_t at) {
                        const size_t b = at / 64;
                        const bool svf = b % 9 >= 5;
                        const int type = kind == 1 ? (int)((t + (b + 4) / 9 * 3 + (b % 9 >= 5))
                            % sorvane::NTYPES) : t;
                        return Block{type, svf};
                    };
                    const Stray d = against_model(control, kind == 2 ? bad : in, p, s);
                    worst = worse(worst, std::max(d.out, d.memory));
                    EXPECT_LT(std::max(d.out, d.memory), d.tol) << type_name(t) << " kind " << kind
                        << (control ? " control" : " signal") << " path " << (&p - paths);
                }
    std::printf("switches: worst %.3g\n", worst);
}
