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
 * there), and so does a change of a gain type's gain.  So where either
 * changes, the memory is replaced by the one that
 * continues the last inputs and outputs under the new settings, as the
 * direct form goes on, scaled down to the size of the memory it replaces
 * where it is larger: the replacement never adds to the memory's size
 * (the norm in which the step cannot grow it), and the bound holds under
 * any motion. */
#include <cmath>
#include <cstdint>
#include <cstring>
#include "sorvane~.h"

using sorvane::Svf;

static inline uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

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
    const bool finite = std::isfinite(m.s1) && std::isfinite(m.s2)
        && std::isfinite(m.y1) && std::isfinite(m.y2)
        && std::isfinite(m.x1) && std::isfinite(m.x2);
    x->x_s1 = finite ? m.s1 : 0;
    x->x_s2 = finite ? m.s2 : 0;
    x->x_x1 = finite ? m.x1 : 0;
    x->x_x2 = finite ? m.x2 : 0;
    x->x_y1 = finite ? m.y1 : 0;
    x->x_y2 = finite ? m.y2 : 0;
}

/* y = (d x + c1 s1) + c2 s2, then the memory steps on */
static inline t_sample svf_step(const Svf &v, SvfMemory &m, t_sample in)
{
    const double xin = in;
    const double y = (v.d * xin + v.c1 * m.s1) + v.c2 * m.s2;
    sorvane::svf_advance(v, xin, m.s1, m.s2);
    m.x2 = m.x1, m.x1 = xin;
    m.y2 = m.y1, m.y1 = y;
    return (t_sample)y;
}

/* where Q or gain has changed: the memory that continues the past under v, scaled
   down to the size of the one in use where it is larger */
static inline void svf_requalify(const Svf &v, SvfMemory &m)
{
    double t1, t2;
    if (!sorvane::svf_memory_of(v, m.x1, m.x2, m.y1, m.y2, t1, t2))
        return;
    const double now = m.s1 * m.s1 + m.s2 * m.s2, then = t1 * t1 + t2 * t2;
    const double f = then <= now ? 1.0 : std::sqrt(now / then);
    m.s1 = t1 * f, m.s2 = t2 * f;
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
        return x->x_svfon;
    x->x_svfon = x->x_svf;
    if (x->x_svfon)
    {
        /* the memory that continues the direct form's past, under the
           settings that made it */
        const bool kept = x->x_kvalid;
        const t_float q = kept ? x->x_kq : x->x_q;
        const Svf v = sorvane::svf_design(kept ? x->x_ktype : x->x_type,
            kept ? x->x_kfreq : x->x_freq, q, kept ? x->x_kgain : x->x_gain,
            kept ? x->x_ksr : x->x_sr);
        double s1 = 0, s2 = 0;
        if (!sorvane::svf_memory_of(v, x->x_x1, x->x_x2, x->x_y1, x->x_y2, s1, s2))
            s1 = s2 = 0;
        x->x_s1 = s1, x->x_s2 = s2;
        x->x_sq = q, x->x_sg = kept ? x->x_kgain : x->x_gain, x->x_sqvalid = 1;
    }
    /* (the other way, the direct form runs on from the past kept here) */
    return x->x_svfon;
}

/* has the mix moved from Q q0 and gain g0 to q and g? */
static inline bool svf_moved(int type, uint32_t q0, uint32_t g0, t_float q, t_float g)
{
    return bits(q) != q0 || (sorvane::type_uses_gain(type) && bits(g) != g0);
}

void sorvane_svf_arg_block(t_sorvane *x, const t_sample *in, t_sample *out, t_int n)
{
    const Svf v = svf_coefs(x, x->x_freq, x->x_q, x->x_gain);
    SvfMemory m = svf_memory(x);
    if (x->x_sqvalid && svf_moved(x->x_type, bits(x->x_sq), bits(x->x_sg), x->x_q, x->x_gain))
        svf_requalify(v, m);
    x->x_sq = x->x_q, x->x_sg = x->x_gain, x->x_sqvalid = 1;
    for (t_int i = 0; i < n; i++)
        out[i] = svf_step(v, m, in[i]);
    svf_keep(x, m);
}

void sorvane_svf_block(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    SvfMemory m = svf_memory(x);
    uint32_t lq = bits(x->x_sqvalid ? x->x_sq : q[0]);
    uint32_t lg = bits(x->x_sqvalid ? x->x_sg : gain[0]);
    for (t_int i = 0; i < n; i++)
    {
        /* every parameter of sample i is read before its output is written */
        const t_sample xin = in[i], f = freq[i], qi = q[i], g = gain[i];
        const Svf &v = svf_coefs(x, f, qi, g);
        if (svf_moved(x->x_type, lq, lg, qi, g))
            svf_requalify(v, m);
        lq = bits(qi), lg = bits(g);
        out[i] = svf_step(v, m, xin);
        x->x_freq = f, x->x_q = qi, x->x_gain = g;
    }
    if (n > 0)
        x->x_sq = x->x_q, x->x_sg = x->x_gain, x->x_sqvalid = 1;
    svf_keep(x, m);
}
