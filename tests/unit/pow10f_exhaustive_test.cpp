/* The design's own powf(10, e), where the C library is not glibc, and its
 * four-lane form, which the levels of a moving gain use everywhere, against
 * glibc's powf: every one of the 2^32 floats e, bit for bit (and so the
 * level made from it too: its square root is a function of those bits
 * alone); and, with flush-to-zero as Pd runs audio, the inputs where
 * flushing can matter.  ctest runs it under the library's default
 * build (FMA on CPUs that have it) and again under its SSE2 build.  Spread
 * over all cores; glibc's powf takes most of the time (8 ns a call here,
 * ours 3 ns), so both forms are checked in one sweep that calls it once
 * for each float. */
#include <gtest/gtest.h>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif
#include "pow10f.h"
#include "pow10f_lanes.h"
#include "float_bits.h"

#ifdef __GLIBC__

struct Mismatch {
    uint32_t e, want, got;
};

/* every 32-bit pattern in [lo, hi) through the N checks of `check`, four at
   a time (check(u, bad, m) for u a multiple of 4 counts each check's
   failures among them in bad[k], the first in m[k]), in stripes, one per core, with
   flush-to-zero and denormals-are-zero set when `ftz` (as Pd runs audio on
   x86); returns each check's count of failures and keeps the first few */
template <int N, typename F> static std::array<uint64_t, N> every_float(uint64_t lo_all,
    uint64_t hi_all, bool ftz, F check, std::array<std::vector<Mismatch>, N> *first)
{
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t stripe = 1u << 16;
    std::atomic<uint64_t> next{lo_all};
    std::array<std::atomic<uint64_t>, N> failures{};
    std::vector<std::array<std::vector<Mismatch>, N>> found(cores);
    std::vector<std::thread> pool;
    for (unsigned c = 0; c < cores; c++)
        pool.emplace_back([&, c] {
#if defined(__x86_64__)
            if (ftz)
                _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
            for (uint64_t lo; (lo = next.fetch_add(stripe)) < hi_all;)
                for (uint64_t u = lo; u < std::min(lo + stripe, hi_all); u += 4)
                {
                    Mismatch m[N];
                    unsigned bad[N] = {};
                    check((uint32_t)u, bad, m);
                    for (int k = 0; k < N; k++)
                        if (bad[k])
                        {
                            failures[k] += bad[k];
                            if (found[c][k].size() < 8)
                                found[c][k].push_back(m[k]);
                        }
                }
        });
    for (auto &t : pool)
        t.join();
    std::array<uint64_t, N> n;
    for (int k = 0; k < N; k++)
    {
        n[k] = failures[k];
        for (auto &f : found)
            (*first)[k].insert((*first)[k].end(), f[k].begin(), f[k].end());
    }
    return n;
}

/* e = u .. u + 3 against the library's powers `want` of them: the scalar
   form in each; the count that differ */
static unsigned same(uint32_t u, const float *want, Mismatch *m)
{
    unsigned bad = 0;
    for (int l = 3; l >= 0; l--)
    {
        float got = sorvane::portable_pow10f(from_bits(u + l));
        if (bits(want[l]) != bits(got))
        {
            *m = {u + l, bits(want[l]), bits(got)};
            bad++;
        }
    }
    return bad;
}

/* the four lanes: where the lane form takes them, the library's power in
   every lane; it may refuse a vector only where one of them is off
   the power's main path, |e| of 37.9 (a power within a factor 4 of overflow
   or of the subnormals) and more, infinities and NaNs, which the scalar
   form takes; 1 if they differ */
static unsigned same_lanes(uint32_t u, const float *want, Mismatch *m)
{
    sorvane::vfloat e = {from_bits(u), from_bits(u + 1), from_bits(u + 2), from_bits(u + 3)}, p;
    if (!sorvane::pow10f_lanes(e, p))
    {
        for (int l = 0; l < 4; l++)
            if (!(std::fabs(e[l]) < 37.9f))
                return 0;
        *m = {u, 0, 0};     /* refused a vector of the main path */
        return 1;
    }
    for (int l = 0; l < 4; l++)
        if (bits(want[l]) != bits(p[l]))
        {
            *m = {u + l, bits(want[l]), bits(p[l])};
            return 1;
        }
    return 0;
}

static void powers(uint32_t u, float *want)
{
    for (int l = 0; l < 4; l++)
        want[l] = powf(10.0f, from_bits(u + l));
}

static void expect_none(uint64_t n, const std::vector<Mismatch> &first)
{
    EXPECT_EQ(n, 0u);
    for (const auto &m : first)
        ADD_FAILURE() << std::hex << "e 0x" << m.e << ": glibc 0x" << m.want << ", ours 0x" << m.got;
}

/* Both forms over every float, in one sweep: the library's power, which
   takes most of the time, once for both.  Each test below reports its own
   form's result of it, and either runs it whole. */
struct EveryFloat {
    std::array<uint64_t, 2> n;
    std::array<std::vector<Mismatch>, 2> first;
};

static const EveryFloat &every_float_both_forms()
{
    static const EveryFloat r = [] {
        EveryFloat s;
        s.n = every_float<2>(0, 1ull << 32, false, [](uint32_t u, unsigned *bad, Mismatch *m) {
            float want[4];
            powers(u, want);
            bad[0] = same(u, want, &m[0]);
            bad[1] = same_lanes(u, want, &m[1]);
        }, &s.first);
        return s;
    }();
    return r;
}

TEST(Pow10fExhaustive, EqualsTheLibrarysPowfForEveryFloat)
{
    using namespace sorvane::pow10f_detail;
    ASSERT_EQ(LOG2_10, log2_inline(asuint(10.0f)));
    const EveryFloat &r = every_float_both_forms();
    expect_none(r.n[0], r.first[0]);
}

TEST(Pow10fExhaustive, FourLanesEqualTheLibrarysPowfForEveryFloat)
{
    const EveryFloat &r = every_float_both_forms();
    expect_none(r.n[1], r.first[1]);
}

/* one form over [lo, hi) (multiples of 4) with flush-to-zero */
template <typename Check> static uint64_t flushed(uint32_t lo, uint64_t hi, Check check,
    std::vector<Mismatch> *first)
{
    std::array<std::vector<Mismatch>, 1> f;
    uint64_t n = every_float<1>(lo, hi, true, [&](uint32_t u, unsigned *bad, Mismatch *m) {
        float want[4];
        powers(u, want);
        bad[0] = check(u, want, m);
    }, &f)[0];
    first->insert(first->end(), f[0].begin(), f[0].end());
    return n;
}

#if defined(__x86_64__)
/* Where flushing can matter: subnormal exponents (read as zero) and the
   exponents whose power is subnormal (flushed), e in [-46, -37]. */
TEST(Pow10fExhaustive, EqualsTheLibrarysPowfWithFlushToZero)
{
    std::vector<Mismatch> first;
    uint64_t n = flushed(0, 0x00800000, same, &first)
        + flushed(0x80000000, 0x80800000, same, &first)
        + flushed(bits(-37.0f) & ~3u, bits(-46.0f) + 1, same, &first);
    expect_none(n, first);
}

TEST(Pow10fExhaustive, FourLanesEqualTheLibrarysPowfWithFlushToZero)
{
    std::vector<Mismatch> first;
    uint64_t n = flushed(0, 0x00800000, same_lanes, &first)
        + flushed(0x80000000, 0x80800000, same_lanes, &first)
        + flushed(bits(-37.0f) & ~3u, bits(-46.0f) + 1, same_lanes, &first);
    expect_none(n, first);
}
#endif

#endif
