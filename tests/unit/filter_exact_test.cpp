/* The block routines against a plain per-sample evaluation of the model:
 * many random blocks of every size up to past the chunking, parameter
 * signals that stay, move, jump or carry NaN and infinities, output vectors
 * shared with the inputs, type and sample-rate changes between blocks.
 * Output samples, filter memory, the parameters left in the record and the
 * stored coefficients must match bit for bit.  The model computes under the
 * modes the routines set (flush-to-zero, denormals-are-zero). */
#include <cfloat>
#include <random>
#include "filter_test_util.h"
#include "flush_to_zero.h"

using fakepd::fl;
using fakepd::sym;

namespace {

const float SPECIAL[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, FLT_MIN, 1e-45f,
    -5.0f, FLT_MAX, 24000.0f, 1e30f};

enum Shape { CONSTANT, MOVING, JUMPING, NOISY, SPECIALS, NSHAPES };

/* one parameter signal of n samples around `base` */
std::vector<float> shaped(Shape shape, size_t n, float base, float spread, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<float> v(n, base);
    size_t jump = n ? rng() % n : 0;
    for (size_t i = 0; i < n; i++)
        switch (shape)
        {
        case CONSTANT: break;
        case MOVING: v[i] = base + spread * std::sin(0.01f * (float)i + u(rng) * 0.001f); break;
        case JUMPING: v[i] = i < jump ? base : base + spread * u(rng); break;
        case NOISY: v[i] = base + spread * (u(rng) - 0.5f); break;
        default:
            v[i] = (u(rng) < 0.05f) ? SPECIAL[rng() % (sizeof SPECIAL / sizeof *SPECIAL)] : base;
        }
    return v;
}

/* the same value: the same bits, or both NaN.  Which NaN an operation on
   two NaN operands gives depends on the order in which the compiler puts
   them, so sign and payload of a NaN are not part of the result (the same
   plain code differs there between optimisation levels). */
::testing::AssertionResult same(double a, double b)
{
    if (ref::bits(a) == ref::bits(b) || (std::isnan(a) && std::isnan(b)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " vs " << b;
}

const size_t SIZES[] = {1, 2, 3, 4, 5, 7, 8, 9, 63, 64, 65, 255, 256, 257, 1000, 4096, 8192,
    8193, 10000};

struct Block {
    std::vector<float> in, f, q, g;
};

Block random_block(size_t n, int type, std::mt19937 &rng)
{
    std::uniform_real_distribution<float> u(0, 1);
    Block b;
    b.in.resize(n);
    for (auto &s : b.in)
        s = u(rng) * 2 - 1;
    if (rng() % 50 == 0)
        b.in[rng() % n] = NAN;
    auto pick = [&] { return (Shape)(rng() % NSHAPES); };
    b.f = shaped(pick(), n, 50 + 20000 * u(rng), 3000, rng);
    b.q = shaped(pick(), n, 0.05f + 8 * u(rng), 2, rng);
    b.g = shaped(sorvane::type_uses_gain(type) ? pick() : NOISY, n, -24 + 48 * u(rng), 12, rng);
    return b;
}

}  // namespace

/* alias: which vector the output is written to (0 its own, 1 the input,
   2 frequency, 3 Q, 4 gain); 5 also shares input and frequency */
TEST(Exact, SignalVariantMatchesThePerSampleModel)
{
    sorvane::FlushToZero as_the_routines;   /* the model computes as they do */
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 400; trial++)
    {
        int type = trial % sorvane::NTYPES, alias = (trial / sorvane::NTYPES) % 6;
        float sr = (trial % 7 == 0) ? 44100.0f : 48000.0f;
        t_sorvane *x = make({});
        ref::State m;
        for (int blk = 0; blk < 3; blk++)
        {
            size_t n = SIZES[rng() % (sizeof SIZES / sizeof *SIZES)];
            if (blk == 1 && trial % 5 == 0)
                type = (type + 3) % sorvane::NTYPES;      /* a type message between blocks */
            if (blk == 2 && trial % 11 == 0)
                sr = 96000;                 /* a rebuild of the chain */
            x->x_type = type;
            Block b = random_block(n, type, rng);
            if (alias == 5)
                b.f = b.in;
            std::vector<float> want(n);
            for (size_t i = 0; i < n; i++)
                want[i] = ref::step(ref::design(type, b.f[i], b.q[i], b.g[i], sr), m, b.in[i]);

            std::vector<float> vin = b.in, vf = b.f, vq = b.q, vg = b.g, vout(n);
            float *in = vin.data(), *o = vout.data();
            float *vecs[] = {vout.data(), vin.data(), vf.data(), vq.data(), vg.data(), vout.data()};
            o = vecs[alias];
            if (alias == 5)
                in = vf.data();
            fakepd::dsp(x, {in, vf.data(), vq.data(), vg.data(), o}, (int)n, sr);
            fakepd::run_last();
            for (size_t i = 0; i < n; i++)
                ASSERT_TRUE(same(o[i], want[i]))
                    << "trial " << trial << " block " << blk << " n " << n << " sample " << i;
            ASSERT_TRUE(same(x->x_x1, m.x1)) << trial;
            ASSERT_TRUE(same(x->x_x2, m.x2)) << trial;
            ASSERT_TRUE(same(x->x_y1, m.y1)) << trial;
            ASSERT_TRUE(same(x->x_y2, m.y2)) << trial;
            /* the record holds the last sample's parameters and coefficients */
            ASSERT_EQ(ref::bits(x->x_freq), ref::bits(b.f[n - 1])) << trial;
            ASSERT_EQ(ref::bits(x->x_q), ref::bits(b.q[n - 1])) << trial;
            ASSERT_EQ(ref::bits(x->x_gain), ref::bits(b.g[n - 1])) << trial;
            ref::Coefs k = ref::design(type, b.f[n - 1], b.q[n - 1], b.g[n - 1], sr);
            ASSERT_TRUE(same(x->x_b0, k.b0)) << trial;
            ASSERT_TRUE(same(x->x_a2, k.a2)) << trial;
            if (std::isnan(m.y1))
                fakepd::send(x, "clear"), m = ref::State();
        }
        fakepd::destroy(x);
    }
}

/* the control variant's coefficients follow every change of type, frequency,
   Q, gain and sample rate, also back to an earlier value */
TEST(Exact, ControlVariantFollowsEveryChange)
{
    sorvane::FlushToZero as_the_routines;   /* the model computes as they do */
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<float> in(64), out(64);
    t_sorvane *x = make({sym("lowpass"), fl(1000)});
    ref::State m;
    float sr = 48000, prev[3] = {1000, 1, 0};
    fakepd::dsp(x, {in.data(), out.data()}, 64, sr);
    for (int blk = 0; blk < 3000; blk++)
    {
        float *field[] = {&x->x_freq, &x->x_q, &x->x_gain};
        switch (rng() % 6)
        {
        case 0: x->x_type = rng() % sorvane::NTYPES; break;
        case 1: *field[rng() % 3] = 20000 * u(rng) - 100; break;
        case 2: *field[rng() % 3] = SPECIAL[rng() % (sizeof SPECIAL / sizeof *SPECIAL)]; break;
        case 3: for (int i = 0; i < 3; i++) std::swap(*field[i], prev[i]); break;  /* back */
        case 4: sr = (rng() % 2) ? 44100.0f : 48000.0f;
            fakepd::dsp(x, {in.data(), out.data()}, 64, sr); break;
        default: break;  /* nothing changes */
        }
        for (auto &s : in)
            s = u(rng) * 2 - 1;
        ref::Coefs k = ref::design(x->x_type, x->x_freq, x->x_q, x->x_gain, sr);
        fakepd::run_last();
        ASSERT_TRUE(same(x->x_b1, k.b1)) << blk;
        for (int i = 0; i < 64; i++)
            ASSERT_TRUE(same(out[i], ref::step(k, m, in[i]))) << blk << " " << i;
        if (!std::isfinite(m.y1) || !std::isfinite(m.y2))
            fakepd::send(x, "clear"), m = ref::State();
    }
    fakepd::destroy(x);
}

/* A Q that stays the same over the block, of any magnitude and significand,
   or not finite or below FLT_MIN, under a frequency that moves over the
   whole range of w0 (held at both ends too), for every type, and a gain
   that stays or moves.  Where Q stays the same, the moving design forms its
   alphas without their division; they must still be the quotient's bits. */
TEST(Exact, SteadyQOfAnyMagnitude)
{
    sorvane::FlushToZero as_the_routines;   /* the model computes as they do */
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<float> qs = {FLT_MIN, 1e-45f, -3.0f, 0.0f, FLT_MAX, 1e30f, INFINITY, NAN,
        0.7f, 1.0f, 0x1.fffffep-1f, 0x1.000002p+0f, 0x1.fffffep+20f};
    for (int i = 0; i < 40; i++)    /* random significands, exponents 2^-126 .. 2^127 */
        qs.push_back(std::ldexp(1.0f + u(rng), (int)(rng() % 254) - 126) * 0.5f);
    const float sr = 48000;
    const size_t n = 1000;          /* three whole chunks and a short one */
    for (float q : qs)
        for (int type = 0; type < sorvane::NTYPES; type++)
        {
            t_sorvane *x = make({});
            x->x_type = type;
            ref::State m;
            /* the output stays finite for a resonance of gain about Q */
            const float scale = std::isfinite(q) && q > 1 ? 1e-3f / q : 1e-3f;
            std::vector<float> in(n), f(n), vq(n, q), g(n, 6.0f), out(n), want(n);
            for (size_t i = 0; i < n; i++)
            {
                in[i] = (u(rng) * 2 - 1) * scale;
                f[i] = (i % 50 == 0) ? (rng() % 2 ? -1.0f : 30000.0f) : u(rng) * 0.5f * sr;
                if (sorvane::type_uses_gain(type) && i >= n / 2)
                    g[i] = 24 * u(rng) - 12;
                want[i] = ref::step(ref::design(type, f[i], q, g[i], sr), m, in[i]);
            }
            fakepd::dsp(x, {in.data(), f.data(), vq.data(), g.data(), out.data()}, (int)n, sr);
            fakepd::run_last();
            for (size_t i = 0; i < n; i++)
                ASSERT_TRUE(same(out[i], want[i])) << "Q " << q << " type " << type << " sample " << i;
            ASSERT_TRUE(same(x->x_y1, m.y1)) << q << " " << type;
            fakepd::destroy(x);
        }
}
