/* Polynomial product and BesselI0 of the float library, bit for bit. */
#include "float_bits.h"
#include "sorvane_mathlib.h"

static const float V123[] = {1, 2, 3};
static const float V1[] = {0.5f, 3};
static const float ROOTS[] = {1.5f, -2.25f, 7, 0.1f, -4};  /* leading 0.1f at [3] */
static const float BIG[] = {-1, 1e30f, 1e20f};

TEST(MathlibPolynomial, Table)
{
    const FloatCase rows[] = {
        ROW(Polynomial(V123, 0, NAN_NEG), 1),
        ROW(Polynomial(V1, 1, 0.25f), 3 * 0.75f),
        /* a product of factors, not a power series (which gives 6) */
        ROW(Polynomial(V123, 2, 1), 18),
        /* exactly zero at a root, whatever the other factors */
        ROW(Polynomial(ROOTS, 3, 2.25f), 0),
        ROW(Polynomial(ROOTS, 3, -7), 0),
        ROW(Polynomial(ROOTS, 4, -0.1f), ROOTS[4] * ((ROOTS[3] - 0.1f)
            * ((ROOTS[2] - 0.1f) * ((ROOTS[1] - 0.1f) * (ROOTS[0] - 0.1f))))),
        ROW(Polynomial(BIG, 2, 0), -INF),
        ROW(Polynomial(V123, 2, NAN_NEG), ANY_NAN),
        /* a negative order reads nothing */
        ROW(Polynomial(nullptr, -1, 1), ANY_NAN),
        ROW(Polynomial(nullptr, INT64_MIN, 1), ANY_NAN),

        /* |x| below 15, expf(|x|) from 15 up */
        ROW(BesselI0(0.0f), 0.0f),
        ROW(BesselI0(-0.0f), 0.0f),
        ROW(BesselI0(-3), 3),
        ROW(BesselI0(14.999999f), 14.999999f),
        ROW(BesselI0(-14.999999f), 14.999999f),
        ROW(BesselI0(15), expf(15)),
        ROW(BesselI0(-15), expf(15)),
        ROW(BesselI0(88.72f), expf(88.72f)),
        ROW(BesselI0(88.73f), INF),
        ROW(BesselI0(INF), INF),
        ROW(BesselI0(-INF), INF),
        ROW(BesselI0(NAN_NEG), NAN_POS),
    };
    check_rows(rows, sizeof(rows) / sizeof(rows[0]));
    EXPECT_EQ(bits(BesselI0(15)), bits(3269017.25f));
}
