/* sorvane~: the N channels of a multichannel object in one block routine:
 * the control variant's, in either form, and the signal variant's when
 * frequency, Q and gain have one channel for all.
 *
 * The channels share type and parameters, so one design serves them all
 * (per block, or per sample in chunks as one channel's moving design
 * does), and their recursions are independent: each lane of a vector runs
 * one channel's, with exactly the scalar IEEE operations in the scalar
 * order (-ffp-contract=off keeps each product rounded), so that every
 * channel comes out as a one-channel object renders it, bit for bit.
 * Groups of vectors run side by side to cover the latency of the
 * recursion; the channels that do not fill a vector share one with
 * padding.  The filter memory stays in the channels' records, read into
 * the lanes at the start of a block (or chunk) and written back at its
 * end: nothing to allocate or resize here.  Nothing here allocates or
 * calls the host. */
#include "bank.h"
#include "block.h"
#include "sincos_chunk.h"
#include "flush_to_zero.h"
#include "svf_design.h"
#ifdef SORVANE_BANK

static t_sorvane *channel(t_sorvane *x, int c)
{
    return c ? &x->x_chan[c - 1] : x;
}

/* vectors of 4 lanes (sorvane::vdouble, vfloat) and of 8 (AVX-512), and
   the float vector of as many lanes as each double vector */
typedef double vdouble8 __attribute__((vector_size(64)));
typedef float vfloat8 __attribute__((vector_size(32)));
template <typename D> struct Lanes;
template <> struct Lanes<vdouble> {
    typedef vfloat F;
    enum { N = 4 };
    static vdouble widen(vfloat f) { return sorvane::widen(f); }
};
template <> struct Lanes<vdouble8> {
    typedef vfloat8 F;
    enum { N = 8 };
    static vdouble8 widen(vfloat8 f) { return __builtin_convertvector(f, vdouble8); }
};

/* v in every lane (not 0 + v, which makes +0 of a -0) */
template <typename D> static inline __attribute__((always_inline)) D lanes(double v)
{
    D r = {};
    for (int l = 0; l < Lanes<D>::N; l++)
        r[l] = v;
    return r;
}

/* the 4 x 4 floats a[k][l] as b[l][k] */
static inline void transpose(vfloat (&a)[4])
{
    const vfloat t0 = __builtin_shufflevector(a[0], a[1], 0, 4, 1, 5);
    const vfloat t1 = __builtin_shufflevector(a[0], a[1], 2, 6, 3, 7);
    const vfloat t2 = __builtin_shufflevector(a[2], a[3], 0, 4, 1, 5);
    const vfloat t3 = __builtin_shufflevector(a[2], a[3], 2, 6, 3, 7);
    a[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    a[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    a[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    a[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

/* samples i .. i + 3 of the channels whose runs begin at p + l n (the
   lanes l for which live(l), zero in the others) as four vectors, s[j]
   sample i + j of every lane */
template <typename F, typename Live>
static inline __attribute__((always_inline)) void gather4(F (&s)[4], const t_sample *p, t_int n,
    Live live)
{
    vfloat a[4], b[4];
    for (int l = 0; l < 4; l++)
        a[l] = live(l) ? load<vfloat>(p + (size_t)l * n) : vfloat{};
    transpose(a);
    if constexpr (sizeof(F) == sizeof(vfloat))
        for (int j = 0; j < 4; j++)
            s[j] = a[j];
    else
    {
        for (int l = 0; l < 4; l++)
            b[l] = live(l + 4) ? load<vfloat>(p + (size_t)(l + 4) * n) : vfloat{};
        transpose(b);
        for (int j = 0; j < 4; j++)
            s[j] = __builtin_shufflevector(a[j], b[j], 0, 1, 2, 3, 4, 5, 6, 7);
    }
}

/* and back: s[j] to sample i + j of the live lanes' runs */
template <typename F, typename Live>
static inline __attribute__((always_inline)) void scatter4(const F (&s)[4], t_sample *p, t_int n,
    Live live)
{
    vfloat a[4], b[4];
    for (int j = 0; j < 4; j++)
        if constexpr (sizeof(F) == sizeof(vfloat))
            a[j] = s[j];
        else
        {
            a[j] = __builtin_shufflevector(s[j], s[j], 0, 1, 2, 3);
            b[j] = __builtin_shufflevector(s[j], s[j], 4, 5, 6, 7);
        }
    transpose(a);
    for (int l = 0; l < 4 && live(l); l++)
        store(p + (size_t)l * n, a[l]);
    if constexpr (sizeof(F) != sizeof(vfloat))
    {
        transpose(b);
        for (int l = 0; l < 4 && live(l + 4); l++)
            store(p + (size_t)(l + 4) * n, b[l]);
    }
}

/* The memory of a vector's channels in either form, read from their
   records, stepped lane by lane with the one-channel operations in their
   order, and written back */
template <typename D> struct DirectLanes {
    D x1, x2, y1, y2;
    template <typename G> void load(G g)
    {
        x1 = g(&t_sorvane::x_x1), x2 = g(&t_sorvane::x_x2);
        y1 = g(&t_sorvane::x_y1), y2 = g(&t_sorvane::x_y2);
    }
    /* y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, left to right */
    __attribute__((always_inline)) D step(const sorvane::CoefsOf<D> &k, D xv)
    {
        const D y = k.b0 * xv + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
        x2 = x1, x1 = xv;
        y2 = y1, y1 = y;
        return y;
    }
    void keep(t_sorvane *r, int l) const
    {
        r->x_x1 = x1[l], r->x_x2 = x2[l], r->x_y1 = y1[l], r->x_y2 = y2[l];
    }
};

/* the state-variable form's: its integrators, and the last inputs and
   outputs that it keeps for a change of form */
template <typename D> struct SvfLanes {
    D s1, s2, x1, x2, y1, y2;
    template <typename G> void load(G g)
    {
        s1 = g(&t_sorvane::x_s1), s2 = g(&t_sorvane::x_s2);
        x1 = g(&t_sorvane::x_x1), x2 = g(&t_sorvane::x_x2);
        y1 = g(&t_sorvane::x_y1), y2 = g(&t_sorvane::x_y2);
    }
    __attribute__((always_inline)) D step(const sorvane::SvfOf<D> &v, D xv)
    {
        const D y = sorvane::svf_output(v, xv, s1, s2);
        x2 = x1, x1 = xv;
        y2 = y1, y1 = y;
        return y;
    }
    void keep(t_sorvane *r, int l) const
    {
        r->x_s1 = s1[l], r->x_s2 = s2[l];
        r->x_x1 = x1[l], r->x_x2 = x2[l], r->x_y1 = y1[l], r->x_y2 = y2[l];
    }
};

/* a design in every lane, and the memory that steps on it (inlined, as
   everything here that takes or gives vectors, so that a per-CPU copy's
   vectors never cross a call) */
template <typename D>
static inline __attribute__((always_inline)) sorvane::CoefsOf<D> spread(const Coefs &k)
{
    return {lanes<D>(k.b0), lanes<D>(k.b1), lanes<D>(k.b2), lanes<D>(k.a1), lanes<D>(k.a2)};
}
template <typename D>
static inline __attribute__((always_inline)) sorvane::SvfOf<D> spread(const sorvane::Svf &k)
{
    return {lanes<D>(k.d), lanes<D>(k.c1), lanes<D>(k.c2), lanes<D>(k.m11), lanes<D>(k.m22),
        lanes<D>(k.b1), lanes<D>(k.b2)};
}
template <typename D> static DirectLanes<D> memory_for(const Coefs &);
template <typename D> static SvfLanes<D> memory_for(const sorvane::Svf &);

/* The coefficients of sample i: the same for a whole block (control
   variant, either form), or each sample's from a chunk's design (signal
   variant) */
template <typename D, typename K> struct FixedDesign {
    typedef decltype(memory_for<D>(K{})) Memory;
    decltype(spread<D>(K{})) v;
    explicit FixedDesign(const K &k) : v(spread<D>(k)) {}
    __attribute__((always_inline)) const decltype(v) &operator()(t_int) const { return v; }
};

template <typename D, typename C> struct ChunkDesign {
    typedef decltype(memory_for<D>(C{}.at(0))) Memory;
    const C &k;
    t_int at;   /* the chunk's first sample in the block */
    __attribute__((always_inline)) auto operator()(t_int i) const
    {
        return spread<D>(k.at(i - at));
    }
};

/* Where the channels' runs lie a multiple of 4 KiB apart, sample i of
   every channel of a group falls into the same set of an L1 cache whose
   ways are 4 KiB: more lines than it has ways, and every load and store
   misses.  A group then runs RUN samples at a time through a copy of its
   channels' runs laid a line more than RUN samples apart (K W rows of
   RUN + ROWPAD samples on the stack, 9 KiB at most). */
enum { RUN = 128, ROWPAD = 64 / sizeof(t_sample) };
static inline bool bank_aliased(t_int n)
{
    return (size_t)n * sizeof(t_sample) % 4096 == 0;
}

/* K vectors (of the lanes of D) of channels c0 .. c0 + K W - 1, each
   channel's n samples at in + c n and out + c n, samples at .. at + len - 1
   (at a multiple of 4), with coefficients kf(i); or with PAD one vector of
   which the first m lanes are channels, the others padding with zero
   input, memory of their own and no output.  Every group of four samples
   of the channels is read before any of them is written, so the output
   may be the input. */
template <typename D, int K, bool PAD = false, typename KF>
static inline __attribute__((always_inline)) void bank_group(const KF &kf, t_sorvane *x,
    int c0, const t_sample *in, t_sample *out, t_int n, t_int at, t_int len, int m = 0)
{
    typedef typename Lanes<D>::F F;
    constexpr int W = Lanes<D>::N;
    static_assert(!PAD || K == 1, "one padded vector");
    t_sorvane pad{};
    auto live = [&](int l) { return !PAD || l < m; };
    /* the memory of vector v's channels, gathered from their records */
    auto gather = [&](int v, double t_sorvane::*f) {
        D r = {};
        for (int l = 0; l < W; l++)
            r[l] = live(l) ? channel(x, c0 + v * W + l)->*f : pad.*f;
        return r;
    };
    typename KF::Memory mem[K];
    for (int v = 0; v < K; v++)
        mem[v].load([&](double t_sorvane::*f) { return gather(v, f); });
    auto step = [&](int v, F xs, const auto &k) __attribute__((always_inline)) {
        return __builtin_convertvector(mem[v].step(k, Lanes<D>::widen(xs)), F);
    };
    /* samples from .. to - 1 (whole fours), lane l's sample i at
       src + l stride + i - base and written to dst + l stride + i - base */
    auto fours = [&](const t_sample *src, t_sample *dst, t_int stride, t_int base, t_int from,
                     t_int to) __attribute__((always_inline)) {
        for (t_int i = from; i < to; i += 4)
        {
            /* four samples of the channels, turned into four vectors of one
               sample of every channel, and back */
            F s[K][4];
            for (int v = 0; v < K; v++)
                gather4(s[v], src + (size_t)(v * W) * stride + (i - base), stride, live);
            for (int j = 0; j < 4; j++)
            {
                const auto k = kf(i + j);
                for (int v = 0; v < K; v++)
                    s[v][j] = step(v, s[v][j], k);
            }
            for (int v = 0; v < K; v++)
                scatter4(s[v], dst + (size_t)(v * W) * stride + (i - base), stride, live);
        }
    };
    const t_int end = at + len, whole = at + len / 4 * 4;
    if (bank_aliased(n))
    {
        /* each run of the channels copied in whole before any of it is
           written back */
        constexpr t_int ROW = RUN + ROWPAD;
        alignas(64) t_sample rows[K * W * ROW];
        for (t_int i0 = at; i0 < whole; i0 += RUN)
        {
            const t_int i1 = whole - i0 < RUN ? whole : i0 + RUN;
            const size_t bytes = (size_t)(i1 - i0) * sizeof(t_sample);
            for (int l = 0; l < K * W && live(l); l++)
                memcpy(rows + l * ROW, in + (size_t)(c0 + l) * n + i0, bytes);
            fours(rows, rows, ROW, i0, i0, i1);
            for (int l = 0; l < K * W && live(l); l++)
                memcpy(out + (size_t)(c0 + l) * n + i0, rows + l * ROW, bytes);
        }
    }
    else
        fours(in + (size_t)c0 * n, out + (size_t)c0 * n, n, 0, at, whole);
    for (t_int i = whole; i < end; i++)
    {
        const auto k = kf(i);
        F s[K];
        for (int v = 0; v < K; v++)
        {
            F t = {};
            for (int l = 0; l < W; l++)
                t[l] = live(l) ? in[(size_t)(c0 + v * W + l) * n + i] : 0.0f;
            s[v] = t;
        }
        for (int v = 0; v < K; v++)
        {
            s[v] = step(v, s[v], k);
            for (int l = 0; l < W && live(l); l++)
                out[(size_t)(c0 + v * W + l) * n + i] = s[v][l];
        }
    }
    for (int v = 0; v < K; v++)
        for (int l = 0; l < W && live(l); l++)
            mem[v].keep(channel(x, c0 + v * W + l), l);
}

/* one channel, the one-channel loop */
static void bank_one(const Coefs &k, t_sorvane *r, const t_sample *in, t_sample *out, t_int n)
{
    Memory m = memory_of(r);
    for (t_int i = 0; i < n; i++)
        out[i] = step(k, m, in[i]);
    keep_memory(r, m);
}

/* all channels: groups of K vectors of the lanes of D (enough in flight
   to cover the latency of the recursion), then of two and one, then the
   last channels in a padded vector */
template <typename D, int K, typename KF>
static inline __attribute__((always_inline)) void bank_all(const KF &kf, t_sorvane *x,
    const t_sample *in, t_sample *out, t_int n, t_int at, t_int len, int nchans)
{
    constexpr int W = Lanes<D>::N;
    int c = 0;
    for (; c + K * W <= nchans; c += K * W)
        bank_group<D, K>(kf, x, c, in, out, n, at, len);
    if (K > 2 && c + 2 * W <= nchans)
        bank_group<D, 2>(kf, x, c, in, out, n, at, len), c += 2 * W;
    if (K > 1 && c + W <= nchans)
        bank_group<D, 1>(kf, x, c, in, out, n, at, len), c += W;
    if (c < nchans)
        bank_group<D, 1, true>(kf, x, c, in, out, n, at, len, nchans - c);
}

/* what a run of samples is filtered on, in either form: one design, or
   each sample's of a chunk that begins where the run does (the one of the
   four that is not null) */
struct BankDesign {
    const Coefs *k;
    const Chunk *chunk;
    const sorvane::Svf *svf;
    const SvfCoefs *svfchunk;
};

/* f(policy) with the policy for lanes D of what the run is filtered on */
template <typename D, typename F>
static inline __attribute__((always_inline)) void with_design(const BankDesign &b, t_int at,
    F f)
{
    if (b.svfchunk)
        f(ChunkDesign<D, SvfCoefs>{*b.svfchunk, at});
    else if (b.svf)
        f(FixedDesign<D, sorvane::Svf>(*b.svf));
    else if (b.chunk)
        f(ChunkDesign<D, Chunk>{*b.chunk, at});
    else
        f(FixedDesign<D, Coefs>(*b.k));
}

/* samples at .. at + len - 1 of every channel; the last few channels, if
   they fill no more than half a vector of eight lanes, in one of four
   (two channels of a stereo signal: the eight lanes are half the work
   again) */
template <typename D, int K>
static inline __attribute__((always_inline)) void bank_both(const BankDesign &b,
    t_sorvane *x, const t_sample *in, t_sample *out, t_int n, t_int at, t_int len, int nchans)
{
    constexpr int W = Lanes<D>::N;
    const int wide = W > 4 && nchans % W && nchans % W <= 4 ? nchans / W * W : nchans;
    with_design<D>(b, at, [&](const auto &kf) __attribute__((always_inline)) {
        bank_all<D, K>(kf, x, in, out, n, at, len, wide);
    });
    if (wide < nchans)
        with_design<vdouble>(b, at, [&](const auto &kf) __attribute__((always_inline)) {
            bank_group<vdouble, 1, true>(kf, x, wide, in, out, n, at, len, nchans - wide);
        });
}

/* Two vectors of four lanes in flight: one copy for processors with
   256-bit vectors, one for any x86-64, where the loader picks one (ELF
   ifuncs); with AVX-512, two vectors of eight lanes, half the
   instructions. */
#ifdef SORVANE_CPU_COPIES
#define SORVANE_BANK_AVX512 1
__attribute__((target_clones("avx2", "default")))
#endif
static void bank_run(const BankDesign &b, t_sorvane *x, const t_sample *in, t_sample *out,
    t_int n, t_int at, t_int len, int nchans)
{
    bank_both<vdouble, 2>(b, x, in, out, n, at, len, nchans);
}

#ifdef SORVANE_BANK_AVX512
__attribute__((target("avx512f,avx512vl")))
static void bank_run_avx512(const BankDesign &b, t_sorvane *x, const t_sample *in,
    t_sample *out, t_int n, t_int at, t_int len, int nchans)
{
    bank_both<vdouble8, 2>(b, x, in, out, n, at, len, nchans);
}
#endif

/* the routine for all channels in use: the fastest this CPU runs, unless
   a test has asked for another */
typedef void (*t_bank_run)(const BankDesign &, t_sorvane *, const t_sample *, t_sample *,
    t_int, t_int, t_int, int);
static t_bank_run bank_kind(int kind)
{
    switch (kind)
    {
    case BANK_VECTORS: return bank_run;
#ifdef SORVANE_BANK_AVX512
    case BANK_AVX512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ?
            bank_run_avx512 : nullptr;
#endif
    default: return nullptr;
    }
}

static t_bank_run bank_now = bank_run;

bool sorvane_bank_use(int kind)
{
    t_bank_run r = bank_kind(kind);
    if (r)
        bank_now = r;
    return r != nullptr;
}

void sorvane_bank_setup(void)
{
    if (!sorvane_bank_use(BANK_AVX512))
        sorvane_bank_use(BANK_VECTORS);
}

/* At a block's start every channel's memory goes into the form asked for
   (all channels have the first one's); true if that is the state-variable
   form, whose one-channel routines then run each channel */
static bool bank_svf(t_sorvane *x, int nchans)
{
    bool svf = false;
    for (int c = 0; c < nchans; c++)
        svf = sorvane_svf_begin(channel(x, c));
    return svf;
}

/* After a block: the other channels' records hold the design of the
   first, as their own one-channel routine would have left them (a change
   of form starts from it) */
static void bank_designed(t_sorvane *x, int nchans)
{
    for (int c = 1; c < nchans; c++)
    {
        t_sorvane *r = channel(x, c);
        r->x_freq = x->x_freq, r->x_q = x->x_q, r->x_gain = x->x_gain;
        r->x_b0 = x->x_b0, r->x_b1 = x->x_b1, r->x_b2 = x->x_b2;
        r->x_a1 = x->x_a1, r->x_a2 = x->x_a2;
        r->x_kfreq = x->x_kfreq, r->x_kq = x->x_kq, r->x_kgain = x->x_kgain;
        r->x_ksr = x->x_ksr, r->x_ktype = x->x_ktype, r->x_kvalid = x->x_kvalid;
    }
}

t_int *sorvane_arg_bank_perform(t_int *w)
{
    const t_sample *in = (const t_sample *)(w[1]);
    t_sample *out = (t_sample *)(w[2]);
    const t_int n = w[3];
    const int nchans = (int)w[4];
    t_sorvane *x = (t_sorvane *)(w[5]);
    sorvane::FlushToZero ftz;
    const size_t len = (size_t)nchans * (size_t)n;
    const bool apart = in == out || in + len <= out || out + len <= in;
    if (bank_svf(x, nchans))
    {
        if (n <= 0)
            return w + 6;
        /* each channel's design (the same for all) and its memory carried
           over a change of Q or gain, then the recursions in lanes */
        const sorvane::Svf v = sorvane_svf_arg_design(x);
        for (int c = 1; c < nchans; c++)
            sorvane_svf_arg_design(channel(x, c), x);
        if (apart)
        {
            bank_now({nullptr, nullptr, &v, nullptr}, x, in, out, n, 0, n, nchans);
            for (int c = 0; c < nchans; c++)
                sorvane_svf_settle(channel(x, c));
        }
        else    /* (each block settles its own memory) */
            for (int c = nchans - 1; c >= 0; c--)
                sorvane_svf_arg_block(channel(x, c), in + (size_t)c * n,
                    out + (size_t)c * n, n);
        return w + 6;
    }
    /* every channel has the first one's type and parameters */
    sorvane_calc(x);
    bank_designed(x, nchans);
    if (n <= 0)
        return w + 6;
    const Coefs k = {x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2};
    if (apart)
        bank_now({&k, nullptr, nullptr, nullptr}, x, in, out, n, 0, n, nchans);
    else    /* an output partly over the input: channel by channel, the last first */
        for (int c = nchans - 1; c >= 0; c--)
            bank_one(k, channel(x, c), in + (size_t)c * n, out + (size_t)c * n, n);
    return w + 6;
}

/* ---------------- signal variant, parameters shared ------------------- */

/* may the output (nchans runs of n samples) be written with p (n samples)
   read a chunk ahead?  Disjoint, or p on the start of one of the runs,
   whose samples are written only after the chunk's parameters are read */
static bool bank_apart(const t_sample *out, const t_sample *p, t_int n, int nchans)
{
    const size_t len = (size_t)nchans * (size_t)n;
    return p + n <= out || out + len <= p || (p >= out && (size_t)(p - out) % (size_t)n == 0);
}

/* The state-variable form's block of n >= 4 samples, each channel as its
   own block routine runs it (sorvane_svf_block), the recursions in lanes
   wherever that routine runs on one design or on a chunk's: a block where
   nothing moves, and chunks whose Q (and a gain type's gain) stay those
   of the sample before.  Chunks where they move run channel by channel,
   sample by sample.  Each chunk's parameters are copied before any of its
   output is written.  False, with nothing done, where the channels'
   records do not all hold the same Q and gain (a channel new since the
   last block has its first sample's): each channel's routine runs then. */
static bool bank_svf_block(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, int nchans)
{
    const t_float q0 = x->x_sqvalid ? x->x_sq : q[0], g0 = x->x_sqvalid ? x->x_sg : gain[0];
    for (int c = 0; c < nchans; c++)
    {
        const t_sorvane *r = channel(x, c);
        const bool valid = r->x_sqvalid;
        if (bits(valid ? r->x_sq : q[0]) != bits(q0) || bits(valid ? r->x_sg : gain[0]) != bits(g0))
            return false;
    }
    for (int c = 0; c < nchans; c++)
    {
        t_sorvane *r = channel(x, c);
        sorvane_svf_retype(r, freq, q, gain);
        if (!r->x_sqvalid)
            r->x_freq = freq[0];
        r->x_sq = q0, r->x_sg = g0, r->x_sqvalid = 1;
    }
    const bool usesgain = sorvane::type_uses_gain(x->x_type);
    /* do q[0 .. len - 1] (and a gain type's gain) hold the record's Q and
       gain, and the frequencies fp step on from the record's without a jump? */
    auto held = [&](const t_sample *fp, const t_sample *qp, const t_sample *gp, t_int len) {
        return bits(qp[0]) == bits(x->x_sq) && steady(qp, len)
            && (!usesgain || (bits(gp[0]) == bits(x->x_sg) && steady(gp, len)))
            && sorvane_svf_smooth(x->x_freq, fp, len);
    };
    if (steady(freq, n) && held(freq, q, gain, n))
    {
        /* nothing moves: one design */
        const t_sample f = freq[0], g = gain[n - 1];
        const sorvane::Svf v = sorvane_svf_coefs(x, f, x->x_sq, x->x_sg);
        bank_now({nullptr, nullptr, &v, nullptr}, x, in, out, n, 0, n, nchans);
        for (int c = 0; c < nchans; c++)
        {
            t_sorvane *r = channel(x, c);
            r->x_freq = f, r->x_gain = g, r->x_sg = g;
        }
    }
    else
    {
        SvfCoefs k;
        alignas(16) float pf[CHUNK], pq[CHUNK], pg[CHUNK];
        for (t_int at = 0; at < n; at += CHUNK)
        {
            const t_int cl = n - at < CHUNK ? n - at : (t_int)CHUNK;
            for (t_int i = 0; i < cl; i++)
                pf[i] = freq[at + i], pq[i] = q[at + i], pg[i] = gain[at + i];
            if (held(pf, pq, pg, cl))
            {
                sorvane_svf_chunk_coefs(k, x, pf, x->x_sq, x->x_sg, cl);
                bank_now({nullptr, nullptr, nullptr, &k}, x, in, out, n, at, cl, nchans);
                /* (a type without gain keeps the last gain) */
                for (int c = 0; c < nchans; c++)
                {
                    t_sorvane *r = channel(x, c);
                    r->x_freq = pf[cl - 1], r->x_gain = pg[cl - 1];
                    if (!usesgain)
                        r->x_sg = r->x_gain;
                }
            }
            else    /* (each sample designed once, for the first channel) */
                for (int c = 0; c < nchans; c++)
                    sorvane_svf_samples(channel(x, c), in + (size_t)c * n + at, pf, pq, pg,
                        out + (size_t)c * n + at, cl, k, c > 0);
        }
    }
    for (int c = 0; c < nchans; c++)
    {
        t_sorvane *r = channel(x, c);
        r->x_q = r->x_sq;
        sorvane_svf_settle(r);
    }
    return true;
}

t_int *sorvane_bank_perform(t_int *w)
{
    const t_sample *in = (const t_sample *)(w[1]);
    const t_sample *freq = (const t_sample *)(w[2]);
    const t_sample *q = (const t_sample *)(w[3]);
    const t_sample *gain = (const t_sample *)(w[4]);
    t_sample *out = (t_sample *)(w[5]);
    const t_int n = w[6];
    const int nchans = (int)w[7];
    t_sorvane *x = (t_sorvane *)(w[8]);
    if (n <= 0)
        return w + 9;
    sorvane::FlushToZero ftz;
    /* the record keeps the last sample's parameters, read before any
       output is written */
    const t_float lf = freq[n - 1], lq = q[n - 1], lg = gain[n - 1];
    const size_t len = (size_t)nchans * (size_t)n;
    const bool usesgain = sorvane::type_uses_gain(x->x_type);
    if (n < 4 || !(in == out || in + len <= out || out + len <= in)
        || !bank_apart(out, freq, n, nchans) || !bank_apart(out, q, n, nchans)
        || !bank_apart(out, gain, n, nchans))
    {
        /* short blocks and unusual layouts: channel by channel, the last
           first, as one-channel objects (in either form) */
        for (int c = nchans - 1; c >= 0; c--)
        {
            t_int wc[] = {(t_int)sorvane_perform, (t_int)(in + (size_t)c * n), (t_int)freq,
                (t_int)q, (t_int)gain, (t_int)(out + (size_t)c * n), n, (t_int)channel(x, c)};
            sorvane_perform(wc);
        }
        return w + 9;
    }
    if (bank_svf(x, nchans))
    {
        if (!bank_svf_block(x, in, freq, q, gain, out, n, nchans))
            for (int c = nchans - 1; c >= 0; c--)
                sorvane_svf_block(channel(x, c), in + (size_t)c * n, freq, q, gain,
                    out + (size_t)c * n, n);
        return w + 9;
    }
    if (steady(freq, n) && steady(q, n) && (!usesgain || steady(gain, n)))
    {
        x->x_freq = lf, x->x_q = lq, x->x_gain = lg;
        sorvane_calc(x);
        bank_designed(x, nchans);
        const Coefs k = {x->x_b0, x->x_b1, x->x_b2, x->x_a1, x->x_a2};
        bank_now({&k, nullptr, nullptr, nullptr}, x, in, out, n, 0, n, nchans);
        return w + 9;
    }
    Chunk k;
    /* the chunk's parameters, copied before any of its output is written
       and padded to whole vectors with its last sample */
    alignas(16) float pf[CHUNK], pq[CHUNK], pg[CHUNK];
    for (t_int at = 0; at < n; at += CHUNK)
    {
        const t_int cl = n - at < CHUNK ? n - at : (t_int)CHUNK, nv = (cl + L - 1) / L * L;
        for (t_int i = 0; i < nv; i++)
        {
            const t_int j = at + (i < cl ? i : cl - 1);
            pf[i] = freq[j], pq[i] = q[j], pg[i] = gain[j];
        }
        sorvane::with_type(x->x_type, [&](auto t) {
            sorvane_chunk_design<t.value>(k, x, pf, pq, pg, nv, [](t_int) {});
        });
        bank_now({nullptr, &k, nullptr, nullptr}, x, in, out, n, at, cl, nchans);
    }
    x->x_freq = lf, x->x_q = lq, x->x_gain = lg;
    sorvane_calc(x);
    bank_designed(x, nchans);
    return w + 9;
}

#endif /* SORVANE_BANK */
