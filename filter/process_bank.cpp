/* sorvane~: the N channels of a multichannel object in one block routine:
 * the control variant's, in either form, and the signal variant's when
 * frequency, Q and gain have one channel for all.
 *
 * The channels share type and parameters, so one design serves them all
 * (per block, or per sample in chunks as one channel's moving design
 * does): the first channel's.  Their recursions run in the lanes of
 * vectors (bank_lanes.h), every channel as a one-channel object renders
 * it, bit for bit.  Nothing here allocates or calls the host. */
#include "bank.h"
#include "block.h"
#include "flush_to_zero.h"
#ifdef SORVANE_BANK

/* one channel, the one-channel loop */
static void bank_one(const Coefs &k, t_sorvane_channel *r, const t_sample *in, t_sample *out,
    t_int n)
{
    Memory m = memory_of(r);
    for (t_int i = 0; i < n; i++)
        out[i] = step(k, m, in[i]);
    keep_memory(r, m);
}

/* the routines of each kind, by design */
#define SORVANE_BANK_ENTRY(NAME) sorvane_bank_##NAME,
#define SORVANE_BANK_ENTRY_AVX512(NAME) sorvane_bank_##NAME##_avx512,
static const t_bank_run bank_routines[BANK_KINDS][BANK_DESIGNS] = {
    {SORVANE_BANK_DESIGNS(SORVANE_BANK_ENTRY)},
#ifdef SORVANE_BANK_AVX512
    {SORVANE_BANK_DESIGNS(SORVANE_BANK_ENTRY_AVX512)},
#endif
};
#undef SORVANE_BANK_ENTRY
#undef SORVANE_BANK_ENTRY_AVX512

/* does this CPU run that kind? */
static bool bank_runs(int kind)
{
    switch (kind)
    {
    case BANK_VECTORS: return true;
#ifdef SORVANE_BANK_AVX512
    case BANK_AVX512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#endif
    default: return false;
    }
}

/* the routines in use: the fastest this CPU runs, unless a test has asked
   for another */
static const t_bank_run *bank_in_use = bank_routines[BANK_VECTORS];

bool sorvane_bank_use(int kind)
{
    if (!bank_runs(kind))
        return false;
    bank_in_use = bank_routines[kind];
    return true;
}

/* a run on what b holds */
static void bank_now(const BankDesign &b, t_sorvane *x, const t_sample *in, t_sample *out,
    t_int n, t_int at, t_int len, int nchans)
{
    const int d = b.svfchunk ? BANK_SVF_CHUNK : b.svf ? BANK_SVF_FIXED :
        b.chunk ? BANK_CHUNK : BANK_FIXED;
    bank_in_use[d](b, x, in, out, n, at, len, nchans);
}

void sorvane_bank_setup(void)
{
    if (!sorvane_bank_use(BANK_AVX512))
        sorvane_bank_use(BANK_VECTORS);
}

/* At a block's start every channel's memory goes into the form asked for,
   from the design it was made under; from then on the channels run on the
   first one's design, and the others hold none of their own (a channel
   that ran on its own before, with parameters of its own, drops it).
   True if that is the state-variable form. */
static bool bank_begin(t_sorvane *x, int nchans)
{
    bool svf = false;
    for (int c = 0; c < nchans; c++)
    {
        t_sorvane_channel *r = sorvane_chan(x, c);
        svf = sorvane_svf_begin(x, r);
        if (c)
            r->x_kvalid = 0;
    }
    return svf;
}

t_int *sorvane_arg_bank_perform(t_int *w)
{
    const t_sample *in = (const t_sample *)(w[1]);
    t_sample *out = (t_sample *)(w[2]);
    const t_int n = w[3];
    const int nchans = (int)w[4];
    t_sorvane *x = (t_sorvane *)(w[5]);
    sorvane::FlushToZero ftz;
    if (sorvane_cascaded(x))
    {
        /* a cascade: channel by channel, the last first, as one-channel
           objects */
        for (int c = nchans - 1; c >= 0; c--)
            sorvane_cascade_arg(x, c, in + (size_t)c * n, out + (size_t)c * n, n,
                sorvane_svf_begin(x, sorvane_chan(x, c)));
        return w + 6;
    }
    const size_t len = (size_t)nchans * (size_t)n;
    const bool apart = in == out || in + len <= out || out + len <= in;
    t_sorvane_channel *c0 = &x->x_chan0;
    if (bank_begin(x, nchans))
    {
        if (n <= 0)
            return w + 6;
        /* the design (the same for all) and each channel's memory carried
           over a change of Q or gain, then the recursions in lanes */
        const sorvane::Svf v = sorvane_svf_arg_design(x, c0, c0);
        for (int c = 1; c < nchans; c++)
            sorvane_svf_arg_design(x, c0, sorvane_chan(x, c));
        if (apart)
        {
            bank_now({nullptr, nullptr, &v, nullptr}, x, in, out, n, 0, n, nchans);
            for (int c = 0; c < nchans; c++)
                sorvane_svf_settle(sorvane_chan(x, c));
        }
        else    /* (each block settles its own memory) */
            for (int c = nchans - 1; c >= 0; c--)
                sorvane_svf_arg_block(x, c0, sorvane_chan(x, c), in + (size_t)c * n,
                    out + (size_t)c * n, n);
        return w + 6;
    }
    /* every channel has the first one's type and parameters */
    sorvane_calc(x);
    if (n <= 0)
        return w + 6;
    const Coefs k = coefs_of(c0);
    if (apart)
        bank_now({&k, nullptr, nullptr, nullptr}, x, in, out, n, 0, n, nchans);
    else    /* an output partly over the input: channel by channel, the last first */
        for (int c = nchans - 1; c >= 0; c--)
            bank_one(k, sorvane_chan(x, c), in + (size_t)c * n, out + (size_t)c * n, n);
    return w + 6;
}

/* ---------------- signal variant, parameters shared ------------------- */

/* may the output (nchans runs of n samples) be written with p (n samples)
   read a chunk ahead?  Disjoint, or p on the start of one of the runs,
   whose samples are written only after the chunk's parameters are read */
static bool bank_apart(const t_sample *out, const t_sample *p, t_int n, int nchans)
{
    const size_t len = (size_t)nchans * (size_t)n;
    return p + n <= out || out + len <= p || (p >= out && (size_t)(p - out) % (size_t)n == 0);
}

/* The state-variable form's block of n >= 4 samples, each channel as its
   own block routine runs it (sorvane_svf_block), the recursions in lanes
   wherever that routine runs on one design or on a chunk's: a block where
   nothing moves, and chunks whose Q (and a gain type's gain) stay those
   of the sample before.  Chunks where they move run channel by channel,
   sample by sample.  Each chunk's parameters are copied before any of its
   output is written.  False, with nothing done, where the channels do not
   all hold the same Q and gain (a channel new since the last block has
   its first sample's): each channel's routine runs then. */
static bool bank_svf_block(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, int nchans)
{
    t_sorvane_channel *c0 = &x->x_chan0;
    const t_float q0 = c0->x_sqvalid ? c0->x_sq : q[0], g0 = c0->x_sqvalid ? c0->x_sg : gain[0];
    for (int c = 0; c < nchans; c++)
    {
        const t_sorvane_channel *r = sorvane_chan(x, c);
        const bool valid = r->x_sqvalid;
        if (bits(valid ? r->x_sq : q[0]) != bits(q0) || bits(valid ? r->x_sg : gain[0]) != bits(g0))
            return false;
    }
    for (int c = 0; c < nchans; c++)
    {
        t_sorvane_channel *r = sorvane_chan(x, c);
        sorvane_svf_retype(x, c0, r, freq, q, gain);
        if (!r->x_sqvalid)
            r->x_sf = freq[0];
        r->x_sq = q0, r->x_sg = g0, r->x_sqvalid = 1;
    }
    const bool usesgain = sorvane::type_uses_gain(x->x_type);
    /* do q[0 .. len - 1] (and a gain type's gain) hold the channels' Q and
       gain, and the frequencies fp step on from the first channel's without
       a jump? */
    auto held = [&](const t_sample *fp, const t_sample *qp, const t_sample *gp, t_int len) {
        return bits(qp[0]) == bits(c0->x_sq) && steady(qp, len)
            && (!usesgain || (bits(gp[0]) == bits(c0->x_sg) && steady(gp, len)))
            && sorvane_svf_smooth(c0->x_sf, fp, len);
    };
    if (steady(freq, n) && held(freq, q, gain, n))
    {
        /* nothing moves: one design */
        const t_sample f = freq[0], g = gain[n - 1];
        const sorvane::Svf v = sorvane_svf_coefs(x, c0, f, c0->x_sq, c0->x_sg);
        bank_now({nullptr, nullptr, &v, nullptr}, x, in, out, n, 0, n, nchans);
        for (int c = 0; c < nchans; c++)
        {
            t_sorvane_channel *r = sorvane_chan(x, c);
            r->x_sf = f, r->x_sg = g;
        }
    }
    else
    {
        SvfCoefs k;
        alignas(16) float pf[CHUNK], pq[CHUNK], pg[CHUNK];
        for (t_int at = 0; at < n; at += CHUNK)
        {
            const t_int cl = n - at < CHUNK ? n - at : (t_int)CHUNK;
            for (t_int i = 0; i < cl; i++)
                pf[i] = freq[at + i], pq[i] = q[at + i], pg[i] = gain[at + i];
            if (held(pf, pq, pg, cl))
            {
                sorvane_svf_chunk_coefs(k, x, pf, c0->x_sq, c0->x_sg, cl);
                bank_now({nullptr, nullptr, nullptr, &k}, x, in, out, n, at, cl, nchans);
                /* (a type without gain keeps the last gain) */
                for (int c = 0; c < nchans; c++)
                {
                    t_sorvane_channel *r = sorvane_chan(x, c);
                    r->x_sf = pf[cl - 1];
                    if (!usesgain)
                        r->x_sg = pg[cl - 1];
                }
            }
            else    /* (each sample designed once, for the first channel) */
                for (int c = 0; c < nchans; c++)
                    sorvane_svf_samples(x, c0, sorvane_chan(x, c), in + (size_t)c * n + at,
                        pf, pq, pg, out + (size_t)c * n + at, cl, k, c > 0);
        }
    }
    for (int c = 0; c < nchans; c++)
        sorvane_svf_settle(sorvane_chan(x, c));
    return true;
}

/* moving parameters: chunk by chunk, one design per sample for all
   channels, each chunk's parameters read before its output is written */
static void bank_chunks(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, int nchans)
{
    Chunk k;
    /* the chunk's parameters, copied before any of its output is written
       and padded to whole vectors with its last sample */
    alignas(16) float pf[CHUNK], pq[CHUNK], pg[CHUNK];
    for (t_int at = 0; at < n; at += CHUNK)
    {
        const t_int cl = n - at < CHUNK ? n - at : (t_int)CHUNK, nv = (cl + L - 1) / L * L;
        for (t_int i = 0; i < nv; i++)
        {
            const t_int j = at + (i < cl ? i : cl - 1);
            pf[i] = freq[j], pq[i] = q[j], pg[i] = gain[j];
        }
        sorvane::with_type(x->x_type, [&](auto t) {
            sorvane_chunk_design<t.value>(k, x->x_sr, &x->x_chan0, pf, pq, pg, nv,
                [](t_int) {});
        });
        bank_now({nullptr, &k, nullptr, nullptr}, x, in, out, n, at, cl, nchans);
    }
}

t_int *sorvane_bank_perform(t_int *w)
{
    const t_sample *in = (const t_sample *)(w[1]);
    const t_sample *freq = (const t_sample *)(w[2]);
    const t_sample *q = (const t_sample *)(w[3]);
    const t_sample *gain = (const t_sample *)(w[4]);
    t_sample *out = (t_sample *)(w[5]);
    const t_int n = w[6];
    const int nchans = (int)w[7];
    t_sorvane *x = (t_sorvane *)(w[8]);
    if (n <= 0)
        return w + 9;
    sorvane::FlushToZero ftz;
    /* the record keeps the last sample's parameters, read before any
       output is written */
    const t_float lf = freq[n - 1], lq = q[n - 1], lg = gain[n - 1];
    if (sorvane_cascaded(x))
    {
        for (int c = nchans - 1; c >= 0; c--)
            sorvane_cascade_signal(x, c, in + (size_t)c * n, freq, q, gain,
                out + (size_t)c * n, n, sorvane_svf_begin(x, sorvane_chan(x, c)));
        x->x_freq = lf, x->x_q = lq, x->x_gain = lg;
        return w + 9;
    }
    const size_t len = (size_t)nchans * (size_t)n;
    const bool usesgain = sorvane::type_uses_gain(x->x_type);
    t_sorvane_channel *c0 = &x->x_chan0;
    const bool svf = bank_begin(x, nchans);
    const bool lanes = n >= 4 && (in == out || in + len <= out || out + len <= in)
        && bank_apart(out, freq, n, nchans) && bank_apart(out, q, n, nchans)
        && bank_apart(out, gain, n, nchans);
    bool done = lanes;
    if (lanes && svf)
        done = bank_svf_block(x, in, freq, q, gain, out, n, nchans);
    else if (lanes && steady(freq, n) && steady(q, n) && (!usesgain || steady(gain, n)))
    {
        sorvane_design_for(x, c0, lf, lq, lg);
        const Coefs k = coefs_of(c0);
        bank_now({&k, nullptr, nullptr, nullptr}, x, in, out, n, 0, n, nchans);
    }
    else if (lanes)
    {
        bank_chunks(x, in, freq, q, gain, out, n, nchans);
        /* the last sample's design, as the one-channel routine leaves it */
        sorvane_design_for(x, c0, lf, lq, lg);
    }
    /* short blocks, unusual layouts and (in the state-variable form)
       channels that differ in Q or gain: channel by channel, the last
       first, as one-channel objects */
    if (!done)
        for (int c = nchans - 1; c >= 0; c--)
            sorvane_signal_block(x, c0, sorvane_chan(x, c), in + (size_t)c * n, freq, q, gain,
                out + (size_t)c * n, n, svf);
    x->x_freq = lf, x->x_q = lq, x->x_gain = lg;
    return w + 9;
}
#endif /* SORVANE_BANK */
