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

/* ---- real-FFT spectrum packing ------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* SORVANE_MATHLIB_H */
