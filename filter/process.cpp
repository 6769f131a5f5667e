/* sorvane~ block routines: the direct-form-I recursion in double, with the
 * coefficients computed per block (control variant) or per sample (signal
 * variant).  Nothing here allocates or calls the host.
 *
 * Every output sample is what a plain per-sample evaluation gives, bit for
 * bit.  The speed comes from three things that do not change a result:
 * a design (or a level) is not recomputed while its inputs are
 * bit-identical; the signal variant designs a group of samples at a time so
 * that the double arithmetic and the divisions run in vector registers; and
 * the recursion of one group runs interleaved with the design of the next,
 * so that its latency hides behind their work. */
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include "sorvane~.h"
#include "design.h"
#include "sincosf.h"
#include "sincos_chunk.h"
#include "levels.h"

using sorvane::Coefs;

/* Copies of a routine for particular CPUs, chosen when the module loads,
   exist only on x86-64 ELF (ifuncs), and not in the build that tests the
   portable copies alone. */
#if defined(__x86_64__) && defined(__ELF__) && !defined(SORVANE_PORTABLE_CLONES)
#define SORVANE_CPU_COPIES 1
#endif

static inline uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

/* do the record's coefficients belong to its present parameters? */
static bool sorvane_designed(const t_sorvane *x)
{
    return x->x_kvalid && x->x_ktype == x->x_type
        && bits(x->x_kfreq) == bits(x->x_freq) && bits(x->x_kq) == bits(x->x_q)
        && bits(x->x_ksr) == bits(x->x_sr)
        && (!sorvane::type_uses_gain(x->x_type) || bits(x->x_kgain) == bits(x->x_gain));
}

/* store coefficients designed from the record's present parameters */
static void sorvane_store(t_sorvane *x, const Coefs &k)
{
    x->x_b0 = k.b0;
    x->x_b1 = k.b1;
    x->x_b2 = k.b2;
    x->x_a1 = k.a1;
    x->x_a2 = k.a2;
    x->x_kfreq = x->x_freq;
    x->x_kq = x->x_q;
    x->x_kgain = x->x_gain;
    x->x_ksr = x->x_sr;
    x->x_ktype = x->x_type;
    x->x_kvalid = 1;
}

void sorvane_calc(t_sorvane *x)
{
    if (!sorvane_designed(x))
        sorvane_store(x, sorvane::design(x->x_type, x->x_freq, x->x_q, x->x_gain, x->x_sr));
}

struct Memory {
    double x1, x2, y1, y2;
};

/* y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed left to right; the
   input is read before the output is returned, so in and out may share */
static inline t_sample step(const Coefs &k, Memory &m, t_sample in)
{
    double xin = in;
    double y = k.b0 * xin + k.b1 * m.x1 + k.b2 * m.x2 - k.a1 * m.y1 - k.a2 * m.y2;
    m.x2 = m.x1; m.x1 = xin;
    m.y2 = m.y1; m.y1 = y;
    return (t_sample)y;
}

static inline Memory memory_of(const t_sorvane *x)
{
    return Memory{x->x_x1, x->x_x2, x->x_y1, x->x_y2};
}

static inline void keep_memory(t_sorvane *x, const Memory &m)
{
    x->x_x1 = m.x1; x->x_x2 = m.x2; x->x_y1 = m.y1; x->x_y2 = m.y2;
}

/* the whole block on the record's coefficients */
static void sorvane_fixed(t_sorvane *x, const t_sample *in, t_sample *out, t_int n)
{
    const Coefs k = {x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2};
    Memory m = memory_of(x);
    for (t_int i = 0; i < n; i++)
        out[i] = step(k, m, in[i]);
    keep_memory(x, m);
}

/* ------------------- signal variant, moving parameters ------------------- */

enum { L = 4, CHUNK = 256 };     /* lanes of a vector; samples designed in one go */

using sorvane::vdouble;
using sorvane::vfloat;

template <typename V, typename S> static inline V load(const S *p)
{
    V v;
    memcpy(&v, p, sizeof(v));
    return v;
}

template <typename V, typename S> static inline void store(S *p, const V &v)
{
    memcpy(p, &v, sizeof(v));
}

/* the design of one chunk, in passes over arrays, and its coefficients */
struct Chunk {
    float w0[CHUNK], s[CHUNK], c[CHUNK], af[CHUNK];
    double q[CHUNK];
    double b0[CHUNK], b1[CHUNK], b2[CHUNK], a1[CHUNK], a2[CHUNK];
    Coefs at(t_int i) const { return Coefs{b0[i], b1[i], b2[i], a1[i], a2[i]}; }
};

/* the level A of a gain, kept in the record while the gain stays the same */
static float sorvane_level(t_sorvane *x, t_float gain)
{
    if (!x->x_lvalid || bits(x->x_lgain) != bits(gain))
    {
        x->x_level = sorvane::design_level(gain);
        x->x_lgain = gain;
        x->x_lvalid = 1;
    }
    return x->x_level;
}

/* ------------- sine and cosine of a chunk's angles ------------------- */

/* The design's own call, reused while the angle stays bit-identical; the
   start values are exact: sincosf(+0) is (+0, 1). */
static void sincos_scalar(const float *w, float *s, float *c, t_int n)
{
    uint32_t lw = 0;
    float ls = 0, lc = 1;
    for (t_int i = 0; i < n; i++)
    {
        uint32_t wb = bits(w[i]);
        if (wb != lw)
        {
            sorvane::design_sincos(w[i], &ls, &lc);
            lw = wb;
        }
        s[i] = ls, c[i] = lc;
    }
}

/* Four angles at a time through the library's algorithm (sincosf.h) where
   all four lie in the range that design_w0 holds; a vector with a NaN (or
   an angle from elsewhere) goes lane by lane through the design's call. */
template <bool FUSED>
static inline __attribute__((always_inline)) void sincos_lanes(const float *w, float *s,
    float *c, t_int n)
{
    typedef uint32_t vbits __attribute__((vector_size(16)));
    typedef int32_t vmask __attribute__((vector_size(16)));
    const uint32_t lo = bits(sorvane::W_LO), span = bits(sorvane::W_HI) - lo;
    /* as unsigned bits, a NaN or a negative angle lies above W_HI */
    auto outside = [&](t_int i) { return (load<vbits>(w + i) - lo) > span; };
    auto none = [](vmask m) { return !(m[0] | m[1] | m[2] | m[3]); };
    auto four = [&](t_int i) __attribute__((always_inline)) {
        vfloat vs, vc;
        sorvane::sincosf_lanes<FUSED, true>(load<vfloat>(w + i), vs, vc);
        store(s + i, vs), store(c + i, vc);
    };
    vmask any = {0, 0, 0, 0};
    for (t_int i = 0; i < n; i += L)
        any |= outside(i);
    t_int i = 0;
    if (none(any))  /* the usual case: two vectors a step, for more in flight */
        for (; i + 2 * L <= n; i += 2 * L)
            four(i), four(i + L);
    for (; i < n; i += L)
        if (none(any) || none(outside(i)))
            four(i);
        else
            for (t_int j = i; j < i + L; j++)
                sorvane::design_sincos(w[j], s + j, c + j);
}

#if defined(__x86_64__)
static void sincos_plain4(const float *w, float *s, float *c, t_int n)
{
    sincos_lanes<false>(w, s, c, n);
}
#endif

/* the fused form only where the library's FMA build runs too (glibc on
   x86-64 ELF), in code built for the CPUs that run it */
#ifdef SORVANE_CPU_COPIES
#define SORVANE_FUSED_KERNEL 1
__attribute__((target("avx2,fma")))
static void sincos_fused4(const float *w, float *s, float *c, t_int n)
{
    sincos_lanes<true>(w, s, c, n);
}
#endif

#ifdef SORVANE_FUSED_KERNEL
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
#endif

t_sorvane_sincos sorvane_sincos_kind(int kind)
{
    switch (kind)
    {
    case SINCOS_SCALAR: return sincos_scalar;
#if defined(__x86_64__)
    case SINCOS_PLAIN4: return sincos_plain4;
#endif
#ifdef SORVANE_FUSED_KERNEL
    case SINCOS_FUSED4:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ?
            sincos_fused4 : nullptr;
#endif
    default: return nullptr;
    }
}

/* Angles at which the C library's results are not the correctly rounded
   sine or cosine (found against a quad-precision reference over the whole
   range): for sine and cosine, rounded up and rounded down, in each of
   w < 0.75 (no reduction), [0.75, pi/4), [pi/4, 3pi/4) and [3pi/4, W_HI],
   the two whose exact value lies nearest a midpoint between two floats
   (tools/guard_angles.cpp).  A library whose algorithm differs almost
   surely rounds some of them the other way. */
static const float sincos_guard_angles[] = {
    0x1.1e377ap-11f, 0x1.0ca1d4p-5f, 0x1.c4dfap-4f, 0x1.bf4e1cp-3f,
    0x1.d936c4p-2f, 0x1.e64002p-2f, 0x1.ec680ap-2f, 0x1.fd825cp-2f,
    0x1.8035c2p-1f, 0x1.821cc6p-1f, 0x1.869312p-1f, 0x1.894b14p-1f,
    0x1.8db466p-1f, 0x1.8f9208p-1f, 0x1.91b9d4p-1f, 0x1.920b76p-1f,
    0x1.b27882p-1f, 0x1.b88cp-1f, 0x1.c5d2cep-1f, 0x1.41f49cp+0f,
    0x1.544ce4p+0f, 0x1.b6781cp+0f, 0x1.0ee662p+1f, 0x1.2b835cp+1f,
    0x1.3e42p+1f, 0x1.4744fcp+1f, 0x1.4b3ef8p+1f, 0x1.53bca6p+1f,
    0x1.58b3b8p+1f, 0x1.6509c4p+1f, 0x1.684d4ep+1f, 0x1.6aa3c6p+1f,
};

/* the routine in use; the design's own call until setup has checked another */
static t_sorvane_sincos sorvane_sincos = sincos_scalar;

bool sorvane_sincos_use(t_sorvane_sincos k)
{
    enum { NG = sizeof(sincos_guard_angles) / sizeof(*sincos_guard_angles) };
    static_assert(NG % L == 0, "whole vectors");
    float s[NG], c[NG];
    bool same = k != nullptr;
    if (same)
        k(sincos_guard_angles, s, c, NG);
    for (int i = 0; same && i < NG; i++)
    {
        float ds, dc;
        sorvane::design_sincos(sincos_guard_angles[i], &ds, &dc);
        same = bits(s[i]) == bits(ds) && bits(c[i]) == bits(dc);
    }
    sorvane_sincos = same ? k : sincos_scalar;
    return same;
}

t_sorvane_sincos sorvane_sincos_current(void)
{
    return sorvane_sincos;
}

void sorvane_sincos_setup(void)
{
    static const int fastest_first[] = {SINCOS_FUSED4, SINCOS_PLAIN4};
    for (int kind : fastest_first)
        if (sorvane_sincos_use(sorvane_sincos_kind(kind)))
            return;
}

/* ------------------- one chunk of the moving design ------------------ */

/* Per-sample design of n samples (n <= CHUNK, rounded up to whole vectors:
   the vectors passed hold that many), then the recursion over them:
   1. angles and Q, vectorised, and whether the gain stays the same;
   2. sines and cosines of all the angles, four at a time, and levels from
      the C library, each reused while its input is bit-identical to the
      previous sample's;
   3. alpha and the coefficients, vectorised, and interleaved with them,
      one vector behind, the recursion with the filter memory in registers.
   Every parameter of the chunk is read in passes 1 and 2, before any output
   is written, so the output may share a vector with any input. */
template <int T>
static inline __attribute__((always_inline)) void sorvane_chunk(Chunk &k, Memory &m,
    t_sorvane *x, const t_sample *in, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_sample *out, t_int n)
{
    constexpr bool usesgain = T >= sorvane::PEAKING;
    typedef uint32_t vbits __attribute__((vector_size(16)));
    const t_int nv = (n + L - 1) / L * L;
    const float sr = x->x_sr;
    vbits gdiff = {0, 0, 0, 0};
    const vbits g0 = vbits{} + bits(gain[0]);
    for (t_int i = 0; i < nv; i += L)
    {
        store(k.w0 + i, sorvane::design_w0(load<vfloat>(freq + i), sr));
        store(k.q + i, sorvane::design_q(load<vfloat>(q + i)));
        if (usesgain)
            gdiff |= load<vbits>(gain + i) ^ g0;
    }
    /* a gain that stays the same over the chunk gives one level, formed with
       the terms of the table that depend on it alone */
    const bool onelevel = usesgain && !(gdiff[0] | gdiff[1] | gdiff[2] | gdiff[3]);
    const float la = onelevel ? sorvane_level(x, gain[0]) : 1.0f;
    const auto lv = sorvane::design_level_terms<T>(vfloat{la, la, la, la});
    sorvane_sincos(k.w0, k.s, k.c, nv);
    if (usesgain && !onelevel)
        sorvane_levels(gain, nv, nv, k.af);
    Memory r = m;
    for (t_int i = 0; i < nv; i += L)
    {
        vdouble qd = load<vdouble>(k.q + i);
        sorvane::CoefsOf<vdouble> v = sorvane::design_type<T>(
            sorvane::widen(load<vfloat>(k.c + i)),
            sorvane::design_alpha(sorvane::widen(load<vfloat>(k.s + i)), qd), qd,
            usesgain && !onelevel ? sorvane::design_level_terms<T>(load<vfloat>(k.af + i)) : lv);
        store(k.b0 + i, v.b0), store(k.b1 + i, v.b1), store(k.b2 + i, v.b2);
        store(k.a1 + i, v.a1), store(k.a2 + i, v.a2);
        /* the recursion of the previous vector's samples runs alongside */
        for (t_int j = i - L; j >= 0 && j < i; j++)
            out[j] = step(k.at(j), r, in[j]);
    }
    for (t_int j = nv - L; j < n; j++)
        out[j] = step(k.at(j), r, in[j]);
    m = r;
}

/* The signal variant on a block whose parameters move: chunk by chunk,
   with a short last chunk's parameters padded to whole vectors by
   repeating its last sample.  Returns the last sample's coefficients. */
template <int T>
static inline __attribute__((always_inline)) Coefs sorvane_moving(t_sorvane *x,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n)
{
    Chunk k;
    alignas(16) float pad[3][L];
    Memory m = memory_of(x);
    t_int at = 0, len = 0;
    for (; at < n; at += len)
    {
        len = n - at < (t_int)CHUNK ? n - at : (t_int)CHUNK;
        const t_int whole = len / L * L;
        if (whole == len)
            sorvane_chunk<T>(k, m, x, in + at, freq + at, q + at, gain + at,
                out + at, len);
        else
        {
            if (whole)
                sorvane_chunk<T>(k, m, x, in + at, freq + at, q + at, gain + at,
                    out + at, whole);
            const t_int b = at + whole, rest = len - whole;
            for (int j = 0; j < L; j++)
            {
                t_int i = b + (j < rest ? j : rest - 1);
                pad[0][j] = freq[i], pad[1][j] = q[i], pad[2][j] = gain[i];
            }
            sorvane_chunk<T>(k, m, x, in + b, pad[0], pad[1], pad[2], out + b, rest);
            keep_memory(x, m);
            return k.at(rest - 1);
        }
    }
    keep_memory(x, m);
    return k.at(len - 1);
}

/* one copy for processors with 256-bit vectors, one for any x86-64
   (where the loader picks one: ELF ifuncs) */
#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static Coefs sorvane_moving_type(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    return sorvane::with_type(x->x_type, [&](auto t) __attribute__((always_inline)) {
        return sorvane_moving<t.value>(x, in, freq, q, gain, out, n);
    });
}

/* is one of the frequencies a NaN? */
static inline __attribute__((always_inline)) bool any_nan(const t_sample *p, t_int n)
{
    uint32_t nan = 0;
    for (t_int i = 0; i < n; i++)
        nan |= (bits(p[i]) & 0x7fffffff) > 0x7f800000;
    return nan;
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

template <int T, bool FUSED, bool ONELEVEL, bool ONEQ>
static inline __attribute__((always_inline)) Coefs sorvane_pipe(t_sorvane *x, Memory &r,
    const t_sample *in, const t_sample *freq, const t_sample *q, const float *af, float la,
    t_sample *out, t_int n)
{
    static_assert(FUSED || !ONEQ, "alpha from a reciprocal takes fused steps");
    constexpr bool moving = T >= sorvane::PEAKING && !ONELEVEL;
    const float sr = x->x_sr;
    const t_int nvec = (n + L - 1) / L, whole = n / L;
    /* frequency, Q and input of a short last vector, its last sample
       repeated (the lanes past n are never output) */
    alignas(16) float pad[3][L];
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
    const vdouble qone = ONEQ ? sorvane::design_q(vfloat{q[0], q[0], q[0], q[0]}) : vdouble{};
    [[maybe_unused]] const vdouble minusb = -(qone + qone),
        rb = ONEQ ? 1.0 / (qone + qone) : vdouble{};
    auto coefs = [&](t_int v) __attribute__((always_inline)) {
        const t_int b = v & (RING - 1);
        const vdouble sd = sorvane::widen(load<vfloat>(s[b]));
        vdouble alpha;
#ifdef SORVANE_FUSED_KERNEL
        if constexpr (ONEQ)
            alpha = alpha_by_reciprocal(sd, minusb, rb);
        else
#endif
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
            /* y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, left to right */
            double y = ff[b][l] - fa1[b][l] * r.y1 - fa2[b][l] * r.y2;
            r.y2 = r.y1, r.y1 = y;
            out[j0 + l] = (t_sample)y;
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
        const vdouble xv = sorvane::widen(load<vfloat>(full ? in + v * L : pad[2]));
        const vdouble x1 = __builtin_shufflevector(xprev, xv, 3, 4, 5, 6);
        const vdouble x2 = __builtin_shufflevector(xprev, xv, 2, 3, 4, 5);
        ff[b] = kv.b0 * xv + kv.b1 * x1 + kv.b2 * x2;
        fa1[b] = kv.a1, fa2[b] = kv.a2;
        xprev = xv;
        return kv;
    };
    auto sines = [&](t_int v) __attribute__((always_inline)) {
        const t_int b = v & (RING - 1);
        vfloat vs, vc;
        sorvane::sincosf_lanes<FUSED, true>(load<vfloat>(w0[b]), vs, vc);
        store(s[b], vs), store(c[b], vc);
    };
    auto angles = [&](t_int v, bool full) __attribute__((always_inline)) {
        const t_int b = v & (RING - 1);
        store(w0[b], held(sorvane::design_w0_unheld(load<vfloat>(full ? freq + v * L : pad[0]),
            sr)));
        if (!ONEQ)
            qd[b] = sorvane::design_q(load<vfloat>(full ? q + v * L : pad[1]));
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

/* are p[0] .. p[n - 1] all the same bits? */
static inline bool steady(const t_sample *p, t_int n)
{
    const uint32_t p0 = bits(p[0]);
    uint32_t d = 0;
    for (t_int i = 0; i < n; i++)
        d |= bits(p[i]) ^ p0;
    return !d;
}

template <int T, bool FUSED>
static inline __attribute__((always_inline)) Coefs sorvane_pipelined(t_sorvane *x,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n)
{
    Memory r = memory_of(x);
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
        const bool oneq = FUSED && steady(q + at, len) && std::isfinite(q[at]);
        if constexpr (T >= sorvane::PEAKING)
        {
            if (!steady(gain + at, len))
            {
                sorvane_levels(gain + at, len, (len + L - 1) / L * L, af);
                last = oneq ?
                    sorvane_pipe<T, FUSED, false, FUSED>(x, r, in + at, freq + at, q + at, af,
                        1.0f, out + at, len) :
                    sorvane_pipe<T, FUSED, false, false>(x, r, in + at, freq + at, q + at, af,
                        1.0f, out + at, len);
                continue;
            }
        }
        const float la = T >= sorvane::PEAKING ? sorvane_level(x, gain[at]) : 1.0f;
        /* (ONEQ as FUSED where oneq holds: no steady-Q routine without
           fused steps) */
        last = oneq ?
            sorvane_pipe<T, FUSED, true, FUSED>(x, r, in + at, freq + at, q + at, nullptr, la,
                out + at, len) :
            sorvane_pipe<T, FUSED, true, false>(x, r, in + at, freq + at, q + at, nullptr, la,
                out + at, len);
    }
    keep_memory(x, r);
    return last;
}

/* the routine of the block's type, or the passes for a NaN frequency */
template <bool FUSED>
static inline __attribute__((always_inline)) Coefs sorvane_pipelined_type(t_sorvane *x,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n)
{
    if (any_nan(freq, n))
        return sorvane_moving_type(x, in, freq, q, gain, out, n);
    return sorvane::with_type(x->x_type, [&](auto t) __attribute__((always_inline)) {
        return sorvane_pipelined<t.value, FUSED>(x, in, freq, q, gain, out, n);
    });
}

#if defined(__x86_64__)
/* (the copy for any x86-64 and one for processors with 256-bit vectors) */
#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static Coefs sorvane_pipelined_plain(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    return sorvane_pipelined_type<false>(x, in, freq, q, gain, out, n);
}
#endif

#ifdef SORVANE_FUSED_KERNEL
__attribute__((target("avx2,fma")))
static Coefs sorvane_pipelined_fused(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    return sorvane_pipelined_type<true>(x, in, freq, q, gain, out, n);
}
#endif


/* are the parameters the design reads the same, bit for bit, all block?
   (A moving parameter has mostly moved by the second sample.) */
static bool sorvane_constant(int type, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_int n)
{
    const uint32_t f0 = bits(freq[0]), q0 = bits(q[0]), g0 = bits(gain[0]);
    const bool usesgain = sorvane::type_uses_gain(type);
    if (n > 1 && ((bits(freq[1]) ^ f0) | (bits(q[1]) ^ q0)
        | (usesgain ? bits(gain[1]) ^ g0 : 0)))
        return false;
    uint32_t d = 0;
    for (t_int i = 0; i < n; i++)
        d |= (bits(freq[i]) ^ f0) | (bits(q[i]) ^ q0);
    if (usesgain)
        for (t_int i = 0; i < n; i++)
            d |= bits(gain[i]) ^ g0;
    return !d;
}


t_int *sorvane_perform(t_int *w)
{
    t_sample *in = (t_sample *)(w[1]);
    t_sample *freq = (t_sample *)(w[2]);
    t_sample *q = (t_sample *)(w[3]);
    t_sample *gain = (t_sample *)(w[4]);
    t_sample *out = (t_sample *)(w[5]);
    t_int n = w[6];
    t_sorvane *x = (t_sorvane *)(w[7]);
    if (n <= 0)
        return w + 8;
    /* the record keeps the last sample's parameters; read them before any
       output is written, since out may be one of these vectors */
    const t_float lf = freq[n - 1], lq = q[n - 1], lg = gain[n - 1];
    if (n < L)  /* too short for vectors to pay: sample by sample */
    {
        Memory m = memory_of(x);
        for (t_int i = 0; i < n; i++)
        {
            t_sample xin = in[i];
            x->x_freq = freq[i]; x->x_q = q[i]; x->x_gain = gain[i];
            sorvane_calc(x);
            out[i] = step(Coefs{x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2}, m, xin);
        }
        keep_memory(x, m);
    }
    else if (sorvane_constant(x->x_type, freq, q, gain, n))
    {
        x->x_freq = lf; x->x_q = lq; x->x_gain = lg;
        sorvane_calc(x);
        sorvane_fixed(x, in, out, n);
    }
    else
    {
        /* the routine that inlines the kernel in use, if there is one */
        Coefs k =
#ifdef SORVANE_FUSED_KERNEL
            sorvane_sincos == sincos_fused4 ?
                sorvane_pipelined_fused(x, in, freq, q, gain, out, n) :
#endif
#if defined(__x86_64__)
            sorvane_sincos == sincos_plain4 ?
                sorvane_pipelined_plain(x, in, freq, q, gain, out, n) :
#endif
            sorvane_moving_type(x, in, freq, q, gain, out, n);
        x->x_freq = lf; x->x_q = lq; x->x_gain = lg;
        sorvane_store(x, k);
    }
    return w + 8;
}

t_int *sorvane_arg_perform(t_int *w)
{
    t_sample *in = (t_sample *)(w[1]);
    t_sample *out = (t_sample *)(w[2]);
    t_int n = w[3];
    t_sorvane *x = (t_sorvane *)(w[4]);
    sorvane_calc(x);
    if (n > 0)
        sorvane_fixed(x, in, out, n);
    return w + 5;
}

/* Each channel of a multichannel object runs the routines above on its own
   record; type and (control variant) parameters are the first channel's,
   which messages and float inlets write, copied here before every block. */
t_int *sorvane_share_perform(t_int *w)
{
    t_sorvane *x = (t_sorvane *)(w[1]);
    for (int i = 0; i < x->x_nchans - 1; i++)
    {
        t_sorvane *c = &x->x_chan[i];
        c->x_type = x->x_type;
        c->x_freq = x->x_freq; c->x_q = x->x_q; c->x_gain = x->x_gain;
    }
    return w + 2;
}
