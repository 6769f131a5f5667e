/* guard_levels: the gains for the check at setup of the signal variant's
 * routine for the levels of a moving gain (levels_guard_gains in
 * filter/levels.cpp).  Over every exponent e of the power's main path
 * (|e log2 10| < 126) it compares the C library's powf(10, e) with the
 * correctly rounded power (from a quad-precision reference), keeps the
 * exponents where the library rounds the wrong way and the level
 * sqrtf(powf(10, e)) changes with it, and prints, for e negative and
 * positive, rounded up and rounded down, in each of |e| < 1, [1, 8) and
 * [8, 38), the gains of the two exponents whose exact power lies nearest
 * the midpoint between two floats: where another algorithm is the
 * likeliest to round differently.  (A gain g gives e = (float)(g * 0.05);
 * an exponent that no gain gives is passed over.)
 *
 *   g++ -O2 -std=c++17 -Ifilter tools/guard_levels.cpp -lquadmath -pthread
 *
 * Takes about 3 min of CPU, spread over every core. */
#include <quadmath.h>
#include <cmath>
#include "design.h"
#include "guard_scan.h"

namespace {

struct Miss {
    float e, gain;
    int up;         /* the library above the exact value */
    double err;     /* |library - exact| in units of the last place */
};

int region(float e)
{
    float a = std::fabs(e);
    return (a < 1 ? 0 : a < 8 ? 1 : 2) * 2 + (e > 0);
}

/* a gain whose exponent is e, or NaN */
float gain_of(float e)
{
    float g = (float)((double)e * 20.0);
    for (int k = 0; k < 8; k++, g = std::nextafter(g, e < 0 ? -INFINITY : INFINITY))
        if (sorvane::design_exponent(g) == e)
            return g;
    g = (float)((double)e * 20.0);
    for (int k = 0; k < 8; k++, g = std::nextafter(g, e < 0 ? INFINITY : -INFINITY))
        if (sorvane::design_exponent(g) == e)
            return g;
    return NAN;
}

}  // namespace

int main()
{
    const auto misses = guard::scan<Miss>(0, guard::bits(37.9f),
        [](uint32_t u, std::vector<Miss> &mine) {
            for (uint32_t sign : {0u, 0x80000000u})
            {
                float e = guard::of_bits(u | sign);
                float got = powf(10.0f, e);
                if ((float)powl(10.0L, e) == got)
                    continue;
                __float128 exact = powq((__float128)10, e);
                float r = (float)exact;
                if (r == got || sqrtf(r) == sqrtf(got))
                    continue;
                float g = gain_of(e);
                if (std::isnan(g))
                    continue;
                double ulp = std::fabs(std::nextafter(r, INFINITY) - r);
                mine.push_back({e, g, got > r,
                    std::fabs((double)((__float128)got - exact)) / ulp});
            }
        });
    std::vector<float> picked;
    for (const Miss &m : guard::nearest(misses, 12,
             [](const Miss &x) { return region(x.e) * 2 + x.up; }))
        picked.push_back(m.gain);
    printf("/* %zu levels changed by a power not correctly rounded */\n", misses.size());
    guard::print(picked);
}
