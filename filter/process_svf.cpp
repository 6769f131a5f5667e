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
#include <algorithm>
#include "bank.h"
#include "block.h"
#include "sincos_chunk.h"

using sorvane::Svf;

/* the memory of a block in registers: integrators, last inputs and outputs */
typedef SvfMemoryOf<double> SvfMemory;

static inline SvfMemory svf_memory(const t_sorvane_channel *c)
{
    return SvfMemory{c->x_s1, c->x_s2, c->x_x1, c->x_x2, c->x_y1, c->x_y2};
}

/* back into the channel; a memory that is no longer finite starts again
   from silence, so that the output is finite again one block after the
   last NaN or infinity */
static inline void svf_keep(t_sorvane_channel *c, const SvfMemory &m)
{
    /* (v - v is 0 for a finite v, NaN for a NaN or an infinity) */
    const bool finite = ((m.s1 - m.s1) + (m.s2 - m.s2)) + ((m.y1 - m.y1) + (m.y2 - m.y2))
        + ((m.x1 - m.x1) + (m.x2 - m.x2)) == 0;
    c->x_s1 = finite ? m.s1 : 0;
    c->x_s2 = finite ? m.s2 : 0;
    c->x_x1 = finite ? m.x1 : 0;
    c->x_x2 = finite ? m.x2 : 0;
    c->x_y1 = finite ? m.y1 : 0;
    c->x_y2 = finite ? m.y2 : 0;
}

/* one sample, keeping the last inputs and outputs */
static inline t_sample svf_step(const Svf &v, SvfMemory &m, t_sample in)
{
    return (t_sample)svf_step_of(v, m, (double)in);
}

/* where a setting has changed: the memory that continues the past under v,
   scaled down to the size of the one in use where it is larger */
static inline void svf_requalify(const Svf &v, SvfMemory &m)
{
    using namespace sorvane;
    const SvfPastOf<double> p = svf_past_map(v);
    const double t1 = svf_past_y(svf_past_x(p.x11, p.x21, m.x1, m.x2), p.y11, p.y21, m.y1, m.y2);
    const double t2 = svf_past_y(svf_past_x(p.x12, p.x22, m.x1, m.x2), p.y12, p.y22, m.y1, m.y2);
    svf_take(t1, t2, m.s1, m.s2);
}

/* design d's coefficients for the object's type and rate and these
   parameters, designed anew only when one of them has changed */
static const Svf &svf_coefs(const t_sorvane *x, t_sorvane_channel *d, t_float freq,
    t_float q, t_float gain)
{
    if (!d->x_svkvalid || d->x_svktype != x->x_type || bits(d->x_svkfreq) != bits(freq)
        || bits(d->x_svkq) != bits(q) || bits(d->x_svksr) != bits(x->x_sr)
        || (sorvane::type_uses_gain(x->x_type) && bits(d->x_svkgain) != bits(gain)))
    {
        d->x_sv = sorvane::svf_design(x->x_type, freq, q, gain, x->x_sr);
        d->x_svkfreq = freq, d->x_svkq = q, d->x_svkgain = gain;
        d->x_svksr = x->x_sr, d->x_svktype = x->x_type;
        d->x_svkvalid = 1;
    }
    return d->x_sv;
}

bool sorvane_svf_begin(t_sorvane *x, t_sorvane_channel *c)
{
    if (x->x_svf == c->x_svfon)
    {
        if (!c->x_svfon && c->x_soff < 2)
            c->x_soff++;
        return c->x_svfon;
    }
    c->x_svfon = x->x_svf;
    if (c->x_svfon)
    {
        /* the memory that continues the direct form's past, under the
           settings that made it (the channel's own design, or where it
           holds none, since it runs on the first channel's, the first's);
           after one block of the direct form, no larger than this form's
           when it left */
        const t_sorvane_channel *d = c->x_kvalid ? c : &x->x_chan0;
        const bool kept = d->x_kvalid;
        const int type = kept ? d->x_ktype : x->x_type;
        const t_float f = kept ? d->x_kfreq : x->x_freq, q = kept ? d->x_kq : x->x_q,
            g = kept ? d->x_kgain : x->x_gain;
        const Svf v = sorvane::svf_design(type, f, q, g, kept ? d->x_ksr : x->x_sr);
        double s1 = 0, s2 = 0;
        if (!sorvane::svf_memory_of(v, c->x_x1, c->x_x2, c->x_y1, c->x_y2, s1, s2))
            s1 = s2 = 0;
        else if (c->x_sqvalid && c->x_soff == 1)
            sorvane::svf_no_larger(s1, s2, c->x_s1, c->x_s2);
        c->x_s1 = s1, c->x_s2 = s2;
        c->x_sq = q, c->x_sg = g, c->x_sf = f, c->x_stype = type, c->x_sqvalid = 1;
    }
    else    /* (the direct form runs on from the past kept here) */
        c->x_soff = 1;
    return c->x_svfon;
}

/* do the frequencies p[0] .. p[n - 1] step on from f0 without a jump?
   Where all of them and f0 lie within an octave (the usual case of a
   sweep), none does; otherwise each step is looked at, as svf_apart does,
   four at a time. */
static inline bool svf_smooth(t_float f0, const t_sample *p, t_int n)
{
    typedef int32_t vint __attribute__((vector_size(16)));
    const vfloat lo = vfloat{} + FLT_MIN;
    const t_int whole = n / L * L;
    vfloat mn = vfloat{} + (float)f0, mx = mn;
    vint nan = mn != mn;
    for (t_int i = 0; i < whole; i += L)
    {
        const vfloat v = params(p + i);
        mn = v < mn ? v : mn, mx = v > mx ? v : mx, nan |= v != v;
    }
    float a = FLT_MAX, b = 0;
    bool odd = false;
    for (t_int j = 0; j < L; j++)
        a = std::min(a, mn[j]), b = std::max(b, mx[j]), odd |= nan[j] != 0;
    for (t_int i = whole; i < n; i++)
        a = std::min(a, (float)p[i]), b = std::max(b, (float)p[i]), odd |= p[i] != p[i];
    a = a < FLT_MIN ? FLT_MIN : a, b = b < FLT_MIN ? FLT_MIN : b;
    if (!odd && b <= a + a)
        return true;
    vint apart = {};
    t_int i = 1;
    for (; i + L <= n; i += L)
    {
        vfloat u = params(p + i - 1), v = params(p + i);
        u = u < lo ? lo : u, v = v < lo ? lo : v;
        apart |= ~((u <= v + v) & (v <= u + u));
    }
    bool jump = sorvane::svf_apart(f0, p[0]);
    for (; i < n; i++)
        jump |= sorvane::svf_apart(p[i - 1], p[i]);
    return !(jump | apart[0] | apart[1] | apart[2] | apart[3]);
}

/* have Q and gain moved from channel c's, those of its last sample? */
static inline bool svf_moved(const t_sorvane *x, const t_sorvane_channel *c, t_float q,
    t_float g)
{
    return bits(q) != bits(c->x_sq)
        || (sorvane::type_uses_gain(x->x_type) && bits(g) != bits(c->x_sg));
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
        return sorvane::svf_mix(v.d * xd, v.c1, v.c2, t1[j], t2[j]);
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
            put_samples(y + i, sorvane::svf_mix(d * samples(x + i), c1, c2,
                load<vdouble>(t1 + i), load<vdouble>(t2 + i)));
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

Svf sorvane_svf_arg_design(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m)
{
    const Svf v = svf_coefs(x, d, x->x_freq, x->x_q, x->x_gain);
    if (m->x_sqvalid && (m->x_stype != x->x_type || sorvane::svf_apart(m->x_sf, x->x_freq)
        || svf_moved(x, m, x->x_q, x->x_gain)))
    {
        SvfMemory r = svf_memory(m);
        svf_requalify(v, r);
        m->x_s1 = r.s1, m->x_s2 = r.s2;
    }
    m->x_sq = x->x_q, m->x_sg = x->x_gain, m->x_sf = x->x_freq, m->x_stype = x->x_type;
    m->x_sqvalid = 1;
    return v;
}

void sorvane_svf_settle(t_sorvane_channel *m)
{
    svf_keep(m, svf_memory(m));
}

void sorvane_svf_arg_block(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, t_sample *out, t_int n)
{
    const Svf v = sorvane_svf_arg_design(x, d, m);
    SvfMemory r = svf_memory(m);
    svf_run(v, r, in, out, n);
    svf_keep(m, r);
}

/* the per-sample routine on n samples, with design(i, f, q, g) sample i's
   coefficients: the memory requalified where the setting changes */
template <typename Design>
static inline __attribute__((always_inline)) void svf_samples_with(const t_sorvane *x,
    t_sorvane_channel *c, SvfMemory &m, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, Design design)
{
    t_float lf = c->x_sf;
    for (t_int i = 0; i < n; i++)
    {
        /* every parameter of sample i is read before its output is written */
        const t_sample xin = in[i], f = freq[i], qi = q[i], g = gain[i];
        const Svf &v = design(i, f, qi, g);
        if (svf_moved(x, c, qi, g) || sorvane::svf_apart(lf, f))
            svf_requalify(v, m);
        lf = f;
        out[i] = svf_step(v, m, xin);
        c->x_sq = qi, c->x_sg = g, c->x_sf = f;
    }
}

/* the same with design d's coefficients for each change of a parameter */
static void svf_samples(const t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *c,
    SvfMemory &m, const t_sample *in, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_sample *out, t_int n)
{
    svf_samples_with(x, c, m, in, freq, q, gain, out, n,
        [x, d](t_int, t_float f, t_float qi, t_float g) -> const Svf & {
            return svf_coefs(x, d, f, qi, g);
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
static inline __attribute__((always_inline)) void svf_chunk_design(SvfAngles &a, float sr,
    const t_sample *freq, t_sample qv, t_sample gv, t_int n, t_sorvane_sincos sincos,
    V visit)
{
    constexpr bool usesgain = sorvane::type_uses_gain(T);
    const t_int nv = (n + L - 1) / L * L, whole = n / L * L;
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
    float sr, const t_sample *in, const t_sample *freq, t_sample qv, t_sample gv,
    t_sample *out, t_int n, t_sorvane_sincos sincos)
{
    const t_int nv = (n + L - 1) / L * L;
    /* the input of a short last vector, padded with its last sample; the
       last inputs, read before out (which may be one of these) is
       written */
    const t_int whole = n / L * L;
    alignas(32) t_sample xpad[L];
    for (t_int j = 0; j < L; j++)
        xpad[j] = in[whole + j < n ? whole + j : n - 1];
    const double xl = in[n - 1], xb = n > 1 ? (double)in[n - 2] : m.x1;
    double s1 = m.s1, s2 = m.s2;
    /* the memory alone, its state before each step kept for the outputs,
       which are off its chain of dependencies */
    auto recursion = [&](t_int j0, t_int j1) __attribute__((always_inline)) {
        for (t_int j = j0; j < j1; j++)
        {
            k.t1[j] = s1, k.t2[j] = s2;
            sorvane::svf_next(k.u1[j], k.u2[j], k.m11[j], k.b1[j], k.m22[j], s1, s2);
        }
    };
    /* the output, as svf_step's */
    auto output = [&](t_int j) __attribute__((always_inline)) {
        return sorvane::svf_mix(k.u0[j], k.c1[j], k.c2[j], k.t1[j], k.t2[j]);
    };
    svf_chunk_design<T>(k, sr, freq, qv, gv, n, sincos,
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
        put_samples(out + i, sorvane::svf_mix(load<vdouble>(k.u0 + i),
            load<vdouble>(k.c1 + i), load<vdouble>(k.c2 + i), load<vdouble>(k.t1 + i),
            load<vdouble>(k.t2 + i)));
    for (t_int j = whole; j < n; j++)
        out[j] = (t_sample)output(j);
    m.y2 = n > 1 ? output(n - 2) : m.y1;
    m.y1 = output(n - 1);
    m.x2 = xb, m.x1 = xl;
    m.s1 = s1, m.s2 = s2;
}

/* a chunk whose Q or gain moves: its levels, and where the memory is
   requalified */
struct SvfMovingAngles : SvfAngles {
    float af[CHUNK];
    bool again[CHUNK];
};

/* The design of type T for n <= CHUNK samples whose Q or gain moves, as
   svf_samples_with runs them, four samples at a time: visit(i, v, p) with
   the coefficients v of samples i .. i + 3 and the map p of their past
   (a short last vector padded with the last sample's parameters); and
   again[i] where sample i requalifies the memory of a channel whose last
   sample is c's: a change of Q or a gain type's gain from the sample
   before, or a jump of the frequency.  Every parameter is read before the
   first visit. */
template <int T, typename V>
static inline __attribute__((always_inline)) void svf_moving_design(SvfMovingAngles &a,
    const t_sorvane_channel *c, float sr, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_int n, t_sorvane_sincos sincos, V visit)
{
    constexpr bool usesgain = sorvane::type_uses_gain(T);
    const t_int nv = (n + L - 1) / L * L, whole = n / L * L;
    alignas(32) t_sample fpad[L], qpad[L];
    for (t_int j = 0; j < L; j++)
    {
        const t_int i = whole + j < n ? whole + j : n - 1;
        fpad[j] = freq[i], qpad[j] = q[i];
    }
    t_float lf = c->x_sf;
    uint32_t lq = bits(c->x_sq), lg = bits(c->x_sg);
    for (t_int i = 0; i < n; i++)
    {
        const uint32_t qi = bits(q[i]), gi = bits(gain[i]);
        a.again[i] = qi != lq || (usesgain && gi != lg) || sorvane::svf_apart(lf, freq[i]);
        lf = freq[i], lq = qi, lg = gi;
    }
    for (t_int i = 0; i < nv; i += L)
        store(a.w0 + i, sorvane::design_w0(params(i < whole ? freq + i : fpad), sr));
    sincos(a.w0, a.s, a.c, nv);
    if (usesgain)
        sorvane_levels(gain, n, nv, a.af);
    for (t_int i = 0; i < nv; i += L)
    {
        const vdouble kq = sorvane::svf_k(sorvane::design_q(params(i < whole ? q + i : qpad)));
        const auto v = sorvane::svf_type<T>(sorvane::widen(load<vfloat>(a.c + i)),
            sorvane::widen(load<vfloat>(a.s + i)), kq,
            sorvane::svf_level_terms<T>(usesgain ? load<vfloat>(a.af + i) : vfloat{} + 1.0f));
        visit(i, v, sorvane::svf_past_map(v));
    }
}

/* the one-channel chunk of them: each sample's design, the inputs' part of
   its past map (the inputs with the two before them) */
struct SvfMoving : SvfChunk {
    double px1[CHUNK], px2[CHUNK], y11[CHUNK], y12[CHUNK], y21[CHUNK], y22[CHUNK];
    double xs[CHUNK + L + 2];
    SvfMovingAngles a;
};

/* n <= CHUNK samples whose Q or gain moves, as svf_samples_with runs them:
   the design and the map of each sample's past four samples at a time,
   and in the recursion only the memory's requalification from that map
   where a setting changes (svf_requalify's, within rounding), the output
   and the step.  Every input and parameter is read before any output is
   written. */
template <int T>
static inline __attribute__((always_inline)) void svf_chunk_moving(SvfMoving &k,
    SvfMemory &m, t_sorvane_channel *c, float sr, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, t_sorvane_sincos sincos)
{
    const t_int nv = (n + L - 1) / L * L;
    k.xs[0] = m.x2, k.xs[1] = m.x1;
    for (t_int i = 0; i < nv; i++)
        k.xs[i + 2] = in[i < n ? i : n - 1];
    const t_sample fl = freq[n - 1], ql = q[n - 1], gl = gain[n - 1];
    svf_moving_design<T>(k.a, c, sr, freq, q, gain, n, sincos,
        [&](t_int i, const sorvane::SvfOf<vdouble> &v, const sorvane::SvfPastOf<vdouble> &p)
            __attribute__((always_inline)) {
            const vdouble xd = load<vdouble>(k.xs + i + 2), x1 = load<vdouble>(k.xs + i + 1),
                x2 = load<vdouble>(k.xs + i);
            store(k.u0 + i, v.d * xd), store(k.u1 + i, v.b1 * xd), store(k.u2 + i, v.b2 * xd);
            store(k.c1 + i, v.c1), store(k.c2 + i, v.c2), store(k.m11 + i, v.m11);
            store(k.b1 + i, v.b1), store(k.m22 + i, v.m22);
            store(k.px1 + i, sorvane::svf_past_x(p.x11, p.x21, x1, x2));
            store(k.px2 + i, sorvane::svf_past_x(p.x12, p.x22, x1, x2));
            store(k.y11 + i, p.y11), store(k.y12 + i, p.y12);
            store(k.y21 + i, p.y21), store(k.y22 + i, p.y22);
        });
    double s1 = m.s1, s2 = m.s2, y1 = m.y1, y2 = m.y2;
    for (t_int j = 0; j < n; j++)
    {
        if (k.a.again[j])
            sorvane::svf_take(sorvane::svf_past_y(k.px1[j], k.y11[j], k.y21[j], y1, y2),
                sorvane::svf_past_y(k.px2[j], k.y12[j], k.y22[j], y1, y2), s1, s2);
        const double y = sorvane::svf_mix(k.u0[j], k.c1[j], k.c2[j], s1, s2);
        sorvane::svf_next(k.u1[j], k.u2[j], k.m11[j], k.b1[j], k.m22[j], s1, s2);
        y2 = y1, y1 = y;
        out[j] = (t_sample)y;
    }
    m.s1 = s1, m.s2 = s2, m.y1 = y1, m.y2 = y2;
    m.x1 = k.xs[n + 1], m.x2 = k.xs[n];
    c->x_sf = fl, c->x_sq = ql, c->x_sg = gl;
}

template <int T>
static inline __attribute__((always_inline)) void svf_moving(const t_sorvane *x,
    t_sorvane_channel *c, SvfMemory &m, const t_sample *in,
    const t_sample *freq, const t_sample *q, const t_sample *gain, t_sample *out, t_int n,
    t_sorvane_sincos sincos)
{
    constexpr bool usesgain = sorvane::type_uses_gain(T);
    SvfMoving k;
    for (t_int at = 0, len; at < n; at += len)
    {
        len = n - at < (t_int)CHUNK ? n - at : (t_int)CHUNK;
        const uint32_t lq = bits(c->x_sq), lg = bits(c->x_sg);
        if (all_of(q + at, len, lq) && (!usesgain || all_of(gain + at, len, lg))
            && svf_smooth(c->x_sf, freq + at, len))
        {
            /* (the channel's Q and gain stay those of the last sample; a
               type without gain keeps the last gain, as sample by sample;
               the last frequency and gain read before out, which may lie
               on them, is written) */
            const t_sample fl = freq[at + len - 1], gl = gain[at + len - 1];
            svf_chunk<T>(k, m, x->x_sr, in + at, freq + at, c->x_sq, c->x_sg, out + at, len,
                sincos);
            c->x_sf = fl;
            if (!usesgain)
                c->x_sg = gl;
        }
        else
            svf_chunk_moving<T>(k, m, c, x->x_sr, in + at, freq + at, q + at, gain + at,
                out + at, len, sincos);
    }
}

#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static void svf_moving_type(const t_sorvane *x, t_sorvane_channel *c,
    SvfMemory &m, const t_sample *in, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_sample *out, t_int n, t_sorvane_sincos sincos)
{
    sorvane::with_type(x->x_type, [&](auto t) __attribute__((always_inline)) {
        svf_moving<t.value>(x, c, m, in, freq, q, gain, out, n, sincos);
    });
}

/* at a signal block's start: channel c's memory requalified for a new type
   under design d of the block's first sample */
static void svf_retype(const t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *c,
    SvfMemory &m, const t_sample *freq, const t_sample *q, const t_sample *gain)
{
    if (c->x_sqvalid && c->x_stype != x->x_type)
        svf_requalify(svf_coefs(x, d, freq[0], q[0], gain[0]), m);
    c->x_stype = x->x_type;
}

void sorvane_svf_block(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *c,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n)
{
    SvfMemory m = svf_memory(c);
    svf_retype(x, d, c, m, freq, q, gain);
    if (!c->x_sqvalid)
        c->x_sq = q[0], c->x_sg = gain[0], c->x_sf = freq[0], c->x_sqvalid = 1;
    const uint32_t f0 = bits(freq[0]);
    if (n < L)
        svf_samples(x, d, c, m, in, freq, q, gain, out, n);
    else if (all_of(freq, n, f0) && !sorvane::svf_apart(c->x_sf, freq[0])
        && all_of(q, n, bits(c->x_sq))
        && (!sorvane::type_uses_gain(x->x_type) || all_of(gain, n, bits(c->x_sg))))
    {
        /* nothing moves: one design, as the control variant's */
        const t_sample f = freq[0], g = gain[n - 1];
        const Svf v = svf_coefs(x, d, f, c->x_sq, c->x_sg);
        svf_run(v, m, in, out, n);
        c->x_sf = f, c->x_sg = g;
    }
    else
        svf_moving_type(x, c, m, in, freq, q, gain, out, n, sorvane_sincos_current());
    svf_keep(c, m);
}

/* ------------- the pieces of a bank's block (process_bank.cpp) -------- */

const Svf &sorvane_svf_coefs(const t_sorvane *x, t_sorvane_channel *d, t_float freq,
    t_float q, t_float gain)
{
    return svf_coefs(x, d, freq, q, gain);
}

void sorvane_svf_retype(const t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *c,
    const t_sample *freq, const t_sample *q, const t_sample *gain)
{
    SvfMemory m = svf_memory(c);
    svf_retype(x, d, c, m, freq, q, gain);
    c->x_s1 = m.s1, c->x_s2 = m.s2;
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
        svf_chunk_design<t.value>(a, x->x_sr, freq, q, gain, n, sincos,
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

#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static void svf_moving_coefs(SvfMovingCoefs &k, SvfMovingAngles &a, const t_sorvane *x,
    const t_sorvane_channel *c, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_int n, t_sorvane_sincos sincos)
{
    sorvane::with_type(x->x_type, [&](auto t) __attribute__((always_inline)) {
        svf_moving_design<t.value>(a, c, x->x_sr, freq, q, gain, n, sincos,
            [&](t_int i, const sorvane::SvfOf<vdouble> &v, const sorvane::SvfPastOf<vdouble> &p)
                __attribute__((always_inline)) {
                store(k.d + i, v.d), store(k.c1 + i, v.c1), store(k.c2 + i, v.c2);
                store(k.m11 + i, v.m11), store(k.m22 + i, v.m22);
                store(k.b1 + i, v.b1), store(k.b2 + i, v.b2);
                store(k.x11 + i, p.x11), store(k.x12 + i, p.x12);
                store(k.x21 + i, p.x21), store(k.x22 + i, p.x22);
                store(k.y11 + i, p.y11), store(k.y12 + i, p.y12);
                store(k.y21 + i, p.y21), store(k.y22 + i, p.y22);
            });
    });
    for (t_int i = 0; i < n; i++)
        k.again[i] = a.again[i];
}

void sorvane_svf_moving_coefs(SvfMovingCoefs &k, const t_sorvane *x,
    const t_sorvane_channel *c, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_int n)
{
    SvfMovingAngles a;
    svf_moving_coefs(k, a, x, c, freq, q, gain, n, sorvane_sincos_current());
}
