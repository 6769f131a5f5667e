/* sorvane~: the pipelined routine of the moving design, for the CPUs that
 * run the four-lane kernel with fused steps (x86-64 with AVX2 and FMA).
 * Each type's routine is built in a translation unit of its own, which
 * the build generates from the table of types: it defines
 * SORVANE_PIPE_TYPE as the type's enum name and includes this file.  The
 * routines are called through the map of block paths in process.cpp. */
#ifndef SORVANE_PIPELINE_H
#define SORVANE_PIPELINE_H

#include "block.h"
#ifdef SORVANE_PIPELINED
#include <immintrin.h>
#include "sincosf.h"

using sorvane::vdouble;
using sorvane::vfloat;

/* alpha = s/b for b = Q + Q, formed from r = 1/b (rounded) as
   hi = s r, the residual s - hi b (exact: hi lies within 2 units of the
   last place of s/b), and hi + r (s - hi b) rounded once.  That sum lies
   within 2^-104 of s/b, relatively, while s/b, a quotient of two numbers
   of 24 significant bits, lies at least 2^-78 from any midpoint between
   two doubles (its distance to a midpoint m is |s - m b| / b, and
   s - m b, never 0 since m has 54 significant bits, is a multiple of the
   last place of m b); so both round to the same double: the quotient
   itself, correctly rounded, for every s of the design and every Q whose
   b and r are finite (Q held at FLT_MIN or above).  A chunk whose Q stays
   the same forms r once and divides no more for its alphas
   (tests/unit/filter_exact_test.cpp, SteadyQOfAnyMagnitude, runs it over
   every range of Q).  Built for FMA, outside the lambdas that call it:
   GCC inlines it into the routine built for FMA, while the lane-by-lane
   fused form of sincosf.h is not vectorised there. */
__attribute__((target("avx2,fma"))) static inline vdouble alpha_by_reciprocal(vdouble s,
    vdouble minusb, vdouble r)
{
    const __m256d hi = _mm256_mul_pd((__m256d)s, (__m256d)r);
    const __m256d res = _mm256_fmadd_pd(hi, (__m256d)minusb, (__m256d)s);
    return (vdouble)_mm256_fmadd_pd(res, (__m256d)r, hi);
}
/* ------------ the moving design with the kernel inlined -------------- */

/* Where the sines and cosines come from a four-lane kernel (x86-64), a
   chunk runs as one loop of which each step carries four vectors one
   stage further: angles and Q of vector i, sines and cosines of i - 2,
   coefficients of i - 4, the recursion of i - 6.  Every stage reads what
   another wrote two steps before, so that no step waits on its
   predecessor's results and the design of later vectors runs alongside the
   recursion's chain.  (One step apart, or all of a vector's design in one
   step, is slower: results are then still in flight when read.)  The loop
   calls nothing, since every call has the vector constants reloaded after
   it: levels of a moving gain are formed before it, and a block with a NaN
   frequency (whose angle the C library's own call takes) runs in passes. */
enum { LAG = 2, RING = 8 };     /* steps between stages; vectors kept per stage (2^k) */

/* w0 held in [W_LO, W_HI] as design_w0 holds it, on its bits: for any float
   but a NaN, its bits as a signed integer stand to those of the positive
   W_LO and W_HI as the float stands to them.  Only a NaN frequency gives a
   NaN here (sr > 0), and such a block does not come this way. */
static inline __attribute__((always_inline)) vfloat held(vfloat w)
{
    typedef int32_t vint __attribute__((vector_size(16)));
    const vint lo = vint{} + (int32_t)bits(sorvane::W_LO);
    const vint hi = vint{} + (int32_t)bits(sorvane::W_HI);
    vint b = (vint)w;
    b = b < lo ? lo : b;
    return (vfloat)(b > hi ? hi : b);
}

template <int T, bool ONELEVEL, bool ONEQ>
static inline __attribute__((always_inline)) Coefs sorvane_pipe(float sr, Memory &r,
    const t_sample *in, const t_sample *freq, const t_sample *q, const float *af, float la,
    t_sample *out, t_int n)
{
    constexpr bool moving = sorvane::type_uses_gain(T) && !ONELEVEL;
    const t_int nvec = (n + L - 1) / L, whole = n / L;
    /* frequency, Q and input of a short last vector, its last sample
       repeated (the lanes past n are never output) */
    alignas(32) t_sample pad[3][L];
    if (whole < nvec)
        for (int j = 0; j < L; j++)
        {
            t_int i = whole * L + (j < n - whole * L ? j : n - whole * L - 1);
            pad[0][j] = freq[i], pad[1][j] = q[i], pad[2][j] = in[i];
        }
    const auto lv = sorvane::design_level_terms<T>(vfloat{la, la, la, la});

    alignas(16) float w0[RING][L], s[RING][L], c[RING][L];
    vdouble qd[RING];
    /* a Q that stays the same over the chunk: its terms, formed once */
    const vdouble qone = ONEQ ? sorvane::design_q(vfloat{} + (float)q[0]) : vdouble{};
    [[maybe_unused]] const vdouble minusb = -(qone + qone),
        rb = ONEQ ? 1.0 / (qone + qone) : vdouble{};
    auto coefs = [&](t_int v) __attribute__((always_inline)) {
        const t_int b = v & (RING - 1);
        const vdouble sd = sorvane::widen(load<vfloat>(s[b]));
        vdouble alpha;
        if constexpr (ONEQ)
            alpha = alpha_by_reciprocal(sd, minusb, rb);
        else
            alpha = sorvane::design_alpha(sd, qd[b]);
        return sorvane::design_type<T>(sorvane::widen(load<vfloat>(c[b])), alpha,
            ONEQ ? qone : qd[b],
            moving ? sorvane::design_level_terms<T>(load<vfloat>(af + v * L)) : lv);
    };
    /* per sample, the part of the recursion that reads inputs only,
       b0 x + b1 x1 + b2 x2, formed four at a time with the coefficients,
       and the two coefficients of the part that reads outputs */
    vdouble ff[RING], fa1[RING], fa2[RING];
    /* inputs of the vector before, as the coefficient stage reads them */
    vdouble xprev = {0, 0, r.x2, r.x1};
    /* the input memory after the chunk, read before any output is written */
    const double xlast = in[n - 1], xbefore = n > 1 ? (double)in[n - 2] : r.x1;
    /* the last sample's coefficients, for the record, and its lane */
    const t_int l = n - 1 - (nvec - 1) * L;
    Coefs last = {};
    /* the four stages of vector v, whole vectors (full) or the last one */
    auto recursion = [&](t_int v, bool full) __attribute__((always_inline)) {
        const t_int j0 = v * L, b = v & (RING - 1);
        auto one = [&](t_int l) __attribute__((always_inline)) {
            out[j0 + l] = (t_sample)back(ff[b][l], fa1[b][l], fa2[b][l], r);
        };
        if (full)
            one(0), one(1), one(2), one(3);
        else
            for (t_int l = 0; l < n - j0; l++)
                one(l);
    };
    auto coefficients = [&](t_int v, bool full) __attribute__((always_inline)) {
        const t_int b = v & (RING - 1);
        const auto kv = coefs(v);
        const vdouble xv = samples(full ? in + v * L : pad[2]);
        const vdouble x1 = __builtin_shufflevector(xprev, xv, 3, 4, 5, 6);
        const vdouble x2 = __builtin_shufflevector(xprev, xv, 2, 3, 4, 5);
        ff[b] = feed(kv, xv, x1, x2);
        fa1[b] = kv.a1, fa2[b] = kv.a2;
        xprev = xv;
        return kv;
    };
    auto sines = [&](t_int v) __attribute__((always_inline)) {
        const t_int b = v & (RING - 1);
        vfloat vs, vc;
        sorvane::sincosf_lanes<true, true>(load<vfloat>(w0[b]), vs, vc);
        store(s[b], vs), store(c[b], vc);
    };
    auto angles = [&](t_int v, bool full) __attribute__((always_inline)) {
        const t_int b = v & (RING - 1);
        store(w0[b], held(sorvane::design_w0_unheld(params(full ? freq + v * L : pad[0]),
            sr)));
        if (!ONEQ)
            qd[b] = sorvane::design_q(params(full ? q + v * L : pad[1]));
    };
    /* step i: the recursion of vector i - 3 LAG, coefficients of i - 2 LAG,
       sines of i - LAG, angles of i, those of them that exist */
    auto some = [&](t_int i) __attribute__((always_inline)) {
        if (i >= 3 * LAG)
            recursion(i - 3 * LAG, i - 3 * LAG < whole);
        if (i >= 2 * LAG && i - 2 * LAG < nvec)
        {
            const auto kv = coefficients(i - 2 * LAG, i - 2 * LAG < whole);
            if (i - 2 * LAG == nvec - 1)
                last = Coefs{kv.b0[l], kv.b1[l], kv.b2[l], kv.a1[l], kv.a2[l]};
        }
        if (i >= LAG && i - LAG < nvec)
            sines(i - LAG);
        if (i < nvec)
            angles(i, i < whole);
    };
    t_int i = 0;
    for (; i < 3 * LAG && i < nvec + 3 * LAG; i++)
        some(i);
    for (; i < whole; i++)      /* all four, of whole vectors */
    {
        recursion(i - 3 * LAG, true);
        coefficients(i - 2 * LAG, true);
        sines(i - LAG);
        angles(i, true);
    }
    for (; i < nvec + 3 * LAG; i++)
        some(i);
    r.x1 = xlast, r.x2 = xbefore;
    return last;
}

template <int T>
static inline __attribute__((always_inline)) Coefs sorvane_pipelined(float sr,
    t_sorvane_channel *d, t_sorvane_channel *m, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    Memory r = memory_of(m);
    Coefs last = {};
    alignas(16) float af[CHUNK];
    for (t_int at = 0; at < n; at += CHUNK)
    {
        const t_int len = n - at < CHUNK ? n - at : (t_int)CHUNK;
        /* for a Q that stays the same over the chunk (and is finite), the
           reciprocal of its alpha's divisor, formed once; one level for a
           gain that stays the same, in the record; otherwise one per
           sample, each reused while its exponent stays the same: a routine
           of its own for each */
        const bool oneq = steady(q + at, len) && std::isfinite(q[at]);
        if constexpr (sorvane::type_uses_gain(T))
        {
            if (!steady(gain + at, len))
            {
                sorvane_levels(gain + at, len, (len + L - 1) / L * L, af);
                last = oneq ?
                    sorvane_pipe<T, false, true>(sr, r, in + at, freq + at, q + at, af,
                        1.0f, out + at, len) :
                    sorvane_pipe<T, false, false>(sr, r, in + at, freq + at, q + at, af,
                        1.0f, out + at, len);
                continue;
            }
        }
        const float la = sorvane::type_uses_gain(T) ? sorvane_level(d, gain[at]) : 1.0f;
        last = oneq ?
            sorvane_pipe<T, true, true>(sr, r, in + at, freq + at, q + at, nullptr, la,
                out + at, len) :
            sorvane_pipe<T, true, false>(sr, r, in + at, freq + at, q + at, nullptr, la,
                out + at, len);
    }
    keep_memory(m, r);
    return last;
}

#endif /* SORVANE_PIPELINED */
#endif

#if defined(SORVANE_PIPE_TYPE) && defined(SORVANE_PIPELINED)
#define SORVANE_PIPE_NAME(t) SORVANE_PIPE_NAME_(t)
#define SORVANE_PIPE_NAME_(t) sorvane_pipeline_##t
__attribute__((target("avx2,fma"))) Coefs SORVANE_PIPE_NAME(SORVANE_PIPE_TYPE)(
    const t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m, const t_sample *in,
    const t_sample *freq, const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    return sorvane_pipelined<sorvane::SORVANE_PIPE_TYPE>(x->x_sr, d, m, in, freq, q, gain,
        out, n);
}
#endif
