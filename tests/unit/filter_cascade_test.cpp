/* Cascades, -order N and -lr N: against a chain of independent one-section
 * models run in 64-bit, the Linkwitz-Riley crossover's flat sum, creation
 * and messages, the memory over a change of order, and boundedness under
 * audio-rate modulation. */
#include <algorithm>
#include <cmath>
#include <functional>
#include "filter_test_util.h"
#include "reference_svf.h"
#include "test_signals.h"
#include "response.h"

using fakepd::fl;
using fakepd::sym;

namespace {

const float SR = 48000;

struct Setting {
    float f, q, g;
};
typedef std::function<Setting(size_t)> Path;

struct Cascade {
    const char *flag;   /* "-order" or "-lr" */
    int order;
};

const Cascade CASCADES[] = {{"-order", 2}, {"-order", 4}, {"-order", 6}, {"-order", 8},
    {"-lr", 2}, {"-lr", 4}, {"-lr", 8}};


/* The sections' Qs and gains as the cascade is defined: Butterworth
   Q_k = 1 / (2 cos((2k - 1) pi / (2N))), the last scaled by Q sqrt(2);
   Linkwitz-Riley the Butterworth of N/2 twice (N = 2: Q 1/2); other types
   N/2 sections at Q with gain / (N/2) each. */
std::vector<Setting> sections(int type, Cascade c, Setting s)
{
    const int n = c.order / 2;
    const bool lr = !strcmp(c.flag, "-lr");
    std::vector<Setting> v;
    auto bw = [](int order, int k) { return 1 / (2 * std::cos((2 * k - 1) * M_PI / (2 * order))); };
    if (type != 0 && type != 1)
        for (int k = 0; k < n; k++)
            v.push_back({s.f, s.q, (float)(s.g / n)});
    else if (lr && c.order == 2)
        v.push_back({s.f, 0.5f, s.g});
    else if (lr)
        for (int twice = 0; twice < 2; twice++)
            for (int k = 1; k <= c.order / 4; k++)
                v.push_back({s.f, (float)bw(c.order / 2, k), s.g});
    else
        for (int k = 1; k <= n; k++)
            v.push_back({s.f, (float)(k < n ? bw(c.order, k) : bw(c.order, k) * s.q * M_SQRT2),
                s.g});
    return v;
}

/* the chain of one-section models in 64-bit, direct form or state-variable
   form (from silence, with no change of Q or gain along the way) */
std::vector<double> model(int type, Cascade c, bool svf, const std::vector<float> &in, Path p)
{
    const size_t ns = (size_t)c.order / 2;
    std::vector<ref::State> d(ns);
    std::vector<refsvf::Memory> m(ns);
    std::vector<double> out(in.size());
    for (size_t i = 0; i < in.size(); i++)
    {
        double x = in[i];
        const std::vector<Setting> s = sections(type, c, p(i));
        for (size_t k = 0; k < ns; k++)
            if (svf)
                x = refsvf::step(refsvf::design(type, s[k].f, s[k].q, s[k].g, SR), m[k], x);
            else
            {
                const ref::Coefs kk = ref::design(type, s[k].f, s[k].q, s[k].g, SR);
                ref::State &r = d[k];
                const double y = kk.b0 * x + kk.b1 * r.x1 + kk.b2 * r.x2 - kk.a1 * r.y1
                    - kk.a2 * r.y2;
                r.x2 = r.x1, r.x1 = x, r.y2 = r.y1, r.y1 = y;
                x = y;
            }
        out[i] = x;
    }
    return out;
}

/* An object of these arguments over in, block by block: the signal variant
   takes its parameters sample by sample from the path, the control variant
   from the path at each block's first sample. */
std::vector<float> render(std::vector<t_atom> args, const std::vector<float> &in, Path p,
    int block = 64, std::function<void(t_sorvane *, size_t)> before = {})
{
    t_sorvane *x = make(args);
    const bool sig = signal_variant(x);
    std::vector<float> vin(block), vf(block), vq(block), vg(block), vout(block), out;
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
            const Setting s = p(j);
            vin[i] = at + i < in.size() ? in[j] : 0, vf[i] = s.f, vq[i] = s.q, vg[i] = s.g;
        }
        if (!sig)
        {
            const Setting s = p(at);
            x->x_freq = s.f, x->x_q = s.q, x->x_gain = s.g;
        }
        fakepd::run_last();
        out.insert(out.end(), vout.begin(), vout.begin() + std::min<size_t>(block, in.size() - at));
    }
    fakepd::destroy(x);
    return out;
}

std::vector<t_atom> args_of(bool svf, Cascade c, int type, bool control, Setting s)
{
    std::vector<t_atom> a;
    if (svf)
        a.push_back(sym("-svf"));
    a.push_back(sym(c.flag)), a.push_back(fl(c.order));
    a.push_back(sym(type_name(type)));
    if (control)
        a.push_back(fl(s.f)), a.push_back(fl(s.q)), a.push_back(fl(s.g));
    return a;
}

double relative_l2(const std::vector<float> &got, const std::vector<double> &want)
{
    double e = 0, w = 0;
    for (size_t i = 0; i < want.size(); i++)
        e += (got[i] - want[i]) * (got[i] - want[i]), w += want[i] * want[i];
    return std::sqrt(e / w);
}

std::vector<float> impulse(size_t n)
{
    std::vector<float> v(n);
    v[0] = 1;
    return v;
}

double peak(const std::vector<float> &v, size_t from = 0)
{
    double p = 0;
    for (size_t i = from; i < v.size(); i++)
        p = std::isfinite(v[i]) ? std::max(p, (double)std::fabs(v[i])) : INFINITY;
    return p;
}

} // namespace

/* Every type, cascade and form in both variants: the impulse response at
   fixed settings, and noise through a sweep of the frequency (in the
   direct form Q and gain sweep too), within 1e-5 of the chained model. */
TEST(Cascade, EqualsAChainOfOneSectionModels)
{
    const Setting fixed{1000, 0.9f, 9};
    const std::vector<float> imp = impulse(4096), in = testsig::noise(4096, 5, 0.5f);
    double worst = 0;
    for (const auto &t : sorvane::TYPES)
        for (const Cascade &c : CASCADES)
            for (bool svf : {false, true})
            {
                Path steady = [&](size_t) { return fixed; };
                Path sweep = [svf](size_t i) {
                    const float u = i / 4096.f;
                    return Setting{400 * std::exp2f(3 * u), svf ? 0.9f : 0.5f + 2 * u,
                        svf ? 9 : 12 - 24 * u};
                };
                struct Run {
                    const char *what;
                    bool control;
                    const std::vector<float> &in;
                    Path p;
                } runs[] = {{"control", true, imp, steady}, {"signal", false, imp, steady},
                    {"signal swept", false, in, sweep}};
                for (const Run &r : runs)
                {
                    const double e = relative_l2(
                        render(args_of(svf, c, t.code, r.control, fixed), r.in, r.p),
                        model(t.code, c, svf, r.in, r.p));
                    worst = std::max(worst, e);
                    EXPECT_LT(e, 1e-5) << t.name << " " << c.flag << " " << c.order
                        << (svf ? " -svf " : " ") << r.what;
                }
            }
    std::printf("worst relative L2 against the chained model: %.3g\n", worst);
}

/* -lr 4 and -lr 8: lowpass and highpass at one frequency sum to a flat
   magnitude, and a Butterworth lowpass of Q 1/sqrt(2) is 3.01 dB down at
   its frequency whatever its order */
TEST(Cascade, LinkwitzRileyBandsSumFlatAndButterworthIsDownThreeDecibels)
{
    const float f = 1200;
    const size_t n = 1 << 15;
    const std::vector<float> imp = impulse(n);
    auto at = [&](const std::vector<float> &h, double hz) {
        double re = 0, im = 0;
        for (size_t i = 0; i < h.size(); i++)
            re += h[i] * std::cos(2 * M_PI * hz * i / SR), im -= h[i] * std::sin(2 * M_PI * hz * i / SR);
        return 20 * std::log10(std::hypot(re, im));
    };
    Path p = [](size_t) { return Setting{1200, (float)M_SQRT1_2, 0}; };
    for (int order : {4, 8})
    {
        const std::vector<float> lo = render({sym("-lr"), fl(order), sym("lowpass"), fl(f)}, imp, p),
            hi = render({sym("-lr"), fl(order), sym("highpass"), fl(f)}, imp, p);
        std::vector<float> sum(n);
        for (size_t i = 0; i < n; i++)
            sum[i] = lo[i] + hi[i];
        double dev = 0;
        for (int j = 0; j <= 60; j++)
            dev = std::max(dev, std::fabs(at(sum, 20 * std::pow(1000.0, j / 60.0))));
        std::printf("-lr %d crossover at %g Hz: sum within %.2g dB of flat\n", order, f, dev);
        EXPECT_LT(dev, 1e-3) << order;
        EXPECT_NEAR(at(lo, f), -6.02, 0.01) << order;
    }
    for (int order : {2, 4, 6, 8})
        EXPECT_NEAR(at(render({sym("-order"), fl(order), sym("lowpass"), fl(f), fl(M_SQRT1_2)},
            imp, p), f), -3.01, 0.01) << order;
}

/* -order 2 and -lr 2 of a type other than lowpass and highpass are the
   biquad itself, bit for bit, in both variants and forms */
TEST(Cascade, OneSectionIsTheBiquadBitForBit)
{
    const std::vector<float> in = testsig::noise(1024, 3, 0.5f);
    Path p = [](size_t i) { return Setting{300 + 9 * (float)i, 0.5f + i / 256.f, -6 + i / 64.f}; };
    for (const auto &t : sorvane::TYPES)
        for (bool svf : {false, true})
            for (bool control : {false, true})
                for (const Cascade &c : {Cascade{"-order", 2}, Cascade{"-lr", 2}})
                {
                    if (!strcmp(c.flag, "-lr") && (t.code == 0 || t.code == 1))
                        continue;
                    const Setting s{1500, 2, 5};
                    std::vector<t_atom> plain = args_of(svf, c, t.code, control, s);
                    plain.erase(plain.begin() + svf, plain.begin() + svf + 2);
                    const std::vector<float> a = render(args_of(svf, c, t.code, control, s), in, p),
                        b = render(plain, in, p);
                    for (size_t i = 0; i < in.size(); i++)
                        ASSERT_EQ(ref::bits(a[i]), ref::bits(b[i]))
                            << t.name << " " << c.flag << (svf ? " -svf" : "")
                            << (control ? " control" : " signal") << " sample " << i;
                }
}

/* The flags before the type in any order with the others; a bad order
   or a missing number posts one line and leaves order 2 */
TEST(CascadeCreation, FlagsAndTheirErrors)
{
    struct Case {
        std::vector<t_atom> args;
        int order, align, svf, width, type;
        float freq;
        std::vector<std::string> errors;
    } cases[] = {
        {{sym("-order"), fl(4), sym("lowpass"), fl(800), fl(0.7f)}, 4, 0, 0, 0, 0, 800, {}},
        {{sym("-svf"), sym("-lr"), fl(4), sym("highpass")}, 4, 1, 1, 0, 1, 1000, {}},
        {{sym("-lr"), fl(8), sym("-svf"), sym("-bw"), sym("bandpass"), fl(500), fl(1)}, 8, 1, 1,
            sorvane::READ_BW, 2, 500, {}},
        {{sym("-slope"), sym("-order"), fl(6), sym("-svf"), sym("lowshelf"), fl(200)}, 6, 0, 1,
            sorvane::READ_SLOPE, 6, 200, {}},
        {{sym("-order"), fl(3), sym("lowpass"), fl(800)}, 2, 0, 0, 0, 0, 800,
            {"sorvane~: order 3 ignored: use 2, 4, 6 or 8"}},
        {{sym("-lr"), fl(6), sym("lowpass")}, 2, 0, 0, 0, 0, 1000,
            {"sorvane~: lr 6 ignored: use 2, 4 or 8"}},
        {{sym("-order"), sym("notch"), fl(800)}, 2, 0, 0, 0, 3, 800,
            {"sorvane~: -order needs a number: use 2, 4, 6 or 8"}},
        /* (one cascade flag: a second ends the flags) */
        {{sym("-order"), fl(4), sym("-lr"), fl(4), sym("notch")}, 4, 0, 0, 0, 0, 4,
            {"sorvane~: unknown filter type", "sorvane~: invalid argument 3 type"}},
    };
    for (const Case &c : cases)
    {
        t_sorvane *x = make(c.args);
        EXPECT_EQ(x->x_order, c.order);
        EXPECT_EQ(x->x_nsec, c.order / 2);
        EXPECT_EQ(x->x_align, c.align);
        EXPECT_EQ(x->x_svf, c.svf);
        EXPECT_EQ(x->x_width, c.width);
        EXPECT_EQ(x->x_type, c.type);
        EXPECT_EQ(x->x_freq, c.freq);
        EXPECT_EQ(errors(), c.errors) << c.order;
        fakepd::destroy(x);
    }
}

/* "order N" and "lr N" from the next block: the sections that stay keep
   their memory, new ones start cleared; an order outside the list posts
   one line and changes nothing; "clear" clears every section */
TEST(CascadeCreation, MessagesKeepOrClearTheSectionsMemory)
{
    for (bool control : {false, true})
    {
        t_sorvane *x = make(control ? std::vector<t_atom>{sym("-order"), fl(8), sym("lowpass"),
            fl(900)} : std::vector<t_atom>{sym("-order"), fl(8), sym("lowpass")});
        std::vector<float> in = testsig::noise(64, 9), f(64, 900), q(64, 1), g(64, 0), out(64);
        if (control)
            fakepd::dsp(x, {in.data(), out.data()}, 64, SR);
        else
            fakepd::dsp(x, {in.data(), f.data(), q.data(), g.data(), out.data()}, 64, SR);
        fakepd::run_last();
        auto y1 = [&](int k) { return sorvane_section(x, 0, k)->x_y1; };
        const double kept[] = {y1(0), y1(1), y1(2), y1(3)};
        for (int k = 0; k < 4; k++)
            ASSERT_NE(kept[k], 0);
        for (double bad : {3.0, 10.0, 4.5, 0.0, -4.0})
        {
            const size_t before = errors().size();
            fakepd::send(x, "order", {fl(bad)});
            EXPECT_EQ(errors().size(), before + 1) << bad;
            EXPECT_EQ(x->x_order, 8);
        }
        EXPECT_EQ(errors().back(), "sorvane~: order -4 ignored: use 2, 4, 6 or 8");
        fakepd::send(x, "lr", {fl(6)});
        EXPECT_EQ(errors().back(), "sorvane~: lr 6 ignored: use 2, 4 or 8");
        fakepd::send(x, "order", {fl(4)});
        EXPECT_EQ(x->x_nsec, 2);
        fakepd::send(x, "lr", {fl(8)});
        EXPECT_EQ(x->x_nsec, 4);
        EXPECT_EQ(x->x_align, sorvane::LINKWITZ_RILEY);
        EXPECT_EQ(y1(0), kept[0]);
        EXPECT_EQ(y1(1), kept[1]);
        EXPECT_EQ(y1(2), 0);
        EXPECT_EQ(y1(3), 0);
        /* from the next block on: the sections of -lr 8 on the memory left */
        fakepd::run_last();
        const std::vector<float> after = out;
        ASSERT_GT(peak(after), 0);
        fakepd::send(x, "clear");
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(y1(k), 0) << k;
        fakepd::destroy(x);
    }
}

/* Strong audio-rate frequency modulation of a steep resonant lowpass:
   within 1.5 times the loudest steady state of the settings it passes
   through, in both forms (the direct form at milder depth, which one
   section of it stands too) */
TEST(CascadeBounded, AudioRateFrequencyModulation)
{
    const size_t n = SR / 2;
    std::vector<float> in(n);
    for (size_t i = 0; i < n; i++)
        in[i] = (float)(0.5 * (2 * std::fmod(i * 100.0 / SR, 1.0) - 1));
    const Cascade c{"-order", 8};
    for (bool svf : {false, true})
    {
        const float depth = svf ? 2 : 0.5f, q = svf ? 2 : 0.9f;
        Path fm = [=](size_t i) {
            return Setting{1000 * std::exp2f(depth * std::sin(6.2831853f * 1000 * i / SR)), q, 0};
        };
        double loudest = 0;
        for (int j = 0; j <= 16; j++)
        {
            const Setting s{1000 * std::exp2f(depth * (-1 + j / 8.f)), q, 0};
            loudest = std::max(loudest, peak(render(args_of(svf, c, 0, true, s),
                std::vector<float>(in.begin(), in.begin() + n / 4), [s](size_t) { return s; }), n / 16));
        }
        const double p = peak(render(args_of(svf, c, 0, false, {}), in, fm));
        std::printf("%s -order 8 under FM: peak / loudest steady %.3f\n", svf ? "-svf" : "direct",
            p / loudest);
        EXPECT_LE(p, 1.5 * loudest) << (svf ? "-svf" : "direct");
    }
}

/* The output laid on the input or on any parameter signal: the same as
   with a vector of its own */
TEST(Cascade, OutputOverAnInput)
{
    const int n = 64, blocks = 8;
    const std::vector<float> in = testsig::noise(n * blocks, 4, 0.5f);
    for (const char *flag : {"-order", "-lr"})
        for (bool svf : {false, true})
        {
            std::vector<std::vector<float>> outs;
            for (int over = -1; over < 4; over++)
            {
                std::vector<t_atom> args{sym(flag), fl(8), sym("lowpass")};
                if (svf)
                    args.insert(args.begin(), sym("-svf"));
                t_sorvane *x = make(args);
                std::vector<std::vector<float>> v(5, std::vector<float>(n));
                std::vector<t_sample *> p{v[0].data(), v[1].data(), v[2].data(), v[3].data(),
                    over < 0 ? v[4].data() : v[over].data()};
                fakepd::dsp(x, p, n, SR);
                std::vector<float> out;
                for (int b = 0; b < blocks; b++)
                {
                    for (int i = 0; i < n; i++)
                    {
                        const int j = b * n + i;
                        v[0][i] = in[j], v[1][i] = 700 * std::exp2f(std::sin(j * 0.01f));
                        v[2][i] = 0.7f + j / 300.f, v[3][i] = 3;
                    }
                    fakepd::run_last();
                    out.insert(out.end(), p[4], p[4] + n);
                }
                fakepd::destroy(x);
                outs.push_back(out);
            }
            for (size_t k = 1; k < outs.size(); k++)
                for (size_t i = 0; i < outs[0].size(); i++)
                    ASSERT_EQ(ref::bits(outs[k][i]), ref::bits(outs[0][i]))
                        << flag << (svf ? " -svf" : "") << " over " << k - 1 << " sample " << i;
        }
}

/* The control variant (its sections in lanes, in the direct form) gives
   the bits of the signal variant on constant signals (its sections one
   after another), at every block length, the short ones included, and
   across a change of order */
TEST(Cascade, ControlVariantIsTheSignalVariantOnConstantSignals)
{
    const std::vector<float> in = testsig::noise(700, 8, 0.5f);
    const Setting s{2500, 1.7f, -7};
    Path p = [&](size_t) { return s; };
    for (const auto &t : sorvane::TYPES)
        for (const Cascade &c : CASCADES)
            for (bool svf : {false, true})
                for (int block : {1, 2, 5, 9, 64})
                {
                    auto reorder = [&](t_sorvane *x, size_t at) {
                        if (at == (size_t)block * (300 / block))
                            fakepd::send(x, "order", {fl(c.order == 8 ? 4 : 8)});
                    };
                    const std::vector<float> a = render(args_of(svf, c, t.code, true, s), in, p,
                        block, reorder), b = render(args_of(svf, c, t.code, false, s), in, p, block,
                        reorder);
                    for (size_t i = 0; i < in.size(); i++)
                        ASSERT_EQ(ref::bits(a[i]), ref::bits(b[i])) << t.name << " " << c.flag
                            << " " << c.order << (svf ? " -svf" : "") << " block " << block
                            << " sample " << i;
                }
}
