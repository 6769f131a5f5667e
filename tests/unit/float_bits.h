/* Bit-exact float comparison for the library tests: -0 differs from +0,
 * and NaN sign and payload count.  ANY_NAN stands for a NaN produced by an
 * operation, whose sign and payload the hardware picks. */
#ifndef SORVANE_FLOAT_BITS_H
#define SORVANE_FLOAT_BITS_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <gtest/gtest.h>

inline uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, sizeof(u));
    return u;
}

inline float from_bits(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof(f));
    return f;
}

static const float INF = std::numeric_limits<float>::infinity();
/* a quiet NaN with sign and payload, to see that it passes unchanged */
static const float NAN_NEG = from_bits(0xffc12345u);
static const float NAN_POS = from_bits(0x7fc12345u);
static const uint32_t ANY_NAN_BITS = 0x7fbadbadu;   /* a signalling pattern no result has */
static const float ANY_NAN = from_bits(ANY_NAN_BITS);

inline std::string describe(float f)
{
    char s[64];
    snprintf(s, sizeof(s), "%.9g (%a, 0x%08x)", f, f, bits(f));
    return s;
}

inline ::testing::AssertionResult SameBits(const char *, const char *, float want, float got)
{
    if (bits(want) == ANY_NAN_BITS ? std::isnan(got) : bits(want) == bits(got))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
        << "want " << (bits(want) == ANY_NAN_BITS ? std::string("a NaN") : describe(want))
        << ", got " << describe(got);
}

#define EXPECT_BITS(want, got) EXPECT_PRED_FORMAT2(SameBits, want, got)

/* one row of a family's table: the call as text, its value, the value wanted */
struct FloatCase {
    const char *what;
    float got;
    float want;
};
#define ROW(call, ...) {#call, (call), __VA_ARGS__}

inline void check_rows(const FloatCase *rows, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        SCOPED_TRACE(rows[i].what);
        EXPECT_BITS(rows[i].want, rows[i].got);
    }
}

/* pseudo-random floats from random bit patterns: every class of value,
   NaN, infinities, zeros and subnormals included */
struct RandomFloats {
    std::mt19937 gen;
    explicit RandomFloats(unsigned seed) : gen(seed) {}
    float any() { return from_bits((uint32_t)gen()); }
    /* a finite float of magnitude 2^-lo .. 2^hi, either sign */
    float finite(int lo, int hi)
    {
        std::uniform_real_distribution<float> m(1.0f, 2.0f);
        std::uniform_int_distribution<int> e(-lo, hi);
        float f = std::ldexp(m(gen), e(gen));
        return (gen() & 1) ? -f : f;
    }
};

#endif
