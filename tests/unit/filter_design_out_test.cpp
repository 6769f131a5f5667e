/* The design out in the open: "coeffs", "response" and "plot" on the
 * message outlet, and the bandwidth and slope readings of the third inlet. */
#include <algorithm>
#include <cfloat>
#include <complex>
#include <cstring>
#include "filter_test_util.h"
#include "response.h"
#include "test_signals.h"

using fakepd::fl;
using fakepd::sym;

namespace {

std::vector<float> atoms_of(const fakepd::Sent &s)
{
    std::vector<float> r;
    for (const t_atom &a : s.args)
        r.push_back(a.a_type == A_FLOAT ? a.a_w.w_float : NAN);
    return r;
}

/* the response of the coefficients in long double, from the plain
   polynomials in z^-1: magnitude in dB and phase in degrees */
struct Precise {
    long double db, deg;
};
Precise precise(const sorvane::Coefs &k, long double hz, long double sr)
{
    typedef std::complex<long double> C;
    const long double pi = 3.141592653589793238462643383279502884L;
    const C z1 = std::polar(1.0L, -2 * pi * hz / sr), z2 = z1 * z1;
    const C h = ((long double)k.b0 + (long double)k.b1 * z1 + (long double)k.b2 * z2)
        / (1.0L + (long double)k.a1 * z1 + (long double)k.a2 * z2);
    return Precise{20 * std::log10(std::abs(h)), std::arg(h) * 180 / pi};
}

/* degrees apart, across the wrap at +-180 */
double degrees_apart(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

/* one block of the signal variant: freq, q and gain per sample */
std::vector<float> run_signal(t_sorvane *x, const std::vector<float> &in,
    std::vector<float> f, std::vector<float> q, std::vector<float> g, float sr)
{
    std::vector<float> out(in.size()), i(in);
    fakepd::dsp_chain.clear();
    fakepd::dsp(x, {i.data(), f.data(), q.data(), g.data(), out.data()}, (int)in.size(), sr);
    fakepd::run_chain();
    return out;
}

std::vector<float> run_control(t_sorvane *x, const std::vector<float> &in, float sr)
{
    std::vector<float> out(in.size()), i(in);
    fakepd::dsp_chain.clear();
    fakepd::dsp(x, {i.data(), out.data()}, (int)in.size(), sr);
    fakepd::run_chain();
    return out;
}

std::vector<float> ramp(float from, float to, size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = from + (to - from) * (float)i / (float)(n - 1);
    return v;
}

std::vector<float> coeffs_of(t_sorvane *x)
{
    fakepd::sent.clear();
    fakepd::send(x, "coeffs");
    EXPECT_EQ(fakepd::sent.size(), 1u);
    EXPECT_EQ(fakepd::sent.at(0).selector, "list");
    EXPECT_EQ(fakepd::sent.at(0).outlet, fakepd::outlets_of(x).at(1));
    return atoms_of(fakepd::sent.at(0));
}

std::vector<float> as_biquad(const sorvane::Coefs &k)
{
    return {(float)-k.a1, (float)-k.a2, (float)k.b0, (float)k.b1, (float)k.b2};
}

struct Setting {
    const char *type;
    float freq, q, gain;
};
const Setting kSettings[] = {
    {"lowpass", 800, 0.7f, 0}, {"highpass", 60, 2, 0}, {"bandpass", 1000, 4, 0},
    {"notch", 3000, 0.5f, 0}, {"allpass", 12000, 1, 0}, {"peaking", 1000, 2, 6},
    {"lowshelf", 200, 0.8f, -9}, {"highshelf", 8000, 1.5f, 12}, {"lowpass", 20, 8, 0},
    {"peaking", 17000, 30, -24},
};

} // namespace

/* coeffs: the design in effect, rounded to float, in [biquad~]'s order; the
   direct form's after a block is what the block ran (the signal variant:
   its last sample's), the state-variable form's the same design's */
TEST(DesignOut, CoeffsAreTheDesignInEffectInBiquadOrder)
{
    const size_t n = 64;
    const std::vector<float> in = testsig::noise(n, 7);
    for (const Setting &s : kSettings)
        for (int svf : {0, 1})
        {
            SCOPED_TRACE(std::string(s.type) + (svf ? " svf" : ""));
            const int type = [&] { for (auto &t : sorvane::TYPES) if (!strcmp(t.name, s.type)) return t.code; return -1; }();
            /* control variant: before DSP at Pd's rate, then at the block's */
            std::vector<t_atom> args;
            if (svf)
                args.push_back(sym("-svf"));
            for (t_atom a : {sym(s.type), fl(s.freq), fl(s.q), fl(s.gain)})
                args.push_back(a);
            fakepd::sample_rate = 44100;
            t_sorvane *x = make(args);
            EXPECT_EQ(coeffs_of(x), as_biquad(sorvane::design(type, s.freq, s.q, s.gain, 44100)));
            run_control(x, in, 48000);
            const auto want = as_biquad(sorvane::design(type, s.freq, s.q, s.gain, 48000));
            EXPECT_EQ(coeffs_of(x), want);
            if (!svf)
            {
                EXPECT_EQ(want, as_biquad({x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2}));
            }
            fakepd::destroy(x);

            /* signal variant, every parameter moving: the last sample's */
            args.resize(svf + 1);
            x = make(args);
            EXPECT_EQ(coeffs_of(x), as_biquad(sorvane::design(type, 1000, 1, 0, 44100)));
            run_signal(x, in, ramp(s.freq * 0.5f, s.freq, n), ramp(s.q * 2, s.q, n),
                ramp(s.gain + 3, s.gain, n), 48000);
            EXPECT_EQ(coeffs_of(x), want);
            if (!svf)
            {
                EXPECT_EQ(want, as_biquad({x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2}));
            }
            fakepd::destroy(x);
        }
}

/* response and plot against a long-double evaluation of the same
   coefficients: 0.001 dB and 0.01 degrees */
TEST(DesignOut, ResponseAndPlotAgreeWithAPreciseEvaluation)
{
    for (const Setting &s : kSettings)
        for (float sr : {44100.0f, 96000.0f})
        {
            SCOPED_TRACE(std::string(s.type) + " " + std::to_string(s.freq) + " at " +
                std::to_string(sr));
            t_sorvane *x = make({sym(s.type), fl(s.freq), fl(s.q), fl(s.gain)});
            run_control(x, std::vector<float>(8), sr);
            const sorvane::Coefs k{x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2};
            for (float hz : {10.0f, 20.0f, 99.5f, 440.0f, 1000.0f, 2999.0f, 8000.0f,
                     15000.0f, 21000.0f})
            {
                fakepd::sent.clear();
                fakepd::send(x, "response", {fl(hz)});
                ASSERT_EQ(fakepd::sent.size(), 1u);
                EXPECT_EQ(fakepd::sent[0].selector, "response");
                const auto r = atoms_of(fakepd::sent[0]);
                ASSERT_EQ(r.size(), 3u);
                const Precise p = precise(k, hz, sr);
                EXPECT_EQ(r[0], hz);
                EXPECT_NEAR(r[1], (double)p.db, 0.001) << hz << " Hz";
                EXPECT_LE(degrees_apart(r[2], (double)p.deg), 0.01) << hz << " Hz";
                EXPECT_GT(r[2], -180.0f);
                EXPECT_LE(r[2], 180.0f);
            }
            /* the default range and one of its own, each end held at sr/2 */
            for (auto range : {std::vector<t_atom>{}, std::vector<t_atom>{fl(100), fl(1e6f)}})
            {
                auto &a = fakepd::arrays["curve"];
                a.words.assign(50, t_word{});
                a.redraws = 0;
                std::vector<t_atom> args{sym("curve")};
                args.insert(args.end(), range.begin(), range.end());
                fakepd::send(x, "plot", args);
                const long double lo = range.empty() ? 20 : 100,
                    hi = range.empty() ? 20000 : sr / 2;
                for (int i = 0; i < 50; i++)
                {
                    /* (at sr/2 a low or band pass has its zero: there only
                       the depth is told, the frequency's last bit ruling) */
                    const long double hz = lo * std::pow(hi / lo, i / 49.0L);
                    const double want = (double)precise(k, hz, sr).db;
                    if (want > -200)
                        EXPECT_NEAR(a.words[i].w_float, want, 0.001) << "element " << i;
                    else
                        EXPECT_LT(a.words[i].w_float, -200) << "element " << i;
                }
                EXPECT_EQ(a.redraws, 1);
            }
            /* two bounds more, in either order: each value held between them */
            for (auto bounds : {std::vector<t_atom>{fl(12), fl(-30)},
                     std::vector<t_atom>{fl(-30), fl(12)}})
            {
                auto &a = fakepd::arrays["curve"];
                a.words.assign(50, t_word{});
                std::vector<t_atom> args{sym("curve"), fl(20), fl(20000)};
                args.insert(args.end(), bounds.begin(), bounds.end());
                fakepd::send(x, "plot", args);
                for (int i = 0; i < 50; i++)
                {
                    const double hz = sorvane::plot_frequency(20, std::min(20000.0, sr / 2.0), i, 50);
                    const double want = std::min(12.0, std::max(-30.0, (double)precise(k, hz, sr).db));
                    EXPECT_NEAR(a.words[i].w_float, want, 0.001) << "element " << i;
                }
            }
            EXPECT_TRUE(errors().empty());
            fakepd::destroy(x);
        }
}

/* bandwidth in octaves: a band pass's -3 dB points (below its peak, Q),
   a notch's -3 dB points and a peaking filter's half-gain points lie half
   the bandwidth either side, geometrically, within 0.05 dB.  (The
   cookbook's relation corrects the bilinear transform's warping at the
   centre only: higher up, its edges drift, by 0.07 to 0.1 dB for a
   bandwidth of an octave or two about 2 to 6 kHz at 48 kHz.) */
TEST(DesignOut, BandwidthPutsTheEdgesWhereTheCookbookDoes)
{
    struct Case {
        const char *type;
        float freq, bw, gain;
        double edge_db;     /* at the edges, relative to the peak (bandpass) or absolute */
    };
    const Case cases[] = {
        {"bandpass", 1000, 1, 0, -3.0103}, {"bandpass", 250, 2, 0, -3.0103},
        {"bandpass", 500, 0.3f, 0, -3.0103}, {"notch", 1000, 1, 0, -3.0103},
        {"notch", 300, 1.5f, 0, -3.0103}, {"peaking", 1000, 1, 12, 6},
        {"peaking", 400, 2, -10, -5},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.freq));
        t_sorvane *x = make({sym("-bw"), sym(c.type), fl(c.freq), fl(c.bw), fl(c.gain)});
        auto db = [&](double hz) {
            fakepd::sent.clear();
            fakepd::send(x, "response", {fl((float)hz)});
            return (double)atoms_of(fakepd::sent.at(0))[1];
        };
        fakepd::sample_rate = 48000;
        const double peak = !strcmp(c.type, "bandpass") ? db(c.freq) : 0;
        const double half = std::pow(2.0, c.bw / 2.0);
        EXPECT_NEAR(db(c.freq / half) - peak, c.edge_db, 0.05);
        EXPECT_NEAR(db(c.freq * half) - peak, c.edge_db, 0.05);
        EXPECT_TRUE(errors().empty());
        fakepd::destroy(x);
    }
}

/* slope S = 1: the steepest shelf without overshoot, monotonic for boosts
   and cuts; at 0 dB it is the Q of 1/sqrt 2 */
TEST(DesignOut, SlopeOfOneGivesAMonotonicShelf)
{
    EXPECT_EQ(sorvane::reading_q(sorvane::READ_SLOPE, sorvane::LOWSHELF, 1000, 1, 0, 48000),
        (float)(1 / std::sqrt(2.0)));
    for (const char *type : {"lowshelf", "highshelf"})
        for (float gain : {-24.0f, -6.0f, 3.0f, 12.0f, 30.0f})
        {
            SCOPED_TRACE(std::string(type) + " " + std::to_string(gain));
            t_sorvane *x = make({sym("-slope"), sym(type), fl(1000), fl(1), fl(gain)});
            run_control(x, std::vector<float>(8), 48000);
            const sorvane::Coefs k{x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2};
            double before = sorvane::response_at(&k, 1, 2 * M_PI * 10 / 48000).db;
            const double sign = (!strcmp(type, "lowshelf")) == (gain > 0) ? -1 : 1;
            for (int i = 1; i <= 400; i++)
            {
                const double hz = 10 * std::pow(2000.0, i / 400.0);
                const double now = sorvane::response_at(&k, 1, 2 * M_PI * hz / 48000).db;
                EXPECT_GE(sign * (now - before), -1e-9) << hz << " Hz";
                before = now;
            }
            fakepd::destroy(x);
        }
}

/* Each reading maps to the Q of the same design: a box reading bandwidth
   or slope gives the bits of a box reading Q that is given those Qs, per
   sample in the signal variant (the sample's w0 and level), per block in
   the control variant, in both forms */
TEST(DesignOut, ReadingsAreTheQOfTheSameDesign)
{
    const size_t n = 256;
    const float sr = 48000;
    const std::vector<float> in = testsig::noise(n, 3);
    struct Case {
        const char *flag, *type;
        float width;
    };
    for (const Case &c : {Case{"-bw", "bandpass", 1.5f}, Case{"-bw", "peaking", 0.7f},
             Case{"-bw", "lowpass", 2}, Case{"-slope", "lowshelf", 1},
             Case{"-slope", "highshelf", 0.5f}})
        for (int svf : {0, 1})
        {
            SCOPED_TRACE(std::string(c.flag) + " " + c.type + (svf ? " svf" : ""));
            const int reading = c.flag[1] == 'b' ? sorvane::READ_BW : sorvane::READ_SLOPE;
            const int type = [&] { for (auto &t : sorvane::TYPES) if (!strcmp(t.name, c.type)) return t.code; return -1; }();
            auto args = [&](bool mapped, std::vector<t_atom> rest) {
                std::vector<t_atom> a;
                if (svf)
                    a.push_back(sym("-svf"));
                if (mapped)
                    a.push_back(sym(c.flag));
                a.push_back(sym(c.type));
                a.insert(a.end(), rest.begin(), rest.end());
                return a;
            };
            /* the signal variant, frequency, width and gain moving */
            const auto f = ramp(300, 5000, n), w = ramp(c.width, c.width * 2, n),
                g = ramp(-6, 9, n);
            std::vector<float> q(n);
            for (size_t i = 0; i < n; i++)
                q[i] = sorvane::reading_q(reading, type, f[i], w[i], g[i], sr);
            t_sorvane *x = make(args(true, {}));
            const auto got = run_signal(x, in, f, w, g, sr);
            EXPECT_EQ(x->x_q, w[n - 1]);     /* the record keeps the inlet's value */
            const auto cq = coeffs_of(x);
            fakepd::destroy(x);
            x = make(args(false, {}));
            const auto want = run_signal(x, in, f, q, g, sr);
            EXPECT_EQ(cq, coeffs_of(x));
            fakepd::destroy(x);
            for (size_t i = 0; i < n; i++)
                ASSERT_EQ(ref::bits(got[i]), ref::bits(want[i])) << "sample " << i;

            /* the control variant */
            x = make(args(true, {fl(1200), fl(c.width), fl(4)}));
            const auto gotc = run_control(x, in, sr);
            EXPECT_EQ(x->x_q, c.width);
            fakepd::destroy(x);
            x = make(args(false, {fl(1200),
                fl(sorvane::reading_q(reading, type, 1200, c.width, 4, sr)), fl(4)}));
            const auto wantc = run_control(x, in, sr);
            fakepd::destroy(x);
            for (size_t i = 0; i < n; i++)
                ASSERT_EQ(ref::bits(gotc[i]), ref::bits(wantc[i])) << "sample " << i;
        }
}

/* the messages choose the reading; the chain is built anew only where the
   mapping comes or goes, and with Q it holds the block routine alone */
TEST(DesignOut, ReadingMessagesRebuildTheChainOnlyFromOrToQ)
{
    t_sorvane *x = make({sym("bandpass"), fl(1000), fl(1)});
    const auto count = [] {
        return std::count(fakepd::call_log.begin(), fakepd::call_log.end(), "canvas_update_dsp");
    };
    fakepd::send(x, "bw");
    EXPECT_EQ(x->x_width, sorvane::READ_BW);
    EXPECT_EQ(count(), 1);
    run_control(x, std::vector<float>(4), 48000);
    EXPECT_EQ(fakepd::dsp_chain.size(), 3u);
    fakepd::send(x, "slope");       /* (a band pass has no slope: noted below) */
    EXPECT_EQ(count(), 1);
    fakepd::send(x, "q");
    EXPECT_EQ(count(), 2);
    run_control(x, std::vector<float>(4), 48000);
    EXPECT_EQ(fakepd::dsp_chain.size(), 1u);
    EXPECT_EQ(errors(), std::vector<std::string>{"sorvane~: bandpass has no slope reading: reading Q"});
    fakepd::destroy(x);
}

/* the lines a patcher meets: a type without the reading, once for each
   pair; a missing or unknown array, or a bad range, one line and nothing
   else */
TEST(DesignOut, ErrorLines)
{
    t_sorvane *x = make({sym("-slope"), sym("peaking"), fl(1000), fl(2), fl(6)});
    EXPECT_EQ(errors(), std::vector<std::string>{"sorvane~: peaking has no slope reading: reading Q"});
    EXPECT_EQ(coeffs_of(x), as_biquad(sorvane::design(sorvane::PEAKING, 1000, 2, 6,
        fakepd::sample_rate)));
    fakepd::send(x, "peaking");
    fakepd::send(x, "lowshelf");
    fakepd::send(x, "slope");
    EXPECT_EQ(errors().size(), 1u);
    fakepd::send(x, "type", {fl(2)});
    fakepd::send(x, "bw");
    fakepd::send(x, "symbol", {sym("highshelf")});
    EXPECT_EQ(errors(), (std::vector<std::string>{
        "sorvane~: peaking has no slope reading: reading Q",
        "sorvane~: bandpass has no slope reading: reading Q",
        "sorvane~: highshelf has no bandwidth reading: reading Q"}));
    fakepd::destroy(x);

    struct Bad {
        std::vector<t_atom> args;
        const char *line;
    };
    const Bad bad[] = {
        {{sym("nothing")}, "sorvane~: nothing: no such array"},
        {{}, "sorvane~: plot needs an array name"},
        {{fl(3)}, "sorvane~: plot needs an array name"},
        {{sym("notes")}, "sorvane~: notes: bad template for plot"},
        {{sym("curve"), fl(0), fl(1000)}, "sorvane~: plot: frequencies must be above 0"},
        {{sym("curve"), fl(20), fl(NAN)}, "sorvane~: plot: frequencies must be above 0"},
    };
    for (const Bad &b : bad)
    {
        x = make({sym("lowpass"), fl(1000)});
        fakepd::arrays["curve"].words.assign(8, t_word{});
        fakepd::arrays["notes"].floats = false;
        fakepd::send(x, "plot", b.args);
        EXPECT_EQ(errors(), std::vector<std::string>{b.line});
        EXPECT_TRUE(fakepd::sent.empty());
        for (const auto &a : fakepd::arrays)
        {
            EXPECT_EQ(a.second.redraws, 0);
            for (const t_word &w : a.second.words)
                EXPECT_EQ(w.w_float, 0);
        }
        fakepd::destroy(x);
    }
}

/* the reading's flags before the type, in any order with -svf, each kind
   once */
TEST(DesignOut, ReadingFlagsBeforeTheTypeInAnyOrder)
{
    struct Case {
        std::vector<t_atom> args;
        bool signal;
        int svf, width, type;
        std::vector<std::string> errs;
    };
    const Case cases[] = {
        {{sym("-slope"), sym("-svf"), sym("lowshelf"), fl(200), fl(1), fl(6)}, false, 1,
            sorvane::READ_SLOPE, sorvane::LOWSHELF, {}},
        {{sym("-svf"), sym("-bw"), sym("notch")}, true, 1, sorvane::READ_BW, sorvane::NOTCH, {}},
        {{sym("-bw")}, true, 0, sorvane::READ_BW, sorvane::LOWPASS, {}},
        {{sym("-bw"), sym("-slope"), sym("bandpass")}, false, 0, sorvane::READ_BW,
            sorvane::LOWPASS, {"sorvane~: unknown filter type", "sorvane~: invalid argument 2 type"}},
    };
    for (const Case &c : cases)
    {
        t_sorvane *x = make(c.args);
        EXPECT_EQ(signal_variant(x), c.signal);
        EXPECT_EQ(x->x_svf, c.svf);
        EXPECT_EQ(x->x_width, c.width);
        EXPECT_EQ(x->x_type, c.type);
        EXPECT_EQ(errors(), c.errs);
        fakepd::destroy(x);
    }
}

/* A cascade: "coeffs" one list per section, in order, each the section's
   design in effect; "response" and "plot" the product of all sections,
   against a long-double evaluation of the sections' own Qs and gains
   (Butterworth: the last of Q_k = 1 / (2 cos((2k - 1) pi / (2N))) scaled
   by Q sqrt(2); Linkwitz-Riley: order N/2 twice; other types: gain/(N/2)) */
TEST(DesignOut, CascadesTellEverySection)
{
    struct Case {
        std::vector<t_atom> args;
        int type;
        std::vector<float> q, g;
    } cases[] = {
        {{sym("-order"), fl(6), sym("lowpass"), fl(800), fl(1)}, 0,
            {0.5176381f, 0.7071068f, (float)(1.9318517 * M_SQRT2)}, {0, 0, 0}},
        {{sym("-lr"), fl(8), sym("-svf"), sym("highpass"), fl(2000), fl(3)}, 1,
            {0.5411961f, 1.3065630f, 0.5411961f, 1.3065630f}, {0, 0, 0, 0}},
        {{sym("-order"), fl(4), sym("peaking"), fl(1000), fl(2), fl(9)}, 5, {2, 2}, {4.5f, 4.5f}},
        {{sym("-svf"), sym("-lr"), fl(2), sym("lowpass"), fl(300), fl(4)}, 0, {0.5f}, {0}},
    };
    const float sr = 48000;
    for (const Case &c : cases)
    {
        t_sorvane *x = make(c.args);
        run_control(x, testsig::noise(64, 3), sr);
        const size_t n = c.q.size();
        fakepd::sent.clear();
        fakepd::send(x, "coeffs");
        ASSERT_EQ(fakepd::sent.size(), n);
        for (size_t k = 0; k < n; k++)
        {
            const sorvane::SectionRule rule = sorvane::cascade_rule(c.type, x->x_align,
                x->x_order, (int)k);
            const sorvane::Coefs d = sorvane::design(c.type, x->x_freq,
                rule.section_q(x->x_q), rule.section_gain(x->x_gain), sr);
            EXPECT_EQ(atoms_of(fakepd::sent[k]), as_biquad(d)) << "section " << k;
            if (!x->x_svf)
            {
                const t_sorvane_channel *s = sorvane_section(x, 0, (int)k);
                EXPECT_EQ(as_biquad(d), as_biquad({s->x_b0, s->x_b1, s->x_b2, s->x_a1, s->x_a2}));
            }
        }
        auto precise_all = [&](long double hz) {
            Precise p{0, 0};
            for (size_t k = 0; k < n; k++)
            {
                const ref::Coefs r = ref::design(c.type, x->x_freq, c.q[k], c.g[k], sr);
                const Precise one = precise({r.b0, r.b1, r.b2, r.a1, r.a2}, hz, sr);
                p.db += one.db, p.deg += one.deg;
            }
            return p;
        };
        for (float hz : {20.0f, 440.0f, 1000.0f, 2999.0f, 15000.0f})
        {
            fakepd::sent.clear();
            fakepd::send(x, "response", {fl(hz)});
            const auto r = atoms_of(fakepd::sent.at(0));
            const Precise p = precise_all(hz);
            EXPECT_NEAR(r[1], (double)p.db, 0.001) << hz << " Hz";
            EXPECT_LE(degrees_apart(r[2], (double)p.deg), 0.01) << hz << " Hz";
        }
        auto &a = fakepd::arrays["curve"];
        a.words.assign(30, t_word{});
        fakepd::send(x, "plot", {sym("curve")});
        for (int i = 0; i < 30; i++)
            EXPECT_NEAR(a.words[i].w_float,
                (double)precise_all(sorvane::plot_frequency(20, 20000, i, 30)).db, 0.001) << i;
        EXPECT_TRUE(errors().empty());
        fakepd::destroy(x);
    }
}
