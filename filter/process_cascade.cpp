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
 * section's arithmetic, bit for bit.  Every other block (the signal
 * variant, the state-variable form) runs through the one-section block
 * routines, the sections one after another over the block.
 *
 * Nothing here allocates or calls the host but the room routine, which
 * runs in methods and DSP starts. */
#include <cstring>
#include "block.h"
#include "cascade.h"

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

static inline __attribute__((always_inline)) vdouble cascade_pick(vmask4 m, vdouble a, vdouble b)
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
    return __builtin_shufflevector(r, vdouble{x0, 0, 0, 0}, 4, 0, 1, 2);
}

/* n samples through the NSEC (2 .. L) sections k[] with memory m[], lane
   by lane.  Lane k runs from step LAG k, where its memory is put in, to
   step n - 1 + LAG k, after which its memory is taken out; before and
   after, it runs on whatever it is given, and nothing of it is kept.
   Every input sample is read before the output of its step is written,
   and the outputs trail the inputs, so out may be in. */
template <int NSEC>
static inline __attribute__((always_inline)) void cascade_pipe_of(const Coefs *k, Memory *m,
    const t_sample *in, t_sample *out, t_int n)
{
    /* (lanes past the last section: coefficients and memory 0, output 0) */
    auto lanes = [](auto field) __attribute__((always_inline)) {
        return vdouble{field(0), field(1), NSEC > 2 ? field(2) : 0.0,
            NSEC > 3 ? field(3) : 0.0};
    };
    const sorvane::CoefsOf<vdouble> kv{lanes([&](int j) { return k[j].b0; }),
        lanes([&](int j) { return k[j].b1; }), lanes([&](int j) { return k[j].b2; }),
        lanes([&](int j) { return k[j].a1; }), lanes([&](int j) { return k[j].a2; })};
    const MemoryOf<vdouble> start{lanes([&](int j) { return m[j].x1; }),
        lanes([&](int j) { return m[j].x2; }), lanes([&](int j) { return m[j].y1; }),
        lanes([&](int j) { return m[j].y2; })};
    MemoryOf<vdouble> mv = start;
    const t_int lag = LAG * (NSEC - 1), steps = n + lag;
    vdouble y1{}, y2{}, y3{}, y4{};     /* the outputs of the last LAG steps */
    auto stepped = [&](t_int at) __attribute__((always_inline)) {
        const vdouble x = cascade_inputs(y4, at < n ? (double)in[at] : 0.0);
        const vdouble y = direct_step(kv, mv, x);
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
