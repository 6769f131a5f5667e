/* sorvane~ block routines: the direct-form-I recursion in double, with the
 * coefficients computed per block (control variant) or per sample (signal
 * variant).  Nothing here allocates or calls the host.
 *
 * Every output sample is what a plain per-sample evaluation gives, bit for
 * bit.  The speed comes from three things that do not change a result:
 * a design (or a level) is not recomputed while its inputs are
 * bit-identical; the signal variant designs a group of samples at a time so
 * that the double arithmetic and the divisions run in vector registers; and
 * the recursion of one group runs interleaved with the design of the next,
 * so that its latency hides behind their work. */
#include "block.h"
#include "sincosf.h"
#include "sincos_chunk.h"
#include "flush_to_zero.h"
#include "levels.h"

/* do design d's coefficients belong to the object's type and rate and these
   parameters? */
static bool sorvane_designed(const t_sorvane *x, const t_sorvane_channel *d, t_float freq,
    t_float q, t_float gain)
{
    return d->x_kvalid && d->x_ktype == x->x_type
        && bits(d->x_kfreq) == bits(freq) && bits(d->x_kq) == bits(q)
        && bits(d->x_ksr) == bits(x->x_sr)
        && (!sorvane::type_uses_gain(x->x_type) || bits(d->x_kgain) == bits(gain));
}

/* store coefficients designed from them */
static void sorvane_store(const t_sorvane *x, t_sorvane_channel *d, t_float freq,
    t_float q, t_float gain, const Coefs &k)
{
    d->x_b0 = k.b0;
    d->x_b1 = k.b1;
    d->x_b2 = k.b2;
    d->x_a1 = k.a1;
    d->x_a2 = k.a2;
    d->x_kfreq = freq;
    d->x_kq = q;
    d->x_kgain = gain;
    d->x_ksr = x->x_sr;
    d->x_ktype = x->x_type;
    d->x_kvalid = 1;
}

/* (the check inlined into the block routines, the design out of line) */
static __attribute__((noinline)) void sorvane_redesign(const t_sorvane *x,
    t_sorvane_channel *d, t_float freq, t_float q, t_float gain)
{
    sorvane_store(x, d, freq, q, gain, sorvane::design(x->x_type, freq, q, gain, x->x_sr));
}

static inline __attribute__((always_inline)) void design_for(const t_sorvane *x,
    t_sorvane_channel *d, t_float freq, t_float q, t_float gain)
{
    if (!sorvane_designed(x, d, freq, q, gain))
        sorvane_redesign(x, d, freq, q, gain);
}

void sorvane_design_for(const t_sorvane *x, t_sorvane_channel *d, t_float freq, t_float q,
    t_float gain)
{
    design_for(x, d, freq, q, gain);
}

void sorvane_calc(t_sorvane *x)
{
    design_for(x, &x->x_chan0, x->x_freq, x->x_q, x->x_gain);
}

/* the whole block on design d's coefficients, with memory m */
static void sorvane_fixed(const t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, t_sample *out, t_int n)
{
    const Coefs k = coefs_of(d);
    Memory r = memory_of(m);
    for (t_int i = 0; i < n; i++)
        out[i] = step(k, r, in[i]);
    keep_memory(m, r);
}

/* ------------------- signal variant, moving parameters ------------------- */

using sorvane::vdouble;
using sorvane::vfloat;

/* ------------- sine and cosine of a chunk's angles ------------------- */

/* The design's own call, reused while the angle stays bit-identical; the
   start values are exact: sincosf(+0) is (+0, 1). */
static void sincos_scalar(const float *w, float *s, float *c, t_int n)
{
    uint32_t lw = 0;
    float ls = 0, lc = 1;
    for (t_int i = 0; i < n; i++)
    {
        uint32_t wb = bits(w[i]);
        if (wb != lw)
        {
            sorvane::design_sincos(w[i], &ls, &lc);
            lw = wb;
        }
        s[i] = ls, c[i] = lc;
    }
}

/* Four angles at a time through the library's algorithm (sincosf.h) where
   all four lie in the range that design_w0 holds; a vector with a NaN (or
   an angle from elsewhere) goes lane by lane through the design's call. */
template <bool FUSED>
static inline __attribute__((always_inline)) void sincos_lanes(const float *w, float *s,
    float *c, t_int n)
{
    typedef uint32_t vbits __attribute__((vector_size(16)));
    typedef int32_t vmask __attribute__((vector_size(16)));
    const uint32_t lo = bits(sorvane::W_LO), span = bits(sorvane::W_HI) - lo;
    /* as unsigned bits, a NaN or a negative angle lies above W_HI */
    auto outside = [&](t_int i) { return (load<vbits>(w + i) - lo) > span; };
    auto none = [](vmask m) { return !(m[0] | m[1] | m[2] | m[3]); };
    auto four = [&](t_int i) __attribute__((always_inline)) {
        vfloat vs, vc;
        sorvane::sincosf_lanes<FUSED, true>(load<vfloat>(w + i), vs, vc);
        store(s + i, vs), store(c + i, vc);
    };
    vmask any = {0, 0, 0, 0};
    for (t_int i = 0; i < n; i += L)
        any |= outside(i);
    t_int i = 0;
    if (none(any))  /* the usual case: two vectors a step, for more in flight */
        for (; i + 2 * L <= n; i += 2 * L)
            four(i), four(i + L);
    for (; i < n; i += L)
        if (none(any) || none(outside(i)))
            four(i);
        else
            for (t_int j = i; j < i + L; j++)
                sorvane::design_sincos(w[j], s + j, c + j);
}

#if defined(__x86_64__)
static void sincos_plain4(const float *w, float *s, float *c, t_int n)
{
    sincos_lanes<false>(w, s, c, n);
}
#endif

/* the fused form only where the library's FMA build runs too (glibc on
   x86-64 ELF), in code built for the CPUs that run it */
#ifdef SORVANE_FUSED_KERNEL
__attribute__((target("avx2,fma")))
static void sincos_fused4(const float *w, float *s, float *c, t_int n)
{
    sincos_lanes<true>(w, s, c, n);
}
#endif

t_sorvane_sincos sorvane_sincos_kind(int kind)
{
    switch (kind)
    {
    case SINCOS_SCALAR: return sincos_scalar;
#if defined(__x86_64__)
    case SINCOS_PLAIN4: return sincos_plain4;
#endif
#ifdef SORVANE_FUSED_KERNEL
    case SINCOS_FUSED4:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ?
            sincos_fused4 : nullptr;
#endif
    default: return nullptr;
    }
}

/* Angles at which the C library's results are not the correctly rounded
   sine or cosine (found against a quad-precision reference over the whole
   range): for sine and cosine, rounded up and rounded down, in each of
   w < 0.75 (no reduction), [0.75, pi/4), [pi/4, 3pi/4) and [3pi/4, W_HI],
   the two whose exact value lies nearest a midpoint between two floats
   (tools/guard_angles.cpp).  A library whose algorithm differs almost
   surely rounds some of them the other way. */
static const float sincos_guard_angles[] = {
    0x1.1e377ap-11f, 0x1.0ca1d4p-5f, 0x1.c4dfap-4f, 0x1.bf4e1cp-3f,
    0x1.d936c4p-2f, 0x1.e64002p-2f, 0x1.ec680ap-2f, 0x1.fd825cp-2f,
    0x1.8035c2p-1f, 0x1.821cc6p-1f, 0x1.869312p-1f, 0x1.894b14p-1f,
    0x1.8db466p-1f, 0x1.8f9208p-1f, 0x1.91b9d4p-1f, 0x1.920b76p-1f,
    0x1.b27882p-1f, 0x1.b88cp-1f, 0x1.c5d2cep-1f, 0x1.41f49cp+0f,
    0x1.544ce4p+0f, 0x1.b6781cp+0f, 0x1.0ee662p+1f, 0x1.2b835cp+1f,
    0x1.3e42p+1f, 0x1.4744fcp+1f, 0x1.4b3ef8p+1f, 0x1.53bca6p+1f,
    0x1.58b3b8p+1f, 0x1.6509c4p+1f, 0x1.684d4ep+1f, 0x1.6aa3c6p+1f,
};

/* the routine in use; the design's own call until setup has checked another */
static t_sorvane_sincos sorvane_sincos = sincos_scalar;

bool sorvane_sincos_use(t_sorvane_sincos k)
{
    enum { NG = sizeof(sincos_guard_angles) / sizeof(*sincos_guard_angles) };
    static_assert(NG % L == 0, "whole vectors");
    float s[NG], c[NG];
    bool same = k != nullptr;
    if (same)
        k(sincos_guard_angles, s, c, NG);
    for (int i = 0; same && i < NG; i++)
    {
        float ds, dc;
        sorvane::design_sincos(sincos_guard_angles[i], &ds, &dc);
        same = bits(s[i]) == bits(ds) && bits(c[i]) == bits(dc);
    }
    sorvane_sincos = same ? k : sincos_scalar;
    return same;
}

t_sorvane_sincos sorvane_sincos_current(void)
{
    return sorvane_sincos;
}

void sorvane_sincos_setup(void)
{
    static const int fastest_first[] = {SINCOS_FUSED4, SINCOS_PLAIN4};
    for (int kind : fastest_first)
        if (sorvane_sincos_use(sorvane_sincos_kind(kind)))
            return;
}

/* ------------------- one chunk of the moving design ------------------ */

/* Per-sample design of n samples (n <= CHUNK, rounded up to whole vectors:
   the vectors passed hold that many; block.h), and the recursion over them,
   one vector behind the coefficients, with the filter memory in registers.
   Every parameter of the chunk is read before any output is written, so
   the output may share a vector with any input. */
template <int T>
static inline __attribute__((always_inline)) void sorvane_chunk(Chunk &k, Memory &m,
    float sr, t_sorvane_channel *d, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    const t_int nv = (n + L - 1) / L * L;
    Memory r = m;
    sorvane_chunk_design<T>(k, sr, d, freq, q, gain, nv, [&](t_int i) __attribute__((always_inline)) {
        /* the recursion of the previous vector's samples runs alongside */
        for (t_int j = i - L; j >= 0 && j < i; j++)
            out[j] = step(k.at(j), r, in[j]);
    });
    for (t_int j = nv - L; j < n; j++)
        out[j] = step(k.at(j), r, in[j]);
    m = r;
}

/* The signal variant on a block whose parameters move: chunk by chunk,
   with a short last chunk's parameters padded to whole vectors by
   repeating its last sample.  Returns the last sample's coefficients. */
template <int T>
static inline __attribute__((always_inline)) Coefs sorvane_moving(float sr,
    t_sorvane_channel *d, t_sorvane_channel *mem, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n)
{
    Chunk k;
    alignas(32) t_sample pad[3][L];
    Memory m = memory_of(mem);
    t_int at = 0, len = 0;
    for (; at < n; at += len)
    {
        len = n - at < (t_int)CHUNK ? n - at : (t_int)CHUNK;
        const t_int whole = len / L * L;
        if (whole == len)
            sorvane_chunk<T>(k, m, sr, d, in + at, freq + at, q + at, gain + at,
                out + at, len);
        else
        {
            if (whole)
                sorvane_chunk<T>(k, m, sr, d, in + at, freq + at, q + at, gain + at,
                    out + at, whole);
            const t_int b = at + whole, rest = len - whole;
            for (int j = 0; j < L; j++)
            {
                t_int i = b + (j < rest ? j : rest - 1);
                pad[0][j] = freq[i], pad[1][j] = q[i], pad[2][j] = gain[i];
            }
            sorvane_chunk<T>(k, m, sr, d, in + b, pad[0], pad[1], pad[2], out + b, rest);
            keep_memory(mem, m);
            return k.at(rest - 1);
        }
    }
    keep_memory(mem, m);
    return k.at(len - 1);
}

/* one copy for processors with 256-bit vectors, one for any x86-64
   (where the loader picks one: ELF ifuncs) */
#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static Coefs sorvane_moving_type(const t_sorvane *x, t_sorvane_channel *d,
    t_sorvane_channel *m, const t_sample *in, const t_sample *freq, const t_sample *q,
    const t_sample *gain, t_sample *out, t_int n)
{
    return sorvane::with_type(x->x_type, [&](auto t) __attribute__((always_inline)) {
        return sorvane_moving<t.value>(x->x_sr, d, m, in, freq, q, gain, out, n);
    });
}

/* are the parameters the design reads the same, bit for bit, all block?
   (A moving parameter has mostly moved by the second sample.) */
static inline __attribute__((always_inline)) bool sorvane_constant(int type,
    const t_sample *freq, const t_sample *q, const t_sample *gain, t_int n)
{
    const uint32_t f0 = bits(freq[0]), q0 = bits(q[0]), g0 = bits(gain[0]);
    const bool usesgain = sorvane::type_uses_gain(type);
    if (n > 1 && ((bits(freq[1]) ^ f0) | (bits(q[1]) ^ q0)
        | (usesgain ? bits(gain[1]) ^ g0 : 0)))
        return false;
    uint32_t d = 0;
    for (t_int i = 0; i < n; i++)
        d |= (bits(freq[i]) ^ f0) | (bits(q[i]) ^ q0);
    if (usesgain)
        for (t_int i = 0; i < n; i++)
            d |= bits(gain[i]) ^ g0;
    return !d;
}

/* is one of the frequencies a NaN? */
static inline bool any_nan(const t_sample *p, t_int n)
{
    uint32_t nan = 0;
    for (t_int i = 0; i < n; i++)
        nan |= (bits(p[i]) & 0x7fffffff) > 0x7f800000;
    return nan;
}

/* ------------------------- the map of block paths -------------------------

   Every path gives the same bits: what a plain per-sample evaluation gives
   (tests/unit/filter_exact_test.cpp and the block tests check each against
   tests/reference's per-sample model).  A channel's state (memory, design)
   is a t_sorvane_channel (sorvane~.h); the first channel's are the
   record's fields.  Each block of a channel runs one of these, in either
   form; the tests named last in each entry cover it.

   One channel (sorvane_perform and sorvane_arg_perform, on the record's
   channel; sorvane_signal_block and sorvane_arg_block):
   control      the control variant: the design, made again when a
                parameter has changed (sorvane_design_for), over the whole
                block (sorvane_fixed).  Block.* (ControlVariant*),
                Exact.ControlVariantFollowsEveryChange.
   short        signal variant, n < L: sample by sample, each sample
                designed through sorvane_design_for.  Block.OneSampleBlock*,
                Exact.SignalVariantMatchesThePerSampleModel (short blocks).
   constant     signal variant, every parameter the design reads the same
                all block: one design, then sorvane_fixed.  Block.Signal-
                VariantWithConstantSignalsEqualsTheControlVariant.
   pipelined    signal variant, moving parameters, on x86-64 ELF where the
                four-lane sine and cosine with fused steps is in use (AVX2
                and FMA): one routine per type (pipeline.h, each in a
                translation unit of its own), design and recursion
                interleaved.  Exact.* in the default build on such a machine.
   chunk        signal variant, every other moving block: ARM and other
                targets, x86-64 without AVX2 and FMA, and blocks holding a
                NaN frequency (whose angle the C library's own call takes).
                Two per-CPU copies on x86-64 ELF (below).  Forced in the
                test builds chunk.* (SORVANE_FORCE_CHUNK: this machine's
                copy) and portable.* (SORVANE_PORTABLE_CLONES: no per-CPU
                copies and no pipelined path, the code ARM runs, on x86-64
                too); the NaN blocks of Exact.* in every build.
   svf          either variant in the state-variable form (-svf, "svf 1";
                process_svf.cpp), from sorvane_svf_begin, which carries the
                memory over when the form changes: the control variant's
                block on one design (sorvane_svf_arg_block, svf_run); in
                the signal variant, a block where nothing moves likewise;
                n < L or a chunk whose Q or gain moves or whose frequency
                jumps (more than an octave from a sample to the next),
                sample by sample with the memory requalified where they do
                (svf_samples); every other chunk four samples at a time
                (svf_chunk).
                SvfPaths.EveryBlockSizeGivesTheSameBits, SvfSwitch.*,
                SvfBounded.*, tests/e2e/svf_host_test.cpp.

   cascade      -order N, -lr N (process_cascade.cpp; cascade.h gives each
                section its Q and gain): every block routine, of one channel
                or several, hands each channel's block to
                sorvane_cascade_arg or sorvane_cascade_signal, whose
                sections (t_sorvane_channel each: sorvane_section) take the
                output of the one before, rounded to t_sample.  The control
                variant's sections in the direct form run as a pipeline
                across vector lanes (cascade_pipe; two per-CPU copies on
                x86-64 ELF); every other block runs the sections one after
                another through sorvane_arg_block and sorvane_signal_block,
                and so through the paths above.  Cascade.* in
                tests/unit/filter_cascade_test.cpp (ControlVariantIs-
                TheSignalVariantOnConstantSignals: the pipeline against the
                sections one after another), Multichannel.Cascades*,
                HostCascade.*.

   Several channels (Pd 0.54 and later; sorvane~.cpp's dsp routines pick):
   channels     each channel on its own (channels 1 and up through
                sorvane_channel_perform and sorvane_arg_channel_perform,
                channel 0 last through the routines above), after
                sorvane_share_perform has carried every channel's memory
                into the form asked for: a signal variant with a parameter
                of one channel for each channel, each channel on its own
                design; and in a Pd with 64-bit samples every multichannel
                object, the control variant's channels on the first
                channel's design.  Multichannel.* (SignalChannels.*) in
                tests/unit/filter_multichannel_test.cpp, tests/e2e/
                multichannel_test.cpp.  (No test runs a multichannel object
                in a Pd with 64-bit samples.)
   bank         a multichannel control-variant object, and a signal-variant
                one whose parameters all have one channel for all:
                sorvane_arg_bank_perform and sorvane_bank_perform
                (process_bank.cpp), one design (the first channel's) for
                all channels and their recursions in vector lanes
                (bank_lanes.h, one unit per design the lanes run on: one
                design or a chunk's, of either form).  The control
                variant's every block, of any length, in lanes, in either
                form (its memory carried over a change of Q or gain channel
                by channel); the signal variant's blocks of n >= 4 in the
                direct form, and in the state-variable form its blocks where
                nothing moves and chunks whose Q and gain stay and whose
                frequency does not jump (one design per sample for all
                channels), its other chunks channel by channel, sample by
                sample.  Blocks whose
                channels lie a multiple of 4 KiB apart (blocks of a multiple
                of 1024) run each group of channels through a padded copy
                of its runs, a run of samples at a time (bank_aliased).
                Outputs laid partly over an input (both variants), and in
                the signal variant blocks of n < 4 and channels that differ
                in Q or gain (new since the last block, in the
                state-variable form) run channel by channel through the
                one-channel paths above, on the first channel's design.
                Bank.* in tests/unit/filter_bank_test.cpp (each kind this
                machine runs), tests/e2e/multichannel_test.cpp.

   Per-CPU choices, made when the module loads (the routine in use can be
   set by the tests, which run each that the machine has):
   sine, cosine sorvane_sincos_setup: of a chunk's angles, four lanes with
                fused steps (x86-64 ELF, AVX2 and FMA), else four lanes,
                else the design's own call, each only if it gives the
                design's results on the guard angles.  SincosChunk.*.
   levels       sorvane_levels_setup (levels.cpp): of a moving gain, four
                lanes (pow10f_lanes.h), else the design's own call, on the
                same condition.  LevelsChunk.*.
   bank kind    sorvane_bank_setup: eight lanes (AVX-512F and VL), else
                four.  Bank.* (every_kind).
   copies       on x86-64 ELF the chunk path, the state-variable routines
                (svf_run, svf_moving_type, svf_chunk_coefs) and the bank's
                four-lane routines have two copies each (target_clones:
                avx2 and the default), which the loader picks.  The default
                copies: portable.* where the machine has AVX2.

   Pd with 64-bit samples (sorvane~.linux-amd64-64.so, PD_FLOATSIZE=64):
   the same paths on doubles (each parameter rounded to float as the
   design takes it, each input taken as it is, each output unrounded),
   with no bank: its multichannel objects run channel by channel.
   Pd64.DoublesInUnroundedOutTheDesignOnFloats.

   Every path computes under flush-to-zero and denormals-are-zero, as in Pd,
   whatever the host set: each block routine opens with a FlushToZero
   (flush_to_zero.h), which puts the host's modes back on return.
   tests/unit/filter_modes_test.cpp.

   A new path is a line of this map and a branch of sorvane_signal_block,
   sorvane_arg_block, sorvane_svf_block, a bank routine or a dsp routine,
   with the test that covers it. */

/* the routine for a block of moving parameters: pipelined or chunk */
static t_sorvane_moving sorvane_moving_path(const t_sorvane *x, const t_sample *freq, t_int n)
{
#ifdef SORVANE_PIPELINED
    if (sorvane_sincos == sincos_fused4 && !any_nan(freq, n))
        switch (x->x_type)
        {
#define SORVANE_PIPELINE_CASE(code, NAME, ...) \
        case sorvane::NAME: return sorvane_pipeline_##NAME;
        SORVANE_TYPES(SORVANE_PIPELINE_CASE)
#undef SORVANE_PIPELINE_CASE
        }
#else
    (void)x, (void)freq, (void)n;
#endif
    return sorvane_moving_type;
}

/* one channel's block of the signal variant on design d and memory m (the
   same channel's, or in a bank the first channel's design for all), in the
   form svf that sorvane_svf_begin has settled for this block; the object's
   parameters are left to the caller.  Inlined into the block routines,
   whose blocks are mostly short. */
static inline __attribute__((always_inline)) void signal_block(t_sorvane *x,
    t_sorvane_channel *d, t_sorvane_channel *m, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, bool svf)
{
    if (svf)
    {
        sorvane_svf_block(x, d, m, in, freq, q, gain, out, n);
        return;
    }
    /* the design keeps the last sample's parameters; read them before any
       output is written, since out may be one of these vectors */
    const t_float lf = freq[n - 1], lq = q[n - 1], lg = gain[n - 1];
    if (n < L)  /* short: too short for vectors to pay */
    {
        Memory r = memory_of(m);
        for (t_int i = 0; i < n; i++)
        {
            t_sample xin = in[i];
            design_for(x, d, freq[i], q[i], gain[i]);
            out[i] = step(coefs_of(d), r, xin);
        }
        keep_memory(m, r);
    }
    else if (sorvane_constant(x->x_type, freq, q, gain, n))
    {
        design_for(x, d, lf, lq, lg);
        sorvane_fixed(d, m, in, out, n);
    }
    else
        sorvane_store(x, d, lf, lq, lg,
            sorvane_moving_path(x, freq, n)(x, d, m, in, freq, q, gain, out, n));
}

void sorvane_signal_block(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n, bool svf)
{
    signal_block(x, d, m, in, freq, q, gain, out, n, svf);
}

/* one channel's block of the control variant, likewise */
static inline __attribute__((always_inline)) void arg_block(t_sorvane *x,
    t_sorvane_channel *d, t_sorvane_channel *m, const t_sample *in, t_sample *out, t_int n,
    bool svf)
{
    if (svf)
    {
        if (n > 0)
            sorvane_svf_arg_block(x, d, m, in, out, n);
        return;
    }
    design_for(x, d, x->x_freq, x->x_q, x->x_gain);
    if (n > 0)
        sorvane_fixed(d, m, in, out, n);
}

void sorvane_arg_block(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, t_sample *out, t_int n, bool svf)
{
    arg_block(x, d, m, in, out, n, svf);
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
    sorvane::FlushToZero ftz;
    /* the record keeps the last sample's parameters, read before any
       output is written */
    const t_float lf = freq[n - 1], lq = q[n - 1], lg = gain[n - 1];
    const bool svf = sorvane_svf_begin(x, &x->x_chan0);
    if (sorvane_cascaded(x))
        sorvane_cascade_signal(x, 0, in, freq, q, gain, out, n, svf);
    else
        signal_block(x, &x->x_chan0, &x->x_chan0, in, freq, q, gain, out, n, svf);
    x->x_freq = lf, x->x_q = lq, x->x_gain = lg;
    return w + 8;
}

t_int *sorvane_channel_perform(t_int *w)
{
    t_sample *in = (t_sample *)(w[1]);
    t_sample *freq = (t_sample *)(w[2]);
    t_sample *q = (t_sample *)(w[3]);
    t_sample *gain = (t_sample *)(w[4]);
    t_sample *out = (t_sample *)(w[5]);
    t_int n = w[6];
    t_sorvane *x = (t_sorvane *)(w[7]);
    const int ch = (int)w[8];
    t_sorvane_channel *c = sorvane_chan(x, ch);
    if (n <= 0)
        return w + 9;
    sorvane::FlushToZero ftz;
    const t_float lf = freq[n - 1], lq = q[n - 1], lg = gain[n - 1];
    if (sorvane_cascaded(x))
        sorvane_cascade_signal(x, ch, in, freq, q, gain, out, n, c->x_svfon);
    else
        signal_block(x, c, c, in, freq, q, gain, out, n, c->x_svfon);
    if (!ch)    /* (the object keeps the first channel's) */
        x->x_freq = lf, x->x_q = lq, x->x_gain = lg;
    return w + 9;
}

t_int *sorvane_arg_perform(t_int *w)
{
    t_sample *in = (t_sample *)(w[1]);
    t_sample *out = (t_sample *)(w[2]);
    t_int n = w[3];
    t_sorvane *x = (t_sorvane *)(w[4]);
    sorvane::FlushToZero ftz;
    const bool svf = sorvane_svf_begin(x, &x->x_chan0);
    if (sorvane_cascaded(x))
        sorvane_cascade_arg(x, 0, in, out, n, svf);
    else
        arg_block(x, &x->x_chan0, &x->x_chan0, in, out, n, svf);
    return w + 5;
}

t_int *sorvane_arg_channel_perform(t_int *w)
{
    t_sample *in = (t_sample *)(w[1]);
    t_sample *out = (t_sample *)(w[2]);
    t_int n = w[3];
    t_sorvane *x = (t_sorvane *)(w[4]);
    sorvane::FlushToZero ftz;
    t_sorvane_channel *c = sorvane_chan(x, (int)w[5]);
    if (sorvane_cascaded(x))   /* (each channel's sections on their own designs) */
        sorvane_cascade_arg(x, (int)w[5], in, out, n, c->x_svfon);
    else
        arg_block(x, &x->x_chan0, c, in, out, n, c->x_svfon);
    return w + 6;
}

/* Ahead of a multichannel object's channels when each runs on its own:
   every channel's memory carried into the form asked for, once a block
   (each channel's routine then runs in the form settled here) */
t_int *sorvane_share_perform(t_int *w)
{
    t_sorvane *x = (t_sorvane *)(w[1]);
    for (int c = 0; c < x->x_nchans; c++)
        sorvane_svf_begin(x, sorvane_chan(x, c));
    return w + 2;
}
