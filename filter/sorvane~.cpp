/* sorvane~: host glue of the biquad filter object.  Two classes share the
 * name "sorvane~": the signal variant (parameters as signals, coefficients
 * per sample) and the control variant (parameters as creation arguments and
 * floats, coefficients per block).  Only the first has a creator, so every
 * box reaches sorvane_new, which picks the class by argument count. */
#include <cstdio>
#include <cstring>
#include "sorvane~.h"
#include "design.h"
#include "sincos_chunk.h"

static t_class *sorvane_class;      /* signal variant */
static t_class *sorvane_arg_class;  /* control variant */

/* ------------------------ type messages ----------------------------- */

static void sorvane_lowpass(t_sorvane *x) { x->x_type = sorvane::LOWPASS; }
static void sorvane_highpass(t_sorvane *x) { x->x_type = sorvane::HIGHPASS; }
static void sorvane_bandpass(t_sorvane *x) { x->x_type = sorvane::BANDPASS; }
static void sorvane_notch(t_sorvane *x) { x->x_type = sorvane::NOTCH; }
static void sorvane_allpass(t_sorvane *x) { x->x_type = sorvane::ALLPASS; }
static void sorvane_peaking(t_sorvane *x) { x->x_type = sorvane::PEAKING; }
static void sorvane_lowshelf(t_sorvane *x) { x->x_type = sorvane::LOWSHELF; }
static void sorvane_highshelf(t_sorvane *x) { x->x_type = sorvane::HIGHSHELF; }

/* names in the order of both lookup and registration: allpass precedes notch */
static const struct {
    const char *name;
    int code;
    void (*method)(t_sorvane *);
} sorvane_types[] = {
    {"lowpass", sorvane::LOWPASS, sorvane_lowpass},
    {"highpass", sorvane::HIGHPASS, sorvane_highpass},
    {"bandpass", sorvane::BANDPASS, sorvane_bandpass},
    {"allpass", sorvane::ALLPASS, sorvane_allpass},
    {"notch", sorvane::NOTCH, sorvane_notch},
    {"peaking", sorvane::PEAKING, sorvane_peaking},
    {"lowshelf", sorvane::LOWSHELF, sorvane_lowshelf},
    {"highshelf", sorvane::HIGHSHELF, sorvane_highshelf},
};

static void sorvane_shape(t_sorvane *x, const char *name)
{
    for (const auto &t : sorvane_types)
        if (!strcmp(name, t.name))
        {
            x->x_type = t.code;
            return;
        }
    pd_error(x, "%s", "sorvane~: unknown filter type");
}

/* "type NAME" / "symbol NAME" take a name, "type N" a type code, so that
   [hradio], [vradio] and symbol boxes can pick the response */
static void sorvane_symbol(t_sorvane *x, t_symbol *s)
{
    sorvane_shape(x, s->s_name);
}

static void sorvane_type(t_sorvane *x, t_symbol *, int argc, t_atom *argv)
{
    if (argc < 1 || argv->a_type == A_SYMBOL)
    {
        sorvane_shape(x, argc < 1 ? "" : argv->a_w.w_symbol->s_name);
        return;
    }
    t_float f = atom_getfloatarg(0, argc, argv);
    /* codes only: a fraction or NaN fails every test here */
    if (f >= sorvane::LOWPASS && f <= sorvane::HIGHSHELF && f == (int)f)
        x->x_type = (int)f;
    else
        pd_error(x, "%s", "sorvane~: type code out of range");
}

static void sorvane_clear(t_sorvane *x)
{
    x->x_x1 = x->x_x2 = x->x_y1 = x->x_y2 = 0;
}

/* ------------------------ creation ---------------------------------- */

static void sorvane_defaults(t_sorvane *x)
{
    x->x_type = sorvane::LOWPASS;
    x->x_freq = 1000;
    x->x_q = 1;
    x->x_gain = 0;
}

static void sorvane_type_arg(t_sorvane *x, const t_atom *a)
{
    if (a->a_type == A_SYMBOL)
        sorvane_shape(x, a->a_w.w_symbol->s_name);
    else
        pd_error(x, "%s", "sorvane~: invalid argument 1 type");
}

static void *sorvane_new(t_symbol *, int argc, t_atom *argv)
{
    t_sorvane *x;
    if (argc < 2)
    {
        x = (t_sorvane *)pd_new(sorvane_class);
        sorvane_defaults(x);
        signalinlet_new(&x->x_obj, x->x_freq);
        signalinlet_new(&x->x_obj, x->x_q);
        signalinlet_new(&x->x_obj, x->x_gain);
        outlet_new(&x->x_obj, gensym("signal"));
        if (argc == 1)
            sorvane_type_arg(x, argv);
        return x;
    }

    x = (t_sorvane *)pd_new(sorvane_arg_class);
    outlet_new(&x->x_obj, gensym("signal"));
    floatinlet_new(&x->x_obj, &x->x_freq);
    floatinlet_new(&x->x_obj, &x->x_q);
    floatinlet_new(&x->x_obj, &x->x_gain);
    sorvane_defaults(x);
    sorvane_type_arg(x, argv);

    /* each numeric argument is checked on its own; a bad one keeps its default */
    static const char *const bad[] = {"sorvane~: invalid argument 2 type",
        "sorvane~: invalid argument 3 type", "sorvane~: invalid argument 4 type"};
    t_float *field[] = {&x->x_freq, &x->x_q, &x->x_gain};
    for (int i = 1; i < argc && i < 4; i++)
    {
        if (argv[i].a_type == A_FLOAT)
            *field[i - 1] = atom_getfloatarg(i, argc, argv);
        else
            pd_error(x, "%s", bad[i - 1]);
    }
    if (argc > 4)
        pd_error(x, "%s", "sorvane~: extra arguments ignored");
    return x;
}

/* ------------------------ dsp --------------------------------------- */

static void sorvane_dsp(t_sorvane *x, t_signal **sp)
{
    x->x_sr = sp[0]->s_sr;
    dsp_add(sorvane_perform, 7, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec,
        sp[3]->s_vec, sp[4]->s_vec, (t_int)sp[0]->s_n, x);
}

static void sorvane_arg_dsp(t_sorvane *x, t_signal **sp)
{
    x->x_sr = sp[0]->s_sr;
    dsp_add(sorvane_arg_perform, 4, sp[0]->s_vec, sp[1]->s_vec,
        (t_int)sp[0]->s_n, x);
}

/* ------------------------ setup ------------------------------------- */

static void sorvane_addmethods(t_class *c, t_method dsp)
{
    CLASS_MAINSIGNALIN(c, t_sorvane, x_f);
    class_addmethod(c, dsp, gensym("dsp"), A_CANT, A_NULL);
    for (const auto &t : sorvane_types)
        class_addmethod(c, (t_method)t.method, gensym(t.name), A_NULL);
    class_addmethod(c, (t_method)sorvane_clear, gensym("clear"), A_NULL);
    class_addmethod(c, (t_method)sorvane_type, gensym("type"), A_GIMME, A_NULL);
    class_addmethod(c, (t_method)sorvane_symbol, gensym("symbol"), A_SYMBOL, A_NULL);
}

void sorvane_tilde_setup(void)
{
    sorvane_class = class_new(gensym("sorvane~"), (t_newmethod)sorvane_new, 0,
        sizeof(t_sorvane), CLASS_DEFAULT, A_GIMME, A_NULL);
    sorvane_addmethods(sorvane_class, (t_method)sorvane_dsp);

    sorvane_arg_class = class_new(gensym("sorvane~"), 0, 0,
        sizeof(t_sorvane), CLASS_DEFAULT, A_NULL);
    sorvane_addmethods(sorvane_arg_class, (t_method)sorvane_arg_dsp);
    sorvane_sincos_setup();

    char line[256];
    snprintf(line, sizeof(line), "%s - Quorvath\n", "sorvane~: biquad filter - v1.0");
    poststring(line);
}
