/* Every result of the filter and of the library is specified to the last
 * bit, NaN and infinities included: value-changing optimisations would
 * change them.  Whoever compiles these sources into a program of their own
 * must leave fast-math out for them.  The project's CMake puts its own
 * flags after a host project's, which undo them for these sources. */
#ifndef SORVANE_STRICT_IEEE_H
#define SORVANE_STRICT_IEEE_H

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "sorvane~ requires exact IEEE arithmetic: build it without -ffast-math, -Ofast or -ffinite-math-only"
#endif

/* Contraction into fused multiply-add changes results too and leaves no
   macro to test; clang, whose default contracts where the processor has
   FMA (arm64), is told here.  GCC needs -ffp-contract=off on its command
   line. */
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

#endif
