/* What the guard tools share: a scan of a range of floats on every core,
 * the misses each one finds gathered; of each group of misses, the two
 * nearest a midpoint between two floats; and the values picked, printed
 * as the C initialisers the module's checks list. */
#ifndef SORVANE_GUARD_SCAN_H
#define SORVANE_GUARD_SCAN_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace guard {

inline uint32_t bits(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }
inline float of_bits(uint32_t u) { float f; memcpy(&f, &u, 4); return f; }

/* visit(u, misses) for every u of [lo, hi], the range split over the cores */
template <typename Miss, typename F> std::vector<Miss> scan(uint32_t lo, uint32_t hi, F visit)
{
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
                visit((uint32_t)u, mine);
            std::lock_guard<std::mutex> g(mu);
            misses.insert(misses.end(), mine.begin(), mine.end());
        });
    for (auto &t : threads)
        t.join();
    return misses;
}

/* of each group g < groups (group(miss)), the two misses of least err */
template <typename Miss, typename G>
std::vector<Miss> nearest(const std::vector<Miss> &misses, int groups, G group)
{
    std::vector<Miss> picked;
    for (int g = 0; g < groups; g++)
    {
        std::vector<Miss> m;
        for (const auto &x : misses)
            if (group(x) == g)
                m.push_back(x);
        std::sort(m.begin(), m.end(), [](const Miss &a, const Miss &b) { return a.err < b.err; });
        for (size_t i = 0; i < m.size() && i < 2; i++)
            picked.push_back(m[i]);
    }
    return picked;
}

/* the values in order, four to a line, as hexadecimal float literals */
inline void print(std::vector<float> v)
{
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < v.size(); i++)
        printf("%s%af,%s", i % 4 ? " " : "    ", v[i], i % 4 == 3 ? "\n" : "");
    printf("\n");
}

} // namespace guard

#endif
