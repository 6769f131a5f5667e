/* The design's own powf(10, e), where the C library is not glibc, against
 * glibc's powf: every one of the 2^32 floats e, then the square root that
 * makes the level.  ctest runs it under the library's default build (FMA
 * on CPUs that have it) and again under its SSE2 build.  Spread over all
 * cores, each run takes about 75 s of CPU time: 29 s on two cores, 5 s on
 * fifteen. */
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>
#include "pow10f.h"
#include "float_bits.h"

#ifdef __GLIBC__

struct Mismatch {
    uint32_t e, want, got;
};

/* every 32-bit pattern through `check`, in stripes, one per core; returns
   the count of failures and the first few */
template <typename F> static uint64_t every_float(F check, std::vector<Mismatch> *first)
{
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t stripe = 1u << 20;
    std::atomic<uint64_t> next{0}, failures{0};
    std::vector<std::vector<Mismatch>> found(cores);
    std::vector<std::thread> pool;
    for (unsigned c = 0; c < cores; c++)
        pool.emplace_back([&, c] {
            for (uint64_t lo; (lo = next.fetch_add(stripe)) < (1ull << 32);)
                for (uint64_t u = lo; u < lo + stripe; u++)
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

TEST(Pow10fExhaustive, EqualsTheLibrarysPowfForEveryFloat)
{
    std::vector<Mismatch> first;
    uint64_t n = every_float([](uint32_t u, Mismatch *m) {
        float e = from_bits(u);
        float want = powf(10.0f, e), got = sorvane::portable_pow10f(e);
        /* and the level made from it */
        if (bits(want) == bits(got) && bits(sqrtf(want)) == bits(sqrtf(got)))
            return true;
        *m = {u, bits(want), bits(got)};
        return false;
    }, &first);
    EXPECT_EQ(n, 0u);
    for (const auto &m : first)
        ADD_FAILURE() << std::hex << "e 0x" << m.e << ": glibc 0x" << m.want << ", ours 0x" << m.got;
}

#endif
