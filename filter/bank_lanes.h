/* sorvane~: the channels of a multichannel object in the lanes of vectors,
 * for process_bank.cpp.  The channels share type and parameters, so one
 * design serves them all, and their recursions are independent: each lane
 * of a vector runs one channel's, with exactly the scalar IEEE operations
 * in the scalar order (-ffp-contract=off keeps each product rounded), so
 * that every channel comes out as a one-channel object renders it, bit
 * for bit.  Groups of vectors run side by side to cover the latency of
 * the recursion; the channels that do not fill a vector share one with
 * padding.  The filter memory stays with the channels, read into the
 * lanes at the start of a run and written back at its end.
 *
 * The routine of each design the channels may run on (bank.h) is built in
 * a translation unit of its own, which the build generates from the list
 * of designs: it defines SORVANE_BANK_UNIT as the design's name and
 * includes this file. */
#ifndef SORVANE_BANK_LANES_H
#define SORVANE_BANK_LANES_H

#include "bank.h"
#ifdef SORVANE_BANK

/* vectors of 4 lanes (sorvane::vdouble, vfloat) and of 8 (AVX-512), and
   the float vector of as many lanes as each double vector */
typedef double vdouble8 __attribute__((vector_size(64)));
typedef float vfloat8 __attribute__((vector_size(32)));
template <typename D> struct Lanes;
template <> struct Lanes<vdouble> {
    typedef vfloat F;
    enum { N = 4 };
    static __attribute__((always_inline)) vdouble widen(vfloat f) { return sorvane::widen(f); }
};
template <> struct Lanes<vdouble8> {
    typedef vfloat8 F;
    enum { N = 8 };
    static __attribute__((always_inline)) vdouble8 widen(vfloat8 f) { return __builtin_convertvector(f, vdouble8); }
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

/* The memory of a vector's channels in either form, read from the
   channels, stepped lane by lane with the one-channel operations in their
   order, and written back */
template <typename D> struct DirectLanes : MemoryOf<D> {
    template <typename G> __attribute__((always_inline)) void load(G g)
    {
        this->x1 = g(&t_sorvane_channel::x_x1), this->x2 = g(&t_sorvane_channel::x_x2);
        this->y1 = g(&t_sorvane_channel::x_y1), this->y2 = g(&t_sorvane_channel::x_y2);
    }
    __attribute__((always_inline)) D step(const sorvane::CoefsOf<D> &k, D xv)
    {
        return direct_step(k, *this, xv);
    }
    void keep(t_sorvane_channel *r, int l) const
    {
        r->x_x1 = this->x1[l], r->x_x2 = this->x2[l];
        r->x_y1 = this->y1[l], r->x_y2 = this->y2[l];
    }
};

/* a design of the state-variable form in every lane, with the map of its
   past and whether it requalifies the memory */
template <typename D> struct SvfMovingLanes {
    sorvane::SvfOf<D> v;
    sorvane::SvfPastOf<D> p;
    bool again;
};

/* the state-variable form's */
template <typename D> struct SvfLanes : SvfMemoryOf<D> {
    template <typename G> __attribute__((always_inline)) void load(G g)
    {
        this->s1 = g(&t_sorvane_channel::x_s1), this->s2 = g(&t_sorvane_channel::x_s2);
        this->x1 = g(&t_sorvane_channel::x_x1), this->x2 = g(&t_sorvane_channel::x_x2);
        this->y1 = g(&t_sorvane_channel::x_y1), this->y2 = g(&t_sorvane_channel::x_y2);
    }
    __attribute__((always_inline)) D step(const sorvane::SvfOf<D> &v, D xv)
    {
        return svf_step_of(v, *this, xv);
    }
    /* where a setting changes, the memory that continues each lane's past,
       no larger than the one it replaces (svf_take's rule, lane by lane) */
    __attribute__((always_inline)) D step(const SvfMovingLanes<D> &k, D xv)
    {
        if (k.again)
        {
            const auto &p = k.p;
            const D t1 = (sorvane::svf_past_x(p.x11, p.x21, this->x1, this->x2)
                + p.y11 * this->y1) + p.y21 * this->y2;
            const D t2 = (sorvane::svf_past_x(p.x12, p.x22, this->x1, this->x2)
                + p.y12 * this->y1) + p.y22 * this->y2;
            take(t1, t2);
        }
        return svf_step_of(k.v, *this, xv);
    }
    __attribute__((always_inline)) void take(D t1, D t2)
    {
        typedef decltype(t1 < t2) M;
        const D now = this->s1 * this->s1 + this->s2 * this->s2, then = t1 * t1 + t2 * t2;
        const M finite = (t1 - t1) + (t2 - t2) == 0;
        const M usual = (now > 0x1p-900) & (then > 0x1p-900) & (now < 0x1p900)
            & (then < 0x1p900);
        const M odd = finite & ~usual, plain = finite & usual;
        bool any = false;
        for (int l = 0; l < Lanes<D>::N; l++)
            any |= odd[l] != 0;
        const D q = plain & (then > now) ? now / then : lanes<D>(1.0);
        D f;
        for (int l = 0; l < Lanes<D>::N; l++)
            f[l] = __builtin_sqrt(q[l]);
        const D o1 = this->s1, o2 = this->s2, n1 = t1 * f, n2 = t2 * f;
        this->s1 = plain ? n1 : o1, this->s2 = plain ? n2 : o2;
        /* (lanes whose squares leave the range of normal doubles: one by
           one, as one channel takes them) */
        if (__builtin_expect(any, 0))
            for (int l = 0; l < Lanes<D>::N; l++)
                if (odd[l])
                {
                    double a = o1[l], b = o2[l];
                    sorvane::svf_take(t1[l], t2[l], a, b);
                    this->s1[l] = a, this->s2[l] = b;
                }
    }
    void keep(t_sorvane_channel *r, int l) const
    {
        r->x_s1 = this->s1[l], r->x_s2 = this->s2[l];
        r->x_x1 = this->x1[l], r->x_x2 = this->x2[l];
        r->x_y1 = this->y1[l], r->x_y2 = this->y2[l];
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
template <typename D>
static inline __attribute__((always_inline)) SvfMovingLanes<D> spread(const SvfMovingAt &k)
{
    const auto &p = k.p;
    return {spread<D>(k.v), {lanes<D>(p.x11), lanes<D>(p.x12), lanes<D>(p.x21),
        lanes<D>(p.x22), lanes<D>(p.y11), lanes<D>(p.y12), lanes<D>(p.y21), lanes<D>(p.y22)},
        k.again};
}
template <typename D> static SvfLanes<D> memory_for(const SvfMovingAt &);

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
    t_sorvane_channel pad{};
    auto live = [&](int l) { return !PAD || l < m; };
    /* the memory of vector v's channels, gathered from them */
    auto gather = [&](int v, double t_sorvane_channel::*f) __attribute__((always_inline)) {
        D r = {};
        for (int l = 0; l < W; l++)
            r[l] = live(l) ? sorvane_chan(x, c0 + v * W + l)->*f : pad.*f;
        return r;
    };
    typename KF::Memory mem[K];
    for (int v = 0; v < K; v++)
        mem[v].load([&](double t_sorvane_channel::*f)
            __attribute__((always_inline)) { return gather(v, f); });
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
            mem[v].keep(sorvane_chan(x, c0 + v * W + l), l);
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

/* the policy for lanes D of what a run of design P is filtered on, the run
   beginning at sample at of the block */
template <int P, typename D>
static inline __attribute__((always_inline)) auto bank_policy(const BankDesign &b, t_int at)
{
    if constexpr (P == BANK_SVF_MOVING)
        return ChunkDesign<D, SvfMovingCoefs>{*b.svfmoving, at};
    else if constexpr (P == BANK_SVF_CHUNK)
        return ChunkDesign<D, SvfCoefs>{*b.svfchunk, at};
    else if constexpr (P == BANK_SVF_FIXED)
        return FixedDesign<D, sorvane::Svf>(*b.svf);
    else if constexpr (P == BANK_CHUNK)
        return ChunkDesign<D, Chunk>{*b.chunk, at};
    else
        return FixedDesign<D, Coefs>(*b.k);
}

/* samples at .. at + len - 1 of every channel; the last few channels, if
   they fill no more than half a vector of eight lanes, in one of four
   (two channels of a stereo signal: the eight lanes are half the work
   again) */
template <typename D, int K, int P>
static inline __attribute__((always_inline)) void bank_both(const BankDesign &b,
    t_sorvane *x, const t_sample *in, t_sample *out, t_int n, t_int at, t_int len, int nchans)
{
    constexpr int W = Lanes<D>::N;
    const int wide = W > 4 && nchans % W && nchans % W <= 4 ? nchans / W * W : nchans;
    bank_all<D, K>(bank_policy<P, D>(b, at), x, in, out, n, at, len, wide);
    if (wide < nchans)
        bank_group<vdouble, 1, true>(bank_policy<P, vdouble>(b, at), x, wide, in, out, n, at,
            len, nchans - wide);
}

#endif /* SORVANE_BANK */
#endif

/* Two vectors of four lanes in flight: one copy for processors with
   256-bit vectors, one for any x86-64, where the loader picks one (ELF
   ifuncs); with AVX-512, two vectors of eight lanes, half the
   instructions. */
#if defined(SORVANE_BANK_UNIT) && defined(SORVANE_BANK)
#define SORVANE_BANK_PASTE(a, b) SORVANE_BANK_PASTE_(a, b)
#define SORVANE_BANK_PASTE_(a, b) a##b
#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
void SORVANE_BANK_PASTE(sorvane_bank_, SORVANE_BANK_UNIT)(const BankDesign &b, t_sorvane *x,
    const t_sample *in, t_sample *out, t_int n, t_int at, t_int len, int nchans)
{
    bank_both<vdouble, 2, SORVANE_BANK_PASTE(BANK_, SORVANE_BANK_UNIT)>(b, x, in, out, n, at,
        len, nchans);
}

#ifdef SORVANE_BANK_AVX512
__attribute__((target("avx512f,avx512vl")))
void SORVANE_BANK_PASTE(SORVANE_BANK_PASTE(sorvane_bank_, SORVANE_BANK_UNIT), _avx512)(
    const BankDesign &b, t_sorvane *x, const t_sample *in, t_sample *out, t_int n, t_int at,
    t_int len, int nchans)
{
    bank_both<vdouble8, 2, SORVANE_BANK_PASTE(BANK_, SORVANE_BANK_UNIT)>(b, x, in, out, n, at,
        len, nchans);
}
#endif
#endif
