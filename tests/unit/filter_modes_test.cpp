/* The block routines compute with flush-to-zero and denormals-are-zero
 * whatever the host set, and leave the host's modes as they found them. */
#include "filter_test_util.h"

using fakepd::fl;
using fakepd::sym;
using sorvane::fp_control;
using sorvane::fp_control_get;
using sorvane::FP_FLUSH;

/* A filter whose memory is subnormal, on silence: flushed, its memory and
   output are exactly zero; and the host's modes, flushing or not, are what
   they were. */
TEST(Modes, SubnormalMemoryFlushedAndTheHostsModesKept)
{
    const double tiny = 1e-310;
    ASSERT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
    for (bool flush : {false, true})
        for (bool signal : {false, true})
        {
            SCOPED_TRACE(std::string(flush ? "host flushes" : "host does not flush") +
                (signal ? ", signal variant" : ", control variant"));
            HostModes host(flush);
            const fp_control modes = fp_control_get();
            std::vector<float> in(64, 0.f), f(64, 167), q(64, 0.707f), g(64, 0), out(64, 1.f);
            t_sorvane *x = signal ? make({}) : make({sym("lowpass"), fl(167), fl(0.707f)});
            if (signal)
                fakepd::dsp(x, {in.data(), f.data(), q.data(), g.data(), out.data()}, 64, 48000);
            else
                fakepd::dsp(x, {in.data(), out.data()}, 64, 48000);
            x->x_x1 = x->x_y1 = tiny;
            x->x_x2 = x->x_y2 = -tiny;
            fakepd::run_last();
            EXPECT_EQ(fp_control_get() & FP_FLUSH, modes & FP_FLUSH);
            for (float s : out)
                ASSERT_EQ(ref::bits(s), 0u) << s;
            EXPECT_EQ(x->x_y1, 0.0);
            EXPECT_EQ(x->x_y2, 0.0);
            fakepd::destroy(x);
        }
}

