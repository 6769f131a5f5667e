/* Conversion between the packed spectrum of the Mayer real FFT (real parts
 * of bins 0..h, then the negated imaginary parts of bins h-1..1) and split
 * arrays of real and imaginary parts indexed by bin. */
#include "block_copy.h"
#include "strict_ieee.h"
#include "sorvane_mathlib.h"

namespace {

const uint32_t kSignBit = 0x80000000u;

/* d[0..7] = s[7..0] with the sign bits flipped.  The two halves are loaded
 * crosswise and reversed within themselves, which costs less than one
 * permute across the whole vector. */
inline void put_negated_reversed8(sorvane_word *d, const sorvane_word *s)
{
    sorvane_v4u lo = *(const sorvane_v4u *)s, hi = *(const sorvane_v4u *)(s + 4);
    *(sorvane_v8u *)d = __builtin_shufflevector(lo, hi, 7, 6, 5, 4, 3, 2, 1, 0) ^ kSignBit;
}

/* Both conversions in one pass: to[k] = from[k] for k = 0 .. h, and
 * neg_to[j] = -neg_from[-j] for j = 1 .. h-1.  Going through both blocks
 * together keeps the loads, shuffles and stores of the two busy at once
 * (one after the other, the reversed block alone runs at two thirds of
 * memcpy's speed).  The sign is the sign bit alone: 0 - x would turn -0.0
 * into +0.0 and break the exact round trip.  The first and last vectors of
 * each block overlap their neighbours, writing a few elements twice with
 * the same values; the blocks never overlap one another. */
SORVANE_VECTOR_CLONES
void move_spectrum(sorvane_word *to, const sorvane_word *from, sorvane_word *neg_to,
                   const sorvane_word *neg_from, int64_t h)
{
    if (h < 9) {
        for (int64_t k = 0; k <= h; k++)
            to[k] = from[k];
        for (int64_t j = 1; j < h; j++)
            neg_to[j] = neg_from[-j] ^ kSignBit;
        return;
    }
    sorvane_copy8(to, from);
    put_negated_reversed8(neg_to + 1, neg_from - 8);
    int64_t i = 8;
    for (; i + 8 <= h; i += 8) {
        sorvane_copy8(to + i, from + i);
        put_negated_reversed8(neg_to + i, neg_from - i - 7);
    }
    sorvane_copy8(to + h - 7, from + h - 7);
    put_negated_reversed8(neg_to + h - 8, neg_from - h + 1);
}

} // namespace

extern "C" {

/* h = size / 2, rounded toward zero, so an odd size acts as the even size
 * below it.  A size below 2 touches nothing. */
SORVANE_API void MayerRealFFTUnpack(const float *packed, float *real, float *imag, int64_t size)
{
    if (size < 2)
        return;
    int64_t h = size / 2;
    const sorvane_word *p = (const sorvane_word *)packed;
    /* imag[m] = -packed[n - m] */
    move_spectrum((sorvane_word *)real, p, (sorvane_word *)imag, p + 2 * h, h);
}

SORVANE_API void MayerRealIFFTPack(float *packed, const float *real, const float *imag, int64_t size)
{
    if (size < 2)
        return;
    int64_t h = size / 2;
    sorvane_word *p = (sorvane_word *)packed;
    /* packed[h + j] = -imag[h - j]: the same reversal seen from the other end */
    move_spectrum(p, (const sorvane_word *)real, p + h, (const sorvane_word *)imag + h, h);
}

} // extern "C"
