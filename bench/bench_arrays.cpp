/* Rotation, spectrum packing and the sorts, each beside memcpy of the same
 * bytes over the same buffers.  After the usual table a second one gives
 * each routine's time as a multiple of its memcpy. */
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "sorvane_mathlib.h"

namespace {

const int64_t kMin = 64, kMax = int64_t(1) << 20;
const int64_t kBubbleMax = int64_t(1) << 14; /* quadratic: larger takes minutes */

/* Every buffer starts on a page, as large allocations do, so that the
 * routine and its memcpy see the same relative alignment of their arrays
 * whatever the allocator did (memcpy's speed depends on it). */
class Floats {
public:
    explicit Floats(int64_t n, bool random = false)
        : p_(static_cast<float *>(aligned_alloc(4096, ((size_t)n * 4 + 4095) / 4096 * 4096)))
    {
        std::mt19937 rng((uint32_t)n);
        std::uniform_real_distribution<float> d(-1.0f, 1.0f);
        for (int64_t i = 0; i < n; i++)
            p_[i] = random ? d(rng) : 0.0f;
    }
    ~Floats() { free(p_); }
    Floats(const Floats &) = delete;
    Floats &operator=(const Floats &) = delete;
    float *data() { return p_; }

private:
    float *p_;
};

void set_bytes(benchmark::State &state, int64_t bytes_per_call)
{
    state.SetBytesProcessed(state.iterations() * bytes_per_call);
    state.counters["floats"] = (double)state.range(0);
}

/* RotateArray moves every element twice: into scratch and back.  A shift
 * of one puts the long block just above its source, the hard case for
 * memcpy; a shift of -1 just below it. */
template <int64_t Divisor, int64_t Offset>
void BM_RotateArray(benchmark::State &state)
{
    const int64_t n = state.range(0);
    const int64_t shift = (Divisor ? n / Divisor : 0) + Offset;
    Floats a(n, true), s(n);
    for (auto _ : state) {
        RotateArray(a.data(), s.data(), shift, n);
        benchmark::ClobberMemory();
    }
    set_bytes(state, 2 * n * 4);
}

void BM_RotateArray_memcpy(benchmark::State &state)
{
    const int64_t n = state.range(0);
    Floats a(n, true), s(n);
    for (auto _ : state) {
        memcpy(s.data(), a.data(), n * 4);
        memcpy(a.data(), s.data(), n * 4);
        benchmark::ClobberMemory();
    }
    set_bytes(state, 2 * n * 4);
}

/* Either conversion moves n floats: h + 1 real parts, h - 1 imaginary */
void BM_MayerRealFFTUnpack(benchmark::State &state)
{
    const int64_t n = state.range(0);
    Floats packed(n, true), re(n / 2 + 1), im(n / 2 + 1);
    for (auto _ : state) {
        MayerRealFFTUnpack(packed.data(), re.data(), im.data(), n);
        benchmark::ClobberMemory();
    }
    set_bytes(state, n * 4);
}

void BM_MayerRealIFFTPack(benchmark::State &state)
{
    const int64_t n = state.range(0);
    Floats packed(n), re(n / 2 + 1, true), im(n / 2 + 1, true);
    for (auto _ : state) {
        MayerRealIFFTPack(packed.data(), re.data(), im.data(), n);
        benchmark::ClobberMemory();
    }
    set_bytes(state, n * 4);
}

void BM_MayerRealSpectrum_memcpy(benchmark::State &state)
{
    const int64_t n = state.range(0);
    Floats src(n, true), dst(n);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), n * 4);
        benchmark::ClobberMemory();
    }
    set_bytes(state, n * 4);
}

/* The sorts run on a fresh copy of the same random data each time; the
 * copy is timed with them, and is exactly what their memcpy row times. */
template <void (*Sort)(float *, int64_t)>
void BM_Sort(benchmark::State &state)
{
    const int64_t n = state.range(0);
    Floats orig(n, true), a(n);
    for (auto _ : state) {
        memcpy(a.data(), orig.data(), n * 4);
        Sort(a.data(), n);
        benchmark::ClobberMemory();
    }
    set_bytes(state, n * 4);
}

void quick_whole(float *a, int64_t n) { QuickSort(a, 0, n); }
void bubble_whole(float *a, int64_t n) { BubbleSort(a, n); }
void no_sort(float *, int64_t) {}

BENCHMARK_TEMPLATE(BM_RotateArray, 0, 1)->Name("BM_RotateArray_by1")->RangeMultiplier(4)->Range(kMin, kMax);
BENCHMARK_TEMPLATE(BM_RotateArray, 0, -1)->Name("BM_RotateArray_byMinus1")->RangeMultiplier(4)->Range(kMin, kMax);
BENCHMARK_TEMPLATE(BM_RotateArray, 3, 1)->Name("BM_RotateArray_byThird")->RangeMultiplier(4)->Range(kMin, kMax);
BENCHMARK(BM_RotateArray_memcpy)->RangeMultiplier(4)->Range(kMin, kMax);
BENCHMARK(BM_MayerRealFFTUnpack)->RangeMultiplier(4)->Range(kMin, kMax);
BENCHMARK(BM_MayerRealIFFTPack)->RangeMultiplier(4)->Range(kMin, kMax);
BENCHMARK(BM_MayerRealSpectrum_memcpy)->RangeMultiplier(4)->Range(kMin, kMax);
BENCHMARK_TEMPLATE(BM_Sort, quick_whole)->Name("BM_QuickSort")->RangeMultiplier(4)->Range(kMin, kMax);
BENCHMARK_TEMPLATE(BM_Sort, bubble_whole)->Name("BM_BubbleSort")->RangeMultiplier(4)->Range(kMin, kBubbleMax);
BENCHMARK_TEMPLATE(BM_Sort, no_sort)->Name("BM_Sort_memcpy")->RangeMultiplier(4)->Range(kMin, kMax);

/* which memcpy row each routine is measured against */
const std::map<std::string, std::string> kBaseline = {
    {"BM_RotateArray_by1", "BM_RotateArray_memcpy"},
    {"BM_RotateArray_byMinus1", "BM_RotateArray_memcpy"},
    {"BM_RotateArray_byThird", "BM_RotateArray_memcpy"},
    {"BM_MayerRealFFTUnpack", "BM_MayerRealSpectrum_memcpy"},
    {"BM_MayerRealIFFTPack", "BM_MayerRealSpectrum_memcpy"},
    {"BM_QuickSort", "BM_Sort_memcpy"},
    {"BM_BubbleSort", "BM_Sort_memcpy"},
};

/* Prints the usual table, keeps every time, and adds the ratio table. */
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        /* with --benchmark_repetitions the median stands for the routine */
        for (const Run &r : runs) {
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.error_occurred || !(median || r.run_type == Run::RT_Iteration))
                continue;
            std::pair<std::string, std::string> key{r.run_name.function_name, r.run_name.args};
            if (!times_.count(key))
                order_.push_back(key);
            if (median || !medians_.count(key))
                times_[key] = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (median)
                medians_.insert(key);
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        printf("\n%-22s %8s %10s %12s %12s %8s\n", "routine", "floats", "bytes",
               "time ns", "memcpy ns", "ratio");
        for (const auto &key : order_) {
            auto base = kBaseline.find(key.first);
            if (base == kBaseline.end())
                continue;
            auto b = times_.find({base->second, key.second});
            if (b == times_.end())
                continue;
            double t = times_[key];
            long long n = atoll(key.second.c_str());
            long long bytes = (key.first.rfind("BM_RotateArray", 0) == 0 ? 8 : 4) * n;
            printf("%-22s %8lld %10lld %12.1f %12.1f %8.2f\n", key.first.c_str() + 3, n,
                   bytes, t, b->second, t / b->second);
        }
    }

private:
    std::map<std::pair<std::string, std::string>, double> times_;
    std::vector<std::pair<std::string, std::string>> order_;
    std::set<std::pair<std::string, std::string>> medians_;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
