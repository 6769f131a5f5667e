/* End to end: the built module in the real Pd host. */
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include "render.h"
#include "design.h"

using namespace host;

/* the type names by code, from the table of types */
static const int NT = sorvane::NTYPES;
static const std::vector<std::string> kTypes = [] {
    std::vector<std::string> v(NT);
    for (const auto &t : sorvane::TYPES)
        v[t.code] = t.name;
    return v;
}();
static const char kAnnouncement[] = "sorvane~: biquad filter - v1.0 - Quorvath";

/* the control variant's model: coefficients once per block of `block`
   samples, changes taking effect from the sample where `at` says */
struct Change {
    size_t at;
    int type = -1;
    float freq = NAN, q = NAN, gain = NAN;
    bool clear = false;
};

static std::vector<float> model_control(const std::vector<float> &in, int type, float f,
    float q, float g, float sr, size_t block, std::vector<Change> changes = {})
{
    std::vector<float> out(in.size());
    ref::State m;
    ref::Coefs k{};
    size_t c = 0;
    for (size_t i = 0; i < in.size(); i++)
    {
        if (i % block == 0)
        {
            for (; c < changes.size() && changes[c].at <= i; c++)
            {
                const Change &ch = changes[c];
                if (ch.type >= 0) type = ch.type;
                if (!std::isnan(ch.freq)) f = ch.freq;
                if (!std::isnan(ch.q)) q = ch.q;
                if (!std::isnan(ch.gain)) g = ch.gain;
                if (ch.clear) m = ref::State();
            }
            k = ref::design(type, f, q, g, sr);
        }
        out[i] = ref::step(k, m, in[i]);
    }
    return out;
}

static std::vector<float> model_signal(const Material &mat, int type, float sr)
{
    std::vector<float> out(mat.in.size());
    ref::State m;
    for (size_t i = 0; i < mat.in.size(); i++)
        out[i] = ref::step(ref::design(type, mat.freq[i], mat.q[i], mat.gain[i], sr), m,
            mat.in[i]);
    return out;
}

/* every sample as the host stores it, first difference reported */
static ::testing::AssertionResult same_as_stored(const std::vector<float> &got,
    const std::vector<float> &want)
{
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << "length " << got.size() << " vs " << want.size();
    for (size_t i = 0; i < got.size(); i++)
    {
        float w = as_stored(want[i]);
        /* a host that stores NaN keeps its own NaN's sign and payload */
        if (ref::bits(got[i]) != ref::bits(w) && !(std::isnan(got[i]) && std::isnan(w)))
            return ::testing::AssertionFailure() << "sample " << i << ": got " << got[i]
                << " want " << w << " (unstored " << want[i] << ")";
    }
    return ::testing::AssertionSuccess();
}

static bool clean_console(const host::Run &r, std::string *why)
{
    std::vector<std::string> l;
    for (auto &s : lines(r.console))   /* soundfiler's own report of the capture */
        if (s.rfind("out.wav: biggest amplitude", 0) != 0)
            l.push_back(s);
    if (l.size() != 1 || l[0] != kAnnouncement)
    {
        *why = r.console;
        return false;
    }
    *why = r.mismatch;
    return r.status == 0 && r.mismatch.empty();
}

#define EXPECT_CLEAN(run) do { std::string why; \
    EXPECT_TRUE(clean_console(run, &why)) << "status " << (run).status << ": " << why; } while (0)

TEST(Host, LoadsAnnouncesOnceAndReportsBadArguments)
{
    Patch p;
    const char *boxes[] = {"sorvane~", "sorvane~ 500", "sorvane~ bell", "sorvane~ 300 200",
        "sorvane~ Lowpass 800", "sorvane~ lowpass x 0.5", "sorvane~ peaking 900 2 6 7 8",
        "sorvane~ highshelf 100 1 3", "sorvane~ notch 1 2 3 4 5 6 7 8 9 10 11 12",
        "sorvane~ lowpass 800 0.7 -svf", "sorvane~ -SVF lowpass"};
    for (const char *b : boxes)
        p.obj(b);
    /* the svf message with a word and with extra arguments, to the first box */
    int lb = p.obj("loadbang");
    int word = p.msg("svf on"), extra = p.msg("svf 1 2 3");
    int q = p.msg("\\; pd quit");
    p.connect(lb, 0, word, 0);
    p.connect(lb, 0, extra, 0);
    p.connect(word, 0, 0, 0);
    p.connect(extra, 0, 0, 0);
    p.connect(lb, 0, q, 0);
    TempDir dir;
    host::Run r = run_pd(dir.path, p);
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> want{kAnnouncement,
        "error: sorvane~: invalid argument 1 type",
        "error: sorvane~: unknown filter type",
        "error: sorvane~: invalid argument 1 type",
        "error: sorvane~: unknown filter type",
        "error: sorvane~: invalid argument 2 type",
        "error: sorvane~: extra arguments ignored",
        "error: sorvane~: extra arguments ignored",
        "error: sorvane~: flag -svf ignored: write -svf as the first argument",
        "error: sorvane~: invalid argument 4 type",
        "error: sorvane~: flag -SVF ignored: write -svf as the first argument",
        "error: sorvane~: unknown filter type",
        "error: sorvane~: invalid argument 2 type",
        "error: sorvane~: svf takes 0 or 1: nothing changed",
        "error: sorvane~: extra arguments ignored"};
    EXPECT_EQ(lines(r.console), want) << r.console;
}

TEST(Host, LoadsFromTheUserExternalsFolder)
{
    TempDir scratch;
    const std::string &home = scratch.path;
    std::string cmd = "mkdir -p '" + home + "/pd-externals/sorvane~' && cp '" +
        host_under_test().module_dir + "/" SORVANE_MODULE_FILE "' '" + home + "/pd-externals/sorvane~/'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    Patch p;
    p.obj("sorvane~ notch 50");
    int lb = p.obj("loadbang");
    int q = p.msg("\\; pd quit");
    p.connect(lb, 0, q, 0);
    host::Run r = run_pd(home, p, 48000, "HOME='" + home + "'", false);
    EXPECT_CLEAN(r);
}

TEST(Host, ControlVariantAllTypesBitForBit)
{
    const int sr = 44100, n = 4096;
    Material m{noise(n, 1), {}, {}, {}};
    std::vector<Box> boxes;
    for (int t = 0; t < NT; t++)
        boxes.push_back({std::string(kTypes[t]) + " " + std::to_string(300 + 700 * t) +
            " 0.8 " + std::to_string(-9 + 4 * t), {}});
    boxes.push_back({"lowpass 30000 0.5", {}});     /* above Nyquist */
    boxes.push_back({"bandpass -5 0", {}});         /* both lower limits */
    Render r = render(m, boxes, sr);
    EXPECT_CLEAN(r.run);
    for (int t = 0; t < NT; t++)
        EXPECT_TRUE(same_as_stored(r.out[t], model_control(m.in, t, 300 + 700 * t, 0.8f,
            -9 + 4 * t, sr, 64))) << kTypes[t];
    EXPECT_TRUE(same_as_stored(r.out[NT], model_control(m.in, 0, 30000, 0.5f, 0, sr, 64)));
    EXPECT_TRUE(same_as_stored(r.out[NT + 1], model_control(m.in, 2, -5, 0, 0, sr, 64)));
}

/* a message at the middle of block k's period is handled before block k */
static double mid_block_ms(int k, int sr) { return (k + 0.5) * 64 * 1000.0 / sr; }

TEST(Host, SignalVariantAllTypesWithMovingParameters)
{
    const int sr = 48000, n = 3000;
    Material m{noise(n, 2, 0.5f), std::vector<float>(n), std::vector<float>(n),
        std::vector<float>(n)};
    for (int i = 0; i < n; i++)
    {
        m.freq[i] = i < 1000 ? 200 + 5 * i : (i < 1777 ? 12000 : 400);  /* jumps mid-block */
        m.q[i] = 0.3f + 4 * (i % 300) / 300.0f;
        m.gain[i] = -15 + 30 * std::sin(i * 0.01f);
    }
    std::vector<Box> boxes;
    for (const std::string &t : kTypes)
        boxes.push_back({t, {}});
    /* audio off and on again rebuilds the chain: the filters go on where they stopped */
    boxes[0].events = {{mid_block_ms(10, sr), 0, "\\; pd dsp 0"},
        {mid_block_ms(14, sr), 0, "\\; pd dsp 1"}};
    Render r = render(m, boxes, sr);
    EXPECT_CLEAN(r.run);
    for (int t = 0; t < NT; t++)
        EXPECT_TRUE(same_as_stored(r.out[t], model_signal(m, t, sr))) << kTypes[t];
}

TEST(Host, SignalVariantDefaultsAndInletScalars)
{
    const int sr = 48000, n = 1024;
    Material m{noise(n, 3), {}, {}, {}};
    /* nothing on inlets 2..4: 1000 Hz, Q 1, gain 0; floats replace the scalars */
    std::vector<Box> boxes{{"", {}}, {"highshelf", {{0.1, 1, "3000"}, {0.1, 3, "9"}}}};
    Render r = render(m, boxes, sr);
    EXPECT_CLEAN(r.run);
    EXPECT_TRUE(same_as_stored(r.out[0], model_control(m.in, 0, 1000, 1, 0, sr, 64)));
    EXPECT_TRUE(same_as_stored(r.out[1], model_control(m.in, 7, 3000, 1, 9, sr, 64)));
}

TEST(Host, ChangesByFloatAndMessageLandOnBlockBoundaries)
{
    const int sr = 48000, n = 2048;
    Material m{noise(n, 4), {}, {}, {}};
    std::vector<Box> boxes{
        {"lowpass 500 2", {{mid_block_ms(5, sr), 1, "4000"}, {mid_block_ms(9, sr), 2, "0.3"},
                           {mid_block_ms(12, sr), 0, "peaking"}, {mid_block_ms(12, sr), 3, "-6"}}},
        /* a type change keeps the memory; clear resets it */
        {"bandpass 900 5", {{mid_block_ms(3, sr), 0, "notch"}, {mid_block_ms(7, sr), 0, "clear"},
                            {mid_block_ms(7, sr), 0, "allpass"}}},
    };
    Render r = render(m, boxes, sr);
    EXPECT_CLEAN(r.run);
    Change c1{5 * 64}, c2{9 * 64}, c3{12 * 64};
    c1.freq = 4000; c2.q = 0.3f; c3.type = 5; c3.gain = -6;
    EXPECT_TRUE(same_as_stored(r.out[0], model_control(m.in, 0, 500, 2, 0, sr, 64, {c1, c2, c3})));
    Change d1{3 * 64}, d2{7 * 64};
    d1.type = 3; d2.clear = true; d2.type = 4;
    EXPECT_TRUE(same_as_stored(r.out[1], model_control(m.in, 2, 900, 5, 0, sr, 64, {d1, d2})));
}

/* what [hradio] and symbol boxes send, through Pd's own dispatch of "symbol" */
TEST(Host, TypeByCodeAndBySymbolLandOnBlockBoundaries)
{
    const int sr = 48000, n = 1024;
    Material m{noise(n, 6), {}, {}, {}};
    std::vector<Box> boxes{
        {"lowpass 700 3 6", {{mid_block_ms(2, sr), 0, "type 5"}, {mid_block_ms(5, sr), 0, "symbol highshelf"},
                             {mid_block_ms(8, sr), 0, "type notch"}, {mid_block_ms(11, sr), 0, "type 2"}}},
        {"peaking 2000 1 -9", {{mid_block_ms(4, sr), 0, "type 7"}}},
    };
    Render r = render(m, boxes, sr);
    EXPECT_CLEAN(r.run);
    Change c1{2 * 64}, c2{5 * 64}, c3{8 * 64}, c4{11 * 64};
    c1.type = 5; c2.type = 7; c3.type = 3; c4.type = 2;
    EXPECT_TRUE(same_as_stored(r.out[0], model_control(m.in, 0, 700, 3, 6, sr, 64, {c1, c2, c3, c4})));
    Change d1{4 * 64};
    d1.type = 7;
    EXPECT_TRUE(same_as_stored(r.out[1], model_control(m.in, 5, 2000, 1, -9, sr, 64, {d1})));
}

TEST(Host, ClearAfterNanBringsTheFilterBack)
{
    const int sr = 48000, n = 2048;
    Material m{noise(n, 5), {}, {}, {}};
    m.in[300] = NAN;
    std::vector<Box> boxes{{"highpass 200 0.7", {{mid_block_ms(20, sr), 0, "clear"}}},
        {"lowshelf 200 0.7 6", {}}};
    Render r = render(m, boxes, sr);
    EXPECT_CLEAN(r.run);
    Change c{20 * 64};
    c.clear = true;
    std::vector<float> want = model_control(m.in, 1, 200, 0.7f, 0, sr, 64, {c});
    EXPECT_TRUE(same_as_stored(r.out[0], want));
    EXPECT_TRUE(std::isnan(want[1000]));
    for (int i = 20 * 64; i < n; i++)
        ASSERT_TRUE(std::isfinite(want[i]));
    EXPECT_NE(r.out[0][n - 1], 0.0f);
    /* without clear it stays poisoned: every sample NaN, stored as 0 where
       the host stores no NaN */
    for (int i = 300; i < n; i++)
        ASSERT_TRUE(as_stored(NAN) == 0 ? r.out[1][i] == 0 : std::isnan(r.out[1][i])) << i;
}

/* After the input falls silent the memory decays through the float
 * outputs' subnormal range (after about 6000 samples here) into the
 * doubles' (after about 46000).  Pd computes with flush-to-zero and
 * denormals-are-zero; a host that embeds Pd may not, and must get the same
 * bits.  A table stores tiny values as 0, so each output also goes through
 * [expr~ $v1 != 0], which tells a subnormal from 0 where the host does not
 * flush. */
TEST(Host, SilenceDecaysAsInPd)
{
    if (getenv("SORVANE_E2E_UNFLUSHED") == nullptr)
        GTEST_SKIP() << "for a host that computes with subnormals (SORVANE_E2E_UNFLUSHED=1)";
    const int sr = 48000, n = 64800;
    std::vector<float> x = noise(4800, 7, 0.5f);
    x.resize(n);
    Rig rig{{x, std::vector<float>(n, 167), std::vector<float>(n, 0.707f),
                std::vector<float>(n)}, 4,
        [](Patch &d, int, const std::vector<int> &play, const std::vector<int> &write) {
            int f[2] = {d.obj("sorvane~ lowpass 167 0.707"), d.obj("sorvane~ lowpass")};
            for (int i = 1; i < 4; i++)
                d.connect(play[i], 0, f[1], i);
            for (int k = 0; k < 2; k++)
            {
                int nz = d.obj("expr~ $v1 != 0");
                d.connect(play[0], 0, f[k], 0);
                d.connect(f[k], 0, write[2 * k], 0);
                d.connect(f[k], 0, nz, 0);
                d.connect(nz, 0, write[2 * k + 1], 0);
            }
        }, sr, ""};
    /* the fixture reaches the subnormal outputs */
    std::vector<float> model = model_control(x, 0, 167, 0.707f, 0, sr, 64);
    EXPECT_GT(std::count_if(model.begin(), model.end(),
        [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; }), 100);

    Render got = render_rig(rig), want = render_rig(rig, native_host());
    EXPECT_EQ(got.run.status, 0) << got.run.console;
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < n; i++)
            ASSERT_EQ(ref::bits(got.out[k][i]), ref::bits(want.out[k][i]))
                << "table " << k << ", sample " << i << ": " << got.out[k][i] << " against pd's "
                << want.out[k][i];
}

struct Reblock {
    const char *block;
    int size;       /* block size the filter sees */
    int factor;     /* sample-rate factor of the subpatch */
    int sr;
};

static void PrintTo(const Reblock &b, std::ostream *os)
{
    *os << "block~ " << b.block << " at " << b.sr;
}

class Reblocking : public ::testing::TestWithParam<Reblock> {};

TEST_P(Reblocking, BothVariantsAtTheSubpatchBlockAndRate)
{
    const Reblock &b = GetParam();
    const int n = 4096;
    Material m{noise(n, 6), std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
    for (int i = 0; i < n; i++)
    {
        m.freq[i] = 100 + 3 * i;
        m.q[i] = 2;
        m.gain[i] = 4;
    }
    std::vector<Box> boxes{{"peaking 2500 3 -8", {}}, {"lowshelf", {}}};
    Render r = render(m, boxes, b.sr, b.block);
    EXPECT_CLEAN(r.run);
    float sr = (float)b.sr * b.factor;
    EXPECT_TRUE(same_as_stored(r.out[0], model_control(m.in, 5, 2500, 3, -8, sr, b.size)));
    EXPECT_TRUE(same_as_stored(r.out[1], model_signal(m, 6, sr)));
}

INSTANTIATE_TEST_SUITE_P(Host, Reblocking, ::testing::Values(
    Reblock{"1", 1, 1, 48000}, Reblock{"1024", 1024, 1, 44100}, Reblock{"64 1 2", 64, 2, 48000},
    Reblock{"16 1 4", 16, 4, 22050}, Reblock{"", 64, 1, 96000}, Reblock{"256", 256, 1, 48000}),
    [](const auto &info) {
        std::string s = std::string("b") + info.param.block + "_" + std::to_string(info.param.sr);
        for (auto &ch : s)
            if (!isalnum((unsigned char)ch)) ch = '_';
        return s;
    });

/* Noise at 0.1 peak through every type of both variants, 0.5 s at 1 kHz,
 * then the frequency jumps to an edge of its range and stays there for two
 * seconds.  Each filter must settle: over the last second its peak stays at
 * the input's order (a pole on or outside the unit circle makes it ramp,
 * ring or grow without limit), and every sample is the model's. */
class Edges : public ::testing::TestWithParam<float> {};

TEST_P(Edges, EveryTypeSettlesAfterAJumpToTheEdge)
{
    const int sr = 48000, n = sr * 5 / 2, jump = sr / 2;
    const float edge = GetParam();
    Material m{noise(n, 7, 0.1f), std::vector<float>(n), std::vector<float>(n, 0.7f),
        std::vector<float>(n, 6)};
    for (int i = 0; i < n; i++)
        m.freq[i] = i < jump ? 1000 : edge;
    std::vector<Box> boxes;
    for (const std::string &t : kTypes)
        boxes.push_back({t, {}});
    for (const std::string &t : kTypes)
        boxes.push_back({std::string(t) + " 1000 0.7 6", {{mid_block_ms(jump / 64, sr), 1,
            std::to_string(edge)}}});
    Render r = render(m, boxes, sr);
    EXPECT_CLEAN(r.run);
    Change c{(size_t)jump};
    c.freq = edge;
    for (int t = 0; t < NT; t++)
    {
        EXPECT_TRUE(same_as_stored(r.out[t], model_signal(m, t, sr))) << kTypes[t];
        EXPECT_TRUE(same_as_stored(r.out[NT + t],
            model_control(m.in, t, 1000, 0.7f, 6, sr, 64, {c}))) << kTypes[t] << " control";
        for (int v = 0; v < 2; v++)
        {
            float peak = 0;
            for (int i = n - sr; i < n; i++)
                peak = std::max(peak, std::fabs(r.out[NT * v + t][i]));
            EXPECT_LT(peak, 0.5f) << kTypes[t] << (v ? " control" : " signal") << " at " << edge;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Host, Edges, ::testing::Values(0.f, 1.f, 24000.f, 96000.f),
    [](const auto &info) { return "f" + std::to_string((int)info.param); });
