/* Scalar functions of the float library.  Each result is bit-exact: a step
 * written with (double) is computed in double and rounded to float once
 * where the value is returned or assigned to a float; every other step is a
 * float operation.  The build forbids contraction into fused multiply-add. */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "m_pd.h"
#include "strict_ieee.h"
#include "sorvane_mathlib.h"

static const double PI = 3.141592653589793;
static const float TWOPI_F = 6.2831855f;    /* 2 pi rounded to float */

/* ------------------------ wrappers ---------------------------------- */

/* fabsf clears the sign bit and nothing else, NaN included */
float Absolute(float x) { return fabsf(x); }

float Power(float base, float exponent) { return powf(base, exponent); }
float Cosine(float x) { return cosf(x); }
float ArcCosine(float x) { return acosf(x); }
float HyperbolicCosine(float x) { return coshf(x); }
float ArcHyperbolicCosine(float x) { return acoshf(x); }
float Sine(float x) { return sinf(x); }
float ArcTangent(float x) { return atanf(x); }
float ArcTangent2(float y, float x) { return atan2f(y, x); }
float SquareRoot(float x) { return sqrtf(x); }
float Modulo(float x, float y) { return fmodf(x, y); }
float Reciprocal(float x) { return 1.0f / x; }

float Lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

int StringMatch(const char *a, const char *b)
{
    return strcmp(a, b) == 0;
}

/* ------------------------ NaN and infinity -------------------------- */

float FixNan(float x)
{
    return std::isnan(x) ? 0.0f : x;
}

float FixInf(float x)
{
    if (std::isinf(x))
        return x > 0 ? FLT_MAX : -FLT_MAX;
    return x;
}

float FixNanInf(float x)
{
    return FixNan(FixInf(x));
}

/* ------------------------ angles ------------------------------------ */

float DegToRad(float x) { return (float)((double)x * 0.017453292519943295); }
float DegToTurn(float x) { return (float)((double)x * 0.002777777777777778); }
float RadToDeg(float x) { return (float)((double)x * 57.29577951308232); }
float RadToTurn(float x) { return (float)((double)x * 0.15915494309189535); }
float TurnToDeg(float x) { return x * 360.0f; }
float TurnToRad(float x) { return (float)((double)x * 6.283185307179586); }

/* ------------------------ rounding and clipping --------------------- */

/* Outside this range, and for NaN and infinities, the conversion to int
   would be undefined: such x come back unchanged.  Both bounds round to
   values that fit in 32 bits. */
float Round(float x)
{
    if (!(x >= -2147483648.0f && x <= 2147483520.0f))
        return x;
    double d = x >= 0 ? (double)x + 0.5 : (double)x - 0.5;
    return (float)(int32_t)d;
}

/* the bound returned on a failed comparison, a NaN included, is fixed */
float Clip(float x, float minimum, float maximum)
{
    if (!(x >= minimum))
        return minimum;
    return maximum < x ? maximum : x;
}

float ClipMin(float x, float minimum)
{
    return x > minimum ? x : minimum;
}

float ClipMax(float x, float maximum)
{
    return x < maximum ? x : maximum;
}

/* ------------------------ sinc, levels, phase ----------------------- */

/* the sine's argument is rounded to float, the divisor keeps the double
   product; at zero, where that is 0/0, the limit 1 is returned */
float NormalizedSinc(float x)
{
    if (x == 0)
        return 1.0f;
    double p = (double)x * PI;
    float s = sinf((float)p);
    return (float)((double)s / p);
}

float AToDb(float a)
{
    return (float)(20.0 * log10((double)a));
}

float DbToA(float d)
{
    return (float)pow(10.0, (double)d * 0.05);
}

/* pi is added and taken away in double; the remainder is a float one */
float WrapPosNegPi(float x)
{
    if (x > 0)
    {
        float r = fmodf((float)((double)x + PI), TWOPI_F);
        return (float)((double)r - PI);
    }
    float r = fmodf((float)((double)x - PI), TWOPI_F);
    return (float)((double)r + PI);
}

/* ------------------------ interpolation ----------------------------- */

float Hermite(float t, float before, float start, float end, float after)
{
    float c = (end - before) * 0.5f;
    float v = start - end;
    float w = c + v;
    float a = (float)((double)(v + w) + (double)(after - start) * 0.5);
    float b = -(w + a);
    return ((a * t + b) * t + c) * t + start;
}

/* ------------------------ console ----------------------------------- */

/* the text is an argument, never the format; a line that does not fit is
   cut but keeps its line end, so the console's next line starts afresh */
void Announce(const char *text)
{
    char line[256];
    int n = snprintf(line, sizeof(line), "%s - Quorvath\n", text);
    if (n < 0)
        return;
    if ((size_t)n >= sizeof(line))
    {
        line[sizeof(line) - 2] = '\n';
        line[sizeof(line) - 1] = 0;
    }
    poststring(line);
}
