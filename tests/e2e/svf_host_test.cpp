/* End to end: the state-variable form in the real Pd host, against the
 * same code run in process through the test host, bit for bit. */
#include <gtest/gtest.h>
#include <cmath>
#include <sstream>
#include "render.h"
#include "fake_pd.h"
#include "sorvane~.h"

using namespace host;

namespace {

const int SR = 48000, BLOCK = 64;

double mid_block_ms(int k)
{
    return (k + 0.5) * BLOCK * 1000.0 / SR;
}

std::vector<t_atom> atoms(const std::string &text)
{
    std::vector<t_atom> a;
    std::istringstream words(text);
    for (std::string w; words >> w;)
    {
        char *end;
        const float f = std::strtof(w.c_str(), &end);
        a.push_back(*end ? fakepd::sym(w.c_str()) : fakepd::fl(f));
    }
    return a;
}

/* a render that ran and printed nothing but the announcement and the
   file's peak */
void expect_quiet(const Render &r)
{
    EXPECT_EQ(r.run.status, 0) << r.run.console;
    for (const auto &l : lines(r.run.console))
        EXPECT_TRUE(l.rfind("sorvane~: biquad filter", 0) == 0
            || l.rfind("out.wav: biggest amplitude", 0) == 0) << l;
}

/* the box in process: the same arguments, the material's signals, each
   event ahead of the block of the render in which it falls, as the host
   delivers it */
std::vector<float> in_process(const Box &box, const Material &m)
{
    fakepd::load();
    fakepd::reset();
    t_sorvane *x = (t_sorvane *)fakepd::create(atoms(box.args));
    const bool sig = &fakepd::class_of(x) == &fakepd::classes.at(0);
    std::vector<float> in(BLOCK), f(BLOCK), q(BLOCK), g(BLOCK), o(BLOCK), out;
    if (sig)
        fakepd::dsp(x, {in.data(), f.data(), q.data(), g.data(), o.data()}, BLOCK, SR);
    else
        fakepd::dsp(x, {in.data(), o.data()}, BLOCK, SR);
    for (size_t at = 0; at < m.in.size(); at += BLOCK)
    {
        for (const Event &e : box.events)
            if ((size_t)(e.ms * SR / 1000) / BLOCK == at / BLOCK)
            {
                std::vector<t_atom> a = atoms(e.text);
                t_float *field[] = {nullptr, &x->x_freq, &x->x_q, &x->x_gain};
                if (e.inlet)
                    *field[e.inlet] = a[0].a_w.w_float;
                else
                    fakepd::send(x, a[0].a_w.w_symbol->s_name,
                        std::vector<t_atom>(a.begin() + 1, a.end()));
            }
        for (int i = 0; i < BLOCK; i++)
        {
            in[i] = m.in[at + i];
            if (sig)
                f[i] = m.freq[at + i], q[i] = m.q[at + i], g[i] = m.gain[at + i];
        }
        fakepd::run_last();
        out.insert(out.end(), o.begin(), o.end());
    }
    fakepd::destroy(x);
    return out;
}

::testing::AssertionResult same_as_stored(const std::vector<float> &got,
    const std::vector<float> &want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "length " << got.size() << " vs " << want.size();
    for (size_t i = 0; i < got.size(); i++)
    {
        const float w = as_stored(want[i]);
        if (ref::bits(got[i]) != ref::bits(w) && !(std::isnan(got[i]) && std::isnan(w)))
            return ::testing::AssertionFailure() << "sample " << i << ": got " << got[i]
                << " want " << w;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

/* The flag in both variants, the svf messages switching at block
   boundaries with the memory carried over, floats to the control variant,
   a NaN in the input that the state-variable form clears at the end of its
   block, and audio-rate FM with moving Q and gain. */
TEST(HostSvf, RendersAsInProcess)
{
    const int n = 64 * 48;
    Material m{noise(n, 21, 0.5f), std::vector<float>(n), std::vector<float>(n),
        std::vector<float>(n)};
    for (int i = 0; i < n; i++)
    {
        m.freq[i] = 1000 * std::exp2f(2 * std::sin(6.2831853f * 1000 * i / SR));
        m.q[i] = i < 1500 ? 20 : 0.7f + (i / 200) % 3;
        m.gain[i] = -12 + 24 * std::sin(i * 0.003f);
    }
    m.in[64 * 30 + 5] = NAN;
    std::vector<Box> boxes{
        {"-svf lowpass", {}},
        {"-svf notch", {}},
        {"-svf highshelf", {}},
        {"-svf bandpass 900 5", {{mid_block_ms(6), 2, "0.5"}, {mid_block_ms(10), 0, "svf 0"},
                                 {mid_block_ms(15), 1, "3000"}, {mid_block_ms(20), 0, "svf"}}},
        {"peaking 500 2 9", {{mid_block_ms(8), 0, "svf 1"}, {mid_block_ms(12), 0, "lowshelf"},
                             {mid_block_ms(36), 0, "clear"}}},
    };
    Render r = render(m, boxes, SR);
    expect_quiet(r);
    for (size_t b = 0; b < boxes.size(); b++)
    {
        const std::vector<float> want = in_process(boxes[b], m);
        EXPECT_TRUE(same_as_stored(r.out[b], want)) << boxes[b].args;
        /* finite again one block after the NaN, whichever form */
        for (int i = 64 * 32; i < n; i++)
            ASSERT_TRUE(std::isfinite(want[i])) << boxes[b].args << " sample " << i;
    }
}

/* Cascades in the real host, bit for bit as in process: both flags, both
   forms and variants, and the order and lr messages mid-render. */
TEST(HostCascade, RendersAsInProcess)
{
    const int n = 64 * 40;
    Material m{noise(n, 23, 0.5f), std::vector<float>(n), std::vector<float>(n),
        std::vector<float>(n)};
    for (int i = 0; i < n; i++)
    {
        m.freq[i] = 800 * std::exp2f(std::sin(6.2831853f * 300 * i / SR));
        m.q[i] = 0.7f + (i / 300) % 3;
        m.gain[i] = -9 + 18 * std::sin(i * 0.002f);
    }
    std::vector<Box> boxes{
        {"-order 8 lowpass", {}},
        {"-svf -lr 4 highpass", {{mid_block_ms(10), 0, "order 6"}}},
        {"-order 4 peaking 800 2 9", {{mid_block_ms(8), 0, "order 8"}, {mid_block_ms(20), 0, "lr 2"},
                                     {mid_block_ms(25), 1, "3000"}}},
        {"-lr 8 -svf lowpass 500", {{mid_block_ms(12), 0, "svf 0"}}},
    };
    Render r = render(m, boxes, SR);
    expect_quiet(r);
    for (size_t b = 0; b < boxes.size(); b++)
        EXPECT_TRUE(same_as_stored(r.out[b], in_process(boxes[b], m))) << boxes[b].args;
}
