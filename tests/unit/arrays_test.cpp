#include <gtest/gtest.h>
#include <pthread.h>
#include <limits.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include "small_stack.h"
#include "block_copy.h"
#include "guarded_floats.h"
#include "sorvane_mathlib.h"

namespace {

const float kNaN = nan_payload(0x1234);
const uint32_t kUntouched = 0xdeadbeefu;

/* ---- RotateArray ------------------------------------------------------- */

struct RotateCase {
    int64_t shift;
    std::vector<uint32_t> expect; /* empty: no rotation, scratch untouched */
};

TEST(RotateArray, TableOfShiftsOnFiveElements)
{
    const auto r1 = bits_of({50, 10, 20, 30, 40});
    const auto r2 = bits_of({40, 50, 10, 20, 30});
    const auto r3 = bits_of({30, 40, 50, 10, 20});
    const auto r4 = bits_of({20, 30, 40, 50, 10});
    const int64_t p62 = INT64_C(1) << 62;
    const RotateCase cases[] = {
        {1, r1}, {-1, r4}, {2, r2}, {7, r2}, {-7, r3},
        {0, {}}, {5, {}}, {-5, {}}, {10, {}},
        /* far shifts reduce in one step to the same rotation */
        {INT64_MIN, r2}, {INT64_MAX, r2}, {p62, r4}, {-p62, r1},
        {INT64_MAX - 2, {}}, {INT64_MIN + 3, {}},
    };
    for (const RotateCase &c : cases) {
        SCOPED_TRACE("shift " + std::to_string(c.shift));
        GuardedFloats a{10, 20, 30, 40, 50};
        GuardedFloats scratch(5, kUntouched);
        RotateArray(a.data(), scratch.data(), c.shift, 5);
        if (c.expect.empty()) {
            EXPECT_EQ(a.bits(), bits_of({10, 20, 30, 40, 50}));
            EXPECT_EQ(scratch.bits(), std::vector<uint32_t>(5, kUntouched));
        } else {
            EXPECT_EQ(a.bits(), c.expect);
            EXPECT_EQ(scratch.bits(), c.expect);
        }
        EXPECT_TRUE(a.fences_intact());
        EXPECT_TRUE(scratch.fences_intact());
    }
}

/* Raw bit patterns (NaN payloads, signed zeros, anything) against an
 * element-by-element model with its own 128-bit modulo. */
TEST(RotateArray, RandomBitPatternsMatchIndexModel)
{
    std::mt19937_64 rng(7);
    const int64_t shifts[] = {INT64_MIN, INT64_MIN + 1, INT64_MAX, -(INT64_C(1) << 62),
                              INT64_C(1) << 62, -1, 1};
    for (int trial = 0; trial < 400; trial++) {
        int64_t len = 1 + (int64_t)(rng() % 300);
        int64_t shift = trial < 7 ? shifts[trial] : (int64_t)rng() >> (rng() % 64);
        std::vector<uint32_t> in(len);
        for (auto &w : in)
            w = (uint32_t)rng();
        __int128 r = (__int128)shift % len;
        if (r < 0)
            r += len;
        std::vector<uint32_t> expect(len);
        for (int64_t i = 0; i < len; i++)
            expect[(int64_t)((i + r) % len)] = in[i];

        GuardedFloats a(len), scratch(len, kUntouched);
        a.set_bits(in);
        RotateArray(a.data(), scratch.data(), shift, len);
        ASSERT_EQ(a.bits(), expect) << "len " << len << " shift " << shift;
        if (r != 0)
            ASSERT_EQ(scratch.bits(), expect);
        else
            ASSERT_EQ(scratch.bits(), std::vector<uint32_t>(len, kUntouched));
        ASSERT_TRUE(a.fences_intact() && scratch.fences_intact());
    }
}

/* Long blocks whose destination sits just above or below its source modulo
 * the page (small shifts either way, array and scratch on nearby page
 * offsets) take the loops of the block copy; every gap and length must
 * still give the plain rotation, with nothing written between the arrays. */
TEST(RotateArray, LongBlocksAtNearbyPageOffsets)
{
    const size_t page = 1024; /* floats */
    for (int64_t len : {511, 512, 513, 1537, 4096, 5000})
        for (size_t skew : {0, 1, 7, 15, 600})
            for (int64_t shift : {1, 3, 15, 16, -1, -15, 17}) {
                const size_t span = ((size_t)len + page) / page * page;
                std::vector<float> mem(4 * span + 2 * page);
                float *base = mem.data() + (page - ((uintptr_t)mem.data() / 4) % page);
                float *array = base + skew, *scratch = base + span + 2 * skew;
                std::vector<uint32_t> in(len), expect(len);
                for (int64_t i = 0; i < len; i++)
                    in[i] = 0x40000000u + (uint32_t)i;
                const int64_t r = ((shift % len) + len) % len;
                for (int64_t i = 0; i < len; i++)
                    expect[(i + r) % len] = in[i];
                memcpy(array, in.data(), len * 4);
                RotateArray(array, scratch, shift, len);
                std::vector<uint32_t> got(len), kept(len);
                memcpy(got.data(), array, len * 4);
                memcpy(kept.data(), scratch, len * 4);
                ASSERT_EQ(got, expect) << len << " " << skew << " " << shift;
                ASSERT_EQ(kept, expect);
                for (float *f = array + len; f < scratch; f++)
                    ASSERT_EQ(bits(*f), 0u);
            }
}

/* The block copy behind RotateArray picks memcpy, an upward or a downward
 * loop by length and by where the destination lies modulo the page.  Every
 * path, at lengths around its vector and unrolling steps and at page
 * offsets on both sides of each switch, must copy the raw words exactly and
 * touch nothing else: the source stays as it was and the words around the
 * destination keep their fence. */
TEST(BlockCopy, EveryPathAtManyLengthsAndPageOffsets)
{
    const size_t page = 1024; /* floats */
    const size_t lengths[] = {0, 1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100, 255, 511, 512,
                              513, 1023, 1024, 1025, 1031, 2047, 2048, 2049, 4100};
    const size_t offsets[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 63, 500, 511, 512, 513, 1000, 1023};
    const size_t span = 6 * page; /* room for the longest block at any offset */
    std::vector<uint32_t> mem(3 * span + page);
    uint32_t *base = mem.data() + (page - ((uintptr_t)mem.data() / 4) % page) % page;
    uint32_t *src_page = base, *dst_page = base + span;
    std::mt19937 rng(11);
    for (size_t i = 0; i < span; i++)
        src_page[i] = rng(); /* any bits: NaN payloads, signed zeros, ... */
    const std::vector<uint32_t> src_before(src_page, src_page + span);
    for (size_t n : lengths)
        for (size_t so : {0, 1, 5, 8}) /* source offset, floats */
            for (size_t off : offsets) {
                std::fill(dst_page, dst_page + span + page, kUntouched);
                const uint32_t *src = src_page + so;
                uint32_t *dst = dst_page + so + off;
                sorvane_block_copy((float *)dst, (const float *)src, n);
                ASSERT_TRUE(std::equal(src, src + n, dst)) << n << " " << so << " " << off;
                for (uint32_t *w = dst_page; w < dst_page + span + page; w++) {
                    if (w < dst || w >= dst + n) {
                        ASSERT_EQ(*w, kUntouched) << n << " " << so << " " << off << " at "
                                                 << (w - dst);
                    }
                }
                ASSERT_TRUE(std::equal(src_before.begin(), src_before.end(), src_page));
            }
}

TEST(RotateArray, LengthBelowTwoTouchesNothing)
{
    const int64_t lengths[] = {1, 0, -1, -5, INT64_MIN};
    const int64_t shifts[] = {0, 1, -1, 3, INT64_MIN, INT64_MAX};
    for (int64_t len : lengths)
        for (int64_t shift : shifts) {
            GuardedFloats a(1, 0x3f800000u), scratch(1, kUntouched);
            RotateArray(a.data(), scratch.data(), shift, len);
            EXPECT_EQ(a.bits(), std::vector<uint32_t>{0x3f800000u}) << len << " " << shift;
            EXPECT_EQ(scratch.bits(), std::vector<uint32_t>{kUntouched}) << len << " " << shift;
            EXPECT_TRUE(a.fences_intact() && scratch.fences_intact());
        }
}

/* ---- models of the two sorts, straight from their procedures ----------- */

void model_bubble(std::vector<float> &a)
{
    for (size_t m = a.size() - 1; a.size() > 1 && m >= 1; m--) {
        bool exchanged = false;
        for (size_t j = 0; j < m; j++)
            if (a[j] > a[j + 1]) {
                std::swap(a[j], a[j + 1]);
                exchanged = true;
            }
        if (!exchanged)
            break;
    }
}

void model_quick(std::vector<float> &a, int64_t begin, int64_t end)
{
    while (begin + 1 < end) {
        float pivot = a[begin];
        int64_t i = begin + 1, j = end;
        while (i < j) {
            if (a[i] <= pivot)
                i++;
            else
                std::swap(a[i], a[--j]);
        }
        std::swap(a[i - 1], a[begin]);
        model_quick(a, begin, i - 1);
        begin = i;
    }
}

/* keys with many ties, both zeros, infinities and NaNs of either sign */
std::vector<float> hostile_keys(std::mt19937_64 &rng, size_t n)
{
    static const float pool[] = {-2.0f, -1.0f, -0.0f, 0.0f, 0.5f, 1.0f, 2.0f, 3.0f,
                                 INFINITY, -INFINITY, nan_payload(1), -nan_payload(2),
                                 snan_payload(3)};
    std::vector<float> v(n);
    for (float &f : v)
        f = (rng() % 4 == 0) ? from_bits((uint32_t)rng()) : pool[rng() % 13];
    return v;
}

/* ---- BubbleSort -------------------------------------------------------- */

struct SortCase {
    std::vector<float> in;
    int64_t begin, end; /* BubbleSort takes end as its length */
    std::vector<float> expect;
};

TEST(BubbleSort, TableOfCases)
{
    const float n = kNaN;
    const SortCase cases[] = {
        {{5, 1, 4, 2, 8}, 0, 5, {1, 2, 4, 5, 8}},
        {{1, 2, 3, 5, 4}, 0, 5, {1, 2, 3, 4, 5}},
        {{2, 1, 2, 1}, 0, 4, {1, 1, 2, 2}},
        {{0.0f, -0.0f, 0.0f}, 0, 3, {0.0f, -0.0f, 0.0f}},
        {{-0.0f, 1, 0.0f, -1}, 0, 4, {-1, -0.0f, 0.0f, 1}},
        {{3, n, 2, 1}, 0, 4, {3, n, 1, 2}},
        {{4, 3, n, 2, 1}, 0, 5, {3, 4, n, 1, 2}},
        {{3, 2, 1}, 0, 2, {2, 3, 1}},
        /* no pass at all: lengths of 1 or less, or bounds beyond 32 bits */
        {{3, 2, 1}, 0, 1, {3, 2, 1}},
        {{3, 2, 1}, 0, 0, {3, 2, 1}},
        {{3, 2, 1}, 0, -3, {3, 2, 1}},
        {{3, 2, 1}, 0, INT64_MIN, {3, 2, 1}},
        {{3, 2, 1}, 0, (INT64_C(1) << 31) + 1, {3, 2, 1}},
        {{3, 2, 1}, 0, INT64_C(1) << 40, {3, 2, 1}},
        {{3, 2, 1}, 0, INT64_MAX, {3, 2, 1}},
    };
    for (const SortCase &c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.end));
        GuardedFloats a(c.in.size());
        a.set_bits(bits_of(c.in));
        BubbleSort(a.data(), c.end);
        EXPECT_EQ(a.bits(), bits_of(c.expect));
        EXPECT_TRUE(a.fences_intact());
    }
}

TEST(BubbleSort, RandomArraysMatchModel)
{
    std::mt19937_64 rng(11);
    for (int trial = 0; trial < 600; trial++) {
        std::vector<float> v = hostile_keys(rng, rng() % 70);
        GuardedFloats a(v.size());
        a.set_bits(bits_of(v));
        BubbleSort(a.data(), (int64_t)v.size());
        model_bubble(v);
        ASSERT_EQ(a.bits(), bits_of(v)) << "trial " << trial;
        ASSERT_TRUE(a.fences_intact());
    }
}

/* ---- QuickSort --------------------------------------------------------- */

TEST(QuickSort, TableOfCases)
{
    const float n = kNaN;
    const SortCase cases[] = {
        {{3, 1, 2}, 0, 3, {1, 2, 3}},
        {{1, 2, 3, 4, 5}, 0, 5, {1, 2, 3, 4, 5}},
        {{5, 4, 3, 2, 1}, 0, 5, {1, 2, 3, 4, 5}},
        {{4, 1, 3, 1, 2}, 0, 5, {1, 1, 2, 3, 4}},
        {{2, 2, 2, 2}, 0, 4, {2, 2, 2, 2}},
        {{0.0f, -0.0f, 1.0f, -0.0f}, 0, 4, {-0.0f, -0.0f, 0.0f, 1.0f}},
        {{3, n, 1, 2}, 0, 4, {1, 2, 3, n}},
        {{n, 3, 1, 2}, 0, 4, {n, 1, 2, 3}},
        {{9, 3, 1, 2, 0}, 1, 4, {9, 1, 2, 3, 0}},
        {{3, 1, 2}, 0, 2, {1, 3, 2}},
        /* fewer than two elements: nothing is read or written, however far
         * the indices point */
        {{3, 1, 2}, 1, 2, {3, 1, 2}},
        {{3, 1, 2}, 2, 0, {3, 1, 2}},
        {{3, 1, 2}, 0, INT64_MIN, {3, 1, 2}},
        {{3, 1, 2}, INT64_MAX, INT64_MAX, {3, 1, 2}},
        {{3, 1, 2}, INT64_MAX, INT64_MIN, {3, 1, 2}},
        {{3, 1, 2}, INT64_MAX - 1, INT64_MAX, {3, 1, 2}},
        {{3, 1, 2}, INT64_MIN, INT64_MIN + 1, {3, 1, 2}},
        {{3, 1, 2}, INT64_MIN, INT64_MIN, {3, 1, 2}},
    };
    for (const SortCase &c : cases) {
        SCOPED_TRACE("range " + std::to_string(c.begin) + " " + std::to_string(c.end));
        GuardedFloats a(c.in.size());
        a.set_bits(bits_of(c.in));
        QuickSort(a.data(), c.begin, c.end);
        EXPECT_EQ(a.bits(), bits_of(c.expect));
        EXPECT_TRUE(a.fences_intact());
    }
}

/* Random keys, sub-ranges of a larger array and the costly shapes
 * (ascending, descending, all equal) give the model's arrangement bit for
 * bit, and nothing outside the range moves. */
TEST(QuickSort, ArraysMatchModel)
{
    std::mt19937_64 rng(13);
    std::vector<std::vector<float>> inputs;
    for (int trial = 0; trial < 600; trial++)
        inputs.push_back(hostile_keys(rng, rng() % 300));
    for (size_t n : {2u, 3u, 1000u}) {
        std::vector<float> up(n), down(n), equal(n, -0.0f);
        for (size_t i = 0; i < n; i++) {
            up[i] = (float)i;
            down[i] = (float)(n - i);
            if (i % 3 == 0)
                equal[i] = 0.0f;
        }
        inputs.insert(inputs.end(), {up, down, equal});
    }
    for (size_t t = 0; t < inputs.size(); t++) {
        std::vector<float> v = inputs[t];
        int64_t begin = 0, end = (int64_t)v.size();
        if (t % 3 == 1 && end > 2) { /* a sub-range */
            begin = (int64_t)(rng() % (uint64_t)(end / 2));
            end -= (int64_t)(rng() % (uint64_t)(end / 2));
        }
        GuardedFloats a(v.size());
        a.set_bits(bits_of(v));
        QuickSort(a.data(), begin, end);
        model_quick(v, begin, end);
        ASSERT_EQ(a.bits(), bits_of(v)) << "input " << t;
        ASSERT_TRUE(a.fences_intact());
    }
}

/* Equal keys put n - 1 elements into the lower part at every level; the
 * sort must not nest that deep.  Run on a thread whose stack is 256 KiB. */
struct StackJob {
    std::vector<float> keys;
    bool sorted;
};

void *sort_on_small_stack(void *arg)
{
    StackJob *job = static_cast<StackJob *>(arg);
    QuickSort(job->keys.data(), 0, (int64_t)job->keys.size());
    job->sorted = std::is_sorted(job->keys.begin(), job->keys.end());
    return nullptr;
}

TEST(QuickSort, FiftyThousandKeysOnA256KiBStack)
{
    const size_t n = 50000;
    std::vector<float> equal(n, 1.0f), down(n);
    for (size_t i = 0; i < n; i++)
        down[i] = (float)(n - i);
    for (const auto &keys : {equal, down}) {
        StackJob job{keys, false};
        ASSERT_TRUE(run_on_small_stack(sort_on_small_stack, &job));
        EXPECT_TRUE(job.sorted);
        EXPECT_EQ(job.keys.size(), n);
    }
}

} // namespace
