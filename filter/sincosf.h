/* The single-precision sine and cosine of glibc (as of 2.36), step by
 * step, so that every result equals its sincosf() bit for bit on the range
 * of w0 that the design can form, [0x1.000002p-12, 0x1.9217b4p+1]:
 *   - the float widened to double, reduced by one step to [-pi/4, pi/4]
 *     with the quadrant n = ((int)(x * 2^24 * 2/pi) + 2^23) >> 24;
 *   - a degree-7 odd polynomial for the sine and a degree-8 even one for
 *     the cosine of the reduced angle, in this order of operations;
 *   - by quadrant, sine and cosine swapped and their signs set;
 *   - each result rounded to float once.
 * The numeric constants are those of the library's published algorithm;
 * the code is ours.  The library's x86-64 FMA build (chosen at run time on
 * CPUs with FMA and AVX2) fuses every one of its eight multiply-adds: the
 * reduction and the seven of the polynomials.  FUSED = true fuses them
 * too; the plain form contracts nothing (-ffp-contract=off keeps it that
 * way).  On the range the two give the same results for every float.
 *
 * The code is written once for one lane (float in, double inside) and for
 * four (vfloat/vdouble), the same IEEE operations lane by lane.  A fused
 * step on vectors is four __builtin_fma calls, which GCC turns into one
 * vector fused multiply-add in code built for FMA (and into library calls
 * elsewhere, so the fused vector form belongs only in code built for FMA,
 * inlined into it all the way: a helper or lambda in between must be
 * always_inline too).
 *
 * tests/unit/sincosf_exhaustive_test.cpp compares every float of the range
 * with the library's sincosf, under either of its builds. */
#ifndef SORVANE_SINCOSF_H
#define SORVANE_SINCOSF_H

#include <cstdint>
#include <cstring>

namespace sorvane {

typedef double vdouble __attribute__((vector_size(32)));
typedef float vfloat __attribute__((vector_size(16)));

namespace sincosf_detail {

typedef int32_t vint __attribute__((vector_size(16)));
typedef uint64_t vwide __attribute__((vector_size(32)));

/* 2/pi scaled by 2^24 (the quadrant lands in bits 24..31), pi/2 */
constexpr double HPI_INV = 0x1.45F306DC9C883p+23;
constexpr double HPI = 0x1.921FB54442D18p0;
/* cosine: c0 + c1 x^2 + ... + c4 x^8; sine: x + s1 x^3 + s2 x^5 + s3 x^7 */
constexpr double C0 = 0x1p0, C1 = -0x1.ffffffd0c621cp-2, C2 = 0x1.55553e1068f19p-5,
    C3 = -0x1.6c087e89a359dp-10, C4 = 0x1.99343027bf8c3p-16;
constexpr double S1 = -0x1.555545995a603p-3, S2 = 0x1.1107605230bc4p-7,
    S3 = -0x1.994eb3774cf24p-13;

/* the least floats whose quadrant n is 1 and 2: x * HPI_INV, rounded,
   reaches 2^23 and 3 * 2^23 there */
constexpr double Q1 = 0x1.921fb6p-1, Q2 = 0x1.2d97c8p+1;

/* the lane types of one and of four samples */
template <typename F> struct Lanes;
template <> struct Lanes<float> {
    typedef double D;
    typedef int32_t I;
    typedef uint64_t W;
    static double widen(float f) { return f; }
    static float narrow(double d) { return (float)d; }
    static int32_t trunc(double d) { return (int32_t)d; }
    static double widen_int(int32_t i) { return i; }
    /* the quadrant as an unsigned word (modulo 2^64), to shift its bits */
    static uint64_t wide_int(int32_t i) { return (uint64_t)(int64_t)i; }
    /* d with its sign bit xor-ed with bit 63 of m */
    static double flip(double d, uint64_t m)
    {
        uint64_t u;
        memcpy(&u, &d, sizeof(u));
        u ^= m & (1ull << 63);
        memcpy(&d, &u, sizeof(d));
        return d;
    }
};
/* (the widening conversions lane by lane: GCC makes one instruction of
   that, where __builtin_convertvector to a wider vector gives two halves) */
template <> struct Lanes<vfloat> {
    typedef vdouble D;
    typedef vint I;
    typedef vwide W;
    static __attribute__((always_inline)) vdouble widen(vfloat f) { return vdouble{f[0], f[1], f[2], f[3]}; }
    static __attribute__((always_inline)) vfloat narrow(vdouble d) { return __builtin_convertvector(d, vfloat); }
    static __attribute__((always_inline)) vint trunc(vdouble d) { return __builtin_convertvector(d, vint); }
    static __attribute__((always_inline)) vdouble widen_int(vint i) { return vdouble{(double)i[0], (double)i[1], (double)i[2],
        (double)i[3]}; }
    static __attribute__((always_inline)) vwide wide_int(vint i)
    {
        return vwide{(uint64_t)(int64_t)i[0], (uint64_t)(int64_t)i[1], (uint64_t)(int64_t)i[2],
            (uint64_t)(int64_t)i[3]};
    }
    static __attribute__((always_inline)) vdouble flip(vdouble d, vwide m)
    {
        return (vdouble)((vwide)d ^ (m & (vwide{} + (1ull << 63))));
    }
};

/* a*b + c, rounded once when FUSED, else rounded after each operation */
template <bool FUSED> inline __attribute__((always_inline)) double madd(double a, double b,
    double c)
{
    if constexpr (FUSED)
        return __builtin_fma(a, b, c);
    else
        return a * b + c;
}

template <bool FUSED> inline __attribute__((always_inline)) vdouble madd(vdouble a, vdouble b,
    vdouble c)
{
    if constexpr (FUSED)
    {
        vdouble r;
        for (int l = 0; l < 4; l++)
            r[l] = __builtin_fma(a[l], b[l], c[l]);
        return r;
    }
    else
        return a * b + c;
}

}  // namespace sincosf_detail

/* Sine and cosine of y, lane by lane, for |y| in [2^-12, 120) (below that
 * the library returns y and 1 without the polynomials; above it reduces in
 * integer arithmetic), or with HELD for y in [2^-12, 5pi/4) (the design's
 * w0), where the quadrant comes from two comparisons.  No NaN may reach
 * it: the quadrant is a conversion to int. */
template <bool FUSED, bool HELD = false, typename F>
inline __attribute__((always_inline)) void sincosf_lanes(F y, F &sinp, F &cosp)
{
    using namespace sincosf_detail;
    static_assert(!HELD || sizeof(F) == sizeof(vfloat), "comparisons give lane masks");
    typedef Lanes<F> T;
    typedef typename T::D D;
    auto x = T::widen(y);
    /* one step of reduction: x - n pi/2, and what the quadrant n does to
       the result: the sine's sign in quadrants 1 and 2 goes onto the
       reduced angle (fs), quadrants 2 and 3 negate the cosine polynomial
       (fc; every step is symmetric under negation, so negating the result
       is negating the constants), odd quadrants swap the two (odd) */
    typedef typename T::W W;
    D xr;
    W fs, fc, odd{};    /* fs, fc: bit 63 set to negate; odd: nonzero to swap */
    if constexpr (HELD)
    {
        /* n is 0, 1 or 2 here, and x >= Q1 (Q2) exactly where the
           library's n is 1 or more (2): two comparisons in place of the
           multiplication and the conversions, the same n.  n pi/2 is then
           0, HPI or HPI + HPI, each exact, so that x - n pi/2 rounded once
           (what either build of the library forms) is one subtraction. */
        W m1 = (W)(x >= Q1), m2 = (W)(x >= Q2);
        W hpi = W{} + 0x3ff921fb54442d18ull;   /* HPI */
        xr = x - ((D)(m1 & hpi) + (D)(m2 & hpi));
        fs = m1, fc = m2;
    }
    else
    {
        auto n = (T::trunc(x * HPI_INV) + 0x800000) >> 24;
        W nw = T::wide_int(n);
        /* bit 1 of n + 1, of n, moved to the sign bit */
        fs = (nw + 1) << 62, fc = nw << 62, odd = nw & 1;
        xr = madd<FUSED>(-T::widen_int(n), D{} + HPI, x);
    }
    D xs = T::flip(xr, fs);
    D x2 = xr * xr;
    D x3 = x2 * xs;
    D x4 = x2 * x2;
    D s1 = madd<FUSED>(x2, D{} + S3, D{} + S2);
    D c2 = madd<FUSED>(x2, D{} + C4, D{} + C3);
    D c1 = madd<FUSED>(x2, D{} + C1, D{} + C0);
    D x5 = x3 * x2;
    D x6 = x4 * x2;
    D s = madd<FUSED>(x3, D{} + S1, xs);
    D c = madd<FUSED>(x4, D{} + C2, c1);
    D ps = madd<FUSED>(x5, s1, s);
    D pc = T::flip(madd<FUSED>(x6, c2, c), fc);
    if constexpr (HELD)
    {
        /* the swap of quadrant 1 on the comparisons themselves, which
           select lane by lane as they stand */
        sinp = T::narrow((x >= Q2) ? ps : (x >= Q1) ? pc : ps);
        cosp = T::narrow((x >= Q2) ? pc : (x >= Q1) ? ps : pc);
    }
    else
    {
        sinp = T::narrow(odd ? pc : ps);
        cosp = T::narrow(odd ? ps : pc);
    }
}

/* The C library's sincosf in plain double arithmetic, for platforms whose
 * own library differs: the same results for every float of magnitude below
 * 120, and NaN for a NaN or an infinity.  (Larger magnitudes, which the
 * design never forms, are not covered.) */
inline void portable_sincosf(float x, float *s, float *c)
{
    uint32_t u;
    memcpy(&u, &x, sizeof(u));
    uint32_t top12 = (u >> 20) & 0x7ff;     /* exponent and 3 mantissa bits */
    if (top12 >= 0x7f8)                     /* infinity or NaN */
        *s = *c = x - x;
    else if (top12 < 0x398)                 /* |x| < 2^-12: sin x rounds to x */
        *s = x, *c = 1.0f;
    else
        sincosf_lanes<false>(x, *s, *c);
}

}  // namespace sorvane

#endif
