/* sorvane~ state-variable design: the same eight responses as design.h, as
 * a trapezoidal-integrator state-variable filter whose memory stays bounded
 * however its parameters move.  A pure function, no host types, no state.
 *
 * It is built from the direct form's own single-precision w0, sine, cosine
 * and level, held as design.h holds them, so that its poles are those of
 * the direct form: with r = 1/(1 + c),
 *     g^2 = (1 - c) r,  g k = s r / Q      (g = tan(w0/2), k = 1/Q)
 * give a denominator (1 + g k + g^2) proportional to the direct form's
 * (1 + alpha) - 2c z^-1 + (1 - alpha) z^-2.  The gain types scale g and k
 * by the level as the analogue prototypes do (peaking: k/A; low shelf:
 * g/sqrt(A); high shelf: g sqrt(A)), and each type mixes input, band and
 * low outputs into its response.
 *
 * The memory (s1, s2) is that of the two integrators.  In those
 * coordinates the step's matrix
 *     M = [[2 a1 - 1, -2 a2], [2 a2, 1 - 2 a3]],
 *     a1 = 1/(1 + g k + g^2), a2 = g a1, a3 = g^2 a1,
 * is the Cayley transform of a matrix whose symmetric part is
 * -diag(g k, 0): its spectral norm is at most 1 for every g >= 0 and
 * k >= 0, so no sequence of settings can make the memory grow by itself.
 *
 * One sample, with u0 = d x, u1 = b1 x, u2 = b2 x:
 *     y   = (u0 + c1 s1) + c2 s2
 *     s1' = (u1 + m11 s1) - b1 s2
 *     s2' = (u2 + b1 s1) + m22 s2
 * Each entry below is written in the order in which it is evaluated. */
#ifndef SORVANE_SVF_DESIGN_H
#define SORVANE_SVF_DESIGN_H

#include "design.h"

namespace sorvane {

/* the step's coefficients: output (d, c1, c2), memory (m11, m22, b1, b2) */
template <typename D> struct SvfOf {
    D d, c1, c2, m11, m22, b1, b2;
};
typedef SvfOf<double> Svf;

inline double root(double d) { return std::sqrt(d); }
inline __attribute__((always_inline)) vdouble root(vdouble d)
{
    vdouble r;
    for (int l = 0; l < 4; l++)
        r[l] = std::sqrt(d[l]);
    return r;
}

/* the terms that depend on the level A alone (formed once while A stays
   the same): A, 1/A, sqrt(A), sqrt(A)/A (not 1/sqrt(A): the single-
   precision sqrt(A) squares to A only within rounding, and the shelves'
   responses hold sqrt(A)/A), and the gain types' mix
   p0 x + K p1 B + p2 L of input, unit band and low outputs, with
   p3 = p0 + p2 (exact) */
template <typename D> struct SvfLevelOf {
    D A, ia, sa, isa, p0, p1, p2, p3;
};

template <int T, typename F> inline __attribute__((always_inline)) auto svf_level_terms(F af)
{
    auto A = widen(af);
    typedef decltype(A) D;
    SvfLevelOf<D> l{A, A, A, A, A, A, A, A};
    if constexpr (T == PEAKING)
        l.ia = 1.0 / A, l.p1 = A - l.ia;
    else if constexpr (T == LOWSHELF || T == HIGHSHELF)
    {
        l.sa = widen(root(af));
        l.ia = 1.0 / A, l.isa = l.sa * l.ia;     /* sqrt(A)/A, as the response has it */
        const D aa = A * A;     /* exact: 48 bits of a float's square */
        if constexpr (T == LOWSHELF)    /* x + K (sqrt A - 1/sqrt A) B + (A^2 - 1) L */
            l.p0 = splat<D>(1.0), l.p1 = l.sa - l.isa, l.p2 = aa - 1.0, l.p3 = aa;
        else            /* A^2 x + K sqrt A (A - A^2) B + (1 - A^2) L */
            l.p0 = aa, l.p1 = l.sa * (A - aa), l.p2 = 1.0 - aa, l.p3 = splat<D>(1.0);
    }
    else
        static_assert(!type_uses_gain(T), "a gain type without its level terms");
    return l;
}

/* 1/Q of the held Q */
template <typename D> inline __attribute__((always_inline)) D svf_k(D q)
{
    return 1.0 / q;
}

/* The coefficients of type T from c = cos w0, s = sin w0, k = 1/Q and (for
 * the gain types) the level's terms.
 *
 * The memory steps with g = sqrt(g^2), but the outputs are mixed from the
 * low output L = v2 and the unit band B = v1/g, whose responses
 *     L = g^2 (1 + z^-1)^2 / D(z),  B = (1 - z^-2) / D(z),
 * hold g^2 and g k alone: so each type's response is the direct form's,
 * also where the single-precision sine and cosine are not exactly on the
 * unit circle (near 0 and near half the sample rate), where
 * s/(1 + c) and g differ.  In the unit band, the direct form's numerators
 * are: low pass L; high pass x - K B - L; band pass (s/(1 + c)) B;
 * notch x - K B; all pass x - 2K B; and the gain types' mix, with K = g k
 * of the unscaled g and k. */
template <int T, typename D>
inline __attribute__((always_inline)) SvfOf<D> svf_type(D c, D s, D k, const SvfLevelOf<D> &lv)
{
    const D r = 1.0 / (1.0 + c);
    const D sr = s * r;
    const D K = sr * k;
    D g2 = (1.0 - c) * r, gk = K;
    if constexpr (T == PEAKING)
        gk = gk * lv.ia;
    else if constexpr (T == LOWSHELF)
        g2 = g2 * lv.ia, gk = gk * lv.isa;
    else if constexpr (T == HIGHSHELF)
        g2 = g2 * lv.A, gk = gk * lv.sa;
    else
        static_assert(!type_uses_gain(T), "a gain type without its scaling of g and k");
    /* e = a1/g, a1 = 1/(1 + g k + g^2), a2 = g a1, a3 = g^2 a1, and
       o3 = 1 - a3 = (1 + g k) a1, formed so that it keeps its digits where
       a3 is close to 1 (a large g: near half the sample rate, or a low
       shelf's g/sqrt(A) at a deep cut) */
    const D g = root(g2);
    const D gk1 = 1.0 + gk;
    const D e = 1.0 / (g * (gk1 + g2));
    const D a1 = g * e, a2 = g2 * e, a3 = g * a2, o3 = gk1 * a1;
    SvfOf<D> v;
    v.m11 = (a1 + a1) - 1.0;
    v.m22 = o3 - a3;
    v.b1 = a2 + a2;
    v.b2 = a3 + a3;
    /* B = e s1 - a1 s2 + a1 x, L = a2 s1 + (1 - a3) s2 + a3 x */
    if constexpr (T == LOWPASS)         /* L */
        v.d = a3, v.c1 = a2, v.c2 = o3;
    else if constexpr (T == HIGHPASS)   /* x - K B - L */
        v.d = a1, v.c1 = -(K * e + a2), v.c2 = -a1;
    else if constexpr (T == BANDPASS)   /* s/(1 + c) B: peak gain Q */
    {
        const D m = sr * a1;
        v.d = m, v.c1 = sr * e, v.c2 = -m;
    }
    else if constexpr (T == NOTCH || T == ALLPASS || T == PEAKING)
    {
        /* x + mb B: notch -K, all pass -2K, peaking K (A - 1/A) */
        const D mb = T == NOTCH ? -K : T == ALLPASS ? -(K + K) : K * lv.p1;
        const D m = mb * a1;
        v.d = 1.0 + m, v.c1 = mb * e, v.c2 = -m;
    }
    else
    {
        static_assert(T == LOWSHELF || T == HIGHSHELF, "eight types");
        /* d = p0 + m + p2 a3 = (p0 o3 + m) + p3 a3 */
        const D mb = K * lv.p1, m = mb * a1;
        v.d = (lv.p0 * o3 + m) + lv.p3 * a3;
        v.c1 = mb * e + lv.p2 * a2;
        v.c2 = lv.p2 * o3 - m;
    }
    return v;
}

/* the whole design: limits, angle, sine and cosine, level, as design() */
inline Svf svf_design(int type, float freq, float q, float gain, float sr)
{
    const double k = svf_k(design_q(q));
    float s, c;
    design_sincos(design_w0(freq, sr), &s, &c);
    const float A = type_uses_gain(type) ? design_level(gain) : 1.0f;
    return with_type(type, [&](auto t) {
        return svf_type<t.value>((double)c, (double)s, k, svf_level_terms<t.value>(A));
    });
}

/* The step, the one every path of this form takes: of one channel, or of
   a vector's channels lane by lane (inlined, so that a per-CPU copy's
   vectors never cross a call).  With the input's products u0 = d x,
   u1 = b1 x, u2 = b2 x (formed ahead, or here), the output from the
   memory (s1, s2) before the step, and the memory's step. */
template <typename D> inline __attribute__((always_inline)) D svf_mix(D u0, D c1, D c2, D s1, D s2)
{
    return (u0 + c1 * s1) + c2 * s2;
}

template <typename D> inline __attribute__((always_inline)) void svf_next(D u1, D u2, D m11, D b1,
    D m22, D &s1, D &s2)
{
    const D n1 = (u1 + m11 * s1) - b1 * s2;
    s2 = (u2 + b1 * s1) + m22 * s2;
    s1 = n1;
}

/* the memory's step with input x */
template <typename D> inline __attribute__((always_inline)) void svf_advance(const SvfOf<D> &v, D x, D &s1, D &s2)
{
    svf_next(v.b1 * x, v.b2 * x, v.m11, v.b1, v.m22, s1, s2);
}

/* one sample: the output y = (d x + c1 s1) + c2 s2, then the memory steps on */
template <typename D> inline __attribute__((always_inline)) D svf_output(const SvfOf<D> &v, D x, D &s1, D &s2)
{
    const D y = svf_mix(v.d * x, v.c1, v.c2, s1, s2);
    svf_advance(v, x, s1, s2);
    return y;
}

/* The memory with which these coefficients continue a past of inputs
 * x2, x1 and outputs y2, y1 (x1 and y1 the latest): the state t two
 * samples back gives y2 = d x2 + c t and y1 = d x1 + c (M t + B x2), a
 * system of two equations; t then steps on by x2 and x1.  False where the
 * output does not tell the memory (a gain type at 0 dB passes its input
 * whatever the memory holds) or the past is not finite. */
inline bool svf_memory_of(const Svf &v, double x1, double x2, double y1, double y2,
    double &s1, double &s2)
{
    const double o1 = v.c1 * v.m11 + v.c2 * v.b1;      /* c M */
    const double o2 = v.c2 * v.m22 - v.c1 * v.b1;
    const double cb = v.c1 * v.b1 + v.c2 * v.b2;        /* c B */
    const double e2 = y2 - v.d * x2;
    const double e1 = (y1 - v.d * x1) - cb * x2;
    const double det = v.c1 * o2 - v.c2 * o1;
    const double t1 = (e2 * o2 - v.c2 * e1) / det;
    const double t2 = (v.c1 * e1 - o1 * e2) / det;
    if (det == 0 || !std::isfinite(t1) || !std::isfinite(t2))
        return false;
    s1 = t1, s2 = t2;
    svf_advance(v, x2, s1, s2);
    svf_advance(v, x1, s1, s2);
    return true;
}

/* The memory with which design v continues the past, as svf_memory_of
   finds it, written as a map of that past: s = P (x1, x2, y1, y2), formed
   ahead from the coefficients alone.  Each column is the solution for one
   unit of the past, stepped on twice (M M t, with B added where the input
   enters).  Where the output does not tell the memory, the map is not
   finite, and neither is the memory it gives. */
template <typename D> struct SvfPastOf {
    D x11, x12, x21, x22, y11, y12, y21, y22;
};

template <typename D>
inline __attribute__((always_inline)) SvfPastOf<D> svf_past_map(
    const SvfOf<D> &v)
{
    const D o1 = v.c1 * v.m11 + v.c2 * v.b1;
    const D o2 = v.c2 * v.m22 - v.c1 * v.b1;
    const D cb = v.c1 * v.b1 + v.c2 * v.b2;
    const D id = 1.0 / (v.c1 * o2 - v.c2 * o1);
    /* t M: one step of the memory without input */
    auto step = [&](D &a, D &b) __attribute__((always_inline)) {
        const D n1 = v.m11 * a - v.b1 * b;
        b = v.b1 * a + v.m22 * b;
        a = n1;
    };
    SvfPastOf<D> p;
    D a = -(v.c2 * id), b = v.c1 * id;          /* y1 */
    step(a, b), step(a, b);
    p.y11 = a, p.y12 = b;
    a = o2 * id, b = -(o1 * id);                /* y2 */
    step(a, b), step(a, b);
    p.y21 = a, p.y22 = b;
    a = (v.c2 * cb - o2 * v.d) * id, b = (o1 * v.d - v.c1 * cb) * id;  /* x2 */
    step(a, b);
    a = a + v.b1, b = b + v.b2;
    step(a, b);
    p.x21 = a, p.x22 = b;
    a = v.c2 * v.d * id, b = -(v.c1 * v.d * id);   /* x1 */
    step(a, b), step(a, b);
    p.x11 = a + v.b1, p.x12 = b + v.b2;
    return p;
}

/* the memory from the map: the inputs' part (formed ahead where the
   inputs are known), then the outputs' */
template <typename D> inline __attribute__((always_inline)) D svf_past_x(D px1, D px2, D x1, D x2)
{
    return px1 * x1 + px2 * x2;
}

inline double svf_past_y(double px, double py1, double py2, double y1, double y2)
{
    return (px + py1 * y1) + py2 * y2;
}

/* the squared norms of s and t, both scaled by one power of two where
   the squares would leave the range of normal doubles (out of the way of
   the usual case: its calls would cost that case registers) */
__attribute__((noinline, cold)) inline void svf_rescaled_norms(double s1, double s2,
    double t1, double t2, double &now, double &then)
{
    const double big = std::fmax(std::fmax(std::fabs(s1), std::fabs(s2)),
        std::fmax(std::fabs(t1), std::fabs(t2)));
    if (big > 0 && std::isfinite(big))
    {
        const int e = -std::ilogb(big);
        const double a1 = std::ldexp(s1, e), a2 = std::ldexp(s2, e);
        const double b1 = std::ldexp(t1, e), b2 = std::ldexp(t2, e);
        now = a1 * a1 + a2 * a2, then = b1 * b1 + b2 * b2;
    }
}

/* The memory t scaled down to the size of s where it is larger, in the
 * norm in which the step cannot grow it; where a square leaves the range
 * of normal doubles (below 2^-900 or above 2^900), the squares are taken
 * again of the four scaled by one power of two, so that the rule holds at
 * any size, flushed denormals and overflow included. */
inline void svf_no_larger(double &t1, double &t2, double s1, double s2)
{
    double now = s1 * s1 + s2 * s2, then = t1 * t1 + t2 * t2;
    if (__builtin_expect(!(now > 0x1p-900 && then > 0x1p-900 && now < 0x1p900
        && then < 0x1p900), 0))
        svf_rescaled_norms(s1, s2, t1, t2, now, then);
    const double f = then <= now ? 1.0 : std::sqrt(now / then);
    t1 = t1 * f, t2 = t2 * f;
}

/* the memory s replaced by t, no larger than s, where t is finite (it is
   not where the output does not tell the memory, or the past is not
   finite: the memory is kept as it is) */
inline void svf_take(double t1, double t2, double &s1, double &s2)
{
    if (!((t1 - t1) + (t2 - t2) == 0))
        return;
    svf_no_larger(t1, t2, s1, s2);
    s1 = t1, s2 = t2;
}

/* Do the frequencies a and b lie more than an octave apart (held at
   FLT_MIN from below, as the design holds them; a NaN is apart)?  A
   frequency that steps so far from one sample (or block) to the next is a
   change of setting, for which the memory is requalified; smaller steps
   are motion, under which the memory stays bounded as it is. */
inline bool svf_apart(float a, float b)
{
    a = a < FLT_MIN ? FLT_MIN : a, b = b < FLT_MIN ? FLT_MIN : b;
    return !(a <= b + b && b <= a + a);
}

} // namespace sorvane

#endif
