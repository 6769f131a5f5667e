/* sorvane~: the readings of the third inlet and the response of a design
 * (response.h). */
#include "response.h"
#include <cfloat>
#include <cmath>

namespace sorvane {

/* ln 2 / 2 */
constexpr double HALF_LN2 = 0.34657359027997264;

/* a Q formed in double, as the float that arrives at the design; one too
   large for a float is the largest float, not infinity */
static float as_q(double q)
{
    const float f = (float)q;
    return f > FLT_MAX ? FLT_MAX : f;
}

float bandwidth_q(float width, float w0, float s)
{
    if (width <= 0)
        return FLT_MAX;
    return as_q(1.0 / (2.0 * std::sinh(HALF_LN2 * (double)width * ((double)w0 / s))));
}

float reading_q(int reading, int type, float freq, float width, float gain, float sr)
{
    if (reading == READ_Q || !reading_applies(reading, type) || width != width)
        return width;
    if (reading == READ_BW)
    {
        float s, c;
        const float w0 = design_w0(freq, sr);
        design_sincos(w0, &s, &c);
        return bandwidth_q(width, w0, s);
    }
    if (width <= 0)
        return 0;
    const double a = design_level(gain);
    const double t = (a + 1.0 / a) * (1.0 / (double)width - 1.0) + 2.0;
    return t > 0 ? as_q(1.0 / std::sqrt(t)) : FLT_MAX;
}

/* a magnitude held at DBL_MIN, a NaN passing */
static double held(double m)
{
    return m < DBL_MIN ? DBL_MIN : m;
}

Response response_at(const Coefs *k, int n, double w)
{
    const double c = std::cos(w), s = std::sin(w);
    double db = 0, rad = 0;
    for (int i = 0; i < n; i++)
    {
        const Coefs &v = k[i];
        const double nr = (v.b0 + v.b2) * c + v.b1, ni = (v.b0 - v.b2) * s;
        const double dr = (1.0 + v.a2) * c + v.a1, di = (1.0 - v.a2) * s;
        db += 20.0 * (std::log10(held(std::hypot(nr, ni))) - std::log10(held(std::hypot(dr, di))));
        rad += std::atan2(ni, nr) - std::atan2(di, dr);
    }
    rad = std::remainder(rad, 2.0 * M_PI);
    if (rad <= -M_PI)
        rad += 2.0 * M_PI;
    return Response{db, rad * (180.0 / M_PI)};
}

double plot_frequency(double lo, double hi, int i, int n)
{
    return n > 1 ? lo * std::pow(hi / lo, (double)i / (double)(n - 1)) : lo;
}

} // namespace sorvane
