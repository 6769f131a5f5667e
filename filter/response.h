/* sorvane~: the design read out, as pure functions of the design's inputs
 * and coefficients.  No host types, no state.
 *
 * How the third inlet is read (Q, bandwidth in octaves, shelf slope): each
 * reading gives the Q of the same design, so that everything after it
 * (forms, lanes, holds) is the one design.  The response of a design's
 * sections at a frequency, and the frequencies at which a plot samples it. */
#ifndef SORVANE_RESPONSE_H
#define SORVANE_RESPONSE_H

#include "design.h"

namespace sorvane {

/* the readings of the third inlet and argument */
enum Reading : int {
    READ_Q = 0,         /* Q itself (the default) */
    READ_BW = 1,        /* bandwidth in octaves */
    READ_SLOPE = 2,     /* shelf slope S */
};

/* does the type have that reading?  (Q: every type; bandwidth: all but the
   shelves; slope: the shelves) */
constexpr bool reading_applies(int reading, int type)
{
    const bool shelf = type == LOWSHELF || type == HIGHSHELF;
    return reading == READ_BW ? !shelf : reading == READ_SLOPE ? shelf : true;
}

/* The Q that `width`, read as `reading` for a design of that type at that
 * frequency, gain and sample rate, stands for (the Audio EQ Cookbook's
 * relations, in double from the design's own single-precision w0, sine
 * and level, rounded to float as a Q arrives):
 *   bandwidth BW in octaves:  1/Q = 2 sinh(ln 2 / 2 * BW * w0 / sin w0)
 *   slope S:                  1/Q = sqrt((A + 1/A) (1/S - 1) + 2)
 * A bandwidth of 0 or less, and a slope beyond the steepest that the level
 * allows, give the largest Q (FLT_MAX); a slope of 0 or less the smallest
 * (as a Q of 0 does).  A NaN passes as a NaN Q.  A type without that
 * reading, and READ_Q, take `width` as the Q. */
float reading_q(int reading, int type, float freq, float width, float gain, float sr);

/* the bandwidth's Q from the design's w0 and its sine (reading_q's) */
float bandwidth_q(float width, float w0, float s);

/* magnitude in dB and phase in degrees, (-180, 180] */
struct Response {
    double db, deg;
};

/* The response of n sections in cascade at w radians per sample, from
 * their double coefficients: each section's numerator and denominator as
 * e^(jw) B(e^-jw) = (b0 + b2) cos w + b1 + j (b0 - b2) sin w (and
 * likewise with 1, a1, a2), whose terms keep their precision near the
 * zeros and poles.  Magnitudes are held at DBL_MIN (about -6153 dB) so
 * that an exact zero still gives a finite number of dB. */
Response response_at(const Coefs *k, int n, double w);

/* the frequency of element i of n in a plot from lo to hi Hz:
   lo (hi/lo)^(i/(n - 1)), lo for n = 1 */
double plot_frequency(double lo, double hi, int i, int n);

} // namespace sorvane

#endif
