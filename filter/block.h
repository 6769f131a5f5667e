/* sorvane~: what the block routines share (process.cpp and the pipelined
 * routines, pipeline.h): the recursion step, the filter memory, vector
 * loads and stores, the level of a gain (levels.h: those of a moving one).  Internal to the module. */
#ifndef SORVANE_BLOCK_H
#define SORVANE_BLOCK_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include "sorvane~.h"
#include "design.h"
#include "levels.h"
#include "sincos_chunk.h"

using sorvane::Coefs;

/* Copies of a routine for particular CPUs, chosen when the module loads,
   exist only on x86-64 ELF (ifuncs), and not in the build that tests the
   portable copies alone; nor, then, does the pipelined path, which runs
   where the four-lane kernel with fused steps does. */
#if defined(__x86_64__) && defined(__ELF__) && !defined(SORVANE_PORTABLE_CLONES)
#define SORVANE_CPU_COPIES 1
#define SORVANE_FUSED_KERNEL 1
#endif
/* SORVANE_FORCE_CHUNK, a build for tests, leaves the pipelined path out, so
   that every moving block takes the chunk path (process.cpp's map) */
#if defined(SORVANE_FUSED_KERNEL) && !defined(SORVANE_FORCE_CHUNK)
#define SORVANE_PIPELINED 1
#endif

static inline uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

/* The memory of the direct form: of one channel, or of a vector's
   channels lane by lane */
template <typename D> struct MemoryOf {
    D x1, x2, y1, y2;
};
typedef MemoryOf<double> Memory;

/* The recursion, y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, summed left to
   right, in two parts: the one that reads inputs only (per sample, or four
   samples at a time with their coefficients), and the one that reads the
   outputs before, which runs sample by sample. */
template <typename D> static inline __attribute__((always_inline)) D feed(const sorvane::CoefsOf<D> &k, D x, D x1, D x2)
{
    return k.b0 * x + k.b1 * x1 + k.b2 * x2;
}

template <typename D>
static inline __attribute__((always_inline)) D back(D f, D a1, D a2, MemoryOf<D> &m)
{
    const D y = f - a1 * m.y1 - a2 * m.y2;
    m.y2 = m.y1; m.y1 = y;
    return y;
}

/* the whole step, the one every path of the direct form takes (inlined, so
   that a per-CPU copy's vectors never cross a call) */
template <typename D>
static inline __attribute__((always_inline)) D direct_step(const sorvane::CoefsOf<D> &k,
    MemoryOf<D> &m, D x)
{
    const D y = back(feed(k, x, m.x1, m.x2), k.a1, k.a2, m);
    m.x2 = m.x1; m.x1 = x;
    return y;
}

/* one sample; the input is read before the output is returned, so in and
   out may share */
static inline t_sample step(const Coefs &k, Memory &m, t_sample in)
{
    return (t_sample)direct_step(k, m, (double)in);
}

/* The state-variable form's memory, its integrators and the last inputs
   and outputs that it keeps for a change of form, and its step
   (svf_design.h) */
template <typename D> struct SvfMemoryOf {
    D s1, s2, x1, x2, y1, y2;
};

template <typename D>
static inline __attribute__((always_inline)) D svf_step_of(const sorvane::SvfOf<D> &v,
    SvfMemoryOf<D> &m, D x)
{
    const D y = sorvane::svf_output(v, x, m.s1, m.s2);
    m.x2 = m.x1, m.x1 = x;
    m.y2 = m.y1, m.y1 = y;
    return y;
}

static inline Memory memory_of(const t_sorvane_channel *c)
{
    return Memory{c->x_x1, c->x_x2, c->x_y1, c->x_y2};
}

static inline void keep_memory(t_sorvane_channel *c, const Memory &m)
{
    c->x_x1 = m.x1; c->x_x2 = m.x2; c->x_y1 = m.y1; c->x_y2 = m.y2;
}

/* the coefficients a channel's design holds */
static inline Coefs coefs_of(const t_sorvane_channel *d)
{
    return Coefs{d->x_b0, d->x_b1, d->x_b2, d->x_a1, d->x_a2};
}

enum { L = 4, CHUNK = 256 };     /* lanes of a vector; samples designed in one go */

using sorvane::vdouble;
using sorvane::vfloat;

/* A vector of L lanes from memory and back, where memory holds elements
   of the vector's own size: a float vector is never filled from doubles
   (t_sample is a double in a Pd with 64-bit floats), nor the other way. */
template <typename V, typename S> static inline __attribute__((always_inline)) V load(const S *p)
{
    static_assert(sizeof(V{}[0]) == sizeof(S) && sizeof(V) == L * sizeof(S),
        "a vector loaded from elements of another size");
    V v;
    memcpy(&v, p, sizeof(v));
    return v;
}

template <typename V, typename S> static inline __attribute__((always_inline)) void store(S *p, const V &v)
{
    static_assert(sizeof(V{}[0]) == sizeof(S) && sizeof(V) == L * sizeof(S),
        "a vector stored into elements of another size");
    memcpy(p, &v, sizeof(v));
}

/* Four of the host's samples as the design takes its parameters, floats,
   and as the recursion takes its input, doubles: with 64-bit samples each
   parameter is rounded to float, each input taken as it is. */
template <typename S> static inline __attribute__((always_inline)) vfloat params(const S *p)
{
    if constexpr (sizeof(S) == sizeof(float))
        return load<vfloat>(p);
    else
        return __builtin_convertvector(load<vdouble>(p), vfloat);
}

template <typename S> static inline __attribute__((always_inline)) vdouble samples(const S *p)
{
    if constexpr (sizeof(S) == sizeof(float))
        return sorvane::widen(load<vfloat>(p));
    else
        return load<vdouble>(p);
}

/* four outputs into the host's samples: rounded to float, or with 64-bit
   samples as they are */
template <typename S> static inline __attribute__((always_inline)) void put_samples(S *p, const vdouble &v)
{
    if constexpr (sizeof(S) == sizeof(float))
        store(p, sorvane::narrow(v));
    else
        store(p, v);
}

/* the level A of a gain, kept with a design while the gain stays the same */
static inline float sorvane_level(t_sorvane_channel *d, t_float gain)
{
    if (!d->x_lvalid || bits(d->x_lgain) != bits(gain))
    {
        d->x_level = sorvane::design_level(gain);
        d->x_lgain = gain;
        d->x_lvalid = 1;
    }
    return d->x_level;
}

/* the design of one chunk, in passes over arrays, and its coefficients */
struct Chunk {
    float w0[CHUNK], s[CHUNK], c[CHUNK], af[CHUNK];
    double q[CHUNK];
    double b0[CHUNK], b1[CHUNK], b2[CHUNK], a1[CHUNK], a2[CHUNK];
    Coefs at(t_int i) const { return Coefs{b0[i], b1[i], b2[i], a1[i], a2[i]}; }
};

/* Per-sample design of type T for samples 0 .. nv - 1 (nv a multiple of
   L: the vectors passed hold that many) into k, in passes:
   1. angles and Q, vectorised, and whether the gain stays the same;
   2. sines and cosines of all the angles (the routine in use, four at a
      time), and levels (one, kept in the record, for a gain that stays
      the same over the chunk);
   3. alpha and the coefficients, vectorised, with after(i) called when
      those of samples i .. i + L - 1 are stored.
   Every parameter is read in passes 1 and 2. */
template <int T, typename F>
static inline __attribute__((always_inline)) void sorvane_chunk_design(Chunk &k,
    float sr, t_sorvane_channel *d, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_int nv, F after)
{
    constexpr bool usesgain = sorvane::type_uses_gain(T);
    typedef uint32_t vbits __attribute__((vector_size(16)));
    vbits gdiff = {0, 0, 0, 0};
    const vbits g0 = vbits{} + bits(gain[0]);
    for (t_int i = 0; i < nv; i += L)
    {
        store(k.w0 + i, sorvane::design_w0(params(freq + i), sr));
        store(k.q + i, sorvane::design_q(params(q + i)));
        if (usesgain)
            gdiff |= (vbits)params(gain + i) ^ g0;
    }
    /* a gain that stays the same over the chunk gives one level, formed with
       the terms of the table that depend on it alone */
    const bool onelevel = usesgain && !(gdiff[0] | gdiff[1] | gdiff[2] | gdiff[3]);
    const float la = onelevel ? sorvane_level(d, gain[0]) : 1.0f;
    const auto lv = sorvane::design_level_terms<T>(vfloat{la, la, la, la});
    sorvane_sincos_current()(k.w0, k.s, k.c, nv);
    if (usesgain && !onelevel)
        sorvane_levels(gain, nv, nv, k.af);
    for (t_int i = 0; i < nv; i += L)
    {
        vdouble qd = load<vdouble>(k.q + i);
        sorvane::CoefsOf<vdouble> v = sorvane::design_type<T>(
            sorvane::widen(load<vfloat>(k.c + i)),
            sorvane::design_alpha(sorvane::widen(load<vfloat>(k.s + i)), qd), qd,
            usesgain && !onelevel ? sorvane::design_level_terms<T>(load<vfloat>(k.af + i)) : lv);
        store(k.b0 + i, v.b0), store(k.b1 + i, v.b1), store(k.b2 + i, v.b2);
        store(k.a1 + i, v.a1), store(k.a2 + i, v.a2);
        after(i);
    }
}

/* are p[0] .. p[n - 1] all the same bits? */
static inline bool steady(const t_sample *p, t_int n)
{
    const uint32_t p0 = bits(p[0]);
    uint32_t d = 0;
    for (t_int i = 0; i < n; i++)
        d |= bits(p[i]) ^ p0;
    return !d;
}

/* a block routine of the moving design: n samples of the object's type and
   rate, the level kept with design d, memory m updated; returns the last
   sample's coefficients */
typedef Coefs (*t_sorvane_moving)(const t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n);

#ifdef SORVANE_PIPELINED
/* the pipelined routine of each type (pipeline.h), each in a translation
   unit of its own that the build generates from the table of types */
#define SORVANE_PIPELINE_DECLARE(code, NAME, ...) \
    __attribute__((target("avx2,fma"))) Coefs sorvane_pipeline_##NAME(const t_sorvane *x, \
        t_sorvane_channel *d, t_sorvane_channel *m, const t_sample *in, \
        const t_sample *freq, const t_sample *q, const t_sample *gain, t_sample *out, \
        t_int n);
SORVANE_TYPES(SORVANE_PIPELINE_DECLARE)
#endif

#endif
