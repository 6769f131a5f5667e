/* The block routines compute with flush-to-zero and denormals-are-zero,
 * as Pd itself runs (it sets both at start-up): a filter's memory decaying
 * in silence then reaches zero instead of lingering among the subnormal
 * numbers, which most processors handle many times slower, and the results
 * are the same in every host.  A program that embeds Pd may leave the modes
 * off; a FlushToZero on the stack sets them for its scope and puts back
 * the modes it found.  Where they are already set (in Pd) it costs one read of
 * the control register. */
#ifndef SORVANE_FLUSH_TO_ZERO_H
#define SORVANE_FLUSH_TO_ZERO_H

#include <stdint.h>
#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace sorvane {

#if defined(__x86_64__) || defined(_M_X64)
/* MXCSR: flush-to-zero (FTZ, bit 15) and denormals-are-zero (DAZ, bit 6) */
typedef unsigned int fp_control;
enum : unsigned int { FP_FLUSH = 0x8040 };
static inline fp_control fp_control_get() { return _mm_getcsr(); }
static inline void fp_control_set(fp_control c) { _mm_setcsr(c); }
#elif defined(__aarch64__) || (defined(__arm__) && defined(__ARM_FP))
/* FPCR.FZ on arm64, FPSCR.FZ (VFP) on armv7, bit 24 of both: subnormal
   inputs and results are taken as zero */
#if defined(__aarch64__)
typedef uint64_t fp_control;
#define SORVANE_FP_GET "mrs %0, fpcr"
#define SORVANE_FP_SET "msr fpcr, %0"
#else
typedef uint32_t fp_control;
#define SORVANE_FP_GET "vmrs %0, fpscr"
#define SORVANE_FP_SET "vmsr fpscr, %0"
#endif
enum : fp_control { FP_FLUSH = (fp_control)1 << 24 };
static inline fp_control fp_control_get()
{
    fp_control c;
    __asm__ __volatile__(SORVANE_FP_GET : "=r"(c) : : "memory");
    return c;
}
static inline void fp_control_set(fp_control c)
{
    __asm__ __volatile__(SORVANE_FP_SET : : "r"(c) : "memory");
}
#undef SORVANE_FP_GET
#undef SORVANE_FP_SET
#else
#error "flush-to-zero: no control register known for this processor"
#endif

struct FlushToZero {
    const fp_control found;
    FlushToZero() : found(fp_control_get())
    {
        if ((found & FP_FLUSH) != FP_FLUSH)
            fp_control_set(found | FP_FLUSH);
        /* nothing of the routine's memory is read before the modes are set */
        __asm__ __volatile__("" : : : "memory");
    }
    ~FlushToZero()
    {
        __asm__ __volatile__("" : : : "memory");
        /* the modes only: exception flags raised meanwhile stay raised */
        if ((found & FP_FLUSH) != FP_FLUSH)
            fp_control_set((fp_control_get() & ~(fp_control)FP_FLUSH) | (found & FP_FLUSH));
    }
    FlushToZero(const FlushToZero &) = delete;
    FlushToZero &operator=(const FlushToZero &) = delete;
};

} // namespace sorvane

#endif
