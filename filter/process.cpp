/* sorvane~ block routines: the direct-form-I recursion in double, with the
 * coefficients computed per block (control variant) or per sample (signal
 * variant).  Nothing here allocates or calls the host. */
#include "sorvane~.h"
#include "design.h"

using sorvane::Coefs;

void sorvane_calc(t_sorvane *x)
{
    Coefs k = sorvane::design(x->x_type, x->x_freq, x->x_q, x->x_gain, x->x_sr);
    x->x_b0 = k.b0;
    x->x_b1 = k.b1;
    x->x_b2 = k.b2;
    x->x_a1 = k.a1;
    x->x_a2 = k.a2;
}

/* y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed left to right */
static inline double biquad(const Coefs &k, double in, double x1, double x2,
    double y1, double y2)
{
    return k.b0 * in + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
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
    double x1 = x->x_x1, x2 = x->x_x2, y1 = x->x_y1, y2 = x->x_y2;
    for (t_int i = 0; i < n; i++)
    {
        /* every input of sample i is read before out[i] is written: the
           vectors may be shared */
        double xin = in[i];
        x->x_freq = freq[i];
        x->x_q = q[i];
        x->x_gain = gain[i];
        sorvane_calc(x);
        Coefs k = {x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2};
        double y = biquad(k, xin, x1, x2, y1, y2);
        x2 = x1; x1 = xin;
        y2 = y1; y1 = y;
        out[i] = (t_sample)y;
    }
    x->x_x1 = x1; x->x_x2 = x2; x->x_y1 = y1; x->x_y2 = y2;
    return w + 8;
}

t_int *sorvane_arg_perform(t_int *w)
{
    t_sample *in = (t_sample *)(w[1]);
    t_sample *out = (t_sample *)(w[2]);
    t_int n = w[3];
    t_sorvane *x = (t_sorvane *)(w[4]);
    sorvane_calc(x);
    if (n <= 0)
        return w + 5;
    const Coefs k = {x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2};
    double x1 = x->x_x1, x2 = x->x_x2, y1 = x->x_y1, y2 = x->x_y2;
    for (t_int i = 0; i < n; i++)
    {
        double xin = in[i];
        double y = biquad(k, xin, x1, x2, y1, y2);
        x2 = x1; x1 = xin;
        y2 = y1; y1 = y;
        out[i] = (t_sample)y;
    }
    x->x_x1 = x1; x->x_x2 = x2; x->x_y1 = y1; x->x_y2 = y2;
    return w + 5;
}
