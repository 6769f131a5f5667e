/* The routines that give the signal variant's sines and cosines, a chunk at
 * a time: each one against the design's own call at angles in and out of
 * the kernel's range, and the check at setup that falls back to the
 * design's call when a routine disagrees with it. */
#include <cfloat>
#include <random>
#include "filter_test_util.h"
#include "design.h"
#include "sincos_chunk.h"

namespace {

const int KINDS[] = {SINCOS_SCALAR, SINCOS_PLAIN4, SINCOS_FUSED4};

/* the design's results, then `wrong` applied to each lane */
template <typename F> void design_then(const float *w, float *s, float *c, t_int n, F wrong)
{
    for (t_int i = 0; i < n; i++)
    {
        sorvane::design_sincos(w[i], s + i, c + i);
        wrong(w[i], s[i], c[i]);
    }
}

/* a C library that rounds correctly, in the sine or in the cosine; one that
   is a unit in the last place off everywhere */
void rounds_sine(const float *w, float *s, float *c, t_int n)
{
    design_then(w, s, c, n, [](float x, float &ls, float &) { ls = (float)std::sin((double)x); });
}
void rounds_cosine(const float *w, float *s, float *c, t_int n)
{
    design_then(w, s, c, n, [](float x, float &, float &lc) { lc = (float)std::cos((double)x); });
}
void one_ulp_off(const float *w, float *s, float *c, t_int n)
{
    design_then(w, s, c, n, [](float, float &ls, float &) { ls = std::nextafter(ls, 2.0f); });
}

struct RestoreSetup {
    ~RestoreSetup() { sorvane_sincos_setup(); }
};

}  // namespace

/* NaN, angles outside [W_LO, W_HI] from a caller other than design_w0, and
   the range's own ends, alone and among angles in range */
TEST(SincosChunk, EveryKindGivesTheDesignsResults)
{
    const float odd[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-30f, 0x1p-12f,
        -1.0f, 3.5f, 200.0f, sorvane::W_LO, sorvane::W_HI, std::nextafter(sorvane::W_HI, 4.0f),
        std::nextafter(sorvane::W_LO, 0.0f), 0.75f};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(sorvane::W_LO, sorvane::W_HI);
    std::vector<float> w(1024);
    for (auto &x : w)
        x = (rng() % 8 == 0) ? odd[rng() % (sizeof odd / sizeof *odd)] : u(rng);
    for (float x : odd)     /* and each in a vector of its own */
        w.insert(w.end(), {x, x, x, x});
    int ran = 0;
    for (int kind : KINDS)
    {
        t_sorvane_sincos k = sorvane_sincos_kind(kind);
        if (!k)
            continue;
        ran++;
        std::vector<float> s(w.size()), c(w.size());
        k(w.data(), s.data(), c.data(), (t_int)w.size());
        for (size_t i = 0; i < w.size(); i++)
        {
            float ds, dc;
            sorvane::design_sincos(w[i], &ds, &dc);
            if (std::isnan(w[i]))
                ASSERT_TRUE(std::isnan(s[i]) && std::isnan(c[i])) << kind << " at " << i;
            else
            {
                ASSERT_EQ(ref::bits(s[i]), ref::bits(ds)) << kind << " " << std::hexfloat << w[i];
                ASSERT_EQ(ref::bits(c[i]), ref::bits(dc)) << kind << " " << std::hexfloat << w[i];
            }
        }
    }
#if defined(__x86_64__)
    EXPECT_GE(ran, 2);  /* the four-lane form exists on every x86-64 */
#endif
}

TEST(SincosChunk, SetupPicksTheFastestThatPasses)
{
    fakepd::load();
    sorvane_sincos_setup();
    t_sorvane_sincos best = nullptr;
    for (int kind : KINDS)
        if (sorvane_sincos_kind(kind))
            best = sorvane_sincos_kind(kind);
    EXPECT_EQ(sorvane_sincos_current(), best);
}

TEST(SincosChunk, ARoutineThatDisagreesIsNotUsed)
{
    RestoreSetup restore;
    const t_sorvane_sincos wrong[] = {rounds_sine, rounds_cosine, one_ulp_off};
    for (auto k : wrong)
    {
        EXPECT_FALSE(sorvane_sincos_use(k));
        EXPECT_EQ(sorvane_sincos_current(), sorvane_sincos_kind(SINCOS_SCALAR));
    }
    for (int kind : KINDS)
        if (sorvane_sincos_kind(kind))
        {
            EXPECT_TRUE(sorvane_sincos_use(sorvane_sincos_kind(kind))) << kind;
            EXPECT_EQ(sorvane_sincos_current(), sorvane_sincos_kind(kind));
        }
}

/* after a rejected routine a swept block still renders as the model does
   (the routine itself would have moved every sample) */
TEST(SincosChunk, AfterAFallbackTheSweepStaysExact)
{
    RestoreSetup restore;
    t_sorvane *x = make({fakepd::sym("lowpass")});
    ASSERT_FALSE(sorvane_sincos_use(one_ulp_off));
    const int n = 512;
    const float sr = 48000;
    std::vector<float> in(n), f(n), q(n, 0.7f), g(n, 0.0f), out(n);
    ref::State m;
    std::vector<float> want(n);
    for (int i = 0; i < n; i++)
    {
        in[i] = (float)((i * 37) % 101) / 50.0f - 1.0f;
        f[i] = 200.0f + 20.0f * (float)i;
        want[i] = ref::step(ref::design(0, f[i], q[i], g[i], sr), m, in[i]);
    }
    fakepd::dsp(x, {in.data(), f.data(), q.data(), g.data(), out.data()}, n, sr);
    fakepd::run_last();
    for (int i = 0; i < n; i++)
        ASSERT_EQ(ref::bits(out[i]), ref::bits(want[i])) << i;
    fakepd::destroy(x);
}
