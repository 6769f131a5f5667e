/* The design's own powf(10, e), where the C library is not glibc, and its
 * four-lane form, which the levels of a moving gain use everywhere, against
 * glibc's powf: every one of the 2^32 floats e, then the square root that
 * makes the level; and, with flush-to-zero as Pd runs audio, the inputs
 * where flushing can matter.  ctest runs it under the library's default
 * build (FMA on CPUs that have it) and again under its SSE2 build.  Spread over all
 * cores, each run takes about 75 s of CPU time for the scalar form: 29 s
 * on two cores, 5 s on fifteen; the four-lane form adds about 35 s
 * (2.3 s on fifteen cores). */
#include <gtest/gtest.h>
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

/* every 32-bit pattern in [lo, hi) through `check`, in stripes, one per
   core, with flush-to-zero and denormals-are-zero set when `ftz` (as Pd
   runs audio on x86); returns the count of failures and the first few */
template <typename F> static uint64_t every_float(uint64_t lo_all, uint64_t hi_all, bool ftz,
    F check, std::vector<Mismatch> *first)
{
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t stripe = 1u << 16;
    std::atomic<uint64_t> next{lo_all}, failures{0};
    std::vector<std::vector<Mismatch>> found(cores);
    std::vector<std::thread> pool;
    for (unsigned c = 0; c < cores; c++)
        pool.emplace_back([&, c] {
#if defined(__x86_64__)
            if (ftz)
                _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
            for (uint64_t lo; (lo = next.fetch_add(stripe)) < hi_all;)
                for (uint64_t u = lo; u < std::min(lo + stripe, hi_all); u++)
                {
                    Mismatch m;
                    if (!check((uint32_t)u, &m))
                    {
                        failures++;
                        if (found[c].size() < 8)
                            found[c].push_back(m);
                    }
                }
        });
    for (auto &t : pool)
        t.join();
    for (auto &f : found)
        first->insert(first->end(), f.begin(), f.end());
    return failures;
}

static bool same(uint32_t u, Mismatch *m)
{
    float e = from_bits(u);
    float want = powf(10.0f, e), got = sorvane::portable_pow10f(e);
    /* and the level made from it */
    if (bits(want) == bits(got) && bits(sqrtf(want)) == bits(sqrtf(got)))
        return true;
    *m = {u, bits(want), bits(got)};
    return false;
}

/* the four lanes of e = u .. u + 3 (u a multiple of 4; the other u pass):
   where the lane form takes them, the library's power and level in every
   lane; it may refuse a vector only where one of them is off the power's
   main path, |e| of 37.9 (a power within a factor 4 of overflow or of the
   subnormals) and more, infinities and NaNs, which the scalar form takes */
static bool same_lanes(uint32_t u, Mismatch *m)
{
    if (u % 4)
        return true;
    sorvane::vfloat e = {from_bits(u), from_bits(u + 1), from_bits(u + 2), from_bits(u + 3)}, p;
    if (!sorvane::pow10f_lanes(e, p))
    {
        for (int l = 0; l < 4; l++)
            if (!(std::fabs(e[l]) < 37.9f))
                return true;
        *m = {u, 0, 0};     /* refused a vector of the main path */
        return false;
    }
    for (int l = 0; l < 4; l++)
    {
        float want = powf(10.0f, e[l]);
        if (bits(want) != bits(p[l]) || bits(sqrtf(want)) != bits(sqrtf(p[l])))
        {
            *m = {u + l, bits(want), bits(p[l])};
            return false;
        }
    }
    return true;
}

static void expect_none(uint64_t n, const std::vector<Mismatch> &first)
{
    EXPECT_EQ(n, 0u);
    for (const auto &m : first)
        ADD_FAILURE() << std::hex << "e 0x" << m.e << ": glibc 0x" << m.want << ", ours 0x" << m.got;
}

TEST(Pow10fExhaustive, EqualsTheLibrarysPowfForEveryFloat)
{
    using namespace sorvane::pow10f_detail;
    ASSERT_EQ(LOG2_10, log2_inline(asuint(10.0f)));
    std::vector<Mismatch> first;
    expect_none(every_float(0, 1ull << 32, false, same, &first), first);
}

TEST(Pow10fExhaustive, FourLanesEqualTheLibrarysPowfForEveryFloat)
{
    std::vector<Mismatch> first;
    expect_none(every_float(0, 1ull << 32, false, same_lanes, &first), first);
}

#if defined(__x86_64__)
/* Where flushing can matter: subnormal exponents (read as zero) and the
   exponents whose power is subnormal (flushed), e in [-46, -37]. */
TEST(Pow10fExhaustive, EqualsTheLibrarysPowfWithFlushToZero)
{
    std::vector<Mismatch> first;
    uint64_t n = every_float(0, 0x00800000, true, same, &first)
        + every_float(0x80000000, 0x80800000, true, same, &first)
        + every_float(bits(-37.0f), bits(-46.0f) + 1, true, same, &first);
    expect_none(n, first);
}

TEST(Pow10fExhaustive, FourLanesEqualTheLibrarysPowfWithFlushToZero)
{
    std::vector<Mismatch> first;
    uint64_t n = every_float(0, 0x00800000, true, same_lanes, &first)
        + every_float(0x80000000, 0x80800000, true, same_lanes, &first)
        + every_float(bits(-37.0f) & ~3u, bits(-46.0f) + 1, true, same_lanes, &first);
    expect_none(n, first);
}
#endif

#endif
