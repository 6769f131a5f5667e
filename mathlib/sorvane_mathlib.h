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

/* Where a line says "in double", the float arguments are widened exactly, the
 * step is computed in double and the value is rounded to float once. */

/* |x| by clearing the sign bit: -0 gives +0, a NaN stays a NaN (sign cleared) */
SORVANE_API float Absolute(float x);
/* powf(base, exponent) */
SORVANE_API float Power(float base, float exponent);
/* cosf(x), x in radians */
SORVANE_API float Cosine(float x);
/* acosf(x) in radians; a NaN outside [-1, 1] */
SORVANE_API float ArcCosine(float x);
/* coshf(x) */
SORVANE_API float HyperbolicCosine(float x);
/* acoshf(x); a NaN below 1 */
SORVANE_API float ArcHyperbolicCosine(float x);
/* sinf(x), x in radians */
SORVANE_API float Sine(float x);
/* atanf(x) in radians */
SORVANE_API float ArcTangent(float x);
/* atan2f(y, x) in radians */
SORVANE_API float ArcTangent2(float y, float x);
/* correctly rounded square root; a negative x gives a NaN */
SORVANE_API float SquareRoot(float x);
/* fmodf(x, y): remainder with the sign of x; a NaN for y = 0 */
SORVANE_API float Modulo(float x, float y);
/* 1 / x in float: +0 gives +inf, -0 gives -inf */
SORVANE_API float Reciprocal(float x);
/* a + (b - a) * t in float, in that order; t is not limited to [0, 1] */
SORVANE_API float Lerp(float a, float b, float t);
/* 1 when strcmp(a, b) is 0, else 0; both must be NUL-terminated strings */
SORVANE_API int StringMatch(const char *a, const char *b);

/* a NaN gives +0; everything else is returned unchanged */
SORVANE_API float FixNan(float x);
/* +inf gives FLT_MAX, -inf gives -FLT_MAX; everything else, NaN included, unchanged */
SORVANE_API float FixInf(float x);
/* NaN gives +0, +-inf give +-FLT_MAX; finite values (-0, subnormals) unchanged */
SORVANE_API float FixNanInf(float x);

/* degrees to radians: x * (pi/180) in double, rounded once (DegToRad(180) is pi) */
SORVANE_API float DegToRad(float degrees);
/* degrees to turns: x * (1/360) in double, rounded once */
SORVANE_API float DegToTurn(float degrees);
/* radians to degrees: x * (180/pi) in double, rounded once */
SORVANE_API float RadToDeg(float radians);
/* radians to turns: x * (1/(2 pi)) in double, rounded once */
SORVANE_API float RadToTurn(float radians);
/* turns to degrees: x * 360 in float */
SORVANE_API float TurnToDeg(float turns);
/* turns to radians: x * 2 pi in double, rounded once */
SORVANE_API float TurnToRad(float turns);

/* nearest integer, halves away from zero (x +- 0.5 in double, truncated);
 * every zero result is +0; NaN, +-inf and x outside
 * [-2147483648, 2147483520] are returned unchanged */
SORVANE_API float Round(float x);
/* minimum unless x >= minimum (a NaN x or minimum gives the minimum);
 * then maximum if maximum < x, else x (a NaN maximum lets x through) */
SORVANE_API float Clip(float x, float minimum, float maximum);
/* x if x > minimum, else minimum (on equality and on any NaN too) */
SORVANE_API float ClipMin(float x, float minimum);
/* x if x < maximum, else maximum (on equality and on any NaN too) */
SORVANE_API float ClipMax(float x, float maximum);
/* sin(pi x)/(pi x): p = pi x in double, sinf of p rounded to float, divided
 * by p in double; +-0 give 1 (the limit, not 0/0), NormalizedSinc(1) is
 * -2.7827534e-8, not 0 */
SORVANE_API float NormalizedSinc(float x);
/* 20 log10(a) in double: 0 gives -inf, a negative a a NaN */
SORVANE_API float AToDb(float amplitude);
/* 10^(d * 0.05) in double */
SORVANE_API float DbToA(float decibels);
/* phase into [-pi, pi]: x +- pi in double rounded to float, fmodf by
 * 6.2831855, then -+ pi in double; 0 gives -8.742278e-8, not 0;
 * a NaN or an infinity gives a NaN */
SORVANE_API float WrapPosNegPi(float phase);
/* four-point cubic Hermite (Catmull-Rom) between start (t = 0, returned
 * exactly) and end (t = 1); before and after are the outer neighbours */
SORVANE_API float Hermite(float t, float before, float start, float end, float after);
/* posts "<text> - Quorvath\n" to the Pd console; a line longer than 255
 * characters is cut to its first 254 and the line end */
SORVANE_API void Announce(const char *text);

/* ---- complex arithmetic -------------------------------------------------- */

/* Single precision, each operation rounded to float, unless a line says
 * "in double". */

/* the value re + im i */
SORVANE_API ComplexNumber Complex(float re, float im);
/* a + b, part by part */
SORVANE_API ComplexNumber ComplexAdd(ComplexNumber a, ComplexNumber b);
/* a - b, part by part */
SORVANE_API ComplexNumber ComplexSubtract(ComplexNumber a, ComplexNumber b);
/* a * b from four float products, no fused multiply-add and no inf/NaN
 * recovery: (inf + 0i)(1 + 0i) is inf + NaN i */
SORVANE_API ComplexNumber ComplexMultiply(ComplexNumber a, ComplexNumber b);
/* a / b by Smith's scaled division (ratio of b's parts, no squares);
 * a zero divisor gives NaN in both parts */
SORVANE_API ComplexNumber ComplexDivide(ComplexNumber a, ComplexNumber b);
/* principal square root (real part >= 0), scaled, in double after the
 * ratio; parts that are each zero or NaN give 0 + 0i; for z.re < 0 a -0
 * imaginary part counts as positive (-4 - 0i gives -0 + 2i) */
SORVANE_API ComplexNumber ComplexSquareRoot(ComplexNumber z);
/* (x * z.re, x * z.im) */
SORVANE_API ComplexNumber RealComplexMultiply(float x, ComplexNumber z);
/* |z| scaled by the larger part, the root in double; a part that is zero
 * or NaN gives the magnitude of the other (NaN + 3i gives 3, 0 + NaN i a
 * NaN); inf + inf i gives a NaN */
SORVANE_API float ComplexAbsolute(ComplexNumber z);

/* ---- polynomial product and BesselI0 ------------------------------------- */

/* v[order] * (v[0] + x) * ... * (v[order-1] + x), in float: the polynomial
 * with leading coefficient v[order] and roots -v[0] .. -v[order-1] (not a
 * power series).  Reads v[0..order]; order 0 gives v[0]; a negative order
 * reads nothing and gives a NaN */
SORVANE_API float Polynomial(const float *v, int64_t order, float x);
/* not the Bessel function: |x| below 15, expf(|x|) from 15 up (a jump at
 * 15; 0 gives 0, +-inf give +inf); a NaN comes back with its sign cleared */
SORVANE_API float BesselI0(float x);

/* ---- array rotation and sorting ------------------------------------------ */

/* Rotate array in place so element i lands at (i + shift) mod length (floor modulo, any shift); scratch (length floats, not overlapping) ends holding the same; length < 1 or no net rotation touches neither array. */
SORVANE_API void RotateArray(float *array, float *scratch, int64_t shift, int64_t length);
/* Stable ascending sort by adjacent exchanges, stopping after a pass without one; NaNs never move; length <= 1 or > 2^31 leaves the array unchanged.
 * array must hold length elements (not checked).  Quadratic unless (nearly) sorted: 100,000 random values take about 33 s,
 * descending about 42 s (scripts/sort-times.sh, doc/library.md); sort big arrays off Pd's scheduler (audio) thread. */
SORVANE_API void BubbleSort(float *array, int64_t length);
/* Ascending sort of array[begin .. end-1], first element as pivot (not stable; NaNs stay where partitions leave them); nesting depth O(log n); fewer than two elements change nothing.
 * The range must lie inside the array, 0 <= begin and end <= its length (not checked: a negative begin reads and writes below it).
 * Quadratic on descending, equal or NaN keys (100,000 of them take about 2.4, 3.1 and 4.1 s), n log n on random ones (10 ms)
 * (scripts/sort-times.sh, doc/library.md); sort big arrays off Pd's scheduler (audio) thread. */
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
