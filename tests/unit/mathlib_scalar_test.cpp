/* The scalar functions of the float library, bit for bit. */
#include <cfloat>
#include <string>
#include "float_bits.h"
#include "fake_pd.h"
#include "sorvane_mathlib.h"

TEST(MathlibScalar, Table)
{
    const FloatCase rows[] = {
        /* wrappers: the right libm function, arguments in order */
        ROW(Absolute(-0.0f), 0.0f),
        ROW(Absolute(-3.5f), 3.5f),
        ROW(Absolute(NAN_NEG), NAN_POS),
        ROW(Absolute(-INF), INF),
        ROW(Power(2, 10), 1024),
        ROW(Power(9, 0.5f), 3),
        ROW(Cosine(0), 1),
        ROW(ArcCosine(-1), 3.14159274f),
        ROW(ArcCosine(2), ANY_NAN),
        ROW(HyperbolicCosine(0), 1),
        ROW(ArcHyperbolicCosine(1), 0),
        ROW(ArcHyperbolicCosine(0.5f), ANY_NAN),
        ROW(Sine(-0.0f), -0.0f),
        ROW(ArcTangent(INF), 1.57079637f),
        ROW(ArcTangent2(1, 0), 1.57079637f),
        ROW(ArcTangent2(0, 1), 0),
        ROW(ArcTangent2(0, -1), 3.14159274f),
        ROW(SquareRoot(2), 1.41421354f),
        ROW(SquareRoot(-0.0f), -0.0f),
        ROW(SquareRoot(-1), ANY_NAN),
        ROW(Modulo(-5.5f, 2), -1.5f),
        ROW(Modulo(5.5f, -2), 1.5f),
        ROW(Modulo(1, 0), ANY_NAN),
        ROW(Reciprocal(0.0f), INF),
        ROW(Reciprocal(-0.0f), -INF),
        ROW(Reciprocal(4), 0.25f),
        ROW(Lerp(2, 4, 0.5f), 3),
        ROW(Lerp(0.1f, 7, 0), 0.1f),
        ROW(Lerp(2, 4, 2), 6),
        ROW(Lerp(1e30f, -1e30f, 0.5f), 0),

        /* NaN and infinity cleaning */
        ROW(FixInf(INF), FLT_MAX),
        ROW(FixInf(-INF), -FLT_MAX),
        ROW(FixInf(NAN_NEG), NAN_NEG),
        ROW(FixNan(NAN_NEG), 0.0f),
        ROW(FixNan(INF), INF),
        ROW(FixNanInf(NAN_NEG), 0.0f),
        ROW(FixNanInf(INF), FLT_MAX),
        ROW(FixNanInf(-INF), -FLT_MAX),
        ROW(FixNan(-0.0f), -0.0f),
        ROW(FixInf(-0.0f), -0.0f),
        ROW(FixNanInf(-0.0f), -0.0f),
        ROW(FixNan(1e-40f), 1e-40f),
        ROW(FixInf(-1e-40f), -1e-40f),
        ROW(FixNanInf(1e-40f), 1e-40f),
        ROW(FixNanInf(FLT_MAX), FLT_MAX),

        /* angles: one rounding after a double product, except TurnToDeg */
        ROW(DegToRad(27), 0.471238911f),
        ROW(DegToRad(180), 3.14159274f),
        ROW(RadToDeg(9), 515.661987f),
        ROW(TurnToRad(5), 31.4159260f),
        ROW(TurnToDeg(0.25f), 90),
        ROW(DegToTurn(90), 0.25f),
        ROW(RadToTurn(3.14159274f), 0.5f),
        ROW(DegToRad(-0.0f), -0.0f),

        /* rounding: halves away from zero, the sum in double, zeros positive */
        ROW(Round(2.5f), 3),
        ROW(Round(-2.5f), -3),
        ROW(Round(0.5f), 1),
        ROW(Round(-0.5f), -1),
        ROW(Round(1.5f), 2),
        ROW(Round(0.49999997f), 0),
        ROW(Round(-0.4f), 0.0f),
        ROW(Round(-0.0f), 0.0f),
        ROW(Round(8388609), 8388609),
        ROW(Round(2147483520.0f), 2147483520.0f),
        ROW(Round(-2147483648.0f), -2147483648.0f),
        /* outside the 32-bit range: x itself, no conversion */
        ROW(Round(2147483648.0f), 2147483648.0f),
        ROW(Round(-2147483904.0f), -2147483904.0f),
        ROW(Round(1e30f), 1e30f),
        ROW(Round(INF), INF),
        ROW(Round(-INF), -INF),
        ROW(Round(NAN_NEG), NAN_NEG),

        /* clipping: which bound a failed comparison returns */
        ROW(Clip(NAN_NEG, 0, 1), 0),
        ROW(Clip(2, 0, 1), 1),
        ROW(Clip(-1, 0, 1), 0),
        ROW(Clip(0, 0, 1), 0),
        ROW(Clip(1, 0, 1), 1),
        ROW(Clip(0.5f, 0, NAN_NEG), 0.5f),
        ROW(Clip(0.5f, NAN_NEG, 1), NAN_NEG),
        ROW(Clip(0.5f, 1, 0), 1),
        ROW(Clip(2, 1, 0), 0),
        ROW(ClipMin(NAN_NEG, 0), 0),
        ROW(ClipMin(1, NAN_NEG), NAN_NEG),
        ROW(ClipMin(-0.0f, 0.0f), 0.0f),
        ROW(ClipMin(0.0f, -0.0f), -0.0f),
        ROW(ClipMin(2, 1), 2),
        ROW(ClipMax(NAN_NEG, 1), 1),
        ROW(ClipMax(1, NAN_NEG), NAN_NEG),
        ROW(ClipMax(0.0f, -0.0f), -0.0f),
        ROW(ClipMax(-1, 1), -1),

        /* sinc: the argument of the sine rounded, the divisor not */
        ROW(NormalizedSinc(0.0f), 1),
        ROW(NormalizedSinc(-0.0f), 1),
        ROW(NormalizedSinc(0.5f), 0.636619747f),
        ROW(NormalizedSinc(1), -2.78275341e-8f),
        ROW(NormalizedSinc(1e-8f), 1),
        ROW(NormalizedSinc(2e38f), ANY_NAN),
        ROW(NormalizedSinc(NAN_NEG), ANY_NAN),

        /* decibels */
        ROW(AToDb(1), 0),
        ROW(AToDb(10), 20),
        ROW(AToDb(0.5f), -6.02059991f),
        ROW(AToDb(0), -INF),
        ROW(AToDb(-1), ANY_NAN),
        ROW(DbToA(0), 1),
        ROW(DbToA(20), 10),
        ROW(DbToA(-20), 0.1f),
        ROW(DbToA(-6), 0.501187205f),

        /* phase wrapping: x -+ pi rounded to float before the remainder */
        ROW(WrapPosNegPi(0), -8.74227766e-8f),
        ROW(WrapPosNegPi(1e-30f), 8.74227766e-8f),
        ROW(WrapPosNegPi(1), 0.99999982f),
        ROW(WrapPosNegPi(3), 2.99999976f),
        ROW(WrapPosNegPi(4), -2.28318572f),
        ROW(WrapPosNegPi(-4), 2.28318572f),
        ROW(WrapPosNegPi(10), -2.56637073f),
        ROW(WrapPosNegPi(6.28318548f), -1.50995803e-7f),
        ROW(WrapPosNegPi(3.14159274f), -3.14159274f),
        ROW(WrapPosNegPi(-3.14159274f), 3.14159274f),
        ROW(WrapPosNegPi(INF), ANY_NAN),
        ROW(WrapPosNegPi(NAN_NEG), ANY_NAN),

        /* Hermite: t comes first; t = 0 is start exactly */
        ROW(Hermite(0.5f, 0, 1, 2, 3), 1.5f),
        ROW(Hermite(0.5f, 0, 1, 0, 0), 0.5625f),
        ROW(Hermite(0.25f, 0, 1, 4, 9), 1.5625f),
        ROW(Hermite(0, 7, 0.3f, -2, 1e6f), 0.3f),
        /* the cubic coefficient's half and sum are one double step: halving
           the odd subnormal difference in float would round it first */
        ROW(Hermite(2, -from_bits(2), 0, 0, from_bits(1)), from_bits(6)),
    };
    check_rows(rows, sizeof(rows) / sizeof(rows[0]));
}

TEST(MathlibScalar, StringMatch)
{
    EXPECT_EQ(StringMatch("", ""), 1);
    EXPECT_EQ(StringMatch("lowpass", "lowpass"), 1);
    EXPECT_EQ(StringMatch("lowpass", "lowpasS"), 0);
    EXPECT_EQ(StringMatch("low", "lowpass"), 0);
    EXPECT_EQ(StringMatch("lowpass", ""), 0);
}

/* against references that do not share the code's formulation */
TEST(MathlibScalar, RandomInputs)
{
    const struct {
        float (*fn)(float);
        double factor;
    } conversions[] = {
        {DegToRad, 0.017453292519943295},
        {DegToTurn, 0.002777777777777778},
        {RadToDeg, 57.29577951308232},
        {RadToTurn, 0.15915494309189535},
        {TurnToRad, 6.283185307179586},
    };
    RandomFloats rnd(1234);
    for (int i = 0; i < 200000; i++)
    {
        /* within the range, half away from zero with every zero positive */
        float x = rnd.finite(30, 31);
        SCOPED_TRACE(describe(x));
        EXPECT_BITS(roundf(x) + 0.0f, Round(x));

        /* double steps held in memory: any narrowing, second rounding or
           fused multiply-add in the library shows here */
        float y = rnd.any();
        SCOPED_TRACE(describe(y));
        volatile double d = y, p;
        for (const auto &c : conversions)
        {
            p = d * c.factor;
            EXPECT_BITS((float)p, c.fn(y));
        }
        p = d * 0.05;
        p = pow(10.0, p);
        EXPECT_BITS(std::isnan(p) ? ANY_NAN : (float)p, DbToA(y));
        if (HasFailure())
            break;
    }
}

/* ------------------------ Announce ---------------------------------- */

static std::string announced(const std::string &text)
{
    fakepd::reset();
    Announce(text.c_str());
    EXPECT_EQ(fakepd::console.size(), 1u);
    return fakepd::console.empty() ? "" : fakepd::console.back().text;
}

TEST(MathlibScalar, Announce)
{
    const std::string tail = " - Quorvath\n";
    EXPECT_EQ(announced("mylib: ready - v2"), "mylib: ready - v2 - Quorvath\n");
    EXPECT_FALSE(fakepd::console.back().error);
    /* the text is data, not a format */
    EXPECT_EQ(announced("100%s %n %d"), "100%s %n %d" + tail);
    EXPECT_EQ(announced(""), tail);

    /* 255 characters fit whole */
    std::string fits(255 - tail.size(), 'a');
    EXPECT_EQ(announced(fits), fits + tail);

    /* longer: the first 254 characters, then the line end */
    for (size_t extra : {1, 2, 5000})
    {
        std::string text(255 - tail.size() + extra, 'b');
        std::string line = announced(text);
        EXPECT_EQ(line.size(), 255u);
        EXPECT_EQ(line, (text + tail).substr(0, 254) + "\n");
    }
}
