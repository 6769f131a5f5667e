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
#include <cmath>
#include "design.h"
#include "guard_scan.h"

namespace {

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
    const auto misses = guard::scan<Miss>(guard::bits(sorvane::W_LO), guard::bits(sorvane::W_HI),
        [](uint32_t u, std::vector<Miss> &mine) {
            float w = guard::of_bits(u), got[2];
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
        });
    std::vector<float> picked;
    for (const Miss &m : guard::nearest(misses, 16,
             [](const Miss &x) { return (region(x.w) * 2 + x.fn) * 2 + x.up; }))
        picked.push_back(m.w);
    size_t ns = 0;
    for (const auto &x : misses)
        ns += !x.fn;
    printf("/* %zu sines and %zu cosines not correctly rounded */\n", ns, misses.size() - ns);
    guard::print(picked);
}
