/* Every float of the design's range of w0, [W_LO, W_HI] (113,840,090 of
 * them), through each form of the sine and cosine kernel against the C
 * library's sincosf: the portable scalar form, and the signal variant's
 * four-lane routines without and (where the CPU has FMA and AVX2) with
 * fused steps.  ctest
 * runs it twice: under the library's default choice, and with its SSE2
 * build forced by GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA.  The work is
 * spread over every core, the library's values computed once for all the
 * forms. */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>
#include "design.h"
#include "sincosf.h"
#include "sincos_chunk.h"

namespace {

uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

float of_bits(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof(f));
    return f;
}

enum { BATCH = 256 };
typedef t_sorvane_sincos Kernel;

void portable(const float *w, float *s, float *c, t_int)
{
    for (int i = 0; i < BATCH; i++)
        sorvane::portable_sincosf(w[i], s + i, c + i);
}

/* The kernels of the build (none where it has no such form), and their
   mismatches against sincosf over every float of the range, each with the
   first */
enum { PORTABLE, PLAIN4, FUSED4, NKERNELS };
Kernel kernel(int which)
{
    return which == PORTABLE ? portable
        : sorvane_sincos_kind(which == PLAIN4 ? SINCOS_PLAIN4 : SINCOS_FUSED4);
}

struct Tally {
    std::atomic<uint64_t> count{0};
    std::atomic<uint32_t> first{UINT32_MAX};
};

/* every float of [lo, hi] through each kernel, against the library's
   values, which take the most time: those once for all kernels */
void sweep(uint32_t lo, uint32_t hi, Tally *t)
{
    alignas(32) float w[BATCH], ls[BATCH], lc[BATCH], s[BATCH], c[BATCH];
    uint64_t bad[NKERNELS] = {};
    uint32_t first[NKERNELS];
    std::fill(first, first + NKERNELS, UINT32_MAX);
    for (uint64_t at = lo; at <= hi; at += BATCH)
    {
        for (int i = 0; i < BATCH; i++)   /* past hi: hi again */
        {
            w[i] = of_bits((uint32_t)std::min<uint64_t>(at + i, hi));
            sincosf(w[i], &ls[i], &lc[i]);
        }
        for (int k = 0; k < NKERNELS; k++)
        {
            if (!kernel(k))
                continue;
            kernel(k)(w, s, c, BATCH);
            for (int i = 0; i < BATCH; i++)
                if (bits(ls[i]) != bits(s[i]) || bits(lc[i]) != bits(c[i]))
                {
                    bad[k]++;
                    first[k] = std::min(first[k], bits(w[i]));
                }
        }
    }
    for (int k = 0; k < NKERNELS; k++)
    {
        t[k].count += bad[k];
        uint32_t f = t[k].first;
        while (first[k] < f && !t[k].first.compare_exchange_weak(f, first[k])) {}
    }
}

/* the sweep, spread over every core, once for all the tests below */
const Tally *every_float()
{
    static Tally t[NKERNELS];
    static const bool swept = [] {
        const uint32_t lo = bits(sorvane::W_LO), hi = bits(sorvane::W_HI);
        unsigned nt = std::max(1u, std::thread::hardware_concurrency());
        uint64_t per = ((uint64_t)hi - lo + nt) / nt;
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < nt; i++)
        {
            uint64_t a = lo + i * per, b = std::min<uint64_t>(a + per - 1, hi);
            if (a <= b)
                threads.emplace_back(sweep, (uint32_t)a, (uint32_t)b, t);
        }
        for (auto &th : threads)
            th.join();
        return true;
    }();
    (void)swept;
    return t;
}

void exhaustive(int which)
{
    ASSERT_NE(kernel(which), nullptr);
    const Tally &t = every_float()[which];
    EXPECT_EQ(t.count.load(), 0u) << "first mismatch at " << std::hexfloat
        << of_bits(t.first.load()) << " (0x" << std::hex << t.first.load() << ")";
}

}  // namespace

TEST(SincosfExhaustive, PortableScalar) { exhaustive(PORTABLE); }

TEST(SincosfExhaustive, FourLanes)
{
    if (!sorvane_sincos_kind(SINCOS_PLAIN4))
        GTEST_SKIP() << "no four-lane routine in this build";
    exhaustive(PLAIN4);
}

TEST(SincosfExhaustive, FourLanesFused)
{
    if (!sorvane_sincos_kind(SINCOS_FUSED4))
        GTEST_SKIP() << "no fused routine in this build or on this CPU";
    exhaustive(FUSED4);
}

/* the ends of the range, tiny angles and the non-finite ones, which the
   portable form takes apart from the kernel */
TEST(SincosfExhaustive, PortableAtTheEdges)
{
    const float xs[] = {0.0f, -0.0f, 1e-45f, 0x1p-12f, 0x1.fffffep-13f, -0x1p-13f,
        0.75f, 0x1.fffffep-2f, -1.5f, 3.14159274f, 119.0f, -119.99999f};
    for (float x : xs)
    {
        float s, c, ls, lc;
        sorvane::portable_sincosf(x, &s, &c);
        sincosf(x, &ls, &lc);
        EXPECT_EQ(bits(s), bits(ls)) << std::hexfloat << x;
        EXPECT_EQ(bits(c), bits(lc)) << std::hexfloat << x;
    }
    for (float x : {NAN, -NAN, INFINITY, -INFINITY})
    {
        float s, c;
        sorvane::portable_sincosf(x, &s, &c);
        EXPECT_TRUE(std::isnan(s) && std::isnan(c)) << x;
    }
}
