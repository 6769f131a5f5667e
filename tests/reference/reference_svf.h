/* An independent, deliberately plain model of the state-variable form for
 * the tests, written from its equations rather than from the module's
 * formulas:
 *
 * - design: each type's analogue prototype H(s) (filter/types.h's strings,
 *   written out below as numbers), mapped to z as the direct form maps it.
 *   The direct form's bilinear transform s -> (1/t) (1 - z^-1)/(1 + z^-1)
 *   uses t^2 = (1 - c)/(1 + c) in the even terms and t = s/(1 + c) in the
 *   odd ones (s, c the single-precision sine and cosine of w0, which are
 *   not exactly on the unit circle); with both kept apart the model has
 *   the direct form's response exactly, poles and zeros.
 * - step: the trapezoidal-integrator state-variable filter in its textbook
 *   form, integrator memories s1 (band) and s2 (low):
 *       v1 = a1 s1 + a2 (x - s2),  v2 = s2 + a2 s1 + a3 (x - s2),
 *       s1' = 2 v1 - s1,  s2' = 2 v2 - s2,
 *   a1 = 1/(1 + g (g + k)), a2 = g a1, a3 = g a2, and the output mixed
 *   from input, band and low outputs, y = m0 x + m1 v1 + m2 v2.
 * - carry-over: the memory that continues the last two inputs and outputs
 *   (solved from the step itself, which is affine in the memory), on a
 *   switch into this form (after exactly one block of the other form, no
 *   longer than the memory this form left with); the same continuation,
 *   scaled down to the length of the memory it replaces where it is
 *   longer, where the type, Q or a gain type's gain changes or the
 *   frequency steps by more than an octave; a memory that is no longer
 *   finite at a block's end starts again from silence.
 *
 * Precision.  What is fixed to the bit comes from the direct form's
 * model (reference_biquad.h): the held angle, its single-precision sine
 * and cosine, the level, and the direct-form step that runs on after a
 * switch back.  The state-variable form's own arithmetic has no fixed
 * order of operations, and the model evaluates it in an order of its own:
 * the module agrees with it to rounding, and tolerance() below says how
 * closely the tests hold it there. */
#ifndef SORVANE_REFERENCE_SVF_H
#define SORVANE_REFERENCE_SVF_H

#include <math.h>
#include <vector>
#include "reference_biquad.h"

namespace refsvf {

/* H(s) = (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0) */
struct Prototype { double n2, n1, n0, d2, d1, d0; };

/* filter/types.h's prototypes, k = 1/Q, A the level, r = sqrt(A); false
   for a code the model does not know */
inline bool prototype(int type, double k, double A, double r, Prototype &p)
{
    switch (type) {
    case 0: p = {0, 0, 1, 1, k, 1}; return true;                /* 1 / (s^2 + s/Q + 1) */
    case 1: p = {1, 0, 0, 1, k, 1}; return true;                /* s^2 / ... */
    case 2: p = {0, 1, 0, 1, k, 1}; return true;                /* s / ... */
    case 3: p = {1, 0, 1, 1, k, 1}; return true;                /* (s^2 + 1) / ... */
    case 4: p = {1, -k, 1, 1, k, 1}; return true;               /* (s^2 - s/Q + 1) / ... */
    case 5: p = {1, A * k, 1, 1, k / A, 1}; return true;        /* peaking */
    case 6: p = {A, A * r * k, A * A, A, r * k, 1}; return true;   /* low shelf */
    case 7: p = {A * A, A * r * k, A, 1, r * k, A}; return true;   /* high shelf */
    default: return false;
    }
}

/* the step's gains and the output's mix */
struct Coefs { double g, gk, a1, a2, a3, m0, m1, m2; };

/* The design.  Dividing H's denominator by d2 gives the filter's own,
 * s^2 + (d1/d2) s + d0/d2, so that g^2 = (d0/d2) t^2 and g k = (d1/d2) t;
 * and with high = x - (g k/g) v1 - v2, v1 = g (1 - z^-2)/D and
 * v2 = g^2 (1 + z^-1)^2 / D, H = (n2/d2) high + (n1 t/(d2 g)) v1 + (n0/d0) v2. */
inline Coefs design(int type, float freq, float q, float gain, float sr)
{
    float sn, cs, af = 1, sqaf = 1;
    ref::angle(freq, sr, &sn, &cs);
    if (ref::reads_gain(type))
        ref::level(gain, &af, &sqaf);
    const double s = sn, c = cs, k = 1 / ref::held_q(q);
    Prototype p;
    if (!prototype(type, k, af, sqaf, p))
        p = {NAN, NAN, NAN, NAN, NAN, NAN};
    const double t2 = (1 - c) / (1 + c), t = s / (1 + c);
    Coefs v;
    const double g2 = p.d0 / p.d2 * t2;
    v.g = sqrt(g2);
    v.gk = p.d1 / p.d2 * t;
    v.a1 = 1 / (1 + v.gk + g2);
    v.a2 = v.g * v.a1;
    v.a3 = v.g * v.a2;
    v.m0 = p.n2 / p.d2;
    v.m1 = (p.n1 / p.d2 * t - v.m0 * v.gk) / v.g;
    v.m2 = p.n0 / p.d0 - v.m0;
    return v;
}

/* the integrators */
struct Memory { double s1 = 0, s2 = 0; };

inline double step(const Coefs &v, Memory &m, double x)
{
    const double v3 = x - m.s2;
    const double v1 = v.a1 * m.s1 + v.a2 * v3;
    const double v2 = m.s2 + v.a2 * m.s1 + v.a3 * v3;
    m.s1 = 2 * v1 - m.s1;
    m.s2 = 2 * v2 - m.s2;
    return v.m0 * x + v.m1 * v1 + v.m2 * v2;
}

/* The memory with which v continues a past (ref::State: the last two
 * inputs and outputs, x1 and y1 the latest): the memory t two samples back
 * must give y2 from x2 and then y1 from x1.  Both outputs are affine in t,
 * y = y(0) + J t, read off the step at t = 0 and at the unit memories;
 * t then steps on by x2 and x1.  False where J is singular (the output does
 * not tell the memory) or the memory found is not finite. */
inline bool continuing(const Coefs &v, const ref::State &p, Memory &m)
{
    auto two = [&](Memory t, double xa, double xb, double y[2]) {
        y[0] = step(v, t, xa);
        y[1] = step(v, t, xb);
    };
    double y0[2], j1[2], j2[2];
    two(Memory{0, 0}, p.x2, p.x1, y0);
    two(Memory{1, 0}, 0, 0, j1);
    two(Memory{0, 1}, 0, 0, j2);
    const double r2 = p.y2 - y0[0], r1 = p.y1 - y0[1];
    const double det = j1[0] * j2[1] - j2[0] * j1[1];
    Memory t;
    t.s1 = (r2 * j2[1] - j2[0] * r1) / det;
    t.s2 = (j1[0] * r1 - j1[1] * r2) / det;
    if (det == 0 || !isfinite(t.s1) || !isfinite(t.s2))
        return false;
    step(v, t, p.x2);
    step(v, t, p.x1);
    m = t;
    return true;
}

/* the continuation of the past under v, no longer than the memory m */
/* t scaled down, where it is longer, to the length of m */
inline void no_longer(Memory &t, const Memory &m)
{
    const double now = hypot(m.s1, m.s2), then = hypot(t.s1, t.s2);
    const double f = then <= now ? 1 : now / then;
    t.s1 = t.s1 * f, t.s2 = t.s2 * f;
}

inline void requalify(const Coefs &v, const ref::State &p, Memory &m)
{
    Memory t;
    if (!continuing(v, p, t))
        return;
    no_longer(t, m);
    m = t;
}

struct Settings { int type; float freq, q, gain; };

/* One object (one channel) in either form, block by block:
 *     begin(svf, first); sample(settings, in) for each sample; end();
 * with svf the form asked for and first the block's first settings (or
 * all three in block()). */
struct Object {
    float sr;
    bool svf;               /* the form the memory is in */
    Memory s;
    ref::State past;        /* the last inputs and outputs (the direct form's memory) */
    Settings last{};        /* those of the last sample */
    bool ran = false;

    Object(bool svf_, float sr_) : sr(sr_), svf(svf_) {}

    bool svfran = false;    /* has the state-variable form run (or been switched into)? */
    int off = 0;            /* blocks in the direct form since it last ran, up to 2 */

    /* into the state-variable form: the memory that continues the past
       under the settings that made it (none yet: the first ones); after
       exactly one block of the direct form, no longer than the memory it
       left with, so that switching every block cannot pile up what the
       direct form grows by */
    void begin(bool want, const Settings &first)
    {
        if (want == svf)
        {
            if (!svf && off < 2)
                off++;
            return;
        }
        svf = want;
        if (!svf)
        {
            off = 1;
            return;
        }
        const Settings p = ran ? last : first;
        Memory t;
        if (!continuing(design(p.type, p.freq, p.q, p.gain, sr), past, t))
            t = Memory{};
        else if (svfran && off == 1)
            no_longer(t, s);
        s = t;
        last = p, ran = true, svfran = true;
    }

    /* Is this sample a change of setting, for which the memory is solved
       anew: a new type, Q or (for a type that reads it) gain, or a
       frequency more than an octave from the last sample's (a NaN is
       that far from anything)?  Smaller steps of the frequency are motion,
       under which the memory is left as it is. */
    static bool apart(float a, float b)
    {
        const float lo = 1.17549435e-38f;       /* the design holds frequencies there */
        a = a < lo ? lo : a, b = b < lo ? lo : b;
        return !(a <= 2 * b && b <= 2 * a);
    }
    bool moved(const Settings &now) const
    {
        return ran && (now.type != last.type || ref::bits(now.q) != ref::bits(last.q)
            || (ref::reads_gain(now.type) && ref::bits(now.gain) != ref::bits(last.gain))
            || apart(last.freq, now.freq));
    }

    /* one sample; the output before its rounding to float */
    double sample(const Settings &now, float in)
    {
        const double x = in;
        double y;
        if (svf)
        {
            const Coefs v = design(now.type, now.freq, now.q, now.gain, sr);
            if (moved(now))
                requalify(v, past, s);
            y = step(v, s, x);
            svfran = true;
            past.x2 = past.x1, past.x1 = x;
            past.y2 = past.y1, past.y1 = y;
        }
        else
        {
            ref::step(ref::design(now.type, now.freq, now.q, now.gain, sr), past, in);
            y = past.y1;
        }
        last = now, ran = true;
        return y;
    }

    /* a memory no longer finite starts again from silence */
    void end()
    {
        const double all[] = {s.s1, s.s2, past.x1, past.x2, past.y1, past.y2};
        bool finite = true;
        for (double d : all)
            finite = finite && isfinite(d);
        if (svf && !finite)
            s = Memory{}, past = ref::State{};
    }

    /* a block of n samples, settings(i) those of sample i */
    template <typename F> void block(bool want, F settings, const float *in, double *out, size_t n)
    {
        begin(want, settings(0));
        for (size_t i = 0; i < n; i++)
            out[i] = sample(settings(i), in[i]);
        end();
    }

    void clear() { s = Memory{}, past = ref::State{}; }
};

/* The tolerance of a run of the module against the model, over the size
 * of the run's signals.  Both evaluate the same equations in different
 * orders and agree to about 1e-15, but for the low shelf: there the module
 * scales g k by 1/sqrt(A) and mixes its band with sqrt(A) - 1/sqrt(A),
 * where the response has sqrt(A)/A and sqrt(A) (1 - 1/A); with the
 * single-precision sqrt(A) of the design, whose square is not A, these
 * differ by about 2^-24, so that the low shelf strays up to about 5e-8
 * from the direct form's response and the model on a steady setting, and
 * up to about 1.5e-6 where every parameter jumps at every sample (each
 * jump solving for the memory anew).  A wrong term of a formula strays by
 * far more. */
inline double tolerance(int type)
{
    return type == 6 ? 1e-5 : 1e-9;
}

/* the larger, a NaN (b on one side only) as infinitely far */
inline double worse(double a, double b)
{
    return isnan(b) ? INFINITY : (a > b ? a : b);
}

/* How far a run of the module strays from the model's: its worst output
 * beyond that output's own rounding to float (or flush to zero), and the
 * distance of its integrators at the end, each over the size of the run's
 * signals: the peak of the finite inputs, of the model's finite outputs
 * and of its integrators at the end.  Outputs equal, or not finite on
 * both sides, do not stray (which of NaN and an infinity follows an
 * infinite input depends on the order of the operations). */
struct Stray { double out = 0, memory = 0; };

inline Stray stray(const std::vector<float> &got, const std::vector<double> &want,
    const std::vector<float> &in, Memory have, Memory m)
{
    double top = hypot(m.s1, m.s2);
    for (double y : want)
        top = isfinite(y) && fabs(y) > top ? fabs(y) : top;
    for (float x : in)
        top = isfinite(x) && fabs(x) > top ? fabs(x) : top;
    Stray d;
    for (size_t i = 0; i < want.size(); i++)
    {
        const float g = got[i];
        if ((!isfinite(g) && !isfinite(want[i])) || g == want[i])
            continue;
        /* (the block routines flush subnormal floats to zero) */
        const double ulp = nextafterf(fabsf(g), INFINITY) - fabsf(g),
            flushed = fabs(want[i]) < 1.17549435e-38 ? 1.17549435e-38 : 0;
        d.out = worse(d.out, (fabs(g - want[i]) - 0.5 * ulp - flushed) / top);
    }
    d.memory = worse(0, hypot(have.s1 - m.s1, have.s2 - m.s2) / top);
    return d;
}

} // namespace refsvf

#endif
