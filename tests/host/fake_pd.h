/* Test-only stand-in for the Pd host calls that sorvane~ uses.  Every call
 * is recorded so that a test can inspect classes, methods, inlets, outlets,
 * dsp words and console lines. */
#ifndef SORVANE_FAKE_PD_H
#define SORVANE_FAKE_PD_H

#include <deque>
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

struct Line {
    const void *object;   /* source of pd_error, null for poststring */
    std::string text;
    bool error;
};

struct DspCall {
    t_perfroutine fn;
    std::vector<t_int> words;   /* words[0] is the routine, as in Pd's chain */
};

/* records, in call order */
extern std::deque<Class> classes;
extern std::deque<Inlet> inlets;
extern std::deque<Outlet> outlets;
extern std::vector<Line> console;
extern std::vector<DspCall> dsp_chain;
extern std::vector<std::string> call_log;   /* host call names, in order */
extern std::vector<Line> load_console;     /* what setup posted */

/* forget everything but the classes */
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

/* run the last dsp_add'ed routine once; returns the pointer it returned,
   as an offset in words from its own word */
long run_last();

t_atom fl(t_float f);
t_atom sym(const char *s);

/* inlets and outlets of one object */
std::vector<const Inlet *> inlets_of(const void *obj);
std::vector<const Outlet *> outlets_of(const void *obj);

} // namespace fakepd

#endif
