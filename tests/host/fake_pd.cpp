/*
 * Runs a Pd external inside an ordinary test program by answering its host calls from plain
 * records in memory. Setup registers classes through class_new() and class_addmethod(); create(),
 * send() and dsp() then look those records up and call the module's own function pointers. A dsp
 * method appends to dsp_chain through dsp_add(), and run_last() or run_chain() executes what was
 * appended. The records are globals shared by all objects, so a test calls reset() between cases
 * and creates its objects afterwards.
 */
#include "fake_pd.h"
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

extern "C" void sorvane_tilde_setup(void);

// Pd's header leaves this type opaque, so a class handle can be just a pointer to its record.
struct _class {
    fakepd::Class *rec;
};

struct _symbol_store {
    std::map<std::string, std::unique_ptr<t_symbol>> syms;
};

namespace fakepd {

// Deques, because handles given to the module are addresses of elements: push_back on a deque
// leaves earlier elements where they are, while a growing vector would move them.
std::deque<Class> classes;
std::deque<Inlet> inlets;
std::deque<Outlet> outlets;
std::vector<Line> console;
std::vector<DspCall> dsp_chain;
std::vector<std::string> call_log;
std::vector<Line> load_console;
std::vector<Sent> sent;
std::map<std::string, Array> arrays;
t_float sample_rate = 44100;
static std::deque<_class> handles;
int pd_version[3] = {0, 53, 1};
bool fail_getbytes = false;
int reuse_input = -1;
static std::deque<Signal> signals;                 /* of the last dsp_multi() */
static std::deque<std::vector<t_sample>> buffers;  /* outputs made for it */

const Method *Class::find(const std::string &sel) const
{
    // The first match wins, so a selector registered twice keeps answering with its earlier
    // method. The pointer returned goes stale once another method is added to the class.
    for (const auto &m : methods)
        if (m.selector == sel)
            return &m;
    return nullptr;
}

// Outlet handles held by objects made earlier dangle after this. The version, fail_getbytes,
// reuse_input and load_console keep their values.
void reset()
{
    inlets.clear();
    outlets.clear();
    console.clear();
    dsp_chain.clear();
    call_log.clear();
    sent.clear();
    arrays.clear();
}

const Class &class_of(const void *obj)
{
    // An object's first word is its class pointer, put there by pd_new(); the cast reads that word
    // without knowing the rest of the struct.
    return *(*(t_class *const *)obj)->rec;
}

void load()
{
    static bool loaded = false;
    if (!loaded)
    {
        loaded = true;
        size_t before = console.size();
        sorvane_tilde_setup();
        // Only the lines that setup added are copied, counted from the old length, so they outlive
        // a later reset() of the console.
        load_console.assign(console.begin() + before, console.end());
    }
}

void *create(const std::vector<t_atom> &args)
{
    load();
    typedef void *(*gimme)(t_symbol *, int, t_atom *);
    std::vector<t_atom> a(args);
    // The first class registered supplies the creator, called with Pd's A_GIMME signature. The
    // object it returns may belong to another class, hence class_of() everywhere else.
    gimme fn = (gimme)classes.at(0).creator;
    return fn(gensym("sorvane~"), (int)a.size(), a.data());
}

void destroy(void *obj)
{
    t_method fn = class_of(obj).freemethod;
    if (fn)
        ((void (*)(void *))fn)(obj);
    // Pairs with the calloc in pd_new(). The free method runs first because it still needs the
    // object's fields.
    free(obj);
}

bool send(void *obj, const std::string &selector)
{
    const Method *m = class_of(obj).find(selector);
    if (!m)
        return false;
    ((void (*)(void *))m->fn)(obj);
    return true;
}

bool send(void *obj, const std::string &selector, std::vector<t_atom> args)
{
    const Method *m = class_of(obj).find(selector);
    if (!m)
        return false;
    // The stored pointer has lost its type, so the cast must match the registered argument list
    // exactly. A missing or wrongly typed argument becomes the empty symbol or 0; any other
    // signature, such as two floats, returns false just as an unknown selector does.
    if (m->argtypes == std::vector<int>{A_GIMME})
        ((void (*)(void *, t_symbol *, int, t_atom *))m->fn)(obj,
            gensym(selector.c_str()), (int)args.size(), args.data());
    else if (m->argtypes == std::vector<int>{A_SYMBOL})
        ((void (*)(void *, t_symbol *))m->fn)(obj,
            !args.empty() && args[0].a_type == A_SYMBOL ? args[0].a_w.w_symbol : gensym(""));
    else if (m->argtypes == std::vector<int>{A_FLOAT})
        ((void (*)(void *, t_floatarg))m->fn)(obj,
            !args.empty() && args[0].a_type == A_FLOAT ? args[0].a_w.w_float : 0);
    else if (m->argtypes.empty() && args.empty())
        ((void (*)(void *))m->fn)(obj);
    else
        return false;
    return true;
}

void dsp(void *obj, std::vector<t_sample *> vecs, int n, t_float sr)
{
    /* room for either layout: one channel in Pd 0.54 and later */
    std::vector<Signal> sigs(vecs.size());
    // These records end with this call, so the dsp method has to take the vectors and sizes out of
    // them now. The sample vectors are the caller's and must live as long as the chain is run.
    std::vector<t_signal *> sp(vecs.size());
    for (size_t i = 0; i < vecs.size(); i++)
    {
        memset(&sigs[i], 0, sizeof(Signal));
        sigs[i].s_n = n;
        sigs[i].s_vec = vecs[i];
        sigs[i].s_sr = sr;
        if (pd_version[1] >= 54)
            sigs[i].s_nchans = 1, sigs[i].s_nalloc = n;
        sp[i] = (t_signal *)&sigs[i];
    }
    const Method *m = class_of(obj).find("dsp");
    ((void (*)(void *, t_signal **))m->fn)(obj, sp.data());
}

const Signal &dsp_multi(void *obj, std::vector<Input> in, int n, t_float sr)
{
    signals.clear();
    buffers.clear();
    dsp_chain.clear();
    std::vector<t_signal *> sp;
    for (const Input &i : in)
    {
        signals.push_back(Signal{});
        Signal &s = signals.back();
        s.s_length = n, s.s_vec = i.vec, s.s_sr = sr, s.s_nchans = i.nchans;
        s.s_nalloc = n * i.nchans, s.s_refcount = 1;
        sp.push_back((t_signal *)&s);
    }
    /* the output as the host leaves it: length and rate, no vector */
    signals.push_back(Signal{});
    Signal &out = signals.back();
    out.s_length = n, out.s_sr = sr, out.s_nchans = 1;
    sp.push_back((t_signal *)&out);
    const Method *m = class_of(obj).find("dsp");
    ((void (*)(void *, t_signal **))m->fn)(obj, sp.data());
    // Read back from sp, since signal_setmultiout() may have replaced the pointer with that of an
    // input.
    const Signal *made = (const Signal *)sp.back();
    if (!made->s_vec)
        throw std::runtime_error("no output signal made");
    return *made;
}

void run_chain()
{
    for (DspCall &c : dsp_chain)
        c.fn(c.words.data());
}

long run_last()
{
    DspCall &c = dsp_chain.back();
    t_int *w = c.words.data();
    // A routine added with 3 arguments has words[0] to words[4]; following Pd's convention it
    // returns w + 4, the closing zero word, and the result is 4.
    t_int *r = c.fn(w);
    return (long)(r - w);
}

t_atom fl(t_float f)
{
    t_atom a;
    SETFLOAT(&a, f);
    return a;
}

t_atom sym(const char *s)
{
    t_atom a;
    SETSYMBOL(&a, gensym(s));
    return a;
}

std::vector<const Inlet *> inlets_of(const void *obj)
{
    std::vector<const Inlet *> r;
    for (const auto &i : inlets)
        if (i.owner == obj)
            r.push_back(&i);
    return r;
}

std::vector<const Outlet *> outlets_of(const void *obj)
{
    std::vector<const Outlet *> r;
    for (const auto &o : outlets)
        if (o.owner == obj)
            r.push_back(&o);
    return r;
}

} // namespace fakepd

using namespace fakepd;

/* ------------------- the host calls ------------------------------------ */

extern "C" {

t_symbol *gensym(const char *s)
{
    static _symbol_store symbols;   /* built on first use: tables call this early */
    // Equal names give the same pointer, which lets code compare symbols by address. Map nodes do
    // not move, so both the symbol and its name stay put.
    auto it = symbols.syms.find(s);
    if (it == symbols.syms.end())
    {
        /* the map's key owns the name, so nothing is left for the leak check */
        it = symbols.syms.emplace(s, std::make_unique<t_symbol>()).first;
        it->second->s_name = it->first.c_str();
    }
    return it->second.get();
}

t_class *class_new(t_symbol *name, t_newmethod newmethod, t_method freemethod,
    size_t size, int flags, t_atomtype arg1, ...)
{
    call_log.push_back("class_new");
    classes.push_back(Class{name->s_name, newmethod, freemethod, size, flags, {}, -1, {}});
    Class &c = classes.back();
    va_list ap;
    va_start(ap, arg1);
    // Enum arguments arrive as int through the ellipsis, and A_NULL ends the list. When arg1 is
    // already A_NULL, nothing is read from it.
    for (int t = arg1; t != A_NULL; t = va_arg(ap, int))
        c.argtypes.push_back(t);
    va_end(ap);
    handles.push_back(_class{&c});
    return &handles.back();
}

void class_domainsignalin(t_class *c, int onset)
{
    call_log.push_back("class_domainsignalin");
    c->rec->signalin_onset = onset;
}

void class_addmethod(t_class *c, t_method fn, t_symbol *sel, t_atomtype arg1, ...)
{
    call_log.push_back("class_addmethod");
    Method m{sel->s_name, fn, {}};
    va_list ap;
    va_start(ap, arg1);
    for (int t = arg1; t != A_NULL; t = va_arg(ap, int))
        m.argtypes.push_back(t);
    va_end(ap);
    c->rec->methods.push_back(m);
}

t_pd *pd_new(t_class *c)
{
    call_log.push_back("pd_new");
    // Zeroed, so fields the creator does not set start at 0. It bypasses getbytes(), so
    // fail_getbytes does not affect object creation.
    t_pd *x = (t_pd *)calloc(1, c->rec->size);
    *x = c;
    return x;
}

t_inlet *signalinlet_new(t_object *owner, t_float f)
{
    call_log.push_back("signalinlet_new");
    inlets.push_back(Inlet{Inlet::SIGNAL, owner, f, nullptr});
    return (t_inlet *)&inlets.back();
}

t_inlet *floatinlet_new(t_object *owner, t_float *fp)
{
    call_log.push_back("floatinlet_new");
    // Only the address is recorded; a test plays the inlet by writing to the bound field itself.
    inlets.push_back(Inlet{Inlet::FLOAT, owner, 0, fp});
    return (t_inlet *)&inlets.back();
}

t_outlet *outlet_new(t_object *owner, t_symbol *s)
{
    call_log.push_back("outlet_new");
    outlets.push_back(Outlet{owner, s ? s->s_name : ""});
    return (t_outlet *)&outlets.back();
}

t_float atom_getfloatarg(int which, int argc, const t_atom *argv)
{
    if (argc <= which)
        return 0;
    argv += which;
    return argv->a_type == A_FLOAT ? argv->a_w.w_float : 0;
}

void pd_error(const void *object, const char *fmt, ...)
{
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    // Longer messages are cut to 4095 characters.
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    call_log.push_back("pd_error");
    console.push_back(Line{object, buf, true});
}

void poststring(const char *s)
{
    call_log.push_back("poststring");
    console.push_back(Line{nullptr, s, false});
}

void dsp_add(t_perfroutine f, int n, ...)
{
    call_log.push_back("dsp_add");
    DspCall c{f, {(t_int)f}};
    va_list ap;
    va_start(ap, n);
    // Each argument is read as a t_int, so callers must pass values of that width.
    for (int i = 0; i < n; i++)
        c.words.push_back(va_arg(ap, t_int));
    va_end(ap);
    c.words.push_back(0);   /* where the next routine would be */
    dsp_chain.push_back(c);
}

void sys_getversion(int *major, int *minor, int *bugfix)
{
    *major = pd_version[0], *minor = pd_version[1], *bugfix = pd_version[2];
}

void *getbytes(size_t nbytes)
{
    call_log.push_back("getbytes");
    // A request for 0 bytes still gets one, so null means only failure.
    return fail_getbytes ? nullptr : calloc(nbytes ? nbytes : 1, 1);
}

void freebytes(void *p, size_t)
{
    call_log.push_back("freebytes");
    free(p);
}

/* Pd 0.54's: a new signal of nchans channels in place of *sig, or an input
   whose room suffices (see reuse_input), its fields set anew as the host
   does.  The module finds it by name only in a program that exports it. */
#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
void signal_setmultiout(t_signal **sig, int nchans)
{
    call_log.push_back("signal_setmultiout");
    Signal *s = (Signal *)*sig;
    // With 64 samples and s_nalloc 64, one channel fits and the vector stays; two need 128 and go
    // on below.
    if (s->s_vec && s->s_nalloc >= nchans * s->s_length)
    {
        s->s_nchans = nchans;   /* a vector that a test gave */
        return;
    }
    // The last signal of dsp_multi() is the output itself, so it is excluded from the inputs.
    if (reuse_input >= 0 && (size_t)reuse_input < signals.size() - 1)
    {
        Signal &in = signals[reuse_input];
        if (in.s_nalloc >= nchans * s->s_length)
        {
            // Output and input are now one record: the routine works in place, and the input's
            // channel count reads as the output's from here on.
            in.s_nchans = nchans, in.s_length = s->s_length;
            *sig = (t_signal *)&in;
            return;
        }
    }
    // Filled with NaN so that samples the routine fails to write show up instead of passing for
    // silence. The buffer lasts until the next dsp_multi().
    buffers.emplace_back((size_t)nchans * s->s_length, NAN);
    s->s_vec = buffers.back().data();
    s->s_nchans = nchans;
    s->s_nalloc = nchans * s->s_length;
}

void outlet_list(t_outlet *x, t_symbol *s, int argc, t_atom *argv)
{
    call_log.push_back("outlet_list");
    // The atoms are copied, as the sender's argv may be gone when the test looks.
    sent.push_back(Sent{(const Outlet *)x, s->s_name, std::vector<t_atom>(argv, argv + argc)});
}

void outlet_anything(t_outlet *x, t_symbol *s, int argc, t_atom *argv)
{
    call_log.push_back("outlet_anything");
    sent.push_back(Sent{(const Outlet *)x, s->s_name, std::vector<t_atom>(argv, argv + argc)});
}

t_float sys_getsr(void)
{
    // Independent of the rate passed to dsp(); a test that needs both to agree sets both.
    return sample_rate;
}

void canvas_update_dsp(void)
{
    // Only logged: the chain is not rebuilt until the test calls dsp() or dsp_multi() again.
    call_log.push_back("canvas_update_dsp");
}

/* the arrays' class: a handle that nothing else has; the module looks it
   up by name, in a program that exports it */
static _class garray_handle = {nullptr};
#ifdef _WIN32
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
t_class *garray_class = &garray_handle;

t_pd *pd_findbyclass(t_symbol *s, const t_class *c)
{
    call_log.push_back("pd_findbyclass");
    auto it = arrays.find(s->s_name);
    // The record's address serves as the handle, to be passed back to the garray calls and not
    // read as a real t_pd.
    return c == garray_class && it != arrays.end() ? (t_pd *)&it->second : nullptr;
}

int garray_getfloatwords(t_garray *x, int *size, t_word **vec)
{
    Array *a = (Array *)x;
    // On failure size and vec are left untouched. On success vec points into the record, so the
    // module's writes are visible to the test.
    if (!a->floats)
        return 0;
    *size = (int)a->words.size();
    *vec = a->words.data();
    return 1;
}

void garray_redraw(t_garray *x)
{
    call_log.push_back("garray_redraw");
    ((Array *)x)->redraws++;
}

#ifdef _WIN32
/* On Windows the module's code calls the host through pd.dll's import
   slots, __imp_NAME; here they point at the functions above (NAME as
   m_pd.h has it: class_new64 for a Pd with 64-bit floats). */
#define SLOT_NAMED(f) void *__imp_##f = (void *)&f;
// The extra level expands NAME before ## pastes it; pasting directly would give __imp_class_new
// even where the header maps it to class_new64.
#define SLOT(f) SLOT_NAMED(f)
SLOT(gensym) SLOT(class_new) SLOT(class_domainsignalin) SLOT(class_addmethod)
SLOT(pd_new) SLOT(signalinlet_new) SLOT(floatinlet_new) SLOT(outlet_new)
SLOT(atom_getfloatarg) SLOT(pd_error) SLOT(poststring) SLOT(dsp_add)
SLOT(sys_getversion) SLOT(getbytes) SLOT(freebytes)
SLOT(outlet_list) SLOT(outlet_anything) SLOT(sys_getsr) SLOT(canvas_update_dsp)
SLOT(pd_findbyclass) SLOT(garray_getfloatwords) SLOT(garray_redraw) SLOT(garray_class)
#undef SLOT
#undef SLOT_NAMED
#endif

} // extern "C"
