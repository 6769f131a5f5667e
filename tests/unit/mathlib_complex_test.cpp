/* Complex arithmetic of the float library, bit for bit. */
#include "float_bits.h"
#include "sorvane_mathlib.h"

namespace {

struct ComplexCase {
    const char *what;
    ComplexNumber got;
    float re, im;
};

ComplexNumber C(float re, float im) { return Complex(re, im); }

} // namespace

TEST(MathlibComplex, Table)
{
    const ComplexCase rows[] = {
        ROW(Complex(-0.0f, NAN_NEG), -0.0f, NAN_NEG),
        ROW(ComplexAdd(C(1, -0.0f), C(2, -0.0f)), 3, -0.0f),
        ROW(ComplexSubtract(C(1, 1), C(3, 5)), -2, -4),
        ROW(RealComplexMultiply(2, C(1, -3)), 2, -6),
        ROW(RealComplexMultiply(-0.0f, C(1, -3)), -0.0f, 0.0f),

        ROW(ComplexMultiply(C(1, 2), C(3, 4)), -5, 10),
        /* no recovery of infinite parts */
        ROW(ComplexMultiply(C(INF, 0), C(1, 0)), INF, ANY_NAN),
        /* no fused multiply-add: the two rounded squares cancel exactly */
        ROW(ComplexMultiply(C(1.00000012f, 1.00000012f), C(1.00000012f, 1.00000012f)),
            0, 2.00000048f),

        ROW(ComplexDivide(C(1, 2), C(3, 4)), 0.44f, 0.08f),
        ROW(ComplexDivide(C(1, 0), C(1, 1)), 0.5f, -0.5f),
        ROW(ComplexDivide(C(2, 4), C(1, -1)), -1, 3),
        ROW(ComplexDivide(C(1, 0), C(0, 0)), ANY_NAN, ANY_NAN),
        /* equal magnitudes take the first branch: the second gives -0 here */
        ROW(ComplexDivide(C(1, 1), C(1, -1)), 0.0f, 1),
        /* no squares of the divisor's parts: they would overflow */
        ROW(ComplexDivide(C(1e30f, 1e30f), C(1e30f, 1e30f)), 1, 0),

        ROW(ComplexSquareRoot(C(3, 4)), 2, 1),
        ROW(ComplexSquareRoot(C(-3, 4)), 1, 2),
        ROW(ComplexSquareRoot(C(-3, -4)), 1, -2),
        ROW(ComplexSquareRoot(C(4, 0)), 2, 0),
        ROW(ComplexSquareRoot(C(4, -0.0f)), 2, -0.0f),
        ROW(ComplexSquareRoot(C(-4, 0)), 0, 2),
        ROW(ComplexSquareRoot(C(-4, -0.0f)), -0.0f, 2),
        ROW(ComplexSquareRoot(C(0, 2)), 1, 1),
        ROW(ComplexSquareRoot(C(0, -2)), 1, -1),
        ROW(ComplexSquareRoot(C(1, 1)), 1.09868407f, 0.455089867f),
        ROW(ComplexSquareRoot(C(0, 0)), 0, 0),
        ROW(ComplexSquareRoot(C(-0.0f, -0.0f)), 0, 0),
        ROW(ComplexSquareRoot(C(NAN_NEG, NAN_NEG)), 0, 0),
        ROW(ComplexSquareRoot(C(NAN_NEG, 0)), 0, 0),
        ROW(ComplexSquareRoot(C(0, NAN_NEG)), 0, 0),
        ROW(ComplexSquareRoot(C(3e38f, 3e38f)), 1.90297667e19f, 7.88238786e18f),

    };
    for (const ComplexCase &c : rows)
    {
        SCOPED_TRACE(c.what);
        EXPECT_BITS(c.re, c.got.re);
        EXPECT_BITS(c.im, c.got.im);
    }

    const FloatCase magnitudes[] = {
        ROW(ComplexAbsolute(C(3, 4)), 5),
        ROW(ComplexAbsolute(C(0, -3)), 3),
        ROW(ComplexAbsolute(C(-5, 0)), 5),
        ROW(ComplexAbsolute(C(1, 1)), 1.41421354f),
        ROW(ComplexAbsolute(C(NAN_NEG, 3)), 3),
        ROW(ComplexAbsolute(C(3, NAN_NEG)), 3),
        ROW(ComplexAbsolute(C(NAN_NEG, 0)), 0),
        ROW(ComplexAbsolute(C(0, NAN_NEG)), NAN_POS),
        ROW(ComplexAbsolute(C(INF, 1)), INF),
        ROW(ComplexAbsolute(C(-INF, INF)), ANY_NAN),
        ROW(ComplexAbsolute(C(3e38f, 3e38f)), INF),
        ROW(ComplexAbsolute(C(3e-39f, 4e-39f)), 5e-39f),
    };
    check_rows(magnitudes, sizeof(magnitudes) / sizeof(magnitudes[0]));
}

static_assert(sizeof(ComplexNumber) == 2 * sizeof(float), "two floats, nothing else");

/* against the double-precision values: the branches and scalings must give
   the right number, not only the right bits on the table's cases */
TEST(MathlibComplex, RandomInputs)
{
    RandomFloats rnd(99);
    for (int i = 0; i < 200000; i++)
    {
        ComplexNumber a = C(rnd.finite(20, 20), rnd.finite(20, 20));
        ComplexNumber b = C(rnd.finite(20, 20), rnd.finite(20, 20));
        SCOPED_TRACE(describe(a.re) + " " + describe(a.im) + " / "
            + describe(b.re) + " " + describe(b.im));

        double bb = (double)b.re * b.re + (double)b.im * b.im;
        double qre = ((double)a.re * b.re + (double)a.im * b.im) / bb;
        double qim = ((double)a.im * b.re - (double)a.re * b.im) / bb;
        ComplexNumber q = ComplexDivide(a, b);
        double qmag = std::hypot(qre, qim);
        EXPECT_NEAR(q.re, qre, 4e-7 * qmag);
        EXPECT_NEAR(q.im, qim, 4e-7 * qmag);

        /* the principal root: real part not below zero, squaring back to a */
        ComplexNumber w = ComplexSquareRoot(a);
        double amag = std::hypot((double)a.re, (double)a.im);
        EXPECT_EQ(bits(w.re) >> 31, 0u);
        EXPECT_EQ(bits(w.im) >> 31, bits(a.im) >> 31);
        EXPECT_NEAR((double)w.re * w.re - (double)w.im * w.im, a.re, 5e-7 * amag);
        EXPECT_NEAR(2.0 * w.re * w.im, a.im, 5e-7 * amag);

        /* the magnitude is within one rounding of the exact one */
        float m = ComplexAbsolute(a);
        EXPECT_NEAR(m, amag, 1.2e-7 * amag);
        if (HasFailure())
            break;
    }
}
