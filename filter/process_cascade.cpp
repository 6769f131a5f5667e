/* sorvane~: the block of a cascade, -order N and -lr N (cascade.h).  Each
 * section is a channel's state of its own (design cache, memory, form) and
 * runs through the one-section block routines on its own Q and gain, the
 * sections one after another over the block, each on the output of the one
 * before.  Nothing here allocates or calls the host but the room routine,
 * which runs in methods and DSP starts. */
#include <cstring>
#include "sorvane~.h"
#include "cascade.h"

/* the rule of each section of the object's cascade as it stands */
static int cascade_rules(const t_sorvane *x, sorvane::SectionRule *r)
{
    for (int k = 0; k < x->x_nsec; k++)
        r[k] = sorvane::cascade_rule(x->x_type, x->x_align, x->x_order, k);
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

void sorvane_cascade_arg(t_sorvane *x, int c, const t_sample *in, t_sample *out, t_int n,
    bool svf)
{
    sorvane::SectionRule rule[sorvane::MAXSECTIONS];
    const int nsec = cascade_rules(x, rule);
    /* each section's Q and gain in the record for its block, which the
       one-section routines read there */
    const t_float q = x->x_q, gain = x->x_gain;
    for (int k = 0; k < nsec; k++)
    {
        t_sorvane_channel *s = sorvane_section(x, c, k);
        const bool form = k ? sorvane_svf_begin(x, s) : svf;
        x->x_q = rule[k].section_q(q), x->x_gain = rule[k].section_gain(gain);
        sorvane_arg_block(x, s, s, k ? out : in, out, n, form);
    }
    x->x_q = q, x->x_gain = gain;
}

bool sorvane_cascade_room(t_sorvane *x, int nsec, int nchans, bool signal)
{
    enum { PER = sorvane::MAXSECTIONS - 1, RUNS = 5 };
    if (nsec <= 1)
        return true;
    if (nchans > x->x_secn)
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
