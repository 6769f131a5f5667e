/* Conversion between the packed spectrum of the Mayer real FFT (real parts
 * of bins 0..h, then the negated imaginary parts of bins h-1..1) and split
 * arrays of real and imaginary parts indexed by bin. */
#include "block_copy.h"
#include "sorvane_mathlib.h"

namespace {

/* dst[m] = -src[-m] for m = 1 .. count: each element independent, so the
 * compiler may do it several at a time.  Unary minus flips the sign bit only
 * (0 - x would turn -0.0 into +0.0 and break the exact round trip). */
__attribute__((target_clones("avx2", "default")))
void negate_reversed(float *__restrict dst, const float *__restrict src, int64_t count)
{
#pragma GCC unroll 4
    for (int64_t m = 1; m <= count; m++)
        dst[m] = -src[-m];
}

} // namespace

extern "C" {

/* h = size / 2, rounded toward zero, so an odd size acts as the even size
 * below it.  A size below 2 touches nothing. */
SORVANE_API void MayerRealFFTUnpack(const float *packed, float *real, float *imag, int64_t size)
{
    if (size < 2)
        return;
    int64_t h = size / 2, n = 2 * h;
    sorvane_block_copy(real, packed, (size_t)(h + 1) * sizeof(float));
    negate_reversed(imag, packed + n, h - 1);
}

SORVANE_API void MayerRealIFFTPack(float *packed, const float *real, const float *imag, int64_t size)
{
    if (size < 2)
        return;
    int64_t h = size / 2, n = 2 * h;
    sorvane_block_copy(packed, real, (size_t)(h + 1) * sizeof(float));
    /* packed[n - m] = -imag[m]: the same reversal seen from the other end */
    negate_reversed(packed + n - h, imag + h, h - 1);
}

} // extern "C"
