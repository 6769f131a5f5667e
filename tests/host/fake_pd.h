/* Test-only stand-in for the Pd host calls that sorvane~ uses.  Every call
 * is recorded so that a test can inspect classes, methods, inlets, outlets,
 * dsp words and console lines. */
#ifndef SORVANE_FAKE_PD_H
#define SORVANE_FAKE_PD_H

#include <deque>
#include <map>
#include <string>
#include <vector>
#include "m_pd.h"

namespace fakepd {

struct Method {
    std::string selector;
    t_method fn;
    std::vector<int> argtypes;
};

struct Class {
    std::string name;
    t_newmethod creator;
    t_method freemethod;
    size_t size;
    int flags;
    std::vector<int> argtypes;
    long signalin_onset = -1;   /* CLASS_MAINSIGNALIN field offset */
    std::vector<Method> methods;
    const Method *find(const std::string &sel) const;
};

struct Inlet {
    enum Kind { SIGNAL, FLOAT } kind;
    t_object *owner;
    t_float scalar;     /* signal inlets: initial scalar */
    t_float *fp;        /* float inlets: bound field */
};

struct Outlet {
    t_object *owner;
    std::string type;
};

/* a message out of a control outlet */
struct Sent {
    const Outlet *outlet;
    std::string selector;
    std::vector<t_atom> args;
};

/* an array that pd_findbyclass finds under its name; not a float array
   (a struct's) when `floats` is false */
struct Array {
    std::vector<t_word> words;
    bool floats = true;
    int redraws = 0;
};

struct Line {
    const void *object;   /* source of pd_error, null for poststring */
    std::string text;
    bool error;
};

struct DspCall {
    t_perfroutine fn;
    std::vector<t_int> words;   /* words[0] is the routine, as in Pd's chain */
};

/* The signal record of Pd 0.54 and later, which the module reads when
 * sys_getversion says 0.54 or more: channel count after the rate, the
 * vector holding s_nchans runs of s_length samples. */
struct Signal {
    union {
        int s_length;
        int s_n;
    };
    t_sample *s_vec;
    t_float s_sr;
    int s_nchans;
    int s_overlap;
    int s_refcount;
    int s_isborrowed;
    int s_isscalar;
    Signal *s_borrowedfrom;
    Signal *s_nextfree;
    Signal *s_nextused;
    int s_nalloc;
};

/* the version that sys_getversion reports; before load() */
extern int pd_version[3];
/* getbytes fails while this is set */
extern bool fail_getbytes;
/* signal_setmultiout hands over input signal k of the next dsp_multi()
   when its room suffices (-1: a new signal) */
extern int reuse_input;

/* records, in call order */
extern std::deque<Class> classes;
extern std::deque<Inlet> inlets;
extern std::deque<Outlet> outlets;
extern std::vector<Line> console;
extern std::vector<DspCall> dsp_chain;
extern std::vector<std::string> call_log;   /* host call names, in order */
extern std::vector<Line> load_console;     /* what setup posted */
extern std::vector<Sent> sent;             /* outlet_list, outlet_anything */
extern std::map<std::string, Array> arrays;
extern t_float sample_rate;                /* what sys_getsr says */

/* forget everything but the classes (and the sample rate) */
void reset();

/* the class of an object */
const Class &class_of(const void *obj);

/* load the module once: runs sorvane_tilde_setup */
void load();

/* what the host does for a box "sorvane~ args..." */
void *create(const std::vector<t_atom> &args);
void destroy(void *obj);

/* send a message without arguments; returns false when there is no method */
bool send(void *obj, const std::string &selector);
/* the same with arguments, passed as the method's argument types ask
   (A_GIMME: all of them; A_SYMBOL: the first, or the empty symbol) */
bool send(void *obj, const std::string &selector, std::vector<t_atom> args);

/* run the object's "dsp" method with these signal vectors */
void dsp(void *obj, std::vector<t_sample *> vecs, int n, t_float sr);

/* A DSP start of an object in Pd 0.54 or later: inputs of these channel
 * counts (their vectors hold nchans * n samples), then an output that the
 * object makes with signal_setmultiout.  The chain is built anew; returns
 * the output signal. */
struct Input {
    t_sample *vec;
    int nchans;
};
const Signal &dsp_multi(void *obj, std::vector<Input> in, int n, t_float sr);

/* run the last dsp_add'ed routine once; returns the pointer it returned,
   as an offset in words from its own word */
long run_last();
/* run every routine of the chain once, in order */
void run_chain();

t_atom fl(t_float f);
t_atom sym(const char *s);

/* inlets and outlets of one object */
std::vector<const Inlet *> inlets_of(const void *obj);
std::vector<const Outlet *> outlets_of(const void *obj);

} // namespace fakepd

#endif
