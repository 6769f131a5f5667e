/* Micro-benchmark of the block routines at block sizes 1, 64 and 1024:
 * the control variant, the signal variant on constant parameters, and the
 * signal variant with the frequency sweeping 200..5000 Hz (gain 6 dB), per
 * type.  The C library's sincosf alone is the floor of the moving case. */
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "sorvane~.h"
#include "design.h"
#include "sincos_chunk.h"
#include "levels.h"
#include "bank.h"

namespace {

const float SR = 48000;
const int SWEEP = 96000;    /* one period of a 0.5 Hz sweep */

struct Bench {
    t_sorvane x;
    std::vector<float> in, freq, q, gain, out;
    std::vector<t_int> words;
    Bench(int type, int n, bool moving, bool svf = false, bool gainmoving = false)
        : in(n), freq(moving ? SWEEP + n : n, 1000), q(freq.size(), 0.7f),
          gain(freq.size(), 6), out(n)
    {
        sorvane_sincos_setup();     /* as the module's setup does */
        sorvane_levels_setup();
        sorvane_bank_setup();
        if (gainmoving)     /* -6..18 dB at 0.3 Hz, as in scripts/bench.sh */
            for (size_t i = 0; i < gain.size(); i++)
                gain[i] = (float)(6 + 12 * std::sin(6.283185307179586 * 0.3 * (double)i / SR));
        memset(&x, 0, sizeof(x));
        x.x_type = type; x.x_freq = 1000; x.x_q = 0.7f; x.x_sr = SR;
        x.x_svf = x.x_svfon = svf;
        unsigned r = 1;
        for (auto &s : in)
            s = (float)((r = r * 1103515245u + 12345u) >> 8) / 8388608.0f - 1.0f;
        if (moving)
            for (size_t i = 0; i < freq.size(); i++)
                freq[i] = (float)(2600 + 2400 * std::cos(6.283185307179586 * (double)i / SWEEP));
    }
    /* words for the signal variant starting at sample `at` of the sweep */
    t_int *signal(int at)
    {
        words = {0, (t_int)in.data(), (t_int)(freq.data() + at), (t_int)(q.data() + at),
            (t_int)(gain.data() + at), (t_int)out.data(), (t_int)in.size(), (t_int)&x};
        return words.data();
    }
    t_int *control()
    {
        words = {0, (t_int)in.data(), (t_int)out.data(), (t_int)in.size(), (t_int)&x};
        return words.data();
    }
};

void per_sample(benchmark::State &st, int n)
{
    st.SetItemsProcessed(st.iterations() * n);
    st.counters["per_sample"] = benchmark::Counter((double)st.iterations() * n,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

/* the control variant, and the signal variant with the frequency sweeping,
   in either form */
void control(benchmark::State &st, bool svf)
{
    int n = (int)st.range(0);
    Bench b(0, n, false, svf);
    for (auto _ : st)
    {
        sorvane_arg_perform(b.control());
        benchmark::DoNotOptimize(b.out.data());
    }
    per_sample(st, n);
}

void moving(benchmark::State &st, bool svf)
{
    int n = (int)st.range(0);
    Bench b((int)st.range(1), n, true, svf);
    int at = 0;
    for (auto _ : st)
    {
        sorvane_perform(b.signal(at));
        benchmark::DoNotOptimize(b.out.data());
        at = (at + n) % SWEEP;
    }
    per_sample(st, n);
}

/* a cascade of order N (range 1) on the same material: the control
   variant, or the signal variant with the frequency sweeping */
void cascade(benchmark::State &st, bool moving)
{
    int n = (int)st.range(0), order = (int)st.range(1);
    Bench b(0, n, moving);
    std::vector<t_sorvane_channel> sections(sorvane::MAXSECTIONS - 1);
    std::vector<t_sample> room(5 * (size_t)n);
    memset(sections.data(), 0, sections.size() * sizeof(t_sorvane_channel));
    b.x.x_order = order, b.x.x_nsec = order / 2, b.x.x_align = sorvane::BUTTERWORTH;
    b.x.x_sec = sections.data(), b.x.x_secn = 1;
    b.x.x_cbuf = room.data(), b.x.x_cbufn = n;
    int at = 0;
    for (auto _ : st)
    {
        if (moving)
            sorvane_perform(b.signal(at));
        else
            sorvane_arg_perform(b.control());
        benchmark::DoNotOptimize(b.out.data());
        at = (at + n) % SWEEP;
    }
    per_sample(st, n);
}

void BM_cascade_control(benchmark::State &st) { cascade(st, false); }
void BM_cascade_moving(benchmark::State &st) { cascade(st, true); }

void BM_control(benchmark::State &st) { control(st, false); }
void BM_svf_control(benchmark::State &st) { control(st, true); }
void BM_signal_moving(benchmark::State &st) { moving(st, false); }
void BM_svf_moving(benchmark::State &st) { moving(st, true); }

void BM_signal_constant(benchmark::State &st)
{
    int n = (int)st.range(0);
    Bench b(0, n, false);
    for (auto _ : st)
    {
        sorvane_perform(b.signal(0));
        benchmark::DoNotOptimize(b.out.data());
    }
    per_sample(st, n);
}

void BM_sincosf(benchmark::State &st)
{
    int n = (int)st.range(0);
    Bench b(0, n, true);
    std::vector<float> s(n), c(n);
    int at = 0;
    for (auto _ : st)
    {
        for (int i = 0; i < n; i++)
            sincosf((float)(6.283185307179586 * b.freq[at + i] / SR), &s[i], &c[i]);
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(c.data());
        at = (at + n) % SWEEP;
    }
    per_sample(st, n);
}

/* the signal variant's routine for the sines and cosines of a chunk, on the
   same angles as BM_sincosf */
void BM_sincos_chunk(benchmark::State &st)
{
    int n = (int)st.range(0);
    Bench b(0, n, true);
    std::vector<float> w(SWEEP + n), s(n), c(n);
    for (size_t i = 0; i < w.size(); i++)
        w[i] = (float)(6.283185307179586 * b.freq[i] / SR);
    t_sorvane_sincos k = sorvane_sincos_current();
    int at = 0;
    for (auto _ : st)
    {
        k(w.data() + at, s.data(), c.data(), n);
        benchmark::DoNotOptimize(s.data());
        benchmark::DoNotOptimize(c.data());
        at = (at + n) % SWEEP;
    }
    per_sample(st, n);
}

/* the signal variant's routine for the levels of a moving gain (kind 0 the
   design's call, 1 four lanes), on the gain of BM_instances_moving_gain */
void BM_levels_chunk(benchmark::State &st)
{
    int n = (int)st.range(0);
    Bench b(5, n, true, false, true);
    std::vector<float> af(n);
    t_sorvane_levels k = sorvane_levels_kind((int)st.range(1));
    int at = 0;
    for (auto _ : st)
    {
        k(b.gain.data() + at, n, n, af.data());
        benchmark::DoNotOptimize(af.data());
        at = (at + n) % SWEEP;
    }
    per_sample(st, n);
}

/* As the host runs them: K instances in turn, each on its own record and
   output, all on one input and one sweep, a block of 64 at a time (the
   tail of one instance's work can overlap the start of the next's). */
void instances(benchmark::State &st, bool moving, int type, bool gainmoving = false,
    bool svf = false)
{
    const int n = 64, K = 100;
    Bench b(type, n, true, svf, gainmoving);
    std::vector<t_sorvane> x(K, b.x);
    std::vector<std::vector<float>> out(K, std::vector<float>(n));
    std::vector<std::vector<t_int>> w(K);
    for (int k = 0; k < K; k++)
    {
        w[k] = moving ? std::vector<t_int>(b.signal(0), b.signal(0) + 8)
                      : std::vector<t_int>(b.control(), b.control() + 5);
        w[k][moving ? 5 : 2] = (t_int)out[k].data();
        w[k][moving ? 7 : 4] = (t_int)&x[k];
    }
    int at = 0;
    for (auto _ : st)
    {
        for (int k = 0; k < K; k++)
        {
            if (moving)
            {
                w[k][2] = (t_int)(b.freq.data() + at);
                w[k][3] = (t_int)(b.q.data() + at);
                w[k][4] = (t_int)(b.gain.data() + at);
                sorvane_perform(w[k].data());
            }
            else
                sorvane_arg_perform(w[k].data());
        }
        benchmark::DoNotOptimize(out[K - 1].data());
        at = (at + n) % SWEEP;
    }
    per_sample(st, n * K);
}

void BM_instances_control(benchmark::State &st) { instances(st, false, 0); }
void BM_instances_svf_control(benchmark::State &st) { instances(st, false, 0, false, true); }

/* N channels of the control variant at block n (at 1024 and 4096 the
   channels' runs lie 4 KiB apart, at 1000 not): bank 0 as N one-channel
   records in turn (what a multichannel object did before), 1 the object's
   routine for all of them (the one setup picks), 2 its routine of two
   vectors of four lanes in flight; in the direct form (svf 0) or the
   state-variable form (svf 1) */
void BM_bank_control(benchmark::State &st)
{
    const int n = (int)st.range(3), N = (int)st.range(0);
    Bench b(0, n, false, st.range(2) != 0);
    std::vector<t_sorvane> boxes(N > 1 ? N - 1 : 1, b.x);
    std::vector<t_sorvane_channel> chans(N > 1 ? N - 1 : 1, b.x.x_chan0);
    b.x.x_chan = chans.data(), b.x.x_nchans = N, b.x.x_nalloc = N - 1;
    std::vector<float> in((size_t)N * n), out((size_t)N * n);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = b.in[i % n] * (float)(1 + i / n % 7);
    if (st.range(1) == 2)
        sorvane_bank_use(BANK_VECTORS);
    std::vector<std::vector<t_int>> w;
    if (st.range(1))
        w.push_back({0, (t_int)in.data(), (t_int)out.data(), n, N, (t_int)&b.x});
    else
        for (int c = 0; c < N; c++)
            w.push_back({0, (t_int)(in.data() + c * n), (t_int)(out.data() + c * n), n,
                (t_int)(c ? &boxes[c - 1] : &b.x)});
    for (auto _ : st)
    {
        for (auto &v : w)
            st.range(1) ? sorvane_arg_bank_perform(v.data()) : sorvane_arg_perform(v.data());
        benchmark::DoNotOptimize(out.data());
    }
    sorvane_bank_setup();
    per_sample(st, n * N);
}
/* N channels of the signal variant in the state-variable form at block 64,
   frequency, Q (0.7..20 at 0.4 Hz, as in scripts/bench.sh) and, for a gain
   type, gain shared and moving: bank 0 as N one-channel records in turn, 1
   the object's routine for all of them */
void BM_bank_svf_moving(benchmark::State &st)
{
    const int n = 64, N = (int)st.range(0), type = (int)st.range(2);
    Bench b(type, n, true, true, true);
    for (size_t i = 0; i < b.q.size(); i++)
        b.q[i] = (float)(10.35 + 9.65 * std::sin(6.283185307179586 * 0.4 * (double)i / SR));
    std::vector<t_sorvane> boxes(N - 1, b.x);
    std::vector<t_sorvane_channel> chans(N - 1, b.x.x_chan0);
    b.x.x_chan = chans.data(), b.x.x_nchans = N, b.x.x_nalloc = N - 1;
    std::vector<float> in((size_t)N * n), out((size_t)N * n);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = b.in[i % n] * (float)(1 + i / n % 7);
    int at = 0;
    for (auto _ : st)
    {
        const t_int f = (t_int)(b.freq.data() + at), q = (t_int)(b.q.data() + at),
            g = (t_int)(b.gain.data() + at);
        if (st.range(1))
        {
            t_int w[] = {0, (t_int)in.data(), f, q, g, (t_int)out.data(), n, N, (t_int)&b.x};
            sorvane_bank_perform(w);
        }
        else
            for (int c = 0; c < N; c++)
            {
                t_int w[] = {0, (t_int)(in.data() + c * n), f, q, g,
                    (t_int)(out.data() + c * n), n, (t_int)(c ? &boxes[c - 1] : &b.x)};
                sorvane_perform(w);
            }
        benchmark::DoNotOptimize(out.data());
        at = (at + n) % SWEEP;
    }
    per_sample(st, n * N);
}
void BM_instances_moving(benchmark::State &st) { instances(st, true, (int)st.range(0)); }
void BM_instances_moving_gain(benchmark::State &st)
{
    instances(st, true, (int)st.range(0), true);
}
}  // namespace

BENCHMARK(BM_control)->Arg(1)->Arg(64)->Arg(1024);
BENCHMARK(BM_cascade_control)->ArgsProduct({{64, 1024}, {2, 4, 8}});
BENCHMARK(BM_cascade_moving)->ArgsProduct({{64}, {2, 4, 8}});
BENCHMARK(BM_signal_constant)->Arg(1)->Arg(64)->Arg(1024);
BENCHMARK(BM_signal_moving)->ArgsProduct({{1, 64, 1024}, benchmark::CreateDenseRange(0, sorvane::NTYPES - 1, 1)})
    ->ArgNames({"n", "type"});
BENCHMARK(BM_svf_control)->Arg(64)->Arg(1024);
BENCHMARK(BM_svf_moving)->ArgsProduct({{64, 1024}, {0, 5, 7}});
BENCHMARK(BM_sincosf)->Arg(1)->Arg(64)->Arg(1024);
BENCHMARK(BM_sincos_chunk)->Arg(64)->Arg(256);
BENCHMARK(BM_levels_chunk)->ArgsProduct({{64, 256}, {LEVELS_SCALAR, LEVELS_LANES4}})
    ->ArgNames({"n", "kind"});
BENCHMARK(BM_instances_control);
BENCHMARK(BM_instances_svf_control);
BENCHMARK(BM_bank_control)->ArgsProduct({{2, 3, 4, 5, 8, 16, 64}, {0, 1, 2}, {0, 1}, {64}})
    ->ArgsProduct({{16, 64}, {0, 1}, {0, 1}, {1000, 1024, 4096}})
    ->ArgNames({"N", "bank", "svf", "n"});
BENCHMARK(BM_bank_svf_moving)->ArgsProduct({{4, 16}, {0, 1}, {0, 5}})
    ->ArgNames({"channels", "bank", "type"});
BENCHMARK(BM_instances_moving)->Arg(0)->Arg(5)->Arg(7)->ArgName("type");
BENCHMARK(BM_instances_moving_gain)->Arg(5)->Arg(7)->ArgName("type");
BENCHMARK_MAIN();
