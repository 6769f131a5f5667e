/* The state-variable form: the same responses as the direct form, a memory
 * that stays bounded however the parameters move, switching between the
 * forms, recovery after NaN, and its creation forms and messages. */
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include "filter_test_util.h"

using fakepd::fl;
using fakepd::sym;

namespace {

const float SR = 48000;
const char *const NAMES[] = {"lowpass", "highpass", "bandpass", "notch", "allpass",
    "peaking", "lowshelf", "highshelf"};

struct Setting {
    float f, q, g;
};
typedef std::function<Setting(size_t)> Path;

/* An object made from args, run block by block over in: the signal
 * variant takes its parameters sample by sample from path, the control
 * variant from path at each block's first sample.  before(x, at) runs
 * ahead of the block at sample at. */
struct Render {
    std::vector<float> out;
    t_sorvane *x;
    Render(std::vector<t_atom> args, const std::vector<float> &in, Path path,
        std::function<void(t_sorvane *, size_t)> before = {}, int block = 64)
    {
        x = make(args);
        const bool sig = signal_variant(x);
        std::vector<float> vin(block), vf(block), vq(block), vg(block), vout(block);
        if (sig)
            fakepd::dsp(x, {vin.data(), vf.data(), vq.data(), vg.data(), vout.data()}, block, SR);
        else
            fakepd::dsp(x, {vin.data(), vout.data()}, block, SR);
        for (size_t at = 0; at < in.size(); at += block)
        {
            if (before)
                before(x, at);
            for (int i = 0; i < block; i++)
            {
                const size_t j = std::min(at + i, in.size() - 1);
                const Setting s = path(j);
                vin[i] = in[j], vf[i] = s.f, vq[i] = s.q, vg[i] = s.g;
            }
            if (!sig)
            {
                const Setting s = path(at);
                x->x_freq = s.f, x->x_q = s.q, x->x_gain = s.g;
            }
            fakepd::run_last();
            out.insert(out.end(), vout.begin(), vout.begin() + std::min<size_t>(block, in.size() - at));
        }
    }
    ~Render() { fakepd::destroy(x); }
};

std::vector<t_atom> args_of(bool svf, int type, bool control, Setting s)
{
    std::vector<t_atom> a;
    if (svf)
        a.push_back(sym("-svf"));
    a.push_back(sym(NAMES[type]));
    if (control)
        a.push_back(fl(s.f)), a.push_back(fl(s.q)), a.push_back(fl(s.g));
    return a;
}

Path steady(Setting s)
{
    return [s](size_t) { return s; };
}

double peak(const std::vector<float> &v, size_t from = 0, size_t to = SIZE_MAX)
{
    double p = 0;
    for (size_t i = from; i < std::min(to, v.size()); i++)
        p = std::isfinite(v[i]) ? std::max(p, (double)std::fabs(v[i])) : INFINITY;
    return p;
}

std::vector<float> saw(size_t n, float hz, float amp = 0.5f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
    {
        double ph = std::fmod(i * hz / SR, 1.0);
        v[i] = (float)(amp * (2 * ph - 1));
    }
    return v;
}

std::vector<float> noise(size_t n, unsigned seed, float amp = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amp, amp);
    std::vector<float> v(n);
    for (auto &s : v)
        s = u(rng);
    return v;
}

/* the loudest steady state of the settings a motion passes through: the
   peak, after it has settled, of the same input through each setting
   held fixed */
double loudest(int type, const std::vector<float> &in, const std::vector<Setting> &through)
{
    double p = 0;
    for (const Setting &s : through)
    {
        Render r(args_of(true, type, true, s), in, steady(s));
        p = std::max(p, peak(r.out, in.size() / 4));
    }
    return p;
}

} // namespace

/* ------------------------------------------------------------------ */

/* The impulse response of each form, float output, at every type over
   frequencies from below the held range to above half the sample rate, Q
   and gains at their edges, in both variants. */
TEST(SvfResponse, ImpulseResponsesEqualTheDirectForm)
{
    const float freqs[] = {0, 1.5f, 20, 440, 5000, 18000, 23990, 30000};
    const float qs[] = {0.1f, 0.707f, 4, 40};
    const float gains[] = {-24, -6, 6, 24};
    const size_t n = 1 << 14;
    std::vector<float> imp(n, 0.f);
    imp[0] = 1;
    double worst = 0;
    for (int t = 0; t < 8; t++)
        for (float f : freqs)
            for (float q : qs)
                for (float g : gains)
                {
                    if (!sorvane::type_uses_gain(t) && g != gains[0])
                        continue;
                    const Setting s{f, q, g};
                    const bool control = (int)(f + q + g) % 2;
                    Render a(args_of(false, t, control, s), imp, steady(s));
                    Render b(args_of(true, t, control, s), imp, steady(s));
                    double e = 0, r = 0;
                    for (size_t i = 0; i < n; i++)
                        e += std::pow((double)a.out[i] - b.out[i], 2), r += std::pow(a.out[i], 2.0);
                    const double rel = r > 0 ? std::sqrt(e / r) : std::sqrt(e);
                    worst = std::max(worst, rel);
                    EXPECT_LT(rel, 1e-5) << NAMES[t] << " f " << f << " q " << q << " g " << g
                                         << (control ? " control" : " signal");
                }
    std::printf("worst relative L2 %.3g\n", worst);
}
