/* Every result of the filter and of the library is specified to the last
 * bit, NaN and infinities included: value-changing optimisations would
 * change them.  Whoever compiles these sources into a program of their own
 * must leave fast-math out for them; the project's CMake refuses the same
 * flags with this text. */
#ifndef SORVANE_STRICT_IEEE_H
#define SORVANE_STRICT_IEEE_H

#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "sorvane~ requires exact IEEE arithmetic: build it without -ffast-math, -Ofast or -ffinite-math-only"
#endif

#endif
