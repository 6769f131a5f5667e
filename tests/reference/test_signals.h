/* Deterministic test material, shared by the unit and end-to-end tests. */
#ifndef SORVANE_TEST_SIGNALS_H
#define SORVANE_TEST_SIGNALS_H

#include <random>
#include <vector>

namespace testsig {

/* n samples uniform in [-amp, amp], the same for the same seed */
inline std::vector<float> noise(size_t n, unsigned seed, float amp = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amp, amp);
    std::vector<float> v(n);
    for (auto &s : v)
        s = u(rng);
    return v;
}

} // namespace testsig

#endif
