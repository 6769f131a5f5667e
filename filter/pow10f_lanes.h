/* powf(10, e) four at a time: the steps of portable_pow10f (pow10f.h),
 * the same IEEE operations lane by lane, on its main path, where
 * |e log2(10)| < 126 (|e| below about 37.9).  That path covers every
 * finite exponent whose power is a normal float and +-0; infinities, NaNs
 * and the exponents whose power overflows or is subnormal take the scalar
 * call, which the caller makes for the vectors this one refuses.
 *
 * log2(10) is the same double for every lane; the exp2 step reads its
 * table lane by lane.  No fused steps (-ffp-contract=off): the
 * results equal those of the C library's powf under either of its builds
 * (tests/unit/pow10f_exhaustive_test.cpp runs every float through it). */
#ifndef SORVANE_POW10F_LANES_H
#define SORVANE_POW10F_LANES_H

#include "pow10f.h"
#include "sincosf.h"

namespace sorvane {

namespace pow10f_detail {

typedef uint64_t vwide __attribute__((vector_size(32)));

/* e log2(10) for the four lanes, in double, as the scalar form forms it */
inline __attribute__((always_inline)) vdouble pow10f_ylogx(vfloat e)
{
    return vdouble{e[0], e[1], e[2], e[3]} * LOG2_10;
}

/* nonzero where a lane's e log2(10) leaves the main path (the scalar
   form's test on the top bits, lane by lane) */
inline __attribute__((always_inline)) bool pow10f_outside(vdouble ylogx)
{
    const vwide top = ((vwide)ylogx >> 47) & 0xffff;
    const vwide far = (vwide)(top >= (asuint64(126.0) >> 47));
    return far[0] | far[1] | far[2] | far[3];
}

/* exp2_inline, lane by lane */
inline __attribute__((always_inline)) vfloat exp2_lanes(vdouble xd)
{
    const vdouble shift = vdouble{} + EXP2_SHIFT;
    vdouble kd = xd + shift;
    const vwide ki = (vwide)kd;
    kd -= shift;
    const vdouble r = xd - kd;
    vwide t = {EXP2_TAB[ki[0] % (1 << EXP2_BITS)], EXP2_TAB[ki[1] % (1 << EXP2_BITS)],
        EXP2_TAB[ki[2] % (1 << EXP2_BITS)], EXP2_TAB[ki[3] % (1 << EXP2_BITS)]};
    t += ki << (52 - EXP2_BITS);
    const vdouble s = (vdouble)t;
    const vdouble z = EXP2_POLY[0] * r + EXP2_POLY[1];
    const vdouble r2 = r * r;
    vdouble y = EXP2_POLY[2] * r + 1.0;
    y = z * r2 + y;
    y = y * s;
    return __builtin_convertvector(y, vfloat);
}

} // namespace pow10f_detail

/* p = powf(10, e) lane by lane, and true; or false, p untouched, where a
   lane lies off the main path */
inline __attribute__((always_inline)) bool pow10f_lanes(vfloat e, vfloat &p)
{
    using namespace pow10f_detail;
    const vdouble ylogx = pow10f_ylogx(e);
    if (pow10f_outside(ylogx))
        return false;
    p = exp2_lanes(ylogx);
    return true;
}

} // namespace sorvane

#endif
