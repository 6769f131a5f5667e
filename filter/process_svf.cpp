/* sorvane~ block routines of the state-variable form (svf_design.h): the
 * same responses as the direct form, with a memory that no motion of the
 * parameters can make grow by itself.  Nothing here allocates or calls
 * the host.
 *
 * While this form runs, the direct form's memory fields keep the last two
 * inputs and outputs, so that either form can take over from the other
 * with the sound going on: the direct form runs on from them as they are,
 * and this form finds the memory that continues them (svf_memory_of).
 *
 * A change of Q changes the output mix under a band memory that the old Q
 * filled (a notch falling from Q 20 to 0.5 meets twenty times its input
 * there), and so does a change of a gain type's gain, of the type, or a
 * jump of the frequency (the integrators of 20 kHz meet the mix of
 * 20 Hz).  So where one of these changes (Q or a gain type's gain at any
 * sample or block, the type, or the frequency where it steps by more than
 * an octave from one sample, or block, to the next), the memory is
 * replaced by the one that continues the last inputs and outputs under
 * the new settings, as the direct form goes on, scaled down to the size
 * of the memory it replaces where it is larger: the replacement never
 * adds to the memory's size (the norm in which the step cannot grow it),
 * and the bound holds under any motion.  Smaller steps of the frequency
 * are motion, which the memory follows as it is.  Coming back from the direct form after one block of it,
 * the memory that continues the direct form's past is held to the size
 * that this form's memory had when it left: under a motion that makes the
 * direct form grow, switching every block cannot pile that growth up. */
#include "bank.h"
#include "block.h"
#include "sincos_chunk.h"

using sorvane::Svf;

/* the memory of a block in registers: integrators, last inputs and outputs */
struct SvfMemory {
    double s1, s2, x1, x2, y1, y2;
};

static inline SvfMemory svf_memory(const t_sorvane *x)
{
    return SvfMemory{x->x_s1, x->x_s2, x->x_x1, x->x_x2, x->x_y1, x->x_y2};
}

/* back into the record; a memory that is no longer finite starts again
   from silence, so that the output is finite again one block after the
   last NaN or infinity */
static inline void svf_keep(t_sorvane *x, const SvfMemory &m)
{
    /* (v - v is 0 for a finite v, NaN for a NaN or an infinity) */
    const bool finite = ((m.s1 - m.s1) + (m.s2 - m.s2)) + ((m.y1 - m.y1) + (m.y2 - m.y2))
        + ((m.x1 - m.x1) + (m.x2 - m.x2)) == 0;
    x->x_s1 = finite ? m.s1 : 0;
    x->x_s2 = finite ? m.s2 : 0;
    x->x_x1 = finite ? m.x1 : 0;
    x->x_x2 = finite ? m.x2 : 0;
    x->x_y1 = finite ? m.y1 : 0;
    x->x_y2 = finite ? m.y2 : 0;
}

/* one sample, keeping the last inputs and outputs */
static inline t_sample svf_step(const Svf &v, SvfMemory &m, t_sample in)
{
    const double xin = in;
    const double y = sorvane::svf_output(v, xin, m.s1, m.s2);
    m.x2 = m.x1, m.x1 = xin;
    m.y2 = m.y1, m.y1 = y;
    return (t_sample)y;
}

/* where a setting has changed: the memory that continues the past under v,
   scaled down to the size of the one in use where it is larger */
static inline void svf_requalify(const Svf &v, SvfMemory &m)
{
    double t1, t2;
    if (!sorvane::svf_memory_of(v, m.x1, m.x2, m.y1, m.y2, t1, t2))
        return;
    sorvane::svf_no_larger(t1, t2, m.s1, m.s2);
    m.s1 = t1, m.s2 = t2;
}

/* the record's coefficients for these parameters, designed anew only when
   one of them has changed */
static const Svf &svf_coefs(t_sorvane *x, t_float freq, t_float q, t_float gain)
{
    if (!x->x_svkvalid || x->x_svktype != x->x_type || bits(x->x_svkfreq) != bits(freq)
        || bits(x->x_svkq) != bits(q) || bits(x->x_svksr) != bits(x->x_sr)
        || (sorvane::type_uses_gain(x->x_type) && bits(x->x_svkgain) != bits(gain)))
    {
        x->x_sv = sorvane::svf_design(x->x_type, freq, q, gain, x->x_sr);
        x->x_svkfreq = freq, x->x_svkq = q, x->x_svkgain = gain;
        x->x_svksr = x->x_sr, x->x_svktype = x->x_type;
        x->x_svkvalid = 1;
    }
    return x->x_sv;
}

bool sorvane_svf_begin(t_sorvane *x)
{
    if (x->x_svf == x->x_svfon)
    {
        if (!x->x_svfon && x->x_soff < 2)
            x->x_soff++;
        return x->x_svfon;
    }
    x->x_svfon = x->x_svf;
    if (x->x_svfon)
    {
        /* the memory that continues the direct form's past, under the
           settings that made it; after one block of the direct form, no
           larger than this form's when it left */
        const bool kept = x->x_kvalid;
        const int type = kept ? x->x_ktype : x->x_type;
        const t_float f = kept ? x->x_kfreq : x->x_freq, q = kept ? x->x_kq : x->x_q,
            g = kept ? x->x_kgain : x->x_gain;
        const Svf v = sorvane::svf_design(type, f, q, g, kept ? x->x_ksr : x->x_sr);
        double s1 = 0, s2 = 0;
        if (!sorvane::svf_memory_of(v, x->x_x1, x->x_x2, x->x_y1, x->x_y2, s1, s2))
            s1 = s2 = 0;
        else if (x->x_sqvalid && x->x_soff == 1)
            sorvane::svf_no_larger(s1, s2, x->x_s1, x->x_s2);
        x->x_s1 = s1, x->x_s2 = s2;
        x->x_sq = q, x->x_sg = g, x->x_sf = f, x->x_stype = type, x->x_sqvalid = 1;
    }
    else    /* (the direct form runs on from the past kept here) */
        x->x_soff = 1;
    return x->x_svfon;
}

/* do the frequencies p[0] .. p[n - 1] step on from f0 without a jump? */
static inline bool svf_smooth(t_float f0, const t_sample *p, t_int n)
{
    bool jump = sorvane::svf_apart(f0, p[0]);
    for (t_int i = 1; i < n; i++)
        jump |= sorvane::svf_apart(p[i - 1], p[i]);
    return !jump;
}

/* have Q and gain moved from the record's, those of the last sample? */
static inline bool svf_moved(const t_sorvane *x, t_float q, t_float g)
{
    return bits(q) != bits(x->x_sq)
        || (sorvane::type_uses_gain(x->x_type) && bits(g) != bits(x->x_sg));
}

/* n > 0 samples on one design, chunk by chunk in two passes: the memory
   alone, the state before each step kept; then the outputs
   (d x + c1 s1) + c2 s2 from it, four at a time, in the same operations
   as svf_step's.  The output is off the memory's chain of dependencies,
   so the first pass runs at that chain's pace.  The last inputs are read,
   and each vector of inputs is read, before out (which may be in) is
   written. */
#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static void svf_run(const Svf &v, SvfMemory &m, const t_sample *in, t_sample *out, t_int n)
{
    const double xl = in[n - 1], xb = n > 1 ? (double)in[n - 2] : m.x1;
    double t1[CHUNK], t2[CHUNK];
    double a = m.s1, b = m.s2, y1 = m.y1, y2 = m.y2;
    auto output = [&](t_int j, double xd) {
        return (v.d * xd + v.c1 * t1[j]) + v.c2 * t2[j];
    };
    for (t_int at = 0, len; at < n; at += len)
    {
        len = n - at < (t_int)CHUNK ? n - at : (t_int)CHUNK;
        const t_sample *x = in + at;
        t_sample *y = out + at;
        for (t_int i = 0; i < len; i++)
        {
            t1[i] = a, t2[i] = b;
            sorvane::svf_advance(v, (double)x[i], a, b);
        }
        const t_int whole = len / L * L;
        /* (lane by lane: 0 + v would turn a -0 into +0) */
        const vdouble d = {v.d, v.d, v.d, v.d}, c1 = {v.c1, v.c1, v.c1, v.c1},
            c2 = {v.c2, v.c2, v.c2, v.c2};
        for (t_int i = 0; i < whole; i += L)
        {
            const vdouble xd = samples(x + i);
            put_samples(y + i, (d * xd + c1 * load<vdouble>(t1 + i))
                + c2 * load<vdouble>(t2 + i));
        }
        for (t_int i = whole; i < len; i++)
            y[i] = (t_sample)output(i, x[i]);
    }
    /* the last two outputs in double, as the memory keeps them, from the
       states before them: sample i's is at i % CHUNK, and a last chunk of
       one sample leaves the one before it in place */
    y2 = n > 1 ? output((n - 2) % CHUNK, xb) : y1;
    y1 = output((n - 1) % CHUNK, xl);
    m.s1 = a, m.s2 = b, m.y1 = y1, m.y2 = y2;
    m.x1 = xl, m.x2 = xb;
}

Svf sorvane_svf_arg_design(t_sorvane *x, const t_sorvane *from)
{
    if (from)   /* (its parameters are this record's: its design serves) */
    {
        x->x_sv = from->x_sv, x->x_svkvalid = from->x_svkvalid;
        x->x_svkfreq = from->x_svkfreq, x->x_svkq = from->x_svkq;
        x->x_svkgain = from->x_svkgain, x->x_svksr = from->x_svksr;
        x->x_svktype = from->x_svktype;
    }
    const Svf v = svf_coefs(x, x->x_freq, x->x_q, x->x_gain);
    if (x->x_sqvalid && (x->x_stype != x->x_type || sorvane::svf_apart(x->x_sf, x->x_freq)
        || svf_moved(x, x->x_q, x->x_gain)))
    {
        SvfMemory m = svf_memory(x);
        svf_requalify(v, m);
        x->x_s1 = m.s1, x->x_s2 = m.s2;
    }
    x->x_sq = x->x_q, x->x_sg = x->x_gain, x->x_sf = x->x_freq, x->x_stype = x->x_type;
    x->x_sqvalid = 1;
    return v;
}

void sorvane_svf_settle(t_sorvane *x)
{
    svf_keep(x, svf_memory(x));
}

void sorvane_svf_arg_block(t_sorvane *x, const t_sample *in, t_sample *out, t_int n)
{
    const Svf v = sorvane_svf_arg_design(x);
    SvfMemory m = svf_memory(x);
    svf_run(v, m, in, out, n);
    svf_keep(x, m);
}

/* the per-sample routine on n samples, with design(i, f, q, g) sample i's
   coefficients: the memory requalified where the setting changes */
template <typename Design>
static inline __attribute__((always_inline)) void svf_samples_with(t_sorvane *x, SvfMemory &m,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n, Design design)
{
    t_float lf = x->x_freq;
    for (t_int i = 0; i < n; i++)
    {
        /* every parameter of sample i is read before its output is written */
        const t_sample xin = in[i], f = freq[i], qi = q[i], g = gain[i];
        const Svf &v = design(i, f, qi, g);
        if (svf_moved(x, qi, g) || sorvane::svf_apart(lf, f))
            svf_requalify(v, m);
        lf = f;
        out[i] = svf_step(v, m, xin);
        x->x_freq = f, x->x_q = qi, x->x_gain = g;
        x->x_sq = qi, x->x_sg = g;
    }
}

/* the same with the record's design for each change of a parameter */
static void svf_samples(t_sorvane *x, SvfMemory &m, const t_sample *in,
    const t_sample *freq, const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    svf_samples_with(x, m, in, freq, q, gain, out, n,
        [x](t_int, t_float f, t_float qi, t_float g) -> const Svf & {
            return svf_coefs(x, f, qi, g);
        });
}

/* ------------- a moving frequency, vector by vector ------------------ */

/* a chunk's angles, sines and cosines */
struct SvfAngles {
    float w0[CHUNK], s[CHUNK], c[CHUNK];
};

/* one chunk's design, and per sample the step's coefficients with the
   input's products u0 = d x, u1 = b1 x, u2 = b2 x formed ahead */
struct SvfChunk : SvfAngles {
    double u0[CHUNK], c1[CHUNK], c2[CHUNK], u1[CHUNK], m11[CHUNK], b1[CHUNK], u2[CHUNK],
        m22[CHUNK];
    double t1[CHUNK], t2[CHUNK];    /* the memory before each sample's step */
};

/* are p[0] .. p[n - 1] all of the bits b? */
static inline bool all_of(const t_sample *p, t_int n, uint32_t b)
{
    uint32_t d = 0;
    for (t_int i = 0; i < n; i++)
        d |= bits(p[i]) ^ b;
    return !d;
}

/* The design of type T for n <= CHUNK samples of frequencies freq at Q qv
   and gain gv, four samples at a time: visit(i, v) with the coefficients
   v of samples i .. i + 3, for i = 0, 4, ... (a short last vector padded
   with the last frequency).  Every frequency is read before the first
   visit. */
template <int T, typename V>
static inline __attribute__((always_inline)) void svf_chunk_design(SvfAngles &a,
    const t_sorvane *x, const t_sample *freq, t_sample qv, t_sample gv, t_int n,
    t_sorvane_sincos sincos, V visit)
{
    constexpr bool usesgain = T >= sorvane::PEAKING;
    const t_int nv = (n + L - 1) / L * L, whole = n / L * L;
    const float sr = x->x_sr;
    alignas(32) t_sample fpad[L];
    for (t_int j = 0; j < L; j++)
        fpad[j] = freq[whole + j < n ? whole + j : n - 1];
    for (t_int i = 0; i < nv; i += L)
        store(a.w0 + i, sorvane::design_w0(params(i < whole ? freq + i : fpad), sr));
    sincos(a.w0, a.s, a.c, nv);
    const vdouble kq = sorvane::svf_k(sorvane::design_q(vfloat{} + (float)qv));
    const float la = usesgain ? sorvane::design_level(gv) : 1.0f;
    const auto lv = sorvane::svf_level_terms<T>(vfloat{} + la);
    for (t_int i = 0; i < nv; i += L)
        visit(i, sorvane::svf_type<T>(sorvane::widen(load<vfloat>(a.c + i)),
            sorvane::widen(load<vfloat>(a.s + i)), kq, lv));
}

/* n <= CHUNK samples whose Q (and a gain type's gain) stay those of the
   sample before: the design four samples at a time, and the recursion one
   vector behind the coefficients.  Every input of the chunk is read before
   any output is written. */
template <int T>
static inline __attribute__((always_inline)) void svf_chunk(SvfChunk &k, SvfMemory &m,
    t_sorvane *x, const t_sample *in, const t_sample *freq, t_sample qv, t_sample gv,
    t_sample *out, t_int n, t_sorvane_sincos sincos)
{
    const t_int nv = (n + L - 1) / L * L;
    /* the input of a short last vector, padded with its last sample; the
       last inputs and frequency, read before out (which may be one of
       these) is written */
    const t_int whole = n / L * L;
    alignas(32) t_sample xpad[L];
    for (t_int j = 0; j < L; j++)
        xpad[j] = in[whole + j < n ? whole + j : n - 1];
    const double xl = in[n - 1], xb = n > 1 ? (double)in[n - 2] : m.x1;
    const float fl = freq[n - 1];
    double s1 = m.s1, s2 = m.s2;
    /* the memory alone, its state before each step kept for the outputs,
       which are off its chain of dependencies */
    auto recursion = [&](t_int j0, t_int j1) __attribute__((always_inline)) {
        for (t_int j = j0; j < j1; j++)
        {
            k.t1[j] = s1, k.t2[j] = s2;
            const double n1 = (k.u1[j] + k.m11[j] * s1) - k.b1[j] * s2;
            s2 = (k.u2[j] + k.b1[j] * s1) + k.m22[j] * s2;
            s1 = n1;
        }
    };
    /* y = (d x + c1 s1) + c2 s2, as svf_step's */
    auto output = [&](t_int j) __attribute__((always_inline)) {
        return (k.u0[j] + k.c1[j] * k.t1[j]) + k.c2[j] * k.t2[j];
    };
    svf_chunk_design<T>(k, x, freq, qv, gv, n, sincos,
        [&](t_int i, const sorvane::SvfOf<vdouble> &v) __attribute__((always_inline)) {
            const vdouble xd = samples(i < whole ? in + i : xpad);
            store(k.u0 + i, v.d * xd), store(k.u1 + i, v.b1 * xd), store(k.u2 + i, v.b2 * xd);
            store(k.c1 + i, v.c1), store(k.c2 + i, v.c2), store(k.m11 + i, v.m11);
            store(k.b1 + i, v.b1), store(k.m22 + i, v.m22);
            /* the recursion of the previous vector's samples runs alongside */
            if (i)
                recursion(i - L, i);
        });
    recursion(nv - L, n);
    /* the outputs, four at a time, once every input of the chunk is read */
    for (t_int i = 0; i < whole; i += L)
        put_samples(out + i, (load<vdouble>(k.u0 + i)
            + load<vdouble>(k.c1 + i) * load<vdouble>(k.t1 + i))
            + load<vdouble>(k.c2 + i) * load<vdouble>(k.t2 + i));
    for (t_int j = whole; j < n; j++)
        out[j] = (t_sample)output(j);
    m.y2 = n > 1 ? output(n - 2) : m.y1;
    m.y1 = output(n - 1);
    m.x2 = xb, m.x1 = xl;
    m.s1 = s1, m.s2 = s2;
    x->x_freq = fl;
}

template <int T>
static inline __attribute__((always_inline)) void svf_moving(t_sorvane *x, SvfMemory &m,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n, t_sorvane_sincos sincos)
{
    SvfChunk k;
    for (t_int at = 0, len; at < n; at += len)
    {
        len = n - at < (t_int)CHUNK ? n - at : (t_int)CHUNK;
        const uint32_t lq = bits(x->x_sq), lg = bits(x->x_sg);
        if (all_of(q + at, len, lq) && (T < sorvane::PEAKING || all_of(gain + at, len, lg))
            && svf_smooth(x->x_freq, freq + at, len))
        {
            /* (the record's Q and gain stay those of the last sample; a
               type without gain keeps the last gain, as sample by sample,
               read before out, which may lie on it, is written) */
            const t_sample gl = gain[at + len - 1];
            svf_chunk<T>(k, m, x, in + at, freq + at, x->x_sq, x->x_sg, out + at, len, sincos);
            x->x_gain = gl;
            if (T < sorvane::PEAKING)
                x->x_sg = x->x_gain;
        }
        else
            svf_samples(x, m, in + at, freq + at, q + at, gain + at, out + at, len);
    }
}

#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static void svf_moving_type(t_sorvane *x, SvfMemory &m, const t_sample *in,
    const t_sample *freq, const t_sample *q, const t_sample *gain, t_sample *out, t_int n,
    t_sorvane_sincos sincos)
{
    sorvane::with_type(x->x_type, [&](auto t) __attribute__((always_inline)) {
        svf_moving<t.value>(x, m, in, freq, q, gain, out, n, sincos);
    });
}

/* at a signal block's start: the memory requalified for a new type under
   the design of the block's first sample */
static void svf_retype(t_sorvane *x, SvfMemory &m, const t_sample *freq, const t_sample *q,
    const t_sample *gain)
{
    if (x->x_sqvalid && x->x_stype != x->x_type)
        svf_requalify(svf_coefs(x, freq[0], q[0], gain[0]), m);
    x->x_stype = x->x_type;
}

void sorvane_svf_block(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    SvfMemory m = svf_memory(x);
    svf_retype(x, m, freq, q, gain);
    if (!x->x_sqvalid)
        x->x_sq = q[0], x->x_sg = gain[0], x->x_freq = freq[0], x->x_sqvalid = 1;
    const uint32_t f0 = bits(freq[0]);
    if (n < L)
        svf_samples(x, m, in, freq, q, gain, out, n);
    else if (all_of(freq, n, f0) && !sorvane::svf_apart(x->x_freq, freq[0])
        && all_of(q, n, bits(x->x_sq))
        && (!sorvane::type_uses_gain(x->x_type) || all_of(gain, n, bits(x->x_sg))))
    {
        /* nothing moves: one design, as the control variant's */
        const t_sample f = freq[0], g = gain[n - 1];
        const Svf v = svf_coefs(x, f, x->x_sq, x->x_sg);
        svf_run(v, m, in, out, n);
        x->x_freq = f, x->x_gain = g, x->x_sg = g;
    }
    else
        svf_moving_type(x, m, in, freq, q, gain, out, n, sorvane_sincos_current());
    x->x_q = x->x_sq;
    svf_keep(x, m);
}

/* ------------- the pieces of a bank's block (process_bank.cpp) -------- */

const Svf &sorvane_svf_coefs(t_sorvane *x, t_float freq, t_float q, t_float gain)
{
    return svf_coefs(x, freq, q, gain);
}

void sorvane_svf_retype(t_sorvane *x, const t_sample *freq, const t_sample *q,
    const t_sample *gain)
{
    SvfMemory m = svf_memory(x);
    svf_retype(x, m, freq, q, gain);
    x->x_s1 = m.s1, x->x_s2 = m.s2;
}

bool sorvane_svf_smooth(t_float f0, const t_sample *freq, t_int n)
{
    return svf_smooth(f0, freq, n);
}

#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static void svf_chunk_coefs(SvfCoefs &k, SvfAngles &a, const t_sorvane *x,
    const t_sample *freq, t_sample q, t_sample gain, t_int n, t_sorvane_sincos sincos)
{
    sorvane::with_type(x->x_type, [&](auto t) __attribute__((always_inline)) {
        svf_chunk_design<t.value>(a, x, freq, q, gain, n, sincos,
            [&](t_int i, const sorvane::SvfOf<vdouble> &v) __attribute__((always_inline)) {
                store(k.d + i, v.d), store(k.c1 + i, v.c1), store(k.c2 + i, v.c2);
                store(k.m11 + i, v.m11), store(k.m22 + i, v.m22);
                store(k.b1 + i, v.b1), store(k.b2 + i, v.b2);
            });
    });
}

void sorvane_svf_chunk_coefs(SvfCoefs &k, const t_sorvane *x, const t_sample *freq,
    t_sample q, t_sample gain, t_int n)
{
    SvfAngles a;
    svf_chunk_coefs(k, a, x, freq, q, gain, n, sorvane_sincos_current());
}

void sorvane_svf_samples(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, SvfCoefs &k,
    bool designed)
{
    SvfMemory m = svf_memory(x);
    if (designed)
        svf_samples_with(x, m, in, freq, q, gain, out, n,
            [&k](t_int i, t_float, t_float, t_float) { return k.at(i); });
    else
        svf_samples_with(x, m, in, freq, q, gain, out, n,
            [x, &k](t_int i, t_float f, t_float qi, t_float g) -> const Svf & {
                const Svf &v = svf_coefs(x, f, qi, g);
                k.put(i, v);
                return v;
            });
    x->x_s1 = m.s1, x->x_s2 = m.s2;
    x->x_x1 = m.x1, x->x_x2 = m.x2, x->x_y1 = m.y1, x->x_y2 = m.y2;
}
