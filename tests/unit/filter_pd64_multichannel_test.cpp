/* Multichannel signals in a Pd whose numbers are doubles (PD_FLOATSIZE=64),
 * as Pd 0.54 and later deliver them: this program's stand-in host says
 * 0.55.2 and exports signal_setmultiout for the module to find.  Every
 * channel must come out as a one-channel object with the same settings
 * gives it, bit for bit. */
#include <random>
#include "filter_test_util.h"

static_assert(sizeof(t_sample) == sizeof(double), "built for a Pd with 64-bit floats");

using fakepd::fl;
using fakepd::sym;

static const bool as_pd_055 = (fakepd::pd_version[1] = 55, fakepd::pd_version[2] = 2, true);

/* n samples about base, none of them a float */
static std::vector<double> doubles(size_t n, unsigned seed, double base, double spread)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> u(0, spread / 3);
    std::vector<double> v(n);
    for (auto &s : v)
        s = base + u(rng) + 0x1p-40 * spread;
    return v;
}

/* A multichannel object in a Pd of 0.54 or later with 64-bit samples runs
   channel by channel: every channel as a one-channel object with the same
   settings renders it, in both variants and either form, across changes of
   form (one of them back after one block of the direct form) with the
   control variant's frequency changed in the same block */
TEST(Pd64, MultichannelChannelsAsOneChannelObjects)
{
    const int nch = 3, n = 64;
    const double sr = 48000;
    struct Case {
        const char *name;
        bool control;
        int pchans;     /* channels of the parameter signals */
    } cases[] = {{"control", true, 0}, {"signal, shared", false, 1},
        {"signal, a parameter per channel", false, nch}};
    for (const Case &cs : cases)
    {
        SCOPED_TRACE(cs.name);
        fakepd::reset();
        const std::vector<t_atom> args = cs.control ?
            std::vector<t_atom>{sym("peaking"), fl(900), fl(2), fl(6)} :
            std::vector<t_atom>{sym("peaking")};
        t_sorvane *x = make(args);
        std::vector<t_sorvane *> one;
        std::vector<double> in((size_t)nch * n), f((size_t)nch * n), q((size_t)nch * n),
            g((size_t)nch * n), out1(n);
        std::vector<fakepd::Input> ins = {{in.data(), nch}};
        if (!cs.control)
            ins.insert(ins.end(), {{f.data(), cs.pchans}, {q.data(), cs.pchans},
                {g.data(), cs.pchans}});
        for (int c = 0; c < nch; c++)  /* (their chain is dropped below) */
        {
            one.push_back(make(args));
            if (cs.control)
                fakepd::dsp(one[c], {in.data(), out1.data()}, n, sr);
            else
                fakepd::dsp(one[c], {in.data(), f.data(), q.data(), g.data(), out1.data()}, n,
                    sr);
        }
        const fakepd::Signal &out = fakepd::dsp_multi(x, ins, n, sr);
        ASSERT_EQ(out.s_nchans, nch);
        for (int blk = 0; blk < 7; blk++)
        {
            /* in place: the chain holds the vectors' addresses */
            const struct {
                std::vector<double> &v;
                double base, spread;
            } fills[] = {{in, 0, 0.5}, {f, 2000, 1500}, {q, 2, 1}, {g, 0, 9}};
            for (const auto &fi : fills)
            {
                const std::vector<double> d = doubles(fi.v.size(), 100 * (&fi - fills) + blk,
                    fi.base, fi.spread);
                std::copy(d.begin(), d.end(), fi.v.begin());
            }
            /* (a frequency per channel: each more than an octave from the
               others, which must not count as a jump of the frequency) */
            for (size_t i = 0; i < f.size(); i++)
                f[i] *= 1 + 2 * (double)(i / n);
            /* the form changes, back after one block of the direct form,
               and (control) the frequency with it */
            if (blk == 2 || blk == 4 || blk == 5)
            {
                const bool svf = blk != 4;
                for (t_sorvane *o : one)
                    fakepd::send(o, "svf", {fl(svf)}), o->x_freq = 500 + 100 * blk;
                fakepd::send(x, "svf", {fl(svf)}), x->x_freq = 500 + 100 * blk;
            }
            std::vector<double> want((size_t)nch * n);
            for (int c = nch - 1; c >= 0; c--)
            {
                const size_t p = cs.pchans == nch ? (size_t)c * n : 0;
                std::vector<double> vin(in.begin() + (size_t)c * n,
                    in.begin() + (size_t)(c + 1) * n), vo(n);
                if (cs.control)
                {
                    t_int w[] = {(t_int)sorvane_arg_perform, (t_int)vin.data(),
                        (t_int)vo.data(), n, (t_int)one[c]};
                    sorvane_arg_perform(w);
                }
                else
                {
                    t_int w[] = {(t_int)sorvane_perform, (t_int)vin.data(), (t_int)(f.data() + p),
                        (t_int)(q.data() + p), (t_int)(g.data() + p), (t_int)vo.data(), n,
                        (t_int)one[c]};
                    sorvane_perform(w);
                }
                std::copy(vo.begin(), vo.end(), want.begin() + (size_t)c * n);
            }
            fakepd::run_chain();
            for (size_t i = 0; i < want.size(); i++)
                ASSERT_EQ(ref::bits(out.s_vec[i]), ref::bits(want[i]))
                    << "block " << blk << ", channel " << i / n << ", sample " << i % n;
        }
        for (t_sorvane *o : one)
            fakepd::destroy(o);
        fakepd::destroy(x);
    }
}
