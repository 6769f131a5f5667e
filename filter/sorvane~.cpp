/* sorvane~: host glue of the biquad filter object.  Two classes share the
 * name "sorvane~": the signal variant (parameters as signals, coefficients
 * per sample) and the control variant (parameters as creation arguments and
 * floats, coefficients per block).  Only the first has a creator, so every
 * box reaches sorvane_new, which picks the class by argument count. */
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#if defined(__GLIBC__) && !defined(_WIN32)
/* glibc 2.34 moved dlsym into libc under a version of its own; the one
   before it keeps the module loading with older C libraries, where the
   host has libdl loaded */
#ifndef SORVANE_DLSYM_VERSION
#error "no glibc version of dlsym for this target: add it to cmake/platforms.cmake"
#endif
__asm__(".symver dlsym,dlsym@" SORVANE_DLSYM_VERSION);
#endif
#include "sorvane~.h"
#include "design.h"
#include "sincos_chunk.h"
#include "levels.h"
#include "bank.h"
#include "design_out.h"

static t_class *sorvane_class;      /* signal variant */
static t_class *sorvane_arg_class;  /* control variant */

/* ------------------------ multichannel ------------------------------ */

/* Since Pd 0.54 one connection may carry several channels.  The module is
 * built against headers without that interface and has to load into older
 * Pd as well, so the little it needs is declared here and looked up in the
 * host at load time; without it every signal has one channel. */
#define SORVANE_CLASS_MULTICHANNEL 0x10

/* the head of a t_signal from 0.54 on: the channel count follows the rate,
   and the vector holds s_nchans runs of s_n samples */
typedef struct _sorvane_mcsignal {
    int s_n;
    t_sample *s_vec;
    t_float s_sr;
    int s_nchans;
} t_sorvane_mcsignal;

typedef void (*t_sorvane_setmultiout)(t_signal **sig, int nchans);
static t_sorvane_setmultiout sorvane_setmultiout;   /* null: one channel */

void *sorvane_hostsym(const char *name)
{
#ifdef _WIN32
    /* the host's functions live in the module that holds pd_error */
    HMODULE pd;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
            | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, (LPCSTR)(void *)&pd_error, &pd))
        return 0;
    return (void *)GetProcAddress(pd, name);
#else
    return dlsym(RTLD_DEFAULT, name);
#endif
}

static void sorvane_findmultichannel(void)
{
#if defined(SORVANE_STATIC) && defined(CLASS_MULTICHANNEL)
    /* Compiled into a program with the host (libpd) and its headers of
       0.54 or later: linked to the host's own function, since a program
       need not export its symbols for a lookup to find them. */
    sorvane_setmultiout = signal_setmultiout;
    return;
#endif
    int major = 0, minor = 0, bugfix = 0;
    sys_getversion(&major, &minor, &bugfix);
    /* the signal layout above is only there from 0.54 on */
    if (major > 0 || minor >= 54)
        sorvane_setmultiout = (t_sorvane_setmultiout)sorvane_hostsym("signal_setmultiout");
}

static int sorvane_nchans(t_signal *s)
{
    return ((t_sorvane_mcsignal *)s)->s_nchans;
}

/* Room for n channels at the next DSP start: the channels that stay keep
 * their memory, new ones start cleared.  Out of memory, the object filters
 * one channel.  Returns the count it filters. */
static int sorvane_channels(t_sorvane *x, int n)
{
    if (n - 1 > x->x_nalloc)
    {
        t_sorvane_channel *c = (size_t)(n - 1) <= SIZE_MAX / sizeof(t_sorvane_channel) ?
            (t_sorvane_channel *)getbytes((size_t)(n - 1) * sizeof(t_sorvane_channel)) : 0;
        if (!c)
        {
            pd_error(x, "sorvane~: no memory for %d channels: filtering one", n);
            n = 1;
        }
        else
        {
            if (x->x_chan)
            {
                memcpy(c, x->x_chan, (size_t)(x->x_nchans - 1) * sizeof(t_sorvane_channel));
                freebytes(x->x_chan, (size_t)x->x_nalloc * sizeof(t_sorvane_channel));
            }
            x->x_chan = c;
            x->x_nalloc = n - 1;
        }
    }
    for (int i = x->x_nchans; i < n; i++)
    {
        memset(&x->x_chan[i - 1], 0, sizeof(t_sorvane_channel));
        for (int k = 1; i < x->x_secn && k < sorvane::MAXSECTIONS; k++)
            memset(sorvane_section(x, i, k), 0, sizeof(t_sorvane_channel));
    }
    x->x_nchans = n;
    return n;
}

/* what channel c of the input (`want` channels) reads from a parameter
 * signal of `nchans` runs of n samples: its own run when the counts agree,
 * else the first, shared by all */
static t_sample *sorvane_run(t_sample *vec, int nchans, int want, int c, int n)
{
    return nchans == want ? vec + (size_t)c * n : vec;
}

static void sorvane_free(t_sorvane *x)
{
    if (x->x_chan)
        freebytes(x->x_chan, (size_t)x->x_nalloc * sizeof(t_sorvane_channel));
    sorvane_reading_free(x);
    sorvane_cascade_free(x);
}

/* ------------------------ type messages ----------------------------- */

/* the type messages, sorvane_lowpass and the others: one for each row of
   the table, registered in its order */
#define SORVANE_TYPE_METHOD(code, NAME, name, ...) \
    static void sorvane_##name(t_sorvane *x) \
    { \
        x->x_type = sorvane::NAME; \
        sorvane_reading_note(x); \
    }
SORVANE_TYPES(SORVANE_TYPE_METHOD)
#undef SORVANE_TYPE_METHOD

static const struct {
    const char *name;
    void (*method)(t_sorvane *);
} sorvane_type_methods[] = {
#define SORVANE_TYPE_ENTRY(code, NAME, name, ...) {#name, sorvane_##name},
    SORVANE_TYPES(SORVANE_TYPE_ENTRY)
#undef SORVANE_TYPE_ENTRY
};

static void sorvane_shape(t_sorvane *x, const char *name)
{
    for (const auto &t : sorvane::TYPES)
        if (!strcmp(name, t.name))
        {
            x->x_type = t.code;
            sorvane_reading_note(x);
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
        sorvane_shape(x, argc < 1 ? "" : argv->a_w.w_symbol->s_name);
    else
    {
        /* codes only: a pointer, a fraction or NaN fails every test here */
        t_float f = argv->a_type == A_FLOAT ? argv->a_w.w_float : -1;
        if (f >= 0 && f < sorvane::NTYPES && f == (int)f)
        {
            x->x_type = (int)f;
            sorvane_reading_note(x);
        }
        else
            pd_error(x, "%s", "sorvane~: type code out of range");
    }
    if (argc > 1)
        pd_error(x, "%s", "sorvane~: extra arguments ignored");
}

static void sorvane_clear(t_sorvane *x)
{
    for (int i = 0; i < x->x_nchans; i++)
        for (int k = 0; k < x->x_nsec; k++)
        {
            t_sorvane_channel *c = sorvane_section(x, i, k);
            c->x_x1 = c->x_x2 = c->x_y1 = c->x_y2 = 0;
            c->x_s1 = c->x_s2 = 0;
        }
}

/* ------------------------ cascades ---------------------------------- */

static const char *const sorvane_align_names[] = {"order", "lr"};
static const char *const sorvane_align_orders[] = {"2, 4, 6 or 8", "2, 4 or 8"};

/* The cascade of this alignment and order from the next block on: the
   sections that stay keep their memory, new ones start cleared.  An order
   the alignment lacks, or one without the memory for its sections, leaves
   the cascade as it was. */
static void sorvane_cascade(t_sorvane *x, int align, t_float order)
{
    if (!(order == (int)order && sorvane::cascade_order_ok(align, (int)order)))
    {
        pd_error(x, "sorvane~: %s %g ignored: use %s", sorvane_align_names[align], order,
            sorvane_align_orders[align]);
        return;
    }
    const int nsec = sorvane::cascade_sections((int)order);
    if (!sorvane_cascade_room(x, nsec, align, x->x_nchans, pd_class(&x->x_obj.ob_pd) == sorvane_class))
    {
        pd_error(x, "sorvane~: no memory for %s %d: nothing changed",
            sorvane_align_names[align], (int)order);
        return;
    }
    for (int i = 0; i < x->x_nchans; i++)
        for (int k = x->x_nsec; k < nsec; k++)
            memset(sorvane_section(x, i, k), 0, sizeof(t_sorvane_channel));
    x->x_align = align, x->x_order = (int)order, x->x_nsec = nsec;
}

/* "order N": Butterworth; "lr N": Linkwitz-Riley */
static void sorvane_order(t_sorvane *x, t_floatarg n)
{
    sorvane_cascade(x, sorvane::BUTTERWORTH, n);
}

static void sorvane_lr(t_sorvane *x, t_floatarg n)
{
    sorvane_cascade(x, sorvane::LINKWITZ_RILEY, n);
}

/* "svf", "svf 1": the state-variable form from the next block on; "svf 0":
   the direct form.  Any nonzero number means on, as a toggle sends it; a
   word ("svf on") is refused rather than read as 0, which would leave a
   player in the form that can blow up.  The memory goes over to the new
   form. */
static void sorvane_svf(t_sorvane *x, t_symbol *, int argc, t_atom *argv)
{
    if (argc < 1)
        x->x_svf = 1;
    else if (argv->a_type == A_FLOAT)
        x->x_svf = argv->a_w.w_float != 0;
    else
        pd_error(x, "%s", "sorvane~: svf takes 0 or 1: nothing changed");
    if (argc > 1)
        pd_error(x, "%s", "sorvane~: extra arguments ignored");
}

/* ------------------------ creation ---------------------------------- */

static void sorvane_defaults(t_sorvane *x)
{
    x->x_type = sorvane::LOWPASS;
    x->x_freq = 1000;
    x->x_q = 1;
    x->x_gain = 0;
    x->x_nchans = 1;
    x->x_order = 2;
    x->x_nsec = 1;
}

static void sorvane_type_arg(t_sorvane *x, const t_atom *a)
{
    if (a->a_type == A_SYMBOL)
        sorvane_shape(x, a->a_w.w_symbol->s_name);
    else
        pd_error(x, "%s", "sorvane~: invalid argument 1 type");
}

/* The flags before the type, in any order and each kind once: "-svf"
   picks the state-variable form, "-bw" or "-slope" how the third argument
   and inlet are read, "-order N" or "-lr N" the cascade (with the number
   that follows; none there, and the flag alone is taken).  A flag of a
   kind already given ends them (and is then an argument, a misplaced
   one); the arguments after them mean what they mean without them. */
struct t_sorvane_flags {
    int svf, reading;
    int align;          /* -1: no cascade flag */
    const t_atom *order;    /* its number, or null where none followed */
};

static void sorvane_flags(int *argc, t_atom **argv, t_sorvane_flags *f)
{
    f->svf = 0, f->reading = 0, f->align = -1, f->order = 0;
    for (; *argc > 0 && (*argv)->a_type == A_SYMBOL; (*argc)--, (*argv)++)
    {
        const char *name = (*argv)->a_w.w_symbol->s_name;
        const int r = sorvane_reading_flag(name);
        const int a = !strcmp(name, "-order") ? sorvane::BUTTERWORTH
            : !strcmp(name, "-lr") ? sorvane::LINKWITZ_RILEY : -1;
        if (r >= 0 && !f->reading)
            f->reading = r;
        else if (!strcmp(name, "-svf") && !f->svf)
            f->svf = 1;
        else if (a >= 0 && f->align < 0)
        {
            f->align = a;
            if (*argc > 1 && (*argv)[1].a_type == A_FLOAT)
                f->order = &(*argv)[1], (*argc)--, (*argv)++;
        }
        else
            return;
    }
}

/* the cascade of the flags, once the object is made */
static void sorvane_flag_cascade(t_sorvane *x, const t_sorvane_flags *f)
{
    if (f->align < 0)
        return;
    if (f->order)
        sorvane_cascade(x, f->align, f->order->a_w.w_float);
    else
        pd_error(x, "sorvane~: -%s needs a number: use %s", sorvane_align_names[f->align],
            sorvane_align_orders[f->align]);
}

/* "-svf" in any case */
static int sorvane_isflag(const char *s)
{
    const char *f = "-svf";
    while (*f && tolower((unsigned char)*s) == *f)
        s++, f++;
    return !*s && !*f;
}

/* A word that reads as the flag anywhere else, or in another case, is not
   the flag; it still counts as the argument it stands in for, and this
   line says where the flag goes, since the errors it causes do not. */
static void sorvane_misplaced(t_sorvane *x, int argc, const t_atom *argv)
{
    for (int i = 0; i < argc; i++)
        if (argv[i].a_type == A_SYMBOL && sorvane_isflag(argv[i].a_w.w_symbol->s_name))
        {
            pd_error(x, "sorvane~: flag %s ignored: write -svf as the first argument",
                argv[i].a_w.w_symbol->s_name);
            return;
        }
}

static void *sorvane_new(t_symbol *, int argc, t_atom *argv)
{
    t_sorvane *x;
    t_sorvane_flags fl;
    sorvane_flags(&argc, &argv, &fl);
    const int svf = fl.svf, reading = fl.reading;
    if (argc < 2)
    {
        x = (t_sorvane *)pd_new(sorvane_class);
        sorvane_defaults(x);
        x->x_svf = x->x_svfon = svf;
        x->x_width = reading;
        signalinlet_new(&x->x_obj, x->x_freq);
        signalinlet_new(&x->x_obj, x->x_q);
        signalinlet_new(&x->x_obj, x->x_gain);
        outlet_new(&x->x_obj, gensym("signal"));
        x->x_msgout = outlet_new(&x->x_obj, 0);
        sorvane_misplaced(x, argc, argv);
        if (argc == 1)
            sorvane_type_arg(x, argv);
        sorvane_reading_note(x);
        sorvane_flag_cascade(x, &fl);
        return x;
    }

    x = (t_sorvane *)pd_new(sorvane_arg_class);
    outlet_new(&x->x_obj, gensym("signal"));
    x->x_msgout = outlet_new(&x->x_obj, 0);
    floatinlet_new(&x->x_obj, &x->x_freq);
    floatinlet_new(&x->x_obj, &x->x_q);
    floatinlet_new(&x->x_obj, &x->x_gain);
    sorvane_defaults(x);
    x->x_svf = x->x_svfon = svf;
    x->x_width = reading;
    sorvane_misplaced(x, argc, argv);
    sorvane_type_arg(x, argv);
    sorvane_reading_note(x);
    sorvane_flag_cascade(x, &fl);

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

/* the room of the cascade's sections for nchans channels of blocks of n */
static void sorvane_cascade_dsp(t_sorvane *x, int nchans, int n)
{
    x->x_blockn = n;
    if (!sorvane_cascade_room(x, x->x_nsec, x->x_align, nchans, pd_class(&x->x_obj.ob_pd) == sorvane_class))
    {
        pd_error(x, "sorvane~: no memory for %s %d: filtering order 2",
            sorvane_align_names[x->x_align], x->x_order);
        x->x_align = sorvane::BUTTERWORTH, x->x_order = 2, x->x_nsec = 1;
    }
}

/* The output of a multichannel object is made here, as many channels as
 * the left inlet's.  The host may hand over one of the inputs for it, so
 * every input is read first. */
static int sorvane_multiout(t_sorvane *x, t_signal **sp, int nin, t_sample **vec,
    int *nchans)
{
    static const char *const inlet[] = {"", "frequency", "Q", "gain"};
    for (int i = 0; i < nin; i++)
        vec[i] = sp[i]->s_vec, nchans[i] = sorvane_nchans(sp[i]);
    for (int i = 1; i < nin; i++)
    {
        int *seen = x->x_mismatch[i - 1];
        if (nchans[i] == 1 || nchans[i] == nchans[0])
            seen[0] = seen[1] = 0;
        else if (seen[0] != nchans[i] || seen[1] != nchans[0])
        {
            pd_error(x, "sorvane~: %d channels at the %s inlet for %d: using the first",
                nchans[i], inlet[i], nchans[0]);
            seen[0] = nchans[i], seen[1] = nchans[0];
        }
    }
    int n = sorvane_channels(x, nchans[0]);
    sorvane_cascade_dsp(x, n, sp[0]->s_n);
    sorvane_setmultiout(&sp[nin], n);
    vec[nin] = sp[nin]->s_vec;
    return n;
}

/* The dsp routines.  Channel by channel, each channel gets the block
 * routine of a channel once every channel's form is settled, channel 0
 * last: an output laid on a parameter signal whose first run serves every
 * channel overwrites that run only after the others have read it, and the
 * object keeps channel 0's last parameters. */

static void sorvane_dsp(t_sorvane *x, t_signal **sp)
{
    x->x_sr = sp[0]->s_sr;
    if (!sorvane_setmultiout)
    {
        sorvane_cascade_dsp(x, 1, sp[0]->s_n);
        t_sample *q = sorvane_reading_signal(x, sp[1]->s_vec, sp[2]->s_vec, sp[3]->s_vec,
            sp[0]->s_n, true);
        dsp_add(sorvane_perform, 7, sp[0]->s_vec, sp[1]->s_vec, q,
            sp[3]->s_vec, sp[4]->s_vec, (t_int)sp[0]->s_n, x);
        sorvane_reading_end(x);
        return;
    }
    t_sample *v[5];
    int nc[4];
    const int len = sp[0]->s_n, want = sorvane_nchans(sp[0]);
    const int n = sorvane_multiout(x, sp, 4, v, nc);
    /* more than one channel and every parameter shared: one design for
       all, the channels in vector lanes */
#ifdef SORVANE_BANK
    if (n > 1 && nc[1] != want && nc[2] != want && nc[3] != want)
    {
        t_sample *q = sorvane_reading_signal(x, v[1], v[2], v[3], len, true);
        dsp_add(sorvane_bank_perform, 8, v[0], v[1], q, v[3], v[4], (t_int)len, (t_int)n, x);
        sorvane_reading_end(x);
        return;
    }
#endif
    if (n == 1)
    {
        t_sample *q = sorvane_reading_signal(x, v[1], v[2], v[3], len, true);
        dsp_add(sorvane_perform, 7, v[0], v[1], q, v[3], v[4], (t_int)len, x);
        sorvane_reading_end(x);
        return;
    }
    dsp_add(sorvane_share_perform, 1, x);
    for (int c = n - 1; c >= 0; c--)
    {
        t_sample *f = sorvane_run(v[1], nc[1], want, c, len),
            *g = sorvane_run(v[3], nc[3], want, c, len);
        t_sample *q = sorvane_reading_signal(x, f, sorvane_run(v[2], nc[2], want, c, len),
            g, len, c == 0);
        dsp_add(sorvane_channel_perform, 8, v[0] + (size_t)c * len, f, q, g,
            v[4] + (size_t)c * len, (t_int)len, x, (t_int)c);
    }
    sorvane_reading_end(x);
}

/* the control variant's block routines */
static void sorvane_arg_chain(t_sorvane *x, t_signal **sp)
{
    if (!sorvane_setmultiout)
    {
        sorvane_cascade_dsp(x, 1, sp[0]->s_n);
        dsp_add(sorvane_arg_perform, 4, sp[0]->s_vec, sp[1]->s_vec,
            (t_int)sp[0]->s_n, x);
        return;
    }
    t_sample *v[2];
    int nc[1];
    const int len = sp[0]->s_n;
    /* more than one channel: all of them in one routine, in vector lanes */
    const int n = sorvane_multiout(x, sp, 1, v, nc);
#ifdef SORVANE_BANK
    if (n > 1)
    {
        dsp_add(sorvane_arg_bank_perform, 5, v[0], v[1], (t_int)len, (t_int)n, x);
        return;
    }
#endif
    if (n == 1)
    {
        dsp_add(sorvane_arg_perform, 4, v[0], v[1], (t_int)len, x);
        return;
    }
    dsp_add(sorvane_share_perform, 1, x);
    for (int c = n - 1; c >= 0; c--)
        dsp_add(sorvane_arg_channel_perform, 5, v[0] + (size_t)c * len,
            v[1] + (size_t)c * len, (t_int)len, x, (t_int)c);
}

static void sorvane_arg_dsp(t_sorvane *x, t_signal **sp)
{
    x->x_sr = sp[0]->s_sr;
    /* (ahead of every channel: the Q they share) */
    sorvane_reading_control(x);
    sorvane_arg_chain(x, sp);
    sorvane_reading_end(x);
}

/* ------------------------ setup ------------------------------------- */

static void sorvane_addmethods(t_class *c, t_method dsp)
{
    CLASS_MAINSIGNALIN(c, t_sorvane, x_f);
    class_addmethod(c, dsp, gensym("dsp"), A_CANT, A_NULL);
    for (const auto &t : sorvane_type_methods)
        class_addmethod(c, (t_method)t.method, gensym(t.name), A_NULL);
    class_addmethod(c, (t_method)sorvane_clear, gensym("clear"), A_NULL);
    class_addmethod(c, (t_method)sorvane_type, gensym("type"), A_GIMME, A_NULL);
    class_addmethod(c, (t_method)sorvane_symbol, gensym("symbol"), A_SYMBOL, A_NULL);
    class_addmethod(c, (t_method)sorvane_svf, gensym("svf"), A_GIMME, A_NULL);
    sorvane_design_out_methods(c);
    class_addmethod(c, (t_method)sorvane_order, gensym("order"), A_FLOAT, A_NULL);
    class_addmethod(c, (t_method)sorvane_lr, gensym("lr"), A_FLOAT, A_NULL);
}

void sorvane_tilde_setup(void)
{
    sorvane_findmultichannel();
    const int flags = CLASS_DEFAULT | (sorvane_setmultiout ? SORVANE_CLASS_MULTICHANNEL : 0);
    sorvane_class = class_new(gensym("sorvane~"), (t_newmethod)sorvane_new,
        (t_method)sorvane_free, sizeof(t_sorvane), flags, A_GIMME, A_NULL);
    sorvane_addmethods(sorvane_class, (t_method)sorvane_dsp);

    sorvane_arg_class = class_new(gensym("sorvane~"), 0, (t_method)sorvane_free,
        sizeof(t_sorvane), flags, A_NULL);
    sorvane_addmethods(sorvane_arg_class, (t_method)sorvane_arg_dsp);
    sorvane_sincos_setup();
    sorvane_levels_setup();
#ifdef SORVANE_BANK
    sorvane_bank_setup();
#endif

    char line[256];
    snprintf(line, sizeof(line), "%s - Quorvath\n", "sorvane~: biquad filter - v1.0");
    poststring(line);
}
