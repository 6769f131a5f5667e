/* Polynomial product and BesselI0 of the float library. */
#include <cmath>
#include "strict_ieee.h"
#include "sorvane_mathlib.h"

/* v[n] times the factor (v[i] + x) for each i below n, from n - 1 down,
   each sum and product in float */
float Polynomial(const float *v, int64_t order, float x)
{
    if (order < 0)
        return NAN;
    float r = v[order];
    for (int64_t i = order - 1; i >= 0; i--)
        r = r * (v[i] + x);
    return r;
}

/* |x| below 15, e^|x| from 15 up; the test is false for a NaN, which comes
   back with its sign cleared and without calling the exponential */
float BesselI0(float x)
{
    float a = fabsf(x);     /* the sign bit cleared */
    if (a >= 15.0f)
        return expf(a);
    return a;
}
