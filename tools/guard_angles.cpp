/* guard_angles: the angles for the check at setup of the signal variant's
 * sine and cosine routine (sincos_guard_angles in filter/process.cpp).
 * Over every float w0 of [W_LO, W_HI] it compares the C library's sincosf
 * with the correctly rounded sine and cosine (from a quad-precision
 * reference), and prints, for sine and cosine, rounded up and rounded down,
 * in each of w0 < 0.75, [0.75, pi/4), [pi/4, 3pi/4) and [3pi/4, W_HI], the
 * two angles where the library rounds the wrong way while the exact value
 * lies nearest the midpoint between two floats: where another algorithm
 * is the likeliest to round differently.
 *
 *   g++ -O2 -std=c++17 -Ifilter tools/guard_angles.cpp -lquadmath -pthread
 *
 * Takes about 15 s of CPU, spread over every core. */
#include <quadmath.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include "design.h"

namespace {

uint32_t bits(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }
float of_bits(uint32_t u) { float f; memcpy(&f, &u, 4); return f; }

struct Miss {
    float w;
    int fn, up;     /* sine 0, cosine 1; the library above the exact value */
    double err;     /* |library - exact| in units of the last place */
};

int region(float w)
{
    return w < 0.75f ? 0 : w < 0.78539816f ? 1 : w < 2.35619449f ? 2 : 3;
}

}  // namespace

int main()
{
    const uint32_t lo = bits(sorvane::W_LO), hi = bits(sorvane::W_HI);
    unsigned nt = std::max(1u, std::thread::hardware_concurrency());
    uint64_t per = ((uint64_t)hi - lo + nt) / nt;
    std::vector<Miss> misses;
    std::mutex mu;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < nt; t++)
        threads.emplace_back([&, t] {
            std::vector<Miss> mine;
            uint64_t a = lo + t * per, b = std::min<uint64_t>(a + per - 1, hi);
            for (uint64_t u = a; u <= b; u++)
            {
                float w = of_bits((uint32_t)u), got[2];
                sincosf(w, &got[0], &got[1]);
                long double cheap[2] = {sinl(w), cosl(w)};
                for (int fn = 0; fn < 2; fn++)
                {
                    if ((float)cheap[fn] == got[fn])
                        continue;
                    __float128 exact = fn ? cosq(w) : sinq(w);
                    float r = (float)exact;
                    if (r == got[fn])
                        continue;
                    double ulp = std::fabs(std::nextafter(r, INFINITY) - r);
                    mine.push_back({w, fn, got[fn] > r,
                        std::fabs((double)((__float128)got[fn] - exact)) / ulp});
                }
            }
            std::lock_guard<std::mutex> g(mu);
            misses.insert(misses.end(), mine.begin(), mine.end());
        });
    for (auto &t : threads)
        t.join();
    std::vector<float> picked;
    for (int r = 0; r < 4; r++)
        for (int fn = 0; fn < 2; fn++)
            for (int up = 0; up < 2; up++)
            {
                std::vector<Miss> m;
                for (const auto &x : misses)
                    if (region(x.w) == r && x.fn == fn && x.up == up)
                        m.push_back(x);
                std::sort(m.begin(), m.end(),
                    [](const Miss &a, const Miss &b) { return a.err < b.err; });
                for (size_t i = 0; i < m.size() && i < 2; i++)
                    picked.push_back(m[i].w);
            }
    std::sort(picked.begin(), picked.end());
    size_t ns = 0;
    for (const auto &x : misses)
        ns += !x.fn;
    printf("/* %zu sines and %zu cosines not correctly rounded */\n", ns, misses.size() - ns);
    for (size_t i = 0; i < picked.size(); i++)
        printf("%s%af,%s", i % 4 ? " " : "    ", picked[i], i % 4 == 3 ? "\n" : "");
    printf("\n");
}
