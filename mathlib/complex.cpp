/* Complex arithmetic of the float library, on ComplexNumber passed by value.
 * Float operations unless a step is written in double; no fused
 * multiply-add (the build forbids contraction). */
#include <cmath>
#include "strict_ieee.h"
#include "sorvane_mathlib.h"

/* zero, or a NaN: the zero tests of the root and the magnitude let a NaN
   part through as if it were zero */
static inline bool zero_or_nan(float v)
{
    return !(v < 0 || v > 0);
}

ComplexNumber Complex(float re, float im)
{
    ComplexNumber z = {re, im};
    return z;
}

ComplexNumber ComplexAdd(ComplexNumber a, ComplexNumber b)
{
    return Complex(a.re + b.re, a.im + b.im);
}

ComplexNumber ComplexSubtract(ComplexNumber a, ComplexNumber b)
{
    return Complex(a.re - b.re, a.im - b.im);
}

ComplexNumber RealComplexMultiply(float x, ComplexNumber z)
{
    return Complex(x * z.re, x * z.im);
}

ComplexNumber ComplexMultiply(ComplexNumber a, ComplexNumber b)
{
    return Complex(a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re);
}

/* Smith: scale by the ratio of the divisor's parts so that their squares
   are never formed.  Equal magnitudes and a zero divisor take the first
   branch, a NaN in the divisor the second. */
ComplexNumber ComplexDivide(ComplexNumber a, ComplexNumber b)
{
    if (fabsf(b.re) >= fabsf(b.im))
    {
        float r = b.im / b.re;
        float den = b.re + r * b.im;
        return Complex((a.re + r * a.im) / den, (a.im - r * a.re) / den);
    }
    float r = b.re / b.im;
    float den = b.im + r * b.re;
    return Complex((r * a.re + a.im) / den, (r * a.im - a.re) / den);
}

/* principal root: w = sqrt(|z| + |re|) / sqrt 2, scaled by the larger part;
   the ratio and its square are float, the rest double */
ComplexNumber ComplexSquareRoot(ComplexNumber z)
{
    if (zero_or_nan(z.re) && zero_or_nan(z.im))
        return Complex(0, 0);
    float x = fabsf(z.re), y = fabsf(z.im);
    double wd;
    if (x >= y)
    {
        float r = y / x;
        float r2 = r * r;
        wd = sqrt((double)x) * sqrt(0.5 * (1.0 + sqrt(1.0 + (double)r2)));
    }
    else
    {
        float r = x / y;
        float r2 = r * r;
        wd = sqrt((double)y) * sqrt(0.5 * ((double)r + sqrt(1.0 + (double)r2)));
    }
    float w = (float)wd;
    if (z.re >= 0)
        return Complex(w, (float)((double)z.im / (2.0 * (double)w)));
    /* z.re < 0 or NaN: here a -0 imaginary part counts as positive */
    float s = z.im >= 0 ? w : -w;
    return Complex((float)((double)z.im / (2.0 * (double)s)), s);
}

/* scaled by the larger part so that the squares of the parts are never
   formed; the ratio and its square are float, the rest double */
float ComplexAbsolute(ComplexNumber z)
{
    if (zero_or_nan(z.re))
        return fabsf(z.im);
    if (zero_or_nan(z.im))
        return fabsf(z.re);
    float x = fabsf(z.re), y = fabsf(z.im);
    float big = x > y ? x : y;
    float t = x > y ? y / x : x / y;
    float t2 = t * t;
    return (float)((double)big * sqrt(1.0 + (double)t2));
}
