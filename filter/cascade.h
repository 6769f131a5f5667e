/* sorvane~: cascades of sections.  A filter of order N is N/2 of the
 * biquad sections in series, each the section of design.h with a Q and a
 * gain of its own, worked out here from the object's type, Q and gain as a
 * pure function (no host types, no state).
 *
 *   Butterworth (-order N), lowpass and highpass: section k (1 .. N/2) has
 *     Q_k = 1 / (2 cos((2k - 1) pi / (2N))); the last, of highest Q, is
 *     scaled by Q sqrt(2), so that Q = 1/sqrt(2) is the Butterworth
 *     response and a higher Q raises a peak at the cutoff.
 *   Linkwitz-Riley (-lr N), lowpass and highpass: the Butterworth sections
 *     of order N/2 twice over (N = 2: one section of Q 1/2); the object's Q
 *     is not used.
 *   Every other type, either alignment: N/2 equal sections at the object's
 *     Q, each with gain / (N/2) dB.
 *
 * Precision: Q_k, its scale and the share of the gain in double, each
 * rounded once to the float the section's design takes, like any Q or
 * gain.  A single section is the object's own: its Q and gain as they
 * come, with no arithmetic. */
#ifndef SORVANE_CASCADE_H
#define SORVANE_CASCADE_H

#include <cmath>
#include "design.h"

namespace sorvane {

enum { MAXSECTIONS = 4 };

enum Alignment : int { BUTTERWORTH = 0, LINKWITZ_RILEY = 1 };

/* the orders each alignment takes */
inline bool cascade_order_ok(int alignment, int order)
{
    return alignment == LINKWITZ_RILEY ? order == 2 || order == 4 || order == 8
                                       : order == 2 || order == 4 || order == 6 || order == 8;
}

/* (a record made without an order holds the biquad alone) */
inline int cascade_sections(int order) { return order < 2 ? 1 : order / 2; }

/* Q of section k (1 .. order/2) of the Butterworth response of this order */
inline double butterworth_q(int order, int k)
{
    return 1 / (2 * std::cos((2 * k - 1) * (TWOPI / 2) / (2 * order)));
}

/* How section k (0 based) takes its Q and gain from the object's: a Q of
   its own (fixed) or the object's times qscale (1: the object's as it is),
   and the gain divided by gdiv (1: as it is). */
struct SectionRule {
    bool fixed;
    float q;
    double qscale;
    double gdiv;
    float section_q(float objq) const
    {
        return fixed ? q : qscale == 1 ? objq : (float)((double)objq * qscale);
    }
    float section_gain(float gain) const
    {
        return gdiv == 1 ? gain : (float)((double)gain / gdiv);
    }
};

inline SectionRule cascade_rule(int type, int alignment, int order, int k)
{
    const int n = cascade_sections(order);
    if (type != LOWPASS && type != HIGHPASS)
        return {false, 0, 1, (double)n};
    if (alignment == LINKWITZ_RILEY)
    {
        if (order == 2)
            return {true, 0.5f, 1, 1};
        return {true, (float)butterworth_q(order / 2, k % (n / 2) + 1), 1, 1};
    }
    if (k < n - 1)
        return {true, (float)butterworth_q(order, k + 1), 1, 1};
    return {false, 0, n == 1 ? 1 : std::sqrt(2.0) * butterworth_q(order, n), 1};
}

/* The sections of a cascade, in order, at these settings (the Q as the
   design takes it, after any reading of the third inlet); returns their
   count */
inline int cascade_design(int type, int alignment, int order, float freq, float q,
    float gain, float sr, Coefs *k)
{
    const int n = cascade_sections(order);
    for (int i = 0; i < n; i++)
    {
        const SectionRule r = cascade_rule(type, alignment, order, i);
        k[i] = design(type, freq, r.section_q(q), r.section_gain(gain), sr);
    }
    return n;
}

} // namespace sorvane

#endif
