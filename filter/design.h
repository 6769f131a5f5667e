/* sorvane~ coefficient design: the cookbook biquad as a pure function of
 * type, frequency, Q, gain and sample rate.  No host types, no state.
 *
 * Precision is part of the design: w0, its sine and cosine and the level A
 * are single precision, everything else double; the coefficients are
 * normalised by five divisions.  Every entry below is written in the order
 * in which it must be evaluated. */
#ifndef SORVANE_DESIGN_H
#define SORVANE_DESIGN_H

#include <cfloat>
#include <cmath>
#include <type_traits>
#include "../mathlib/strict_ieee.h"
#include "pow10f.h"
#include "sincosf.h"
#include "types.h"

namespace sorvane {

/* the codes of the table of types (types.h) */
enum FilterType : int {
#define SORVANE_TYPE_CODE(code, NAME, ...) NAME = code,
    SORVANE_TYPES(SORVANE_TYPE_CODE)
#undef SORVANE_TYPE_CODE
};

/* a row of the table, for code that looks types up at run time */
struct TypeInfo {
    int code;
    const char *name;
    bool uses_gain;
    const char *response;
};
#define SORVANE_TYPE_INFO(code, NAME, name, gain, response) {code, #name, gain != 0, response},
constexpr TypeInfo TYPES[] = {SORVANE_TYPES(SORVANE_TYPE_INFO)};
#undef SORVANE_TYPE_INFO
constexpr int NTYPES = sizeof(TYPES) / sizeof(*TYPES);

/* the codes run from 0 to NTYPES - 1, each once (a code given twice is
   a duplicate case in with_type) */
constexpr bool codes_complete()
{
    int sum = 0;
    for (const auto &t : TYPES)
        if (t.code < 0 || t.code >= NTYPES)
            return false;
        else
            sum += t.code;
    return sum == NTYPES * (NTYPES - 1) / 2;
}
static_assert(codes_complete(), "type codes 0 .. NTYPES - 1");

/* Every formula below is written once, for one sample (double, float) or
 * for four at a time (vdouble, vfloat: GCC vector types, on which each
 * operation is the same IEEE operation lane by lane).  The order of the
 * operations is the same for both. */
typedef double vdouble __attribute__((vector_size(32)));
typedef float vfloat __attribute__((vector_size(16)));

inline double widen(float f) { return f; }
/* (lane by lane: GCC makes one conversion of that, where
   __builtin_convertvector to the wider type gives two halves, the second
   one merged into a register that still depends on earlier work) */
inline __attribute__((always_inline)) vdouble widen(vfloat f) { return vdouble{f[0], f[1], f[2], f[3]}; }
inline float narrow(double d) { return (float)d; }
inline __attribute__((always_inline)) vfloat narrow(vdouble d) { return __builtin_convertvector(d, vfloat); }
inline float root(float f) { return sqrtf(f); }
inline __attribute__((always_inline)) vfloat root(vfloat f)
{
    vfloat r;
    for (int l = 0; l < 4; l++)
        r[l] = sqrtf(f[l]);
    return r;
}
/* v in every lane; 0 + v is v for the positive constants used here */
template <typename D> inline __attribute__((always_inline)) D splat(double v) { return D{} + v; }

/* normalised coefficients, a0 == 1 */
template <typename D> struct CoefsOf {
    D b0, b1, b2, a1, a2;
};
typedef CoefsOf<double> Coefs;

/* 2*pi*FLT_MIN, exactly; the numerator of w0 when the frequency is below FLT_MIN */
constexpr double TWOPI_FLT_MIN = 7.385848833759203e-38;
constexpr double TWOPI = 6.283185307179586;

/* Q held at or above FLT_MIN; a NaN passes.  (Comparing the widened values
   is comparing the floats.) */
template <typename F> inline __attribute__((always_inline)) auto design_q(F q)
{
    auto qd = widen(q);
    typedef decltype(qd) D;
    return (qd < (double)FLT_MIN) ? splat<D>(FLT_MIN) : qd;
}

/* The range of w0 in which the single-precision cosine stays strictly
 * inside (-1, 1) and the sine stays positive.  Below W_LO cosf(w0) is
 * exactly 1 (a double pole at z = 1); above W_HI it is exactly -1, and the
 * float nearest pi lies above pi, where the sine is negative (alpha < 0, a
 * pole outside the unit circle).  Held in this range, every pole of the
 * design lies strictly inside the unit circle.  At 48 kHz the range is
 * about 1.87 Hz to sr/2 - 1.87 Hz. */
constexpr float W_LO = 0x1.000002p-12f;
constexpr float W_HI = 0x1.9217b4p+1f;

template <typename F> inline __attribute__((always_inline)) F splatf(float v) { return F{} + v; }

/* w0 = 2*pi*f/sr, rounded to single precision, with f held in
 * [FLT_MIN, sr/2] and then w0 in [W_LO, W_HI]; a NaN frequency passes
 * through both.  h = sr/2 is exact in single precision, and comparing and
 * choosing among widened floats is comparing and choosing among the
 * floats. */
template <typename F> inline __attribute__((always_inline)) F design_w0_unheld(F freq, float sr)
{
    auto fd = widen(freq);
    typedef decltype(fd) D;
    D h = splat<D>(0.5f * sr);
    D f = (h < fd) ? h : fd;
    D num = (fd < (double)FLT_MIN) ? splat<D>(TWOPI_FLT_MIN) : f * TWOPI;
    return narrow(num / (double)sr);
}

template <typename F> inline __attribute__((always_inline)) F design_w0(F freq, float sr)
{
    F w = design_w0_unheld(freq, sr);
    w = (w < W_LO) ? splatf<F>(W_LO) : w;
    return (w > W_HI) ? splatf<F>(W_HI) : w;
}

/* The design's sine, cosine and power of 10 are glibc's on every platform:
 * its own functions where the C library is glibc (Linux), elsewhere
 * (Windows, macOS) the same algorithms written out in sincosf.h and
 * pow10f.h, which the tests prove equal to glibc's on every input the
 * design can give them.  So a patch renders to the same bits everywhere. */
#if defined(__GLIBC__)
#define SORVANE_GLIBC_MATH 1
#else
#define SORVANE_GLIBC_MATH 0
#endif

/* the single-precision sine and cosine of w0 */
inline void design_sincos(float w0, float *s, float *c)
{
#if SORVANE_GLIBC_MATH
    sincosf(w0, s, c);
#else
    portable_sincosf(w0, s, c);
#endif
}

/* The range of the exponent gain/20 in which every gain type keeps its
 * poles strictly inside the unit circle and its coefficients finite, at
 * every w0 that design_w0 holds.  A shelf's poles sit where its level puts
 * them: a boost draws them towards z = 1, a cut towards z = -1.  Past these
 * edges, at w0 = W_LO for a boost and W_HI for a cut, the terms (A+1) and
 * (A-1)c of the table cancel far enough that |a1| reaches 2 in double, a
 * pole on the unit circle; further out A itself becomes 0 or infinite
 * (a double pole at z = -1, or NaN coefficients).  The edges were found by
 * scanning the exponents outwards from 0 over both shelves at the held w0
 * and across its range, to the last bit at the first failure, and every
 * exponent inside was then checked at both held w0 edges.  In dB the range is about
 * -342.15 to +337.15; a gain beyond it acts as the nearest edge, and a NaN
 * passes.  (The level also scales the bandwidth, alpha/A for the peaking
 * type: a Q at the very edge of its own range can cross it with any gain
 * but 0 dB, as it crosses it alone at a slightly larger or smaller Q.) */
constexpr float E_LO = -0x1.11b88cp+4f;
constexpr float E_HI = 0x1.0db90ep+4f;

/* gain/20 in single precision, held in [E_LO, E_HI]: the exponent of 10
   whose square root is A.  Every level of every path is formed from it. */
template <typename F> inline __attribute__((always_inline)) F design_exponent(F gain)
{
    F e = narrow(widen(gain) * 0.05);
    e = (e < E_LO) ? splatf<F>(E_LO) : e;
    return (e > E_HI) ? splatf<F>(E_HI) : e;
}

/* A = 10^(gain/40), formed as sqrtf(powf(10, gain*0.05)) */
inline float design_level_of(float e)
{
#if SORVANE_GLIBC_MATH
    return sqrtf(powf(10.0f, e));
#else
    return sqrtf(portable_pow10f(e));
#endif
}

inline float design_level(float gain)
{
    return design_level_of(design_exponent(gain));
}

/* does the design of that type read the gain?  (false outside the table) */
constexpr bool type_uses_gain(int type)
{
    switch (type)
    {
#define SORVANE_TYPE_GAIN(code, NAME, name, gain, ...) case NAME: return gain != 0;
    SORVANE_TYPES(SORVANE_TYPE_GAIN)
#undef SORVANE_TYPE_GAIN
    default: return false;
    }
}

/* alpha = s/(2Q) */
template <typename D> inline __attribute__((always_inline)) D design_alpha(D s, D q)
{
    return s / (q + q);
}

/* the terms of the table that depend on the level A alone, so that they
 * can be formed once while A stays the same */
template <typename D> struct LevelOf {
    D A, ap1, am1, sa2, a2;     /* A, A+1, A-1, sqrt(A)+sqrt(A), +-2A */
};

template <int T, typename F> inline __attribute__((always_inline)) auto design_level_terms(F af)
{
    auto A = widen(af);
    typedef decltype(A) D;
    LevelOf<D> l{A, A, A, A, A};
    if constexpr (T == LOWSHELF || T == HIGHSHELF)
    {
        D sa = widen(root(af));
        l.ap1 = A + 1.0, l.am1 = A - 1.0, l.sa2 = sa + sa;
        l.a2 = (T == LOWSHELF) ? 2.0 * A : -2.0 * A;
    }
    else    /* peaking reads A alone; a new gain type says what it reads */
        static_assert(T == PEAKING || !type_uses_gain(T), "a gain type without its level terms");
    return l;
}

/* raw coefficients of type T from c = cos w0, alpha, Q and (for the gain
 * types) the level's terms, then normalised by five divisions */
template <int T, typename D>
inline __attribute__((always_inline)) CoefsOf<D> design_type(D c, D alpha, D q, const LevelOf<D> &lv)
{
    D b0, b1, b2, a0, a1, a2;
    if constexpr (T == LOWPASS)
    {
        b0 = (1.0 - c) / 2.0; b1 = 1.0 - c; b2 = (1.0 - c) / 2.0;
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
    }
    else if constexpr (T == HIGHPASS)
    {
        b0 = (1.0 + c) / 2.0; b1 = -(1.0 + c); b2 = (1.0 + c) / 2.0;
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
    }
    else if constexpr (T == BANDPASS)   /* constant skirt gain: peak gain Q */
    {
        b0 = q * alpha; b1 = splat<D>(0.0); b2 = -(q * alpha);
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
    }
    else if constexpr (T == NOTCH)
    {
        b0 = splat<D>(1.0); b1 = -2.0 * c; b2 = splat<D>(1.0);
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
    }
    else if constexpr (T == ALLPASS)
    {
        b0 = 1.0 - alpha; b1 = -2.0 * c; b2 = 1.0 + alpha;
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
    }
    else if constexpr (T == PEAKING)
    {
        D A = lv.A;
        b0 = 1.0 + alpha * A; b1 = -2.0 * c; b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A; a1 = -2.0 * c; a2 = 1.0 - alpha / A;
    }
    else if constexpr (T == LOWSHELF)
    {
        D A = lv.A, ap1 = lv.ap1, am1 = lv.am1, beta = alpha * lv.sa2;
        b0 = A * (ap1 - am1 * c + beta);
        b1 = lv.a2 * (am1 - ap1 * c);
        b2 = A * (ap1 - am1 * c - beta);
        a0 = ap1 + am1 * c + beta;
        a1 = -2.0 * (am1 + ap1 * c);
        a2 = ap1 + am1 * c - beta;
    }
    else
    {
        static_assert(T == HIGHSHELF, "a formula for each type of the table");
        D A = lv.A, ap1 = lv.ap1, am1 = lv.am1, beta = alpha * lv.sa2;
        b0 = A * (ap1 + am1 * c + beta);
        b1 = lv.a2 * (am1 + ap1 * c);
        b2 = A * (ap1 + am1 * c - beta);
        a0 = ap1 - am1 * c + beta;
        a1 = 2.0 * (am1 - ap1 * c);
        a2 = ap1 - am1 * c - beta;
    }
    /* Where the table gives b0 as a power-of-two multiple of b1 (low and
       high pass: (1 -+ c)/2 against 1 -+ c), b0/a0 is that multiple of
       b1/a0 exactly (a correctly rounded quotient scales with its
       dividend by a power of two, and none of these is subnormal): one
       division fewer, the same bits. */
    if constexpr (T == LOWPASS || T == HIGHPASS)
    {
        D n1 = b1 / a0, n0 = n1 * (T == LOWPASS ? 0.5 : -0.5);
        return CoefsOf<D>{n0, n1, n0, a1 / a0, a2 / a0};
    }
    /* Likewise the band pass, whose b2/a0 is -(b0/a0) (rounding to nearest
       is symmetric) and whose b1/a0, 0/a0, is +0 for the finite a0 >= 1
       here, as a0 - a0 is; and the all pass, whose b2/a0 is a0/a0: 1, as
       (a0 - a0) + 1 is.  A NaN a0 stays a NaN in either form. */
    else if constexpr (T == BANDPASS)
    {
        D n0 = b0 / a0;
        return CoefsOf<D>{n0, a0 - a0, -n0, a1 / a0, a2 / a0};
    }
    else if constexpr (T == ALLPASS)
        return CoefsOf<D>{b0 / a0, b1 / a0, (a0 - a0) + 1.0, a1 / a0, a2 / a0};
    else
        return CoefsOf<D>{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

/* f(std::integral_constant<int, T>) for the type code: the one place where
 * a run-time type picks its compile-time formulas */
template <typename F>
inline __attribute__((always_inline)) auto with_type(int type, F f)
{
    using std::integral_constant;
    switch (type)
    {
    default:    /* (codes outside the table are refused where they come in) */
#define SORVANE_TYPE_CASE(code, NAME, ...) \
    case NAME: return f(integral_constant<int, NAME>{});
    SORVANE_TYPES(SORVANE_TYPE_CASE)
#undef SORVANE_TYPE_CASE
    }
}

inline Coefs design_from(int type, double c, double alpha, double q, float af)
{
    return with_type(type, [&](auto t) {
        return design_type<t.value>(c, alpha, q, design_level_terms<t.value>(af));
    });
}

/* the whole design: limits, angle, sine and cosine, alpha, level, table */
inline Coefs design(int type, float freq, float q, float gain, float sr)
{
    double Q = design_q(q);
    float s, c;
    design_sincos(design_w0(freq, sr), &s, &c);
    float A = type_uses_gain(type) ? design_level(gain) : 1.0f;
    return design_from(type, (double)c, design_alpha((double)s, Q), Q, A);
}

} // namespace sorvane

#endif
