/* sorvane~: the design out in the open.  The message outlet tells the
 * design in effect: "coeffs" as lists for [biquad~], "response F" at a
 * frequency, "plot ARRAY" as a curve of dB in an array; and the third
 * inlet can be read as a bandwidth or a shelf slope in place of Q.
 *
 * The design in effect is that of the record's settings as they stand:
 * the control variant's type, frequency, Q and gain (floats take effect
 * from the next block), the signal variant's type with its last sample's
 * frequency, Q and gain (before DSP has run, the defaults 1000 Hz, 1 and
 * 0 dB), read as the third inlet is read, at the sample rate of the last
 * DSP start, or before the first one Pd's.  The state-variable form runs
 * the same response, and tells its direct-form coefficients.  Every
 * channel of a multichannel box shares the design, but for parameter
 * signals of a channel each: then it is the first channel's. */
#include "design_out.h"
#include <cmath>
#include <cstdint>
#include <cstring>
#include "design.h"
#include "flush_to_zero.h"
#include "response.h"
#include "sincos_chunk.h"

using sorvane::Coefs;

using sorvane::MAXSECTIONS;

/* the design in effect, section by section, and its sample rate;
   returns the count of sections */
static int sorvane_sections(const t_sorvane *x, Coefs *k, float *sr)
{
    *sr = x->x_sr > 0 ? x->x_sr : sys_getsr();
    const float q = sorvane::reading_q(x->x_width, x->x_type, x->x_freq, x->x_q,
        x->x_gain, *sr);
    return sorvane::cascade_design(x->x_type, x->x_align, x->x_order, x->x_freq, q,
        x->x_gain, *sr, k);
}

static double sorvane_omega(double hz, float sr)
{
    return sorvane::TWOPI * hz / (double)sr;
}

/* "coeffs": for each section, fb1 fb2 ff1 ff2 ff3 as [biquad~] takes them */
static void sorvane_coeffs(t_sorvane *x)
{
    Coefs k[MAXSECTIONS];
    float sr;
    const int n = sorvane_sections(x, k, &sr);
    for (int i = 0; i < n; i++)
    {
        t_atom a[5];
        SETFLOAT(&a[0], -k[i].a1);
        SETFLOAT(&a[1], -k[i].a2);
        SETFLOAT(&a[2], k[i].b0);
        SETFLOAT(&a[3], k[i].b1);
        SETFLOAT(&a[4], k[i].b2);
        outlet_list(x->x_msgout, gensym("list"), 5, a);
    }
}

/* "response F": "response F DB DEG" of every section together */
static void sorvane_response(t_sorvane *x, t_floatarg f)
{
    Coefs k[MAXSECTIONS];
    float sr;
    const int n = sorvane_sections(x, k, &sr);
    const sorvane::Response r = sorvane::response_at(k, n, sorvane_omega(f, sr));
    t_atom a[3];
    SETFLOAT(&a[0], f);
    SETFLOAT(&a[1], r.db);
    SETFLOAT(&a[2], r.deg);
    outlet_anything(x->x_msgout, gensym("response"), 3, a);
}

/* The host's class of arrays.  Its handle is a variable, which a module
   that is also a library for programs without the host (C callers) may not
   refer to: a variable is bound when the module loads, a function only
   when called.  So it is looked up, as the module looks up the calls of
   later hosts; a program with the host compiled in links it. */
static t_class *const *sorvane_garray_class(void)
{
#ifdef SORVANE_STATIC
    return &garray_class;
#else
    return (t_class *const *)sorvane_hostsym("garray_class");
#endif
}

/* "plot ARRAY [F_LO F_HI [DB_A DB_B]]": the magnitude in dB into the
   array, its elements spaced evenly in log frequency, both ends held at or
   below half the sample rate; with two bounds more, in either order (a
   graph's are top first), each value held between them, since Pd draws an
   array's points where they lie, also outside its graph */
static void sorvane_plot(t_sorvane *x, t_symbol *, int argc, t_atom *argv)
{
    if (argc < 1 || argv[0].a_type != A_SYMBOL)
    {
        pd_error(x, "%s", "sorvane~: plot needs an array name");
        return;
    }
    t_symbol *name = argv[0].a_w.w_symbol;
    t_class *const *arrays = sorvane_garray_class();
    t_garray *g = arrays ? (t_garray *)pd_findbyclass(name, *arrays) : 0;
    int size = 0;
    t_word *vec = 0;
    if (!g)
    {
        pd_error(x, "sorvane~: %s: no such array", name->s_name);
        return;
    }
    if (!garray_getfloatwords(g, &size, &vec))
    {
        pd_error(x, "sorvane~: %s: bad template for plot", name->s_name);
        return;
    }
    Coefs k[MAXSECTIONS];
    float sr;
    const int n = sorvane_sections(x, k, &sr);
    const double half = 0.5 * sr;
    double lo = argc > 1 ? atom_getfloatarg(1, argc, argv) : 20;
    double hi = argc > 2 ? atom_getfloatarg(2, argc, argv) : 20000;
    if (!(lo > 0) || !(hi > 0))
    {
        pd_error(x, "%s", "sorvane~: plot: frequencies must be above 0");
        return;
    }
    lo = lo < half ? lo : half;
    hi = hi < half ? hi : half;
    double floor = -HUGE_VAL, ceiling = HUGE_VAL;
    if (argc > 4)
    {
        const double a = atom_getfloatarg(3, argc, argv), b = atom_getfloatarg(4, argc, argv);
        floor = a < b ? a : b, ceiling = a < b ? b : a;
    }
    for (int i = 0; i < size; i++)
    {
        double db = sorvane::response_at(k, n,
            sorvane_omega(sorvane::plot_frequency(lo, hi, i, size), sr)).db;
        db = db < floor ? floor : db;
        vec[i].w_float = db > ceiling ? ceiling : db;
    }
    garray_redraw(g);
}

/* ------------------------ readings ---------------------------------- */

static const char *const sorvane_reading_names[] = {"Q", "bandwidth", "slope"};

int sorvane_reading_flag(const char *name)
{
    return !strcmp(name, "-bw") ? sorvane::READ_BW
        : !strcmp(name, "-slope") ? sorvane::READ_SLOPE : -1;
}

void sorvane_reading_note(t_sorvane *x)
{
    if (sorvane::reading_applies(x->x_width, x->x_type))
    {
        x->x_wnoted = 0;
        return;
    }
    const int key = 1 + x->x_width * sorvane::NTYPES + x->x_type;
    if (key == x->x_wnoted)
        return;
    x->x_wnoted = key;
    for (const auto &t : sorvane::TYPES)
        if (t.code == x->x_type)
            pd_error(x, "sorvane~: %s has no %s reading: reading Q", t.name,
                sorvane_reading_names[x->x_width]);
}

/* "q", "bw", "slope": the reading from the next block on.  The processing
   chain holds the mapping only while the reading is not Q, so a change
   from or to Q builds it anew (where DSP runs). */
static void sorvane_read(t_sorvane *x, int reading)
{
    const bool rebuild = (x->x_width == sorvane::READ_Q) != (reading == sorvane::READ_Q);
    x->x_width = reading;
    sorvane_reading_note(x);
    if (rebuild)
        canvas_update_dsp();
}

static void sorvane_q(t_sorvane *x) { sorvane_read(x, sorvane::READ_Q); }
static void sorvane_bw(t_sorvane *x) { sorvane_read(x, sorvane::READ_BW); }
static void sorvane_slope(t_sorvane *x) { sorvane_read(x, sorvane::READ_SLOPE); }

/* the reading in force for the record's type */
static int sorvane_reading(const t_sorvane *x)
{
    return sorvane::reading_applies(x->x_width, x->x_type) ? x->x_width : sorvane::READ_Q;
}

static uint32_t sorvane_bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

/* The Qs of n bandwidths q at frequencies freq: the design's angles and
   their sines a run at a time, through the routine that the signal
   variant's design uses (the design's own results); a sample whose angle
   and width are those of the one before reuses its Q. */
static void sorvane_bandwidths(float sr, const t_sample *freq, const t_sample *q,
    t_sample *to, t_int n)
{
    enum { RUN = 256 };
    alignas(16) float w0[RUN], s[RUN], c[RUN];
    const t_sorvane_sincos sincos = sorvane_sincos_current();
    uint32_t lw = 0, lq = 0;
    t_sample last = 0;
    for (t_int at = 0; at < n; at += RUN)
    {
        const t_int len = n - at < RUN ? n - at : (t_int)RUN, nv = (len + 3) / 4 * 4;
        for (t_int i = 0; i < nv; i++)
            w0[i] = sorvane::design_w0((float)freq[at + (i < len ? i : len - 1)], sr);
        sincos(w0, s, c, nv);
        for (t_int i = 0; i < len; i++)
        {
            const float wq = q[at + i];
            const uint32_t bw = sorvane_bits(w0[i]), bq = sorvane_bits(wq);
            if (!(at + i) || bw != lw || bq != lq)
            {
                last = sorvane::bandwidth_q(wq, w0[i], s[i]);
                lw = bw, lq = bq;
            }
            to[at + i] = last;
        }
    }
}

/* The signal variant's Qs of a block: words record, freq, q, gain, the
   vector of Qs, n, whether this is the object's own channel (whose last
   value of the third inlet the record keeps).  A sample whose inputs are
   those of the one before reuses its Q. */
static t_int *sorvane_reading_perform(t_int *w)
{
    t_sorvane *x = (t_sorvane *)(w[1]);
    const t_sample *freq = (t_sample *)(w[2]), *q = (t_sample *)(w[3]),
        *gain = (t_sample *)(w[4]);
    t_sample *to = (t_sample *)(w[5]);
    const t_int n = w[6];
    if (n <= 0)
        return w + 8;
    sorvane::FlushToZero ftz;
    if (w[7])
        x->x_qraw = q[n - 1];
    const int reading = sorvane_reading(x), type = x->x_type;
    const float sr = x->x_sr;
    if (reading == sorvane::READ_BW)
    {
        sorvane_bandwidths(sr, freq, q, to, n);
        return w + 8;
    }
    uint32_t lf = 0, lq = 0, lg = 0;
    t_sample last = 0;
    for (t_int i = 0; i < n; i++)
    {
        const float f = freq[i], wq = q[i], g = gain[i];
        const uint32_t bf = sorvane_bits(f), bq = sorvane_bits(wq), bg = sorvane_bits(g);
        if (!i || bf != lf || bq != lq || bg != lg)
        {
            last = sorvane::reading_q(reading, type, f, wq, g, sr);
            lf = bf, lq = bq, lg = bg;
        }
        to[i] = last;
    }
    return w + 8;
}

/* the control variant's Q for the block (words: record) */
static t_int *sorvane_reading_control_perform(t_int *w)
{
    t_sorvane *x = (t_sorvane *)(w[1]);
    sorvane::FlushToZero ftz;
    x->x_qraw = x->x_q;
    x->x_q = sorvane::reading_q(sorvane_reading(x), x->x_type, x->x_freq, x->x_q,
        x->x_gain, x->x_sr);
    return w + 2;
}

/* after the block: the third inlet's value back in the record */
static t_int *sorvane_reading_end_perform(t_int *w)
{
    t_sorvane *x = (t_sorvane *)(w[1]);
    x->x_q = x->x_qraw;
    return w + 2;
}

void sorvane_reading_free(t_sorvane *x)
{
    if (x->x_qbuf)
        freebytes(x->x_qbuf, (size_t)x->x_qbufn * sizeof(t_sample));
    x->x_qbuf = 0, x->x_qbufn = 0;
}

t_sample *sorvane_reading_signal(t_sorvane *x, t_sample *freq, t_sample *q,
    t_sample *gain, int n, bool first)
{
    if (x->x_width == sorvane::READ_Q)
        return q;
    if (x->x_qbufn < n)
    {
        sorvane_reading_free(x);
        x->x_qbuf = (t_sample *)getbytes((size_t)n * sizeof(t_sample));
        if (!x->x_qbuf)
        {
            pd_error(x, "sorvane~: no memory for the %s reading: reading Q",
                sorvane_reading_names[x->x_width]);
            return q;
        }
        x->x_qbufn = n;
    }
    dsp_add(sorvane_reading_perform, 7, x, freq, q, gain, x->x_qbuf, (t_int)n, (t_int)first);
    x->x_mapping |= first;
    return x->x_qbuf;
}

void sorvane_reading_control(t_sorvane *x)
{
    if (x->x_width != sorvane::READ_Q)
    {
        dsp_add(sorvane_reading_control_perform, 1, x);
        x->x_mapping = 1;
    }
}

void sorvane_reading_end(t_sorvane *x)
{
    if (x->x_mapping)
        dsp_add(sorvane_reading_end_perform, 1, x);
    x->x_mapping = 0;
}

void sorvane_design_out_methods(t_class *c)
{
    class_addmethod(c, (t_method)sorvane_coeffs, gensym("coeffs"), A_NULL);
    class_addmethod(c, (t_method)sorvane_response, gensym("response"), A_FLOAT, A_NULL);
    class_addmethod(c, (t_method)sorvane_plot, gensym("plot"), A_GIMME, A_NULL);
    class_addmethod(c, (t_method)sorvane_q, gensym("q"), A_NULL);
    class_addmethod(c, (t_method)sorvane_bw, gensym("bw"), A_NULL);
    class_addmethod(c, (t_method)sorvane_slope, gensym("slope"), A_NULL);
}
