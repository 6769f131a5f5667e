/* sorvane~ coefficient design: the cookbook biquad as a pure function of
 * type, frequency, Q, gain and sample rate.  No host types, no state.
 *
 * Precision is part of the design: w0, its sine and cosine and the level A
 * are single precision, everything else double; the coefficients are
 * normalised by five divisions.  Every entry below is written in the order
 * in which it must be evaluated. */
#ifndef SORVANE_DESIGN_H
#define SORVANE_DESIGN_H

#include <cfloat>
#include <cmath>

namespace sorvane {

enum FilterType : int {
    LOWPASS = 0, HIGHPASS, BANDPASS, NOTCH, ALLPASS, PEAKING, LOWSHELF, HIGHSHELF,
    NTYPES
};

/* normalised coefficients, a0 == 1 */
struct Coefs {
    double b0, b1, b2, a1, a2;
};

/* 2*pi*FLT_MIN, exactly; the numerator of w0 when the frequency is below FLT_MIN */
constexpr double TWOPI_FLT_MIN = 7.385848833759203e-38;
constexpr double TWOPI = 6.283185307179586;

/* w0 = 2*pi*f/sr, rounded to single precision, with f held in
 * [FLT_MIN, sr/2]; a NaN frequency passes through. */
inline float design_w0(float freq, float sr)
{
    double num;
    if (freq < FLT_MIN)
        num = TWOPI_FLT_MIN;
    else
    {
        float h = 0.5f * sr;
        float f = (h < freq) ? h : freq;
        num = (double)f * TWOPI;
    }
    return (float)(num / (double)sr);
}

/* A = 10^(gain/40), formed as sqrtf(powf(10, gain*0.05)) */
inline float design_level(float gain)
{
    float e = (float)((double)gain * 0.05);
    return sqrtf(powf(10.0f, e));
}

/* raw coefficients of one type from c = cos w0, alpha, Q and (for the gain
 * types) A, then normalised.  s is used by no type beyond alpha. */
inline Coefs design_from(int type, double c, double alpha, double q, float af)
{
    double b0, b1, b2, a0, a1, a2;
    switch (type)
    {
    default:
    case LOWPASS:
        b0 = (1.0 - c) / 2.0; b1 = 1.0 - c; b2 = (1.0 - c) / 2.0;
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
        break;
    case HIGHPASS:
        b0 = (1.0 + c) / 2.0; b1 = -(1.0 + c); b2 = (1.0 + c) / 2.0;
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
        break;
    case BANDPASS:  /* constant skirt gain: peak gain Q */
        b0 = q * alpha; b1 = 0.0; b2 = -(q * alpha);
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
        break;
    case NOTCH:
        b0 = 1.0; b1 = -2.0 * c; b2 = 1.0;
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
        break;
    case ALLPASS:
        b0 = 1.0 - alpha; b1 = -2.0 * c; b2 = 1.0 + alpha;
        a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
        break;
    case PEAKING: {
        double A = af;
        b0 = 1.0 + alpha * A; b1 = -2.0 * c; b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A; a1 = -2.0 * c; a2 = 1.0 - alpha / A;
        break;
    }
    case LOWSHELF: {
        double A = af, sa = sqrtf(af), beta = alpha * (sa + sa);
        b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
        b1 = (2.0 * A) * ((A - 1.0) - (A + 1.0) * c);
        b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
        a0 = (A + 1.0) + (A - 1.0) * c + beta;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        a2 = (A + 1.0) + (A - 1.0) * c - beta;
        break;
    }
    case HIGHSHELF: {
        double A = af, sa = sqrtf(af), beta = alpha * (sa + sa);
        b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
        b1 = (-2.0 * A) * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
        a0 = (A + 1.0) - (A - 1.0) * c + beta;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - beta;
        break;
    }
    }
    return Coefs{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

inline bool type_uses_gain(int type)
{
    return type >= PEAKING;
}

/* the whole design: limits, angle, sine and cosine, alpha, level, table */
inline Coefs design(int type, float freq, float q, float gain, float sr)
{
    double Q = (q < FLT_MIN) ? (double)FLT_MIN : (double)q;
    float w0 = design_w0(freq, sr);
    float s = sinf(w0), c = cosf(w0);
    double alpha = (double)s / (Q + Q);
    float A = type_uses_gain(type) ? design_level(gain) : 1.0f;
    return design_from(type, (double)c, alpha, Q, A);
}

} // namespace sorvane

#endif
