/* The coefficient design, through sorvane_calc on a record. */
#include <cfloat>
#include <complex>
#include <random>
#include "filter_test_util.h"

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
    const double table[8][5] = {   /* b0 b1 b2 a1 a2 */
        {0.00402, 0.00803, 0.00402, -1.86141, 0.87747},
        {0.93472, -1.86944, 0.93472, -1.86141, 0.87747},
        {0.06126, 0, -0.06126, -1.86141, 0.87747},
        {0.93874, -1.86141, 0.93874, -1.86141, 0.87747},
        {0.87747, -1.86141, 1, -1.86141, 0.87747},
        {1.04395, -1.89532, 0.86772, -1.89532, 0.91168},
        {1.02436, -1.87855, 0.87713, -1.88427, 0.89577},
        {1.94781, -3.67021, 1.74479, -1.83388, 0.85627},
    };
    for (int t = 0; t < 8; t++)
    {
        t_sorvane x = calc(t, 1000, 1, 6, 48000);
        const double got[5] = {x.x_b0, x.x_b1, x.x_b2, x.x_a1, x.x_a2};
        for (int i = 0; i < 5; i++)
            EXPECT_NEAR(got[i], table[t][i], 0.5e-5) << "type " << t << " coef " << i;
    }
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
        int type = n % 8;
        float sr = srs[(n / 8) % 7];
        float f = ufreq(rng), q = uq(rng), g = ugain(rng);
        if (n % 13 == 0) f = special[(n / 13) % 11];
        if (n % 17 == 0) q = special[(n / 17) % 11];
        if (n % 19 == 0) g = special[(n / 19) % 11];
        t_sorvane x = calc(type, f, q, g, sr);
        ref::Coefs k = ref::design(type, f, q, g, sr);
        ASSERT_EQ(ref::bits(x.x_b0), ref::bits(k.b0)) << type << " " << f << " " << q << " " << g << " " << sr;
        ASSERT_EQ(ref::bits(x.x_b1), ref::bits(k.b1));
        ASSERT_EQ(ref::bits(x.x_b2), ref::bits(k.b2));
        ASSERT_EQ(ref::bits(x.x_a1), ref::bits(k.a1));
        ASSERT_EQ(ref::bits(x.x_a2), ref::bits(k.a2));
        /* the parameters given are kept: limits live only inside the call */
        ASSERT_EQ(ref::bits(x.x_freq), ref::bits(f));
        ASSERT_EQ(ref::bits(x.x_q), ref::bits(q));
    }
}

TEST(Design, ZeroGainMakesTheGainTypesTransparent)
{
    for (int t = 5; t < 8; t++)
        for (float f : {20.f, 1000.f, 15000.f})
        {
            t_sorvane x = calc(t, f, 0.7f, 0, 44100);
            EXPECT_EQ(x.x_b0, 1.0);
            EXPECT_EQ(x.x_b1, x.x_a1);
            EXPECT_EQ(x.x_b2, x.x_a2);
        }
}

TEST(Design, GainMattersOnlyForTheGainTypes)
{
    for (int t = 0; t < 8; t++)
    {
        t_sorvane a = calc(t, 700, 2, 0, 48000), b = calc(t, 700, 2, 9, 48000);
        bool same = a.x_b0 == b.x_b0 && a.x_b1 == b.x_b1 && a.x_b2 == b.x_b2 &&
            a.x_a1 == b.x_a1 && a.x_a2 == b.x_a2;
        EXPECT_EQ(same, t < 5) << t;
    }
}

TEST(Design, FrequencyAtOrAboveNyquistClampsToTheFloatNearestPi)
{
    for (float f : {24000.f, 30000.f, INFINITY})
    {
        t_sorvane lp = calc(0, f, 1, 0, 48000), hp = calc(1, f, 1, 0, 48000);
        EXPECT_NEAR(lp.x_b0, 1.00000004, 1e-8);
        EXPECT_EQ(lp.x_b0, lp.x_b2);
        EXPECT_NEAR(lp.x_b1, 2.00000009, 1e-8);
        EXPECT_EQ(lp.x_b1, lp.x_a1);
        EXPECT_GT(lp.x_a2, 1.0);
        EXPECT_NEAR(lp.x_a2, 1.00000009, 1e-8);
        EXPECT_EQ(hp.x_b0, 0.0);
        EXPECT_EQ(hp.x_b1, 0.0);
        EXPECT_EQ(hp.x_b2, 0.0);
    }
}

TEST(Design, FrequencyAtOrBelowZero)
{
    for (float f : {0.f, -0.0f, -300.f, -INFINITY})
    {
        t_sorvane lp = calc(0, f, 1, 0, 48000);
        EXPECT_EQ(lp.x_b0, 0.0); EXPECT_EQ(lp.x_b1, 0.0); EXPECT_EQ(lp.x_b2, 0.0);
        EXPECT_EQ(lp.x_a1, -2.0); EXPECT_EQ(lp.x_a2, 1.0);
        for (int t : {1, 3})
        {
            t_sorvane x = calc(t, f, 1, 0, 48000);
            EXPECT_EQ(x.x_b0, 1.0); EXPECT_EQ(x.x_b1, -2.0); EXPECT_EQ(x.x_b2, 1.0);
            EXPECT_EQ(x.x_a1, -2.0); EXPECT_EQ(x.x_a2, 1.0);
        }
    }
}

TEST(Design, QAtOrBelowZeroActsAsFltMin)
{
    for (float q : {0.f, -1.f, -INFINITY})
        for (int t = 0; t < 8; t++)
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
