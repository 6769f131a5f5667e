/* The coefficient design, through sorvane_calc on a record. */
#include <cfloat>
#include <complex>
#include <random>
#include "filter_test_util.h"
#include "design.h"
#include "svf_design.h"

using sorvane::Coefs;

static t_sorvane calc(int type, float freq, float q, float gain, float sr)
{
    t_sorvane x;
    memset(&x, 0, sizeof(x));
    x.x_type = type; x.x_freq = freq; x.x_q = q; x.x_gain = gain; x.x_sr = sr;
    sorvane_calc(&x);
    return x;
}

TEST(Design, WorkedExampleToFiveDecimals)
{
    const double table[][5] = {   /* b0 b1 b2 a1 a2, by type code */
        {0.00402, 0.00803, 0.00402, -1.86141, 0.87747},
        {0.93472, -1.86944, 0.93472, -1.86141, 0.87747},
        {0.06126, 0, -0.06126, -1.86141, 0.87747},
        {0.93874, -1.86141, 0.93874, -1.86141, 0.87747},
        {0.87747, -1.86141, 1, -1.86141, 0.87747},
        {1.04395, -1.89532, 0.86772, -1.89532, 0.91168},
        {1.02436, -1.87855, 0.87713, -1.88427, 0.89577},
        {1.94781, -3.67021, 1.74479, -1.83388, 0.85627},
    };
    static_assert(sizeof(table) / sizeof(*table) == sorvane::NTYPES, "a row for each type");
    for (int t = 0; t < sorvane::NTYPES; t++)
    {
        t_sorvane x = calc(t, 1000, 1, 6, 48000);
        const double got[5] = {x.x_b0, x.x_b1, x.x_b2, x.x_a1, x.x_a2};
        for (int i = 0; i < 5; i++)
            EXPECT_NEAR(got[i], table[t][i], 0.5e-5) << "type " << t << " coef " << i;
    }
}

/* The sign and payload of a NaN made from two NaN operands depend on the
 * order in which the compiler hands them to the FPU; any NaN counts as one. */
static uint64_t coef_bits(double d)
{
    return std::isnan(d) ? ref::bits((double)NAN) : ref::bits(d);
}

/* bit for bit against the plain model, on parameters across every branch */
TEST(Design, MatchesTheReferenceBitForBit)
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> ufreq(-100, 30000), uq(-0.5f, 30), ugain(-40, 40);
    const float srs[] = {44100, 48000, 96000, 22050, 8000, 192000, 1};
    const float special[] = {0, -0.0f, FLT_MIN, 1e-45f, FLT_MAX, INFINITY, -INFINITY, NAN,
        24000, 23999.998f, 1e-3f};
    for (int n = 0; n < 200000; n++)
    {
        int type = n % sorvane::NTYPES;
        float sr = srs[(n / sorvane::NTYPES) % 7];
        float f = ufreq(rng), q = uq(rng), g = ugain(rng);
        if (n % 13 == 0) f = special[(n / 13) % 11];
        if (n % 17 == 0) q = special[(n / 17) % 11];
        if (n % 19 == 0) g = special[(n / 19) % 11];
        t_sorvane x = calc(type, f, q, g, sr);
        ref::Coefs k = ref::design(type, f, q, g, sr);
        ASSERT_EQ(coef_bits(x.x_b0), coef_bits(k.b0)) << type << " " << f << " " << q << " " << g << " " << sr;
        ASSERT_EQ(coef_bits(x.x_b1), coef_bits(k.b1));
        ASSERT_EQ(coef_bits(x.x_b2), coef_bits(k.b2));
        ASSERT_EQ(coef_bits(x.x_a1), coef_bits(k.a1));
        ASSERT_EQ(coef_bits(x.x_a2), coef_bits(k.a2));
        /* the parameters given are kept: limits live only inside the call */
        ASSERT_EQ(ref::bits(x.x_freq), ref::bits(f));
        ASSERT_EQ(ref::bits(x.x_q), ref::bits(q));
    }
}

TEST(Design, ZeroGainMakesTheGainTypesTransparent)
{
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (float f : {20.f, 1000.f, 15000.f})
        {
            if (!sorvane::type_uses_gain(t))
                continue;
            t_sorvane x = calc(t, f, 0.7f, 0, 44100);
            EXPECT_EQ(x.x_b0, 1.0);
            EXPECT_EQ(x.x_b1, x.x_a1);
            EXPECT_EQ(x.x_b2, x.x_a2);
        }
}

TEST(Design, GainMattersOnlyForTheGainTypes)
{
    for (int t = 0; t < sorvane::NTYPES; t++)
    {
        t_sorvane a = calc(t, 700, 2, 0, 48000), b = calc(t, 700, 2, 9, 48000);
        bool same = a.x_b0 == b.x_b0 && a.x_b1 == b.x_b1 && a.x_b2 == b.x_b2 &&
            a.x_a1 == b.x_a1 && a.x_a2 == b.x_a2;
        EXPECT_EQ(same, !sorvane::type_uses_gain(t)) << t;
    }
}

/* frequency whose w0 at sr is exactly the float w (w*sr/(2 pi) rounded to
   float, nudged until it lands) */
static float freq_of_w0(float w, float sr)
{
    float f = (float)(w * (double)sr / 6.283185307179586);
    for (int i = 0; i < 64; i++)
    {
        float got = (float)(6.283185307179586 * (double)f / (double)sr);
        if (got == w)
            return f;
        f = nextafterf(f, got < w ? INFINITY : 0);
    }
    return NAN;
}

/* The held edges of w0 at 44.1 kHz (where a float frequency lands on each
 * edge value exactly), as one table: every frequency whose w0 would fall
 * below W_LO or above W_HI designs exactly as W_LO or W_HI does, the values
 * just inside design as they come, and for every type, Q from 1e-6 to 1e6
 * and gains within +-120 dB the poles lie strictly inside the unit circle
 * (|a2| < 1 and |a1| < 1 + a2). */
TEST(Design, EdgesOfTheFrequencyRangeKeepThePolesInside)
{
    const float sr = 44100, lo = 0x1.000002p-12f, hi = 0x1.9217b4p+1f;
    struct Edge { const char *name; float freq; float w0; } edges[] = {
        {"below W_LO", freq_of_w0(nextafterf(lo, 0), sr), lo},
        {"at W_LO", freq_of_w0(lo, sr), lo},
        {"above W_LO", freq_of_w0(nextafterf(lo, 1), sr), nextafterf(lo, 1)},
        {"below W_HI", freq_of_w0(nextafterf(hi, 0), sr), nextafterf(hi, 0)},
        {"at W_HI", freq_of_w0(hi, sr), hi},
        {"above W_HI", freq_of_w0(nextafterf(hi, 4), sr), hi},
        {"1 Hz", 1, lo},
        {"0 Hz", 0, lo},
        {"-0 Hz", -0.0f, lo},
        {"-5 Hz", -5, lo},
        {"-inf", -INFINITY, lo},
        {"sr/2 - 1 Hz", 22049, hi},
        {"sr/2", 22050, hi},
        {"2 sr", 88200, hi},
        {"+inf", INFINITY, hi},
        {"FLT_MAX", FLT_MAX, hi},
    };
    const float qs[] = {1e-6f, 1e-3f, 0.1f, 0.7071f, 1, 10, 1e3f, 1e6f};
    const float gains[] = {-120, -40, -6, 0, 6, 40, 120};
    for (const Edge &e : edges)
    {
        ASSERT_FALSE(std::isnan(e.freq)) << e.name;
        for (int t = 0; t < sorvane::NTYPES; t++)
            for (float q : qs)
                for (float g : gains)
                {
                    if (t < 5 && g != 0)
                        continue;
                    t_sorvane x = calc(t, e.freq, q, g, sr);
                    /* the held frequency designs as the edge's w0 itself */
                    ref::Coefs k = ref::design(t, freq_of_w0(e.w0, sr), q, g, sr);
                    const char *why = e.name;
                    ASSERT_EQ(ref::bits(x.x_b0), ref::bits(k.b0)) << why << " t" << t << " q" << q << " g" << g;
                    ASSERT_EQ(ref::bits(x.x_b1), ref::bits(k.b1)) << why;
                    ASSERT_EQ(ref::bits(x.x_b2), ref::bits(k.b2)) << why;
                    ASSERT_EQ(ref::bits(x.x_a1), ref::bits(k.a1)) << why;
                    ASSERT_EQ(ref::bits(x.x_a2), ref::bits(k.a2)) << why;
                    ASSERT_LT(fabs(x.x_a2), 1.0) << why << " t" << t << " q" << q << " g" << g;
                    ASSERT_LT(fabs(x.x_a1), 1.0 + x.x_a2) << why << " t" << t << " q" << q << " g" << g;
                }
    }
    /* a NaN frequency passes the hold and poisons the design */
    t_sorvane x = calc(0, NAN, 1, 0, sr);
    EXPECT_TRUE(std::isnan(x.x_a1) && std::isnan(x.x_a2));
}

/* The held values themselves: at 0 Hz the lowpass no longer stores the
   all-zero numerator with a double pole at z = 1, and at Nyquist the
   highpass no longer has a pole outside the unit circle. */
TEST(Design, HeldEdgesAtQ1)
{
    t_sorvane lp0 = calc(0, 0, 1, 0, 48000), hp0 = calc(1, 0, 1, 0, 48000);
    EXPECT_GT(lp0.x_b0, 0.0);
    EXPECT_EQ(lp0.x_b0, lp0.x_b2);
    EXPECT_GT(lp0.x_a1, -2.0);
    EXPECT_LT(lp0.x_a2, 1.0);
    EXPECT_LT(hp0.x_b0, 1.0);
    EXPECT_EQ(hp0.x_b1, -2 * hp0.x_b0);
    t_sorvane lpn = calc(0, 24000, 1, 0, 48000), hpn = calc(1, 24000, 1, 0, 48000);
    EXPECT_LT(lpn.x_b0, 1.0);
    EXPECT_LT(lpn.x_a1, 2.0);
    EXPECT_LT(lpn.x_a2, 1.0);
    EXPECT_GT(hpn.x_b0, 0.0);
    EXPECT_EQ(hpn.x_b1, -2 * hpn.x_b0);
}

TEST(Design, QAtOrBelowZeroActsAsFltMin)
{
    for (float q : {0.f, -1.f, -INFINITY})
        for (int t = 0; t < sorvane::NTYPES; t++)
        {
            t_sorvane x = calc(t, 1000, q, 6, 48000);
            for (double v : {x.x_b0, x.x_b1, x.x_b2, x.x_a1})
                EXPECT_TRUE(std::isfinite(v)) << t;
            EXPECT_EQ(x.x_a2, -1.0) << t;
        }
}

TEST(Design, NanParametersPoisonEveryCoefficient)
{
    struct { int type; float f, q, g; } cases[] = {
        {0, NAN, 1, 0}, {3, 1000, NAN, 0}, {5, 1000, 1, NAN}, {7, 1000, 1, NAN}, {6, NAN, 1, 3},
    };
    for (auto &c : cases)
    {
        t_sorvane x = calc(c.type, c.f, c.q, c.g, 48000);
        for (double v : {x.x_b0, x.x_b1, x.x_b2, x.x_a1, x.x_a2})
            EXPECT_TRUE(std::isnan(v)) << c.type;
    }
    /* infinite Q: alpha is 0 and the bandpass's Q*alpha is NaN */
    t_sorvane bp = calc(2, 1000, INFINITY, 0, 48000);
    EXPECT_TRUE(std::isnan(bp.x_b0));
    EXPECT_TRUE(std::isnan(bp.x_b2));
    EXPECT_EQ(bp.x_b1, 0.0);
}

/* |H(e^jw)| at the design frequency */
static double gain_at(const t_sorvane &x, double w)
{
    std::complex<double> z = std::polar(1.0, -w), z2 = z * z;
    return std::abs((x.x_b0 + x.x_b1 * z + x.x_b2 * z2) / (1.0 + x.x_a1 * z + x.x_a2 * z2));
}

TEST(Design, CentreGainsOfBandpassAndPeaking)
{
    const double w = 2 * M_PI * 1000 / 48000;
    for (float q : {0.5f, 1.f, 4.f})
        EXPECT_NEAR(gain_at(calc(2, 1000, q, 0, 48000), w), q, 1e-5 * q);
    for (float g : {-12.f, 6.f, 18.f})
        EXPECT_NEAR(gain_at(calc(5, 1000, 2, g, 48000), w), pow(10, g / 20), 1e-4);
}

/* ------------------------- the held gain ----------------------------- */

/* the exponent gain/20 as the design forms it, before its hold */
static float exponent_of(float g)
{
    return (float)((double)g * 0.05);
}

/* the float gain nearest the edge e of the exponent's range on the inside:
   its exponent is e, the next gain outwards has one beyond e */
static float gain_at_edge(float e)
{
    const float out = e > 0 ? INFINITY : -INFINITY;
    float g = (float)(e / 0.05);
    while (exponent_of(g) != e)
        g = nextafterf(g, exponent_of(g) < e ? INFINITY : -INFINITY);
    while (exponent_of(nextafterf(g, out)) == e)
        g = nextafterf(g, out);
    return g;
}

/* today's design of a gain type, with the level from the exponent as it
   comes: what a gain inside the range must still give, bit for bit */
static Coefs unheld(int type, float freq, float q, float g, float sr)
{
    double Q = sorvane::design_q(q);
    float s, c;
    sorvane::design_sincos(sorvane::design_w0(freq, sr), &s, &c);
    float A = sorvane::design_level_of(exponent_of(g));
    return sorvane::design_from(type, c, sorvane::design_alpha((double)s, Q), Q, A);
}

/* both poles strictly inside the unit circle, decided exactly on the
   stored doubles (1 + a2 is exact in long double for these magnitudes) */
static bool stable(double a1, double a2)
{
    long double one_a2 = 1.0L + (long double)a2;
    return std::isfinite(a1) && a2 < 1.0 && one_a2 > (long double)a1
        && one_a2 > -(long double)a1;
}

/* The gain's edges for the three gain types, in both variants: a gain
 * beyond the range, up to +-inf, designs exactly as the nearest edge does;
 * the edges themselves, and everything inside, design as they always did;
 * at the edges every coefficient is finite and the poles lie strictly
 * inside at the held w0 at both ends and in between, for Q from 0.5 to
 * 100, while one more step of the level (the exponent just past the edge,
 * unheld) puts a shelf's pole on the unit circle; a NaN gain passes. */
TEST(Design, GainHeldWhereThePolesStayInside)
{
    const float sr = 48000, hi = gain_at_edge(sorvane::E_HI), lo = gain_at_edge(sorvane::E_LO);
    struct Case { const char *name; float gain; float as; } cases[] = {
        {"+inf", INFINITY, hi}, {"FLT_MAX", FLT_MAX, hi}, {"1e38", 1e38f, hi},
        {"just outside +", nextafterf(hi, INFINITY), hi}, {"at +", hi, hi},
        {"just inside +", nextafterf(hi, 0), nextafterf(hi, 0)},
        {"-inf", -INFINITY, lo}, {"-FLT_MAX", -FLT_MAX, lo}, {"-1e38", -1e38f, lo},
        {"just outside -", nextafterf(lo, -INFINITY), lo}, {"at -", lo, lo},
        {"just inside -", nextafterf(lo, 0), nextafterf(lo, 0)},
        {"+120 dB", 120, 120}, {"-0 dB", -0.0f, -0.0f}, {"-120 dB", -120, -120},
    };
    const float freqs[] = {0, 1000, 24000}, qs[] = {0.5f, 0.7071f, 1, 4, 20, 100};
    for (const Case &k : cases)
        for (int t : gain_types())
            for (float f : freqs)
                for (float q : qs)
                {
                    t_sorvane x = calc(t, f, q, k.gain, sr);
                    Coefs want = unheld(t, f, q, k.as, sr);
                    const double got[] = {x.x_b0, x.x_b1, x.x_b2, x.x_a1, x.x_a2},
                        exp[] = {want.b0, want.b1, want.b2, want.a1, want.a2};
                    for (int i = 0; i < 5; i++)
                    {
                        ASSERT_EQ(ref::bits(got[i]), ref::bits(exp[i]))
                            << k.name << " type " << t << " f " << f << " q " << q << " coef " << i;
                        ASSERT_TRUE(std::isfinite(got[i])) << k.name << " type " << t;
                    }
                    ASSERT_TRUE(stable(x.x_a1, x.x_a2))
                        << k.name << " type " << t << " f " << f << " q " << q;
                }
    /* the edges are the widest: one exponent further, the shelf that the
       level pushes hardest (low shelf: boost at w0 = W_LO, cut at W_HI)
       has a pole on the unit circle */
    for (float g : {nextafterf(hi, INFINITY), nextafterf(lo, -INFINITY)})
    {
        Coefs k = unheld(sorvane::LOWSHELF, g > 0 ? 0 : 24000, 0.5f, g, sr);
        EXPECT_FALSE(stable(k.a1, k.a2)) << g;
    }
    /* the state-variable form's level goes through the same hold */
    for (const Case &k : cases)
        for (int t : gain_types())
            for (float f : freqs)
            {
                sorvane::Svf got = sorvane::svf_design(t, f, 1, k.gain, sr),
                    want = sorvane::svf_design(t, f, 1, k.as, sr);
                ASSERT_EQ(memcmp(&got, &want, sizeof got), 0) << k.name << " type " << t;
                const double *v = (const double *)&got;
                for (size_t i = 0; i < sizeof got / sizeof *v; i++)
                    ASSERT_TRUE(std::isfinite(v[i])) << k.name << " type " << t;
            }
    for (int t : gain_types())
    {
        t_sorvane x = calc(t, 1000, 1, NAN, sr);
        for (double v : {x.x_b0, x.x_b1, x.x_b2, x.x_a1, x.x_a2})
            EXPECT_TRUE(std::isnan(v)) << t;
    }
}

/* The signal variant forms its levels on paths of its own (one level for a
 * steady gain, one per sample for a moving one); on each, a gain beyond the
 * range renders what the edge renders, and -inf dB no longer makes the
 * shelves' memory grow without end (nor +inf the output NaN). */
TEST(Design, SignalVariantHoldsTheGainOnEveryPath)
{
    const float sr = 48000, hi = gain_at_edge(sorvane::E_HI), lo = gain_at_edge(sorvane::E_LO);
    const size_t n = 4096;
    std::vector<float> in(n), f(n), q(n, 0.7f);
    std::mt19937 rng(26);
    std::uniform_real_distribution<float> u(-1, 1);
    for (size_t i = 0; i < n; i++)
        in[i] = u(rng), f[i] = 1000;
    struct { float gain, as; } cases[] = {{-INFINITY, lo}, {-1e38f, lo}, {INFINITY, hi},
        {1e38f, hi}, {NAN, NAN}};
    for (auto &c : cases)
        for (int t : gain_types())
            for (bool moving : {false, true})
            {
                /* moving: the hostile gain every other sample, the edge in between */
                std::vector<float> g(n, c.gain), out(n);
                for (size_t i = 1; moving && i < n; i += 2)
                    g[i] = c.as;
                t_sorvane *x = make({});
                x->x_type = t;
                std::vector<float> gv = g;
                fakepd::dsp(x, {in.data(), f.data(), q.data(), gv.data(), out.data()}, (int)n, sr);
                fakepd::run_last();
                ref::State m;
                for (size_t i = 0; i < n; i++)
                {
                    float want = ref::step(ref::design(t, f[i], q[i], c.as, sr), m, in[i]);
                    ASSERT_TRUE(ref::bits(out[i]) == ref::bits(want)
                        || (std::isnan(out[i]) && std::isnan(want)))
                        << "gain " << c.gain << " type " << t << " moving " << moving << " " << i;
                    if (c.as < 0)
                    {
                        ASSERT_LT(std::fabs(out[i]), 1e3f) << c.gain << " type " << t;
                    }
                    else if (c.as > 0)
                    {
                        ASSERT_TRUE(std::isfinite(out[i])) << c.gain << " type " << t;
                    }
                }
                fakepd::destroy(x);
            }
}
