/* An independent, deliberately plain model of the filter for the tests:
 * the cookbook formulas written out per type, each step in its stated
 * precision, and the direct-form-I step.  It shares no code with the
 * module, except where the C library is not glibc: there it takes glibc's
 * sine, cosine and powf from the module's own copies, which the Linux tests
 * prove equal to glibc's. */
#ifndef SORVANE_REFERENCE_BIQUAD_H
#define SORVANE_REFERENCE_BIQUAD_H

#include <math.h>
#include <string.h>
#include <stdint.h>
#ifndef __GLIBC__
#include "pow10f.h"
#include "sincosf.h"
#endif

namespace ref {

struct Coefs { double b0, b1, b2, a1, a2; };

/* the types whose formulas read the gain: peaking and the two shelves */
inline bool reads_gain(int type) { return type == 5 || type == 6 || type == 7; }

/* Q held at or above FLT_MIN, widened; a NaN passes */
inline double held_q(float qin)
{
    const float fltmin = 1.17549435e-38f;
    return (qin < fltmin) ? fltmin : qin;
}

/* the single-precision sine and cosine of w0 = 2 pi f / sr, f held in
   [FLT_MIN, sr/2] and then w0 where the poles stay inside */
inline void angle(float freq, float sr, float *sn, float *cs)
{
    const float fltmin = 1.17549435e-38f;
    double num;
    if (freq < fltmin)
        num = 7.385848833759203e-38;
    else {
        float half = sr * 0.5f;
        float f = freq;
        if (half < freq) f = half;
        num = 6.283185307179586 * (double)f;
    }
    float w0 = (float)(num / (double)sr);
    /* held where cosf stays inside (-1, 1) and sinf positive; NaN passes */
    if (w0 < 0x1.000002p-12f) w0 = 0x1.000002p-12f;
    if (w0 > 0x1.9217b4p+1f) w0 = 0x1.9217b4p+1f;
#ifdef __GLIBC__
    *sn = sinf(w0);
    *cs = cosf(w0);
#else
    /* glibc's values, from the functions the Linux tests prove equal to them */
    sorvane::portable_sincosf(w0, sn, cs);
#endif
}

/* the level A = 10^(gain/40) and its square root, in single precision */
inline void level(float gain, float *af, float *sqaf)
{
    float ex = (float)(0.05 * (double)gain);
    /* held where both shelves keep their poles inside; NaN passes */
    if (ex < -0x1.11b88cp+4f) ex = -0x1.11b88cp+4f;
    if (ex > 0x1.0db90ep+4f) ex = 0x1.0db90ep+4f;
#ifdef __GLIBC__
    float p = powf(10.0f, ex);
#else
    float p = sorvane::portable_pow10f(ex);
#endif
    *af = sqrtf(p);
    *sqaf = sqrtf(*af);
}

inline Coefs design(int type, float freq, float qin, float gain, float sr)
{
    double q = held_q(qin);
    float sn, cs;
    angle(freq, sr, &sn, &cs);
    double s = sn, c = cs;
    double alpha = s / (2.0 * q);       /* 2q == q + q exactly */
    double A = 1, sqA = 1, beta = 0;
    if (reads_gain(type)) {
        float af, sqaf;
        level(gain, &af, &sqaf);
        A = af;
        sqA = sqaf;
        beta = 2.0 * sqA * alpha;       /* power-of-two scaling commutes */
    }
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
    if (type == 0) { b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; }
    if (type == 1) { b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; }
    if (type == 2) { b0 = q * alpha; b1 = 0; b2 = -(q * alpha); }
    if (type == 3) { b0 = 1; b1 = -2 * c; b2 = 1; }
    if (type == 4) { b0 = 1 - alpha; b1 = -2 * c; b2 = 1 + alpha; }
    if (type == 5) {
        b0 = 1 + alpha * A; b1 = -2 * c; b2 = 1 - alpha * A;
        a0 = 1 + alpha / A; a2 = 1 - alpha / A;
    }
    if (type == 6) {
        double ap = A + 1, am = A - 1;
        b0 = A * ((ap - am * c) + beta);
        b1 = 2 * A * (am - ap * c);
        b2 = A * ((ap - am * c) - beta);
        a0 = (ap + am * c) + beta;
        a1 = -2 * (am + ap * c);
        a2 = (ap + am * c) - beta;
    }
    if (type == 7) {
        double ap = A + 1, am = A - 1;
        b0 = A * ((ap + am * c) + beta);
        b1 = -2 * A * (am + ap * c);
        b2 = A * ((ap + am * c) - beta);
        a0 = (ap - am * c) + beta;
        a1 = 2 * (am - ap * c);
        a2 = (ap - am * c) - beta;
    }
    Coefs k;
    k.b0 = b0 / a0; k.b1 = b1 / a0; k.b2 = b2 / a0; k.a1 = a1 / a0; k.a2 = a2 / a0;
    return k;
}

struct State { double x1 = 0, x2 = 0, y1 = 0, y2 = 0; };

inline float step(const Coefs &k, State &m, float in)
{
    double x = in;
    double y = k.b0 * x;
    y += k.b1 * m.x1;
    y += k.b2 * m.x2;
    y -= k.a1 * m.y1;
    y -= k.a2 * m.y2;
    m.x2 = m.x1; m.x1 = x;
    m.y2 = m.y1; m.y1 = y;
    return (float)y;
}

inline uint32_t bits(float f) { uint32_t u; memcpy(&u, &f, 4); return u; }
inline uint64_t bits(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }

} // namespace ref

#endif
