/* sorvane~ float library: small functions on 32-bit floats, exported
 * unmangled from the sorvane~ module.  Usable from C99 and from C++.
 *
 * Unless a line says otherwise, arguments and results are IEEE-754 single
 * precision and every result is bit-exact as documented. */
#ifndef SORVANE_MATHLIB_H
#define SORVANE_MATHLIB_H

#include <stdint.h>

#if defined(_WIN32)
#  define SORVANE_API __declspec(dllexport)
#else
#  define SORVANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- complex record ------------------------------------------------------ */

/* A complex value: real part, then imaginary part; passed and returned by value. */
typedef struct ComplexNumber {
    float re;
    float im;
} ComplexNumber;

/* ---- scalar functions ---------------------------------------------------- */

/* ---- complex arithmetic -------------------------------------------------- */

/* ---- polynomial product and BesselI0 ------------------------------------- */

/* ---- array rotation and sorting ------------------------------------------ */

/* Rotate array in place so element i lands at (i + shift) mod length (floor modulo, any shift); scratch (length floats, not overlapping) ends holding the same; length < 1 or no net rotation touches neither array. */
SORVANE_API void RotateArray(float *array, float *scratch, int64_t shift, int64_t length);
/* Stable ascending sort by adjacent exchanges, stopping after a pass without one; NaNs never move; length <= 1 or > 2^31 leaves the array unchanged. */
SORVANE_API void BubbleSort(float *array, int64_t length);
/* Ascending sort of array[begin .. end-1], first element as pivot (not stable; NaNs stay where partitions leave them); nesting depth O(log n); fewer than two elements change nothing. */
SORVANE_API void QuickSort(float *array, int64_t begin, int64_t end);

/* ---- real-FFT spectrum packing ------------------------------------------- */

/* Packed Mayer real-FFT spectrum of size n (h = n/2, odd n acts as n-1) to split form: real[0..h] = packed[0..h], imag[k] = -packed[n-k] for 1 <= k < h; imag[0], imag[h] untouched; size < 2 touches nothing. */
SORVANE_API void MayerRealFFTUnpack(const float *packed, float *real, float *imag, int64_t size);
/* Exact inverse of MayerRealFFTUnpack: packed[0..h] = real[0..h], packed[n-k] = -imag[k] for 1 <= k < h (sign-bit flip); imag[0], imag[h] ignored; size < 2 touches nothing. */
SORVANE_API void MayerRealIFFTPack(float *packed, const float *real, const float *imag, int64_t size);

#ifdef __cplusplus
}
#endif

#endif /* SORVANE_MATHLIB_H */
