/* powf(10, e) with glibc's results on every platform.
 *
 * This is glibc's single-precision powf (the table-driven log2 and exp2 of
 * its sysdeps/ieee754/flt-32, generic form: no fused multiply-add, exp2's
 * rounding to an integer done with the shift constant) with x fixed at 10,
 * written out in plain IEEE double arithmetic, step by step in glibc's order.
 * The design uses it where the C library is not glibc, so that the level of
 * the gain types has the same bits as on Linux; the test suite proves it
 * equal to glibc's powf for every float e.  It assumes the default rounding
 * mode, the only one Pd runs in.  No state, no errno. */
#ifndef SORVANE_POW10F_H
#define SORVANE_POW10F_H

#include <stdint.h>
#include <string.h>

namespace sorvane {
namespace pow10f_detail {

inline uint32_t asuint(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }
inline float asfloat(uint32_t u) { float f; memcpy(&f, &u, 4); return f; }
inline uint64_t asuint64(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }
inline double asdouble(uint64_t u) { double d; memcpy(&d, &u, 8); return d; }

/* log2: 16 subintervals of [OFF, 2 OFF], each with 1/c and log2(c) */
constexpr int LOG2_BITS = 4;
constexpr uint32_t OFF = 0x3f330000;
struct Log2Row { double invc, logc; };
constexpr Log2Row LOG2_TAB[1 << LOG2_BITS] = {
    {0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2},
    {0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2},
    {0x1.49539f0f010bp+0, -0x1.7418b0a1fb77bp-2},
    {0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2},
    {0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2},
    {0x1.25e227b0b8eap+0, -0x1.97c1d1b3b7afp-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3},
    {0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4},
    {0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5},
    {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4},
    {0x1.ca4b31f026aap-1, 0x1.476a9543891bap-3},
    {0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3},
    {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2},
    {0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2},
    {0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2},
};
constexpr double LOG2_POLY[5] = {
    0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
    -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp0,
};

/* exp2: 2^(i/32) for i = 0..31, less i << 47 */
constexpr int EXP2_BITS = 5;
constexpr uint64_t EXP2_TAB[1 << EXP2_BITS] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
constexpr double EXP2_SHIFT = 0x1.8p+52 / (1 << EXP2_BITS);
constexpr double EXP2_POLY[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};

/* log2(x) for a positive normal x, from its bits */
inline double log2_inline(uint32_t ix)
{
    uint32_t tmp = ix - OFF;
    int i = (tmp >> (23 - LOG2_BITS)) % (1 << LOG2_BITS);
    uint32_t top = tmp & 0xff800000;
    uint32_t iz = ix - top;
    int k = (int32_t)top >> 23;         /* arithmetic shift */
    double invc = LOG2_TAB[i].invc, logc = LOG2_TAB[i].logc;
    double z = (double)asfloat(iz);

    /* log2(x) = log1p(z/c - 1)/ln2 + log2(c) + k */
    double r = z * invc - 1;
    double y0 = logc + (double)k;
    double r2 = r * r;
    double y = LOG2_POLY[0] * r + LOG2_POLY[1];
    double p = LOG2_POLY[2] * r + LOG2_POLY[3];
    double r4 = r2 * r2;
    double q = LOG2_POLY[4] * r + y0;
    q = p * r2 + q;
    y = y * r4 + q;
    return y;
}

/* 2^xd for xd in [-150, 128], rounded to float */
inline float exp2_inline(double xd)
{
    /* xd = k/32 + r with r in [-1/64, 1/64] */
    double kd = xd + EXP2_SHIFT;
    uint64_t ki = asuint64(kd);
    kd -= EXP2_SHIFT;
    double r = xd - kd;

    /* 2^xd = 2^(k/32) * 2^r ~= s * (C0 r^3 + C1 r^2 + C2 r + 1) */
    uint64_t t = EXP2_TAB[ki % (1 << EXP2_BITS)];
    t += ki << (52 - EXP2_BITS);
    double s = asdouble(t);
    double z = EXP2_POLY[0] * r + EXP2_POLY[1];
    double r2 = r * r;
    double y = EXP2_POLY[2] * r + 1;
    y = z * r2 + y;
    y = y * s;
    return (float)y;
}

/* log2(10) as log2_inline forms it from the bits of 10.0f (the tests check
   the two agree): the one log2 that powf(10, e) takes */
constexpr double LOG2_10 = 0x1.a934f0979b22dp+1;

/* glibc's overflow and underflow results, multiplied out at run time so
   that they raise the same flags and flush the same way */
inline float xflow(float y)
{
    volatile float v = y;
    return v * y;
}

} // namespace pow10f_detail

inline float portable_pow10f(float e)
{
    using namespace pow10f_detail;
    uint32_t iy = asuint(e);
    /* e zero, infinite or NaN (x = 10 is none of glibc's special x) */
    if (2 * iy - 1 >= 2u * 0x7f800000 - 1)
    {
        if (2 * iy == 0)
            return 1.0f;
        if (2 * iy > 2u * 0x7f800000)
            return 10.0f + e;           /* NaN, quieted */
        if (iy & 0x80000000)
            return 0.0f;                /* 10^-inf */
        return e * e;                   /* 10^+inf */
    }
    double ylogx = (double)e * LOG2_10;    /* exact enough: e is single precision */
    if ((asuint64(ylogx) >> 47 & 0xffff) >= asuint64(126.0) >> 47)
    {
        /* |e log2(10)| >= 126 */
        if (ylogx > 0x1.fffffffd1d571p+6)
            return xflow(0x1p97f);      /* overflow: +inf */
        /* (glibc's further test for rounding away from zero near the top
           never holds in round-to-nearest) */
        if (ylogx <= -150.0)
            return xflow(0x1p-95f);     /* underflow: 0 */
        if (ylogx < -149.0)
            return xflow(0x1.4p-75f);   /* the smallest subnormal */
    }
    return exp2_inline(ylogx);
}

} // namespace sorvane

#endif
