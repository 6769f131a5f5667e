/* sorvane~: the block of a cascade, -order N and -lr N (cascade.h).  Each
 * section is a channel's state of its own (design cache, memory, form) on
 * its own Q and gain, and takes the output of the one before as its input,
 * as a box takes another's: a section's output is rounded to t_sample.
 *
 * The control variant's sections in the direct form run as a pipeline in
 * the lanes of a vector, section k in lane k: while section k works on
 * sample i - LAG k, section k + 1 works on sample i - LAG (k + 1), from the
 * output section k gave LAG steps before, so that passing a sample on
 * stays off the recursion's own critical path.  Each lane does the one
 * section's arithmetic, bit for bit.  The signal variant's sections in the
 * direct form, on moving parameters, run in the same lanes: one sine and
 * cosine of w0 per sample (and one level) for all sections, each lane
 * forming its own section's coefficients for the sample it works on.
 * Every other block (short or constant blocks of the signal variant, the
 * state-variable form) runs through the one-section block routines, the
 * sections one after another over the block.
 *
 * Nothing here allocates or calls the host but the room routine, which
 * runs in methods and DSP starts. */
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include "block.h"
#include "cascade.h"
#include "reciprocal.h"

/* the rule of each section of the object's cascade as it stands, worked
   out again only when the type, alignment or order has changed (the
   Butterworth Qs take a cosine each) */
static int cascade_rules(t_sorvane *x, sorvane::SectionRule *r)
{
    const int key = 1 + x->x_type + sorvane::NTYPES * (x->x_align + 2 * x->x_order);
    if (x->x_rulekey != key)
    {
        for (int k = 0; k < x->x_nsec; k++)
            x->x_rule[k] = sorvane::cascade_rule(x->x_type, x->x_align, x->x_order, k);
        x->x_rulekey = key;
    }
    for (int k = 0; k < x->x_nsec; k++)
        r[k] = x->x_rule[k];
    return x->x_nsec;
}

/* section k's Qs and gains of n samples into qk and gk, or where the rule
   keeps them as they are, the vectors themselves */
static void cascade_params(const sorvane::SectionRule &r, const t_sample *q,
    const t_sample *gain, t_sample *qk, t_sample *gk, t_int n, const t_sample **qs,
    const t_sample **gs)
{
    *qs = q, *gs = gain;
    if (r.fixed || r.qscale != 1)
    {
        for (t_int i = 0; i < n; i++)
            qk[i] = r.section_q((float)q[i]);
        *qs = qk;
    }
    if (r.gdiv != 1)
    {
        for (t_int i = 0; i < n; i++)
            gk[i] = r.section_gain((float)gain[i]);
        *gs = gk;
    }
}

static bool cascade_signal_lanes(t_sorvane *x, int c, const sorvane::SectionRule *rule,
    int nsec, const bool *form, const t_sample *in, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_sample *out, t_int n);

void sorvane_cascade_signal(t_sorvane *x, int c, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, bool svf)
{
    sorvane::SectionRule rule[sorvane::MAXSECTIONS];
    const int nsec = cascade_rules(x, rule);
    /* the parameters are copied out first, since the output may lie on
       them and every section reads them; a block longer than the room
       made for it (the room is made for the DSP start's length) runs a
       run of the room at a time */
    const t_int room = x->x_cbufn;
    if (room <= 0)  /* (never: the order is set only with its room made) */
        return;
    t_sample *f = x->x_cbuf, *qs = f + room, *gs = qs + room, *qk = gs + room,
        *gk = qk + room;
    bool form[sorvane::MAXSECTIONS];
    form[0] = svf;
    for (int k = 1; k < nsec; k++)
        form[k] = sorvane_svf_begin(x, sorvane_section(x, c, k));
    if (cascade_signal_lanes(x, c, rule, nsec, form, in, freq, q, gain, out, n))
        return;
    for (t_int at = 0; at < n; at += room)
    {
        const t_int len = n - at < room ? n - at : room;
        memcpy(f, freq + at, (size_t)len * sizeof(t_sample));
        memcpy(qs, q + at, (size_t)len * sizeof(t_sample));
        memcpy(gs, gain + at, (size_t)len * sizeof(t_sample));
        for (int k = 0; k < nsec; k++)
        {
            const t_sample *sq, *sg;
            cascade_params(rule[k], qs, gs, qk, gk, len, &sq, &sg);
            t_sorvane_channel *s = sorvane_section(x, c, k);
            sorvane_signal_block(x, s, s, k ? out + at : in + at, f, sq, sg, out + at, len,
                form[k]);
        }
    }
}

/* ------------------- the control variant's pipeline -------------------- */

enum { LAG = 4 };   /* steps a sample takes from one section to the next */

typedef long long vmask4 __attribute__((vector_size(32)));

static inline vdouble cascade_pick(vmask4 m, vdouble a, vdouble b)
{
    return (vdouble)(((vmask4)a & m) | ((vmask4)b & ~m));
}

/* the inputs of a step: the block's sample in lane 0, in the others the
   output of the lane below LAG steps back, as a section hands it on */
static inline __attribute__((always_inline)) vdouble cascade_inputs(vdouble back, double x0)
{
#if PD_FLOATSIZE == 64
    const vdouble r = back;
#else
    const vdouble r = __builtin_convertvector(__builtin_convertvector(back, vfloat), vdouble);
#endif
    typedef long long vidx __attribute__((vector_size(32)));
    return __builtin_shuffle(r, vdouble{x0, 0, 0, 0}, vidx{4, 0, 1, 2});
}

/* lanes j < NSEC of field(j), the others 0 */
template <int NSEC, typename F>
static inline __attribute__((always_inline)) vdouble cascade_lanes_of(F field)
{
    return vdouble{field(0), field(1), NSEC > 2 ? field(2) : 0.0, NSEC > 3 ? field(3) : 0.0};
}

/* n samples through the NSEC (2 .. L) sections with memory m[], lane by
   lane, on the coefficients coefs(at) of each step at (lane j working on
   sample at - LAG j).  Lane k runs from step LAG k, where its memory is
   put in, to step n - 1 + LAG k, after which its memory is taken out;
   before and after, it runs on whatever it is given, and nothing of it is
   kept.  Every input sample is read before the output of its step is
   written, and the outputs trail the inputs, so out may be in. */
template <int NSEC, typename K>
static inline __attribute__((always_inline)) void cascade_lanes(Memory *m, const t_sample *in,
    t_sample *out, t_int n, K coefs)
{
    /* (lanes past the last section: memory 0) */
    const MemoryOf<vdouble> start{cascade_lanes_of<NSEC>([&](int j) { return m[j].x1; }),
        cascade_lanes_of<NSEC>([&](int j) { return m[j].x2; }),
        cascade_lanes_of<NSEC>([&](int j) { return m[j].y1; }),
        cascade_lanes_of<NSEC>([&](int j) { return m[j].y2; })};
    MemoryOf<vdouble> mv = start;
    const t_int lag = LAG * (NSEC - 1), steps = n + lag;
    vdouble y1{}, y2{}, y3{}, y4{};     /* the outputs of the last LAG steps */
    auto stepped = [&](t_int at) __attribute__((always_inline)) {
        const vdouble x = cascade_inputs(y4, at < n ? (double)in[at] : 0.0);
        const vdouble y = direct_step(coefs(at), mv, x);
        if (at >= lag)
            out[at - lag] = (t_sample)y[NSEC - 1];
        y4 = y3, y3 = y2, y2 = y1, y1 = y;
    };
    /* at the steps where a lane starts or ends */
    auto edges = [&](t_int at) __attribute__((always_inline)) {
        if (at % LAG == 0 && at > 0 && at <= lag)
        {
            const int j = (int)(at / LAG);
            const vmask4 one = (vmask4){0, 1, 2, 3} == (long long)j;
            mv.x1 = cascade_pick(one, start.x1, mv.x1), mv.x2 = cascade_pick(one, start.x2, mv.x2);
            mv.y1 = cascade_pick(one, start.y1, mv.y1), mv.y2 = cascade_pick(one, start.y2, mv.y2);
        }
        if (at >= n && (at - n) % LAG == 0)
        {
            const int j = (int)((at - n) / LAG);
            m[j] = Memory{mv.x1[j], mv.x2[j], mv.y1[j], mv.y2[j]};
        }
    };
    t_int at = 0;
    for (; at <= lag && at < steps; at++)
        edges(at), stepped(at);
    for (; at < n; at++)
        stepped(at);
    for (; at < steps; at++)
        edges(at), stepped(at);
    m[NSEC - 1] = Memory{mv.x1[NSEC - 1], mv.x2[NSEC - 1], mv.y1[NSEC - 1], mv.y2[NSEC - 1]};
}

/* the control variant: every step on the sections' coefficients k[] */
template <int NSEC>
static inline __attribute__((always_inline)) void cascade_pipe_of(const Coefs *k, Memory *m,
    const t_sample *in, t_sample *out, t_int n)
{
    const sorvane::CoefsOf<vdouble> kv{cascade_lanes_of<NSEC>([&](int j) { return k[j].b0; }),
        cascade_lanes_of<NSEC>([&](int j) { return k[j].b1; }),
        cascade_lanes_of<NSEC>([&](int j) { return k[j].b2; }),
        cascade_lanes_of<NSEC>([&](int j) { return k[j].a1; }),
        cascade_lanes_of<NSEC>([&](int j) { return k[j].a2; })};
    cascade_lanes<NSEC>(m, in, out, n, [&](t_int) __attribute__((always_inline)) { return kv; });
}

#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static void cascade_pipe(const Coefs *k, Memory *m, int nsec, const t_sample *in,
    t_sample *out, t_int n)
{
    static_assert((int)sorvane::MAXSECTIONS == (int)L, "a lane for each section");
    switch (nsec)
    {
    case 2: cascade_pipe_of<2>(k, m, in, out, n); break;
    case 3: cascade_pipe_of<3>(k, m, in, out, n); break;
    default: cascade_pipe_of<4>(k, m, in, out, n); break;
    }
}

/* ------------------- the signal variant's pipeline --------------------- */

enum { EDGE = LAG * (L - 1) };  /* samples a lane runs ahead of its section's */

/* A chunk's design terms that the sections share, sample by sample: the
   sine and cosine of w0, the object's Q, and the level of the sections'
   gain (one share of the gain for all the sections of a gain type:
   cascade.h).  Each run has EDGE samples of room before and after it for
   the lanes outside their section's run, which read the edge samples. */
struct SweptChunk {
    float s[EDGE + CHUNK + EDGE], c[EDGE + CHUNK + EDGE], q[EDGE + CHUNK + EDGE],
        af[EDGE + CHUNK + EDGE];
    float w0[CHUNK];
    t_sample gk[CHUNK];
};

/* the coefficients of the last RING steps, section j's in lane j, step at
   in at % RING: enough for the steps designed ahead, and for each
   section's last sample after the chunk */
enum { RING = 16 };
struct SweptCoefs {
    vdouble b0[RING], b1[RING], b2[RING], a1[RING], a2[RING];
};

/* p[at - LAG j] in lane j: what section j works on at step at */
static inline __attribute__((always_inline)) vfloat cascade_skewed(const float *p, t_int at)
{
    return vfloat{p[at], p[at - LAG], p[at - 2 * LAG], p[at - 3 * LAG]};
}

/* the sections' rules in lanes: a Q of its own (fixed, in qfix), or the
   object's as it is (unit), or the object's times qscale */
typedef int32_t vmaskf __attribute__((vector_size(16)));
struct SweptRule {
    vmaskf fixed, unit;
    vfloat qfix;
    vdouble qscale;
};

static SweptRule cascade_swept_rule(const sorvane::SectionRule *r, int nsec)
{
    SweptRule v;
    for (int j = 0; j < L; j++)
    {
        /* (lanes past the last section: a Q of 1) */
        const sorvane::SectionRule k = j < nsec ? r[j] : sorvane::SectionRule{true, 1, 1, 1};
        v.fixed[j] = k.fixed ? -1 : 0, v.unit[j] = k.qscale == 1 ? -1 : 0;
        v.qfix[j] = k.q, v.qscale[j] = k.qscale;
    }
    return v;
}

/* the lanes' section Qs for the object's Q objq (per lane: the sample
   its section works on) */
static inline __attribute__((always_inline)) vfloat cascade_section_q(const SweptRule &r,
    vfloat objq)
{
    const vfloat scaled = sorvane::narrow(sorvane::widen(objq) * r.qscale);
    return r.fixed ? r.qfix : r.unit ? objq : scaled;
}

/* one chunk (L <= n <= CHUNK) of type T through the NSEC sections, their
   memory m[], on the shared terms in w, the level's terms lv where the
   gain stays the same (else MOVING: a level per sample in w.af), and
   where the object's Q stays the same (ONEQ, in a routine built for FMA)
   each section's alpha without its division; last[j], section j's
   coefficients of the chunk's last sample */
template <int T, int NSEC, bool MOVING, bool ONEQ>
static inline __attribute__((always_inline)) void cascade_swept_chunk(const SweptChunk &w,
    SweptCoefs &k, const SweptRule &r, const sorvane::LevelOf<vdouble> &lv, Memory *m,
    const t_sample *in, t_sample *out, t_int n, Coefs *last)
{
    const t_int steps = n + LAG * (NSEC - 1);
    [[maybe_unused]] const vdouble qone =
        ONEQ ? sorvane::design_q(cascade_section_q(r, vfloat{} + w.q[EDGE])) : vdouble{};
    [[maybe_unused]] const vdouble minusb = -(qone + qone),
        rb = ONEQ ? 1.0 / (qone + qone) : vdouble{};
    auto design = [&](t_int at) __attribute__((always_inline)) {
        const t_int i = EDGE + at;
        const vdouble sd = sorvane::widen(cascade_skewed(w.s, i));
        vdouble qd, alpha;
        if constexpr (ONEQ)
        {
#ifdef SORVANE_PIPELINED
            qd = qone, alpha = alpha_by_reciprocal(sd, minusb, rb);
#endif
        }
        else
        {
            qd = sorvane::design_q(cascade_section_q(r, cascade_skewed(w.q, i)));
            alpha = sorvane::design_alpha(sd, qd);
        }
        const auto kv = sorvane::design_type<T>(sorvane::widen(cascade_skewed(w.c, i)), alpha,
            qd, MOVING ? sorvane::design_level_terms<T>(cascade_skewed(w.af, i)) : lv);
        const t_int b = at % RING;
        k.b0[b] = kv.b0, k.b1[b] = kv.b1, k.b2[b] = kv.b2, k.a1[b] = kv.a1, k.a2[b] = kv.a2;
    };
    /* each step's coefficients AHEAD steps before the recursion takes
       them, so that their divisions run alongside the recursion between */
    enum { AHEAD = 2 * LAG };
    static_assert(AHEAD < RING && LAG * (L - 1) < RING, "room in the ring");
    for (t_int at = 0; at < AHEAD && at < steps; at++)
        design(at);
    cascade_lanes<NSEC>(m, in, out, n, [&](t_int at) __attribute__((always_inline)) {
        if (at + AHEAD < steps)
            design(at + AHEAD);
        const t_int b = at % RING;
        return sorvane::CoefsOf<vdouble>{k.b0[b], k.b1[b], k.b2[b], k.a1[b], k.a2[b]};
    });
    for (int j = 0; j < NSEC; j++)
    {
        const t_int b = (n - 1 + LAG * j) % RING;
        last[j] = Coefs{k.b0[b][j], k.b1[b][j], k.b2[b][j], k.a1[b][j], k.a2[b][j]};
    }
}

/* the shared terms of a chunk of n samples (L <= n <= CHUNK), every
   parameter read; true if the level moves (w.af), else its one level in
   *la; *oneq if the object's Q stays the same and every section's is
   finite */
static bool cascade_swept_terms(SweptChunk &w, float sr, int type, const SweptRule &r,
    const sorvane::SectionRule &r0, t_sorvane_channel *const *sec, int nsec,
    const t_sample *freq, const t_sample *q, const t_sample *gain, t_int n, float *la,
    bool *oneq)
{
    const t_int whole = n / L * L, nv = (n + L - 1) / L * L;
    for (t_int i = 0; i < whole; i += L)
        store(w.w0 + i, sorvane::design_w0(params(freq + i), sr));
    for (t_int i = whole; i < nv; i++)
        w.w0[i] = sorvane::design_w0((float)freq[i < n ? i : n - 1], sr);
    sorvane_sincos_current()(w.w0, w.s + EDGE, w.c + EDGE, nv);
    for (t_int i = 0; i < n; i++)
        w.q[EDGE + i] = (float)q[i];
    *oneq = steady(q, n);
    const vfloat qs = cascade_section_q(r, vfloat{} + w.q[EDGE]);
    for (int j = 0; j < L; j++)
        *oneq = *oneq && std::isfinite(qs[j]);
    bool moving = false;
    *la = 1.0f;
    if (sorvane::type_uses_gain(type))
    {
        for (t_int i = 0; i < n; i++)
            w.gk[i] = r0.section_gain((float)gain[i]);
        moving = !steady(w.gk, n);
        if (moving)
            sorvane_levels(w.gk, n, nv, w.af + EDGE);
        else
            for (int k = 0; k < nsec; k++)
                *la = sorvane_level(sec[k], w.gk[0]);
    }
    /* the edges, the first and last sample over again */
    for (float *p : {w.s, w.c, w.q, w.af})
        for (t_int j = 0; j < EDGE && (p != w.af || moving); j++)
            p[j] = p[EDGE], p[EDGE + n + j] = p[EDGE + n - 1];
    return moving;
}

/* n samples (n >= L) of the object's type through its nsec sections, a
   chunk at a time; FMA: in a routine built for it */
template <bool FMA>
static inline __attribute__((always_inline)) void cascade_swept_of(const t_sorvane *x,
    const sorvane::SectionRule *rule, t_sorvane_channel *const *sec, Memory *m, int nsec,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n, Coefs *last)
{
    SweptChunk w;
    SweptCoefs k;
    const SweptRule r = cascade_swept_rule(rule, nsec);
    for (t_int at = 0; at < n;)
    {
        /* (a short last chunk is never shorter than L) */
        t_int len = n - at <= (t_int)CHUNK ? n - at : (t_int)CHUNK;
        if (n - at > (t_int)CHUNK && n - at - CHUNK < L)
            len = CHUNK - L;
        float la;
        bool oneq;
        const bool moving = cascade_swept_terms(w, x->x_sr, x->x_type, r, rule[0], sec, nsec,
            freq + at, q + at, gain + at, len, &la, &oneq);
        sorvane::with_type(x->x_type, [&](auto t) __attribute__((always_inline)) {
            constexpr int T = t.value;
            const auto lv = sorvane::design_level_terms<T>(vfloat{la, la, la, la});
            auto run = [&](auto ns) __attribute__((always_inline)) {
                constexpr int NS = ns.value;
                if (FMA && oneq)
                {
                    if (sorvane::type_uses_gain(T) && moving)
                        cascade_swept_chunk<T, NS, true, FMA>(w, k, r, lv, m, in + at,
                            out + at, len, last);
                    else
                        cascade_swept_chunk<T, NS, false, FMA>(w, k, r, lv, m, in + at,
                            out + at, len, last);
                }
                else if (sorvane::type_uses_gain(T) && moving)
                    cascade_swept_chunk<T, NS, true, false>(w, k, r, lv, m, in + at, out + at,
                        len, last);
                else
                    cascade_swept_chunk<T, NS, false, false>(w, k, r, lv, m, in + at, out + at,
                        len, last);
            };
            switch (nsec)
            {
            case 2: run(std::integral_constant<int, 2>{}); break;
            case 3: run(std::integral_constant<int, 3>{}); break;
            default: run(std::integral_constant<int, 4>{}); break;
            }
            return 0;
        });
        at += len;
    }
}

#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static void cascade_swept(const t_sorvane *x, const sorvane::SectionRule *rule,
    t_sorvane_channel *const *sec, Memory *m, int nsec, const t_sample *in,
    const t_sample *freq, const t_sample *q, const t_sample *gain, t_sample *out, t_int n,
    Coefs *last)
{
    cascade_swept_of<false>(x, rule, sec, m, nsec, in, freq, q, gain, out, n, last);
}

#ifdef SORVANE_PIPELINED
/* where the four-lane kernel with fused steps is in use (process.cpp's
   map: the pipelined path), the CPU has FMA */
__attribute__((target("avx2,fma"))) static void cascade_swept_fma(const t_sorvane *x,
    const sorvane::SectionRule *rule, t_sorvane_channel *const *sec, Memory *m, int nsec,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n, Coefs *last)
{
    cascade_swept_of<true>(x, rule, sec, m, nsec, in, freq, q, gain, out, n, last);
}
#endif

/* the signal variant's sections in lanes, where the block is theirs: the
   direct form in every section, parameters that move, and n >= L; false
   if not, the block untouched */
static bool cascade_signal_lanes(t_sorvane *x, int c, const sorvane::SectionRule *rule,
    int nsec, const bool *form, const t_sample *in, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_sample *out, t_int n)
{
    /* (two sections, half the lanes, run faster one after another) */
    if (nsec < 3 || n < L)
        return false;
    for (int k = 0; k < nsec; k++)
        if (form[k])
            return false;
    if (steady(freq, n) && steady(q, n)
        && (!sorvane::type_uses_gain(x->x_type) || steady(gain, n)))
        return false;
    /* the sections' designs keep the last sample's parameters: read
       before any output is written */
    const t_float lf = freq[n - 1], lq = q[n - 1], lg = gain[n - 1];
    t_sorvane_channel *sec[sorvane::MAXSECTIONS];
    Memory mm[sorvane::MAXSECTIONS];
    Coefs last[sorvane::MAXSECTIONS];
    for (int k = 0; k < nsec; k++)
        sec[k] = sorvane_section(x, c, k), mm[k] = memory_of(sec[k]);
#ifdef SORVANE_PIPELINED
    if (sorvane_sincos_current() == sorvane_sincos_kind(SINCOS_FUSED4))
        cascade_swept_fma(x, rule, sec, mm, nsec, in, freq, q, gain, out, n, last);
    else
#endif
        cascade_swept(x, rule, sec, mm, nsec, in, freq, q, gain, out, n, last);
    for (int k = 0; k < nsec; k++)
    {
        keep_memory(sec[k], mm[k]);
        sorvane_keep_design(x, sec[k], lf, rule[k].section_q(lq), rule[k].section_gain(lg),
            last[k]);
    }
    return true;
}

void sorvane_cascade_arg(t_sorvane *x, int c, const t_sample *in, t_sample *out, t_int n,
    bool svf)
{
    sorvane::SectionRule rule[sorvane::MAXSECTIONS];
    const int nsec = cascade_rules(x, rule);
    /* each section's Q and gain in the record for its block, which the
       one-section routines read there */
    const t_float q = x->x_q, gain = x->x_gain;
    bool form[sorvane::MAXSECTIONS], any = svf;
    form[0] = svf;
    for (int k = 1; k < nsec; k++)
        any |= form[k] = sorvane_svf_begin(x, sorvane_section(x, c, k));
    if (!any && nsec > 1)
    {
        Coefs kk[sorvane::MAXSECTIONS];
        Memory mm[sorvane::MAXSECTIONS];
        for (int k = 0; k < nsec; k++)
        {
            t_sorvane_channel *s = sorvane_section(x, c, k);
            sorvane_design_for(x, s, x->x_freq, rule[k].section_q(q),
                rule[k].section_gain(gain));
            kk[k] = coefs_of(s), mm[k] = memory_of(s);
        }
        if (n <= 0)
            return;
        cascade_pipe(kk, mm, nsec, in, out, n);
        for (int k = 0; k < nsec; k++)
            keep_memory(sorvane_section(x, c, k), mm[k]);
        return;
    }
    for (int k = 0; k < nsec; k++)
    {
        t_sorvane_channel *s = sorvane_section(x, c, k);
        x->x_q = rule[k].section_q(q), x->x_gain = rule[k].section_gain(gain);
        sorvane_arg_block(x, s, s, k ? out : in, out, n, form[k]);
    }
    x->x_q = q, x->x_gain = gain;
}

bool sorvane_cascade_room(t_sorvane *x, int nsec, int align, int nchans, bool signal)
{
    enum { PER = sorvane::MAXSECTIONS - 1, RUNS = 5 };
    if (nsec <= 1 && align != sorvane::LINKWITZ_RILEY)
        return true;
    if (nsec > 1 && nchans > x->x_secn)
    {
        t_sorvane_channel *s = (size_t)nchans <= SIZE_MAX / (PER * sizeof(t_sorvane_channel)) ?
            (t_sorvane_channel *)getbytes((size_t)nchans * PER * sizeof(t_sorvane_channel)) : 0;
        if (!s)
            return false;
        /* (getbytes clears the new channels' sections) */
        if (x->x_sec)
        {
            memcpy(s, x->x_sec, (size_t)x->x_secn * PER * sizeof(t_sorvane_channel));
            freebytes(x->x_sec, (size_t)x->x_secn * PER * sizeof(t_sorvane_channel));
        }
        x->x_sec = s, x->x_secn = nchans;
    }
    const int len = x->x_blockn > 0 ? x->x_blockn : 64;
    if (signal && x->x_cbufn < len)
    {
        t_sample *b = (size_t)len <= SIZE_MAX / (RUNS * sizeof(t_sample)) ?
            (t_sample *)getbytes((size_t)len * RUNS * sizeof(t_sample)) : 0;
        if (!b)
            return false;
        if (x->x_cbuf)
            freebytes(x->x_cbuf, (size_t)x->x_cbufn * RUNS * sizeof(t_sample));
        x->x_cbuf = b, x->x_cbufn = len;
    }
    return true;
}

void sorvane_cascade_free(t_sorvane *x)
{
    if (x->x_sec)
        freebytes(x->x_sec, (size_t)x->x_secn * (sorvane::MAXSECTIONS - 1)
            * sizeof(t_sorvane_channel));
    if (x->x_cbuf)
        freebytes(x->x_cbuf, (size_t)x->x_cbufn * 5 * sizeof(t_sample));
    x->x_sec = 0, x->x_secn = 0, x->x_cbuf = 0, x->x_cbufn = 0;
}
