/* The filter in a Pd whose numbers are doubles (PD_FLOATSIZE=64): the input
 * samples are taken as they are, the output is the recursion's double
 * unrounded, and the design is the one of 32-bit floats, its parameters
 * rounded to float.  The stand-in host is built the same way. */
#include <random>
#include "filter_test_util.h"

static_assert(sizeof(t_sample) == sizeof(double) && sizeof(t_float) == sizeof(double),
    "built for a Pd with 64-bit floats");

using fakepd::fl;
using fakepd::sym;

namespace {

/* samples that are not floats: noise plus a part below float precision */
std::vector<double> doubles(size_t n, unsigned seed, double base, double spread)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> v(n);
    for (auto &s : v)
        s = base + spread * u(rng) + 1e-9 * spread * u(rng);
    return v;
}

/* one step of the recursion on a double input, its output unrounded */
double step(const ref::Coefs &k, ref::State &m, double x)
{
    double y = k.b0 * x + k.b1 * m.x1 + k.b2 * m.x2 - k.a1 * m.y1 - k.a2 * m.y2;
    m.x2 = m.x1, m.x1 = x, m.y2 = m.y1, m.y1 = y;
    return y;
}

}  // namespace

/* every type, both variants; the signal variant with moving frequency, Q
   and gain in blocks long enough for every path (per sample, steady,
   vectors with a short last one) */
TEST(Pd64, DoublesInUnroundedOutTheDesignOnFloats)
{
    const double sr = 48000.1;     /* not a float either */
    for (int t = 0; t < sorvane::NTYPES; t++)
        for (int n : {3, 64, 1001})
        {
            SCOPED_TRACE("type " + std::to_string(t) + ", block " + std::to_string(n));
            std::vector<double> in = doubles(n, t, 0, 0.5), f = doubles(n, 10 + t, 3000, 2000),
                q = doubles(n, 20 + t, 2, 1), g = doubles(n, 30 + t, 0, 12), out(n);
            /* control variant, parameters set by floats that are doubles */
            t_sorvane *c = make({sym("lowpass"), fl(1234.5678901), fl(0.7070707), fl(-3.3333)});
            c->x_type = t;
            fakepd::dsp(c, {in.data(), out.data()}, n, sr);
            fakepd::run_last();
            ref::Coefs k = ref::design(t, (float)1234.5678901, (float)0.7070707, (float)-3.3333,
                (float)sr);
            ref::State m;
            int unrounded = 0;
            for (int i = 0; i < n; i++)
            {
                double want = step(k, m, in[i]);
                ASSERT_EQ(ref::bits(out[i]), ref::bits(want)) << "control, sample " << i;
                unrounded += out[i] != (double)(float)out[i];
            }
            EXPECT_GT(unrounded, n / 2);
            fakepd::destroy(c);

            /* signal variant, each sample's parameters rounded to float */
            t_sorvane *s = make({});
            s->x_type = t;
            fakepd::dsp(s, {in.data(), f.data(), q.data(), g.data(), out.data()}, n, sr);
            fakepd::run_last();
            m = ref::State();
            for (int i = 0; i < n; i++)
            {
                k = ref::design(t, (float)f[i], (float)q[i], (float)g[i], (float)sr);
                ASSERT_EQ(ref::bits(out[i]), ref::bits(step(k, m, in[i]))) << "signal, sample " << i;
            }
            fakepd::destroy(s);
        }
}

/* A cascade in doubles: each section hands its output on unrounded, the
   control variant's sections in lanes as the signal variant's one after
   another on constant signals, and both as the chained model in double */
TEST(Pd64, CascadesHandDoublesOn)
{
    const double sr = 48000;
    const int n = 200;
    std::vector<double> in = doubles(n, 3, 0, 0.5), f(n, 1500), q(n, 0.9), g(n, 0), a(n), b(n);
    t_sorvane *c = make({sym("-order"), fl(8), sym("lowpass"), fl(1500), fl(0.9)});
    fakepd::dsp(c, {in.data(), a.data()}, n, sr);
    fakepd::run_last();
    t_sorvane *s = make({sym("-order"), fl(8), sym("lowpass")});
    fakepd::dsp(s, {in.data(), f.data(), q.data(), g.data(), b.data()}, n, sr);
    fakepd::run_last();
    std::vector<ref::State> m(4);
    for (int i = 0; i < n; i++)
    {
        double x = in[i];
        for (int k = 0; k < 4; k++)
        {
            const double qk = 1 / (2 * std::cos((2 * k + 1) * M_PI / 16));
            x = step(ref::design(0, 1500, (float)(k < 3 ? qk : qk * 0.9 * M_SQRT2), 0, sr), m[k], x);
        }
        ASSERT_EQ(ref::bits(a[i]), ref::bits(b[i])) << i;
        EXPECT_NEAR(a[i], x, 1e-12) << i;
    }
    fakepd::destroy(c);
    fakepd::destroy(s);
}
