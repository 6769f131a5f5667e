#include <gtest/gtest.h>
#include <limits.h>
#include <random>
#include <string>
#include <vector>
#include "guarded_floats.h"
#include "sorvane_mathlib.h"

namespace {

const uint32_t kUntouched = 0xdeadbeefu;
const uint32_t kSign = 0x80000000u;

/* The split arrays get exactly the elements either conversion may use:
 * real[0..h] and imag[0..h-1], so the fence right after imag stands where
 * imag[h] would be, and imag[0] is checked by value. */
struct Split {
    GuardedFloats real, imag;
    explicit Split(int64_t h) : real(h + 1, kUntouched), imag(h, kUntouched) {}
};

struct SpectrumCase {
    int64_t size;
    std::vector<float> packed; /* size elements; an odd size's last is unused */
    std::vector<float> real;   /* bins 0..h */
    std::vector<float> imag;   /* bins 1..h-1 */
};

const float kNaN = nan_payload(0x2a);

const SpectrumCase kCases[] = {
    {8, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5}, {-8, -7, -6}},
    {9, {1, 2, 3, 4, 5, 6, 7, 8, 99}, {1, 2, 3, 4, 5}, {-8, -7, -6}},
    {4, {1, 2, 3, 4}, {1, 2, 3}, {-4}},
    {2, {1, 2}, {1, 2}, {}},
    {3, {1, 2, 99}, {1, 2}, {}},
    /* the sign is the sign bit alone: zeros swap, NaNs keep their payload */
    {4, {1, 2, 3, 0.0f}, {1, 2, 3}, {-0.0f}},
    {4, {1, 2, 3, -0.0f}, {1, 2, 3}, {0.0f}},
    {6, {0, 0, 0, 0, kNaN, -INFINITY}, {0, 0, 0, 0}, {INFINITY, -kNaN}},
};

TEST(MayerRealFFTUnpack, TableOfSizes)
{
    for (const SpectrumCase &c : kCases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        const int64_t h = c.size / 2;
        GuardedFloats packed(c.packed.size());
        packed.set_bits(bits_of(c.packed));
        Split s(h);
        MayerRealFFTUnpack(packed.data(), s.real.data(), s.imag.data(), c.size);
        EXPECT_EQ(packed.bits(), bits_of(c.packed));
        EXPECT_EQ(s.real.bits(), bits_of(c.real));
        std::vector<uint32_t> imag = bits_of(c.imag);
        imag.insert(imag.begin(), kUntouched);
        EXPECT_EQ(s.imag.bits(), imag);
        EXPECT_TRUE(packed.fences_intact() && s.real.fences_intact() && s.imag.fences_intact());
    }
}

TEST(MayerRealIFFTPack, TableOfSizes)
{
    for (const SpectrumCase &c : kCases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        const int64_t h = c.size / 2;
        Split s(h);
        s.real.set_bits(bits_of(c.real));
        std::vector<uint32_t> imag = bits_of(c.imag);
        imag.insert(imag.begin(), 0x7f812345u); /* imag[0]: ignored */
        s.imag.set_bits(imag);
        GuardedFloats packed(c.packed.size(), kUntouched);
        MayerRealIFFTPack(packed.data(), s.real.data(), s.imag.data(), c.size);
        std::vector<uint32_t> expect = bits_of(c.packed);
        if (c.size % 2)
            expect.back() = kUntouched;
        EXPECT_EQ(packed.bits(), expect);
        EXPECT_EQ(s.real.bits(), bits_of(c.real));
        EXPECT_EQ(s.imag.bits(), imag);
        EXPECT_TRUE(packed.fences_intact() && s.real.fences_intact() && s.imag.fences_intact());
    }
}

/* Random bit patterns at sizes around the vector widths and a few large
 * ones: each conversion undoes the other bit for bit, and every imaginary
 * part is its packed partner with the sign bit flipped. */
TEST(MayerRealSpectrum, RandomBitPatternsRoundTrip)
{
    std::mt19937 rng(5);
    std::vector<int64_t> sizes;
    for (int64_t n = 2; n <= 70; n++)
        sizes.push_back(n);
    for (int64_t n : {1023, 1024, 1025, 4098, 4099})
        sizes.push_back(n);
    for (int64_t n : sizes) {
        SCOPED_TRACE("size " + std::to_string(n));
        const int64_t h = n / 2;
        std::vector<uint32_t> in(n);
        for (auto &w : in)
            w = rng();
        GuardedFloats packed(n), back(n, kUntouched);
        packed.set_bits(in);
        Split s(h);
        MayerRealFFTUnpack(packed.data(), s.real.data(), s.imag.data(), n);
        const std::vector<uint32_t> im = s.imag.bits();
        for (int64_t k = 1; k < h; k++)
            ASSERT_EQ(im[k], in[2 * h - k] ^ kSign) << "bin " << k;
        ASSERT_EQ(im[0], kUntouched);
        MayerRealIFFTPack(back.data(), s.real.data(), s.imag.data(), n);
        std::vector<uint32_t> expect = in;
        if (n % 2)
            expect.back() = kUntouched;
        ASSERT_EQ(back.bits(), expect);

        Split again(h);
        MayerRealFFTUnpack(back.data(), again.real.data(), again.imag.data(), n);
        ASSERT_EQ(again.real.bits(), s.real.bits());
        ASSERT_EQ(again.imag.bits(), s.imag.bits());
        ASSERT_TRUE(packed.fences_intact() && back.fences_intact() && s.real.fences_intact() &&
                    s.imag.fences_intact() && again.real.fences_intact() &&
                    again.imag.fences_intact());
    }
}

/* Long spectra with the split arrays a few elements off the packed one's
 * page offset, so that loads and stores fall differently on vector and
 * cache-line boundaries; the round trip stays exact at every such gap. */
TEST(MayerRealSpectrum, LongRealBlocksAtNearbyPageOffsets)
{
    const size_t page = 1024; /* floats */
    for (int64_t n : {1022, 1024, 1025, 9000})
        for (size_t gap : {0, 1, 5, 15, 16}) {
            SCOPED_TRACE("size " + std::to_string(n) + " gap " + std::to_string(gap));
            const int64_t h = n / 2;
            const size_t span = ((size_t)n + page) / page * page;
            std::vector<float> mem(4 * span + 2 * page);
            float *packed = mem.data() + (page - ((uintptr_t)mem.data() / 4) % page);
            float *real = packed + span + gap, *imag = packed + 2 * span, *back = packed + 3 * span;
            std::vector<uint32_t> in(n);
            for (int64_t i = 0; i < n; i++)
                in[i] = 0x3f000000u + (uint32_t)i;
            memcpy(packed, in.data(), n * 4);
            MayerRealFFTUnpack(packed, real, imag, n);
            for (int64_t k = 0; k <= h; k++)
                ASSERT_EQ(bits(real[k]), in[k]);
            MayerRealIFFTPack(back + 2 * gap, real, imag, n);
            std::vector<uint32_t> got(2 * h);
            memcpy(got.data(), back + 2 * gap, 2 * h * 4);
            ASSERT_EQ(got, std::vector<uint32_t>(in.begin(), in.begin() + 2 * h));
        }
}

TEST(MayerRealSpectrum, SizeBelowTwoTouchesNothing)
{
    for (int64_t n : std::initializer_list<int64_t>{1, 0, -1, -2, -7, INT64_MIN}) {
        SCOPED_TRACE("size " + std::to_string(n));
        GuardedFloats packed(1, 0x3f800000u), real(1, kUntouched), imag(1, kUntouched);
        MayerRealFFTUnpack(packed.data(), real.data(), imag.data(), n);
        MayerRealIFFTPack(packed.data(), real.data(), imag.data(), n);
        EXPECT_EQ(packed.bits(), std::vector<uint32_t>{0x3f800000u});
        EXPECT_EQ(real.bits(), std::vector<uint32_t>{kUntouched});
        EXPECT_EQ(imag.bits(), std::vector<uint32_t>{kUntouched});
        EXPECT_TRUE(packed.fences_intact() && real.fences_intact() && imag.fences_intact());
    }
}

} // namespace
