/* The routines that give the levels of a moving gain, a chunk at a time:
 * each one against the design's own call at gains on and off the power's
 * main path, with a short last vector, and the check at setup that falls
 * back to the design's call when a routine disagrees with it. */
#include <cfloat>
#include <random>
#include "filter_test_util.h"
#include "design.h"
#include "levels.h"

namespace {

const int KINDS[] = {LEVELS_SCALAR, LEVELS_LANES4};

/* the design's levels, then `wrong` applied to each */
template <typename F> void design_then(const t_sample *g, t_int n, t_int nv, float *af, F wrong)
{
    for (t_int i = 0; i < nv; i++)
    {
        float gi = g[i < n ? i : n - 1];
        af[i] = wrong(gi, sorvane::design_level(gi));
    }
}

/* a C library whose power rounds correctly; one a unit in the last place
   off everywhere */
void rounds_power(const t_sample *g, t_int n, t_int nv, float *af)
{
    design_then(g, n, nv, af, [](float gi, float) {
        return sqrtf((float)std::pow(10.0, (double)sorvane::design_exponent(gi)));
    });
}
void one_ulp_off(const t_sample *g, t_int n, t_int nv, float *af)
{
    design_then(g, n, nv, af, [](float, float a) { return std::nextafter(a, INFINITY); });
}

struct RestoreSetup {
    ~RestoreSetup() { sorvane_levels_setup(); }
};

}  // namespace

/* NaN, infinities, zeros, subnormals, the ends of the main path (about
   +-758 dB) and beyond, alone and among ordinary gains; every length up to
   two vectors past a multiple of 4, the last sample repeated past n */
TEST(LevelsChunk, EveryKindGivesTheDesignsLevels)
{
    const float odd[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 1e-45f, -FLT_MIN,
        758.0f, -758.0f, 758.6f, -758.6f, 770.0f, -770.0f, -900.0f, 1e30f, FLT_MAX, -FLT_MAX};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-120.0f, 120.0f);
    std::vector<float> g(1024);
    for (auto &x : g)
        x = (rng() % 8 == 0) ? odd[rng() % (sizeof odd / sizeof *odd)] : u(rng);
    for (float x : odd)     /* and each in a vector of its own */
        g.insert(g.end(), {x, x, x, x});
    for (int kind : KINDS)
    {
        t_sorvane_levels k = sorvane_levels_kind(kind);
        ASSERT_TRUE(k) << kind;
        for (size_t n : {(size_t)1, (size_t)2, (size_t)3, (size_t)5, (size_t)7, g.size()})
        {
            const t_int nv = ((t_int)n + 3) / 4 * 4 + (n < 8 ? 4 : 0);
            std::vector<float> af(nv);
            const float *src = g.data() + g.size() - n;    /* ends with the odd ones */
            k(src, (t_int)n, nv, af.data());
            for (t_int i = 0; i < nv; i++)
            {
                float want = sorvane::design_level(src[i < (t_int)n ? i : n - 1]);
                if (std::isnan(want))
                    ASSERT_TRUE(std::isnan(af[i])) << kind << " n " << n << " at " << i;
                else
                    ASSERT_EQ(ref::bits(af[i]), ref::bits(want))
                        << kind << " n " << n << " at " << i << " gain " << src[i];
            }
        }
    }
}

TEST(LevelsChunk, SetupPicksTheLanes)
{
    fakepd::load();
    sorvane_levels_setup();
    EXPECT_EQ(sorvane_levels_current(), sorvane_levels_kind(LEVELS_LANES4));
}

TEST(LevelsChunk, ARoutineThatDisagreesIsNotUsed)
{
    RestoreSetup restore;
    for (auto k : {rounds_power, one_ulp_off})
    {
        EXPECT_FALSE(sorvane_levels_use(k));
        EXPECT_EQ(sorvane_levels_current(), sorvane_levels_kind(LEVELS_SCALAR));
    }
    for (int kind : KINDS)
    {
        EXPECT_TRUE(sorvane_levels_use(sorvane_levels_kind(kind))) << kind;
        EXPECT_EQ(sorvane_levels_current(), sorvane_levels_kind(kind));
    }
}

/* after a rejected routine a peaking sweep with a moving gain still
   renders as the model does (the routine itself would have moved every
   sample) */
TEST(LevelsChunk, AfterAFallbackAMovingGainStaysExact)
{
    RestoreSetup restore;
    t_sorvane *x = make({fakepd::sym("peaking")});
    ASSERT_FALSE(sorvane_levels_use(one_ulp_off));
    const int n = 512;
    const float sr = 48000;
    std::vector<float> in(n), f(n), q(n, 0.7f), g(n), out(n);
    ref::State m;
    std::vector<float> want(n);
    for (int i = 0; i < n; i++)
    {
        in[i] = (float)((i * 37) % 101) / 50.0f - 1.0f;
        f[i] = 200.0f + 20.0f * (float)i;
        g[i] = -12.0f + 0.05f * (float)i;
        want[i] = ref::step(ref::design(5, f[i], q[i], g[i], sr), m, in[i]);
    }
    fakepd::dsp(x, {in.data(), f.data(), q.data(), g.data(), out.data()}, n, sr);
    fakepd::run_last();
    for (int i = 0; i < n; i++)
        ASSERT_EQ(ref::bits(out[i]), ref::bits(want[i])) << i;
    fakepd::destroy(x);
}
