/* sorvane~ block routines: the direct-form-I recursion in double, with the
 * coefficients computed per block (control variant) or per sample (signal
 * variant).  Nothing here allocates or calls the host.
 *
 * Every output sample is what a plain per-sample evaluation gives, bit for
 * bit.  The speed comes from three things that do not change a result:
 * a design is not recomputed while its inputs are bit-identical; the signal
 * variant designs a group of samples at a time so that the double
 * arithmetic and the divisions run in vector registers; and the recursion
 * of one group runs interleaved with the sines and cosines of the next,
 * so that its latency hides behind their work. */
#include <cstdint>
#include <cstring>
#include "sorvane~.h"
#include "design.h"

using sorvane::Coefs;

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

enum { G = 8 };     /* samples designed together */

struct Group {
    double b0[G], b1[G], b2[G], a1[G], a2[G];
    Coefs at(int j) const { return Coefs{b0[j], b1[j], b2[j], a1[j], a2[j]}; }
};

/* Per-sample design and recursion of a whole block, by groups of G: the
   parameters of group g are read, its angles formed (vectorised), its
   sines, cosines and levels taken from the C library (each reused while its
   input is unchanged) interleaved with the recursion of group g - 1, then
   its coefficients formed (vectorised).  All parameters of a sample are read
   before its output is written, and no output is written before the
   parameters of its own group are read, so any vectors may be shared.
   Returns the last sample's coefficients. */
template <int T>
static inline __attribute__((always_inline)) Coefs sorvane_moving(t_sorvane *x,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n)
{
    constexpr bool usesgain = T >= sorvane::PEAKING;
    const float sr = x->x_sr;
    Group k[2];
    Memory m = memory_of(x);
    float w0[G], e[G], s[G], c[G], af[G], pf[G], pq[G], pg[G];
    double qd[G];
    /* last angle and exponent with their results; the start values are
       exact: sincosf(+0) is (+0, 1) and sqrtf(powf(10, +0)) is 1 */
    uint32_t lw = 0, le = 0;
    float ls = 0, lc = 1, la = 1;
    const t_int ng = (n + G - 1) / G;
    for (t_int g = 0; g < ng; g++)
    {
        const t_int at = g * G, left = n - at;
        const t_sample *fp = freq + at, *qp = q + at, *gp = gain + at;
        if (left < G)   /* a short last group: repeat its last sample */
        {
            for (int j = 0; j < G; j++)
            {
                t_int i = j < left ? j : left - 1;
                pf[j] = fp[i], pq[j] = qp[i], pg[j] = gp[i];
            }
            fp = pf, qp = pq, gp = pg;
        }
        for (int j = 0; j < G; j++)
        {
            w0[j] = sorvane::design_w0(fp[j], sr);
            qd[j] = sorvane::design_q(qp[j]);
            e[j] = usesgain ? sorvane::design_exponent(gp[j]) : 0.0f;
        }
        const Group &kp = k[(g + 1) & 1];
        const t_sample *ip = in + at - G;
        t_sample *op = out + at - G;
        for (int j = 0; j < G; j++)
        {
            uint32_t wb = bits(w0[j]);
            if (wb != lw)
            {
                sorvane::design_sincos(w0[j], &ls, &lc);
                lw = wb;
            }
            s[j] = ls, c[j] = lc;
            if (usesgain)
            {
                uint32_t eb = bits(e[j]);
                if (eb != le)
                {
                    la = sorvane::design_level_of(e[j]);
                    le = eb;
                }
            }
            af[j] = la;
            if (g > 0)
                op[j] = step(kp.at(j), m, ip[j]);
        }
        Group &kg = k[g & 1];
        for (int j = 0; j < G; j++)
        {
            Coefs kk = sorvane::design_type<T>(c[j],
                sorvane::design_alpha(s[j], qd[j]), qd[j], af[j]);
            kg.b0[j] = kk.b0, kg.b1[j] = kk.b1, kg.b2[j] = kk.b2;
            kg.a1[j] = kk.a1, kg.a2[j] = kk.a2;
        }
    }
    const Group &kl = k[(ng - 1) & 1];
    const t_int at = (ng - 1) * G, left = n - at;
    for (t_int j = 0; j < left; j++)
        out[at + j] = step(kl.at(j), m, in[at + j]);
    keep_memory(x, m);
    return kl.at(left - 1);
}

/* one copy for processors with 256-bit vectors, one for any x86-64 */
__attribute__((target_clones("avx2", "default")))
static Coefs sorvane_moving_type(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    switch (x->x_type)
    {
    default:
    case sorvane::LOWPASS: return sorvane_moving<sorvane::LOWPASS>(x, in, freq, q, gain, out, n);
    case sorvane::HIGHPASS: return sorvane_moving<sorvane::HIGHPASS>(x, in, freq, q, gain, out, n);
    case sorvane::BANDPASS: return sorvane_moving<sorvane::BANDPASS>(x, in, freq, q, gain, out, n);
    case sorvane::NOTCH: return sorvane_moving<sorvane::NOTCH>(x, in, freq, q, gain, out, n);
    case sorvane::ALLPASS: return sorvane_moving<sorvane::ALLPASS>(x, in, freq, q, gain, out, n);
    case sorvane::PEAKING: return sorvane_moving<sorvane::PEAKING>(x, in, freq, q, gain, out, n);
    case sorvane::LOWSHELF: return sorvane_moving<sorvane::LOWSHELF>(x, in, freq, q, gain, out, n);
    case sorvane::HIGHSHELF: return sorvane_moving<sorvane::HIGHSHELF>(x, in, freq, q, gain, out, n);
    }
}

/* are the parameters the design reads the same, bit for bit, all block? */
static bool sorvane_constant(int type, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_int n)
{
    const uint32_t f0 = bits(freq[0]), q0 = bits(q[0]), g0 = bits(gain[0]);
    uint32_t d = 0;
    for (t_int i = 0; i < n; i++)
        d |= (bits(freq[i]) ^ f0) | (bits(q[i]) ^ q0);
    if (sorvane::type_uses_gain(type))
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
    if (sorvane_constant(x->x_type, freq, q, gain, n))
    {
        x->x_freq = lf; x->x_q = lq; x->x_gain = lg;
        sorvane_calc(x);
        sorvane_fixed(x, in, out, n);
    }
    else
    {
        Coefs k = sorvane_moving_type(x, in, freq, q, gain, out, n);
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
