/* sorvane~: alpha without its division, for the routines built for FMA
 * (the pipelined routines, pipeline.h, and the cascade's lanes,
 * process_cascade.cpp). */
#ifndef SORVANE_RECIPROCAL_H
#define SORVANE_RECIPROCAL_H

#include "block.h"
#ifdef SORVANE_PIPELINED
#include <immintrin.h>

/* alpha = s/b for b = Q + Q, formed from r = 1/b (rounded) as
   hi = s r, the residual s - hi b (exact: hi lies within 2 units of the
   last place of s/b), and hi + r (s - hi b) rounded once.  That sum lies
   within 2^-104 of s/b, relatively, while s/b, a quotient of two numbers
   of 24 significant bits, lies at least 2^-78 from any midpoint between
   two doubles (its distance to a midpoint m is |s - m b| / b, and
   s - m b, never 0 since m has 54 significant bits, is a multiple of the
   last place of m b); so both round to the same double: the quotient
   itself, correctly rounded, for every s of the design and every Q whose
   b and r are finite (Q held at FLT_MIN or above).  A chunk whose Q stays
   the same forms r once and divides no more for its alphas
   (tests/unit/filter_exact_test.cpp, SteadyQOfAnyMagnitude, runs it over
   every range of Q).  Built for FMA, outside the lambdas that call it:
   GCC inlines it into the routines built for FMA, while the lane-by-lane
   fused form of sincosf.h is not vectorised there. */
__attribute__((target("avx2,fma"))) static inline vdouble alpha_by_reciprocal(vdouble s,
    vdouble minusb, vdouble r)
{
    const __m256d hi = _mm256_mul_pd((__m256d)s, (__m256d)r);
    const __m256d res = _mm256_fmadd_pd(hi, (__m256d)minusb, (__m256d)s);
    return (vdouble)_mm256_fmadd_pd(res, (__m256d)r, hi);
}

#endif /* SORVANE_PIPELINED */
#endif
