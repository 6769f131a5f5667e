/* sorvane~: levels of a moving gain, A = sqrtf(powf(10, gain/20)) per
 * sample, for the signal variant's design of a chunk.  Nothing here
 * allocates or calls the host. */
#include <type_traits>
#include "block.h"
#include "pow10f_lanes.h"

/* each level from the design's call while its exponent changes; the start
   value is exact: sqrtf(powf(10, +0)) is 1 */
static void levels_scalar(const t_sample *gain, t_int n, t_int nv, float *af)
{
    uint32_t le = 0;
    float ll = 1;
    for (t_int i = 0; i < nv; i++)
    {
        float e = sorvane::design_exponent(gain[i < n ? i : n - 1]);
        if (bits(e) != le)
        {
            ll = sorvane::design_level_of(e);
            le = bits(e);
        }
        af[i] = ll;
    }
}

/* four at a time; a vector with an exponent that may lie off the power's
   main path (a gain of 750 dB or more in magnitude, an infinite or NaN one:
   main path holds to about 758 dB) goes lane by lane through the design's
   call.  The usual chunk has none: one test of all its gains, then the
   loop without tests.  (One copy for processors with 256-bit vectors and
   one for any x86-64 where the loader picks: ELF ifuncs.) */
#ifdef SORVANE_CPU_COPIES
__attribute__((target_clones("avx2", "default")))
#endif
static void levels_lanes4(const t_sample *gain, t_int n, t_int nv, float *af)
{
    typedef uint32_t vbits __attribute__((vector_size(16)));
    typedef int32_t vmask __attribute__((vector_size(16)));
    /* whole vectors of the gains, then the rest with the last one repeated */
    const t_int whole = n / 4 * 4 < nv ? n / 4 * 4 : nv;
    auto tail = [&](t_int i) {
        vfloat g;
        for (int l = 0; l < 4; l++)
            g[l] = gain[i + l < n ? i + l : n - 1];
        return g;
    };
    /* as unsigned bits without the sign, NaNs and infinities lie above 750 */
    auto far = [](vfloat g) { return (vmask)(((vbits)g & 0x7fffffff) >= bits(750.0f)); };
    auto none = [](vmask m) { return !(m[0] | m[1] | m[2] | m[3]); };
    auto four = [&](t_int i, vfloat g, auto checked) {
        const vfloat e = sorvane::design_exponent(g);
        if (checked.value || none(far(g)))
        {
            const vfloat a = sorvane::root(sorvane::pow10f_detail::exp2_lanes(
                sorvane::pow10f_detail::pow10f_ylogx(e)));
            memcpy(af + i, &a, sizeof(a));
        }
        else
            for (int l = 0; l < 4; l++)
                af[i + l] = sorvane::design_level_of(e[l]);
    };
    vmask any = {0, 0, 0, 0};
    for (t_int i = 0; i < whole; i += 4)
    {
        any |= far(params(gain + i));
    }
    auto loop = [&](auto checked) {
        for (t_int i = 0; i < whole; i += 4)
        {
            four(i, params(gain + i), checked);
        }
    };
    if (none(any))
        loop(std::true_type{});
    else
        loop(std::false_type{});
    for (t_int i = whole; i < nv; i += 4)
        four(i, tail(i), std::false_type{});
}

t_sorvane_levels sorvane_levels_kind(int kind)
{
    switch (kind)
    {
    case LEVELS_SCALAR: return levels_scalar;
    case LEVELS_LANES4: return levels_lanes4;
    default: return nullptr;
    }
}

/* Gains whose exponent e has a power 10^e that lies nearest a midpoint
   between two floats while the C library's powf rounds it the wrong way
   and the level changes with it (found against a quad-precision reference
   over every exponent of the main path: tools/guard_levels.cpp), with
   exponents of either sign in each of |e| < 1, [1, 8) and [8, 38).  A
   library whose algorithm differs almost surely rounds some of them the
   other way. */
static const float levels_guard_gains[] = {
    -0x1.795ef8p+9f, -0x1.720b5cp+9f, -0x1.2a37f2p+9f, -0x1.68cab4p+7f,
    -0x1.b2171cp+6f, -0x1.d3d25cp+5f, -0x1.33bf2ep+5f, -0x1.12b1c6p+5f,
    -0x1.993092p+0f, -0x1.87382ep-4f, -0x1.099b2p-11f, -0x1.05ce4p-11f,
    0x1.bafacep-16f, 0x1.51614ap-11f, 0x1.601d66p-4f, 0x1.a56d3ep+1f,
    0x1.dba948p+5f, 0x1.2de3eap+6f, 0x1.403468p+6f, 0x1.40fa54p+6f,
    0x1.171b9cp+8f, 0x1.67ee6cp+8f, 0x1.ca36b8p+8f, 0x1.28a796p+9f,
};

/* the routine in use; the design's own call until setup has checked another */
static t_sorvane_levels sorvane_levels_now = levels_scalar;

bool sorvane_levels_use(t_sorvane_levels k)
{
    enum { NG = sizeof(levels_guard_gains) / sizeof(*levels_guard_gains) };
    static_assert(NG % 4 == 0, "whole vectors");
    /* the gains read as if unknown, so that the compiler does not work
       out their powers itself (correctly rounded, unlike the library's) */
    t_sample g[NG];
    float af[NG];
    for (int i = 0; i < NG; i++)
        g[i] = ((const volatile float *)levels_guard_gains)[i];
    bool same = k != nullptr;
    if (same)
        k(g, NG, NG, af);
    for (int i = 0; same && i < NG; i++)
        same = bits(af[i]) == bits(sorvane::design_level(g[i]));
    sorvane_levels_now = same ? k : levels_scalar;
    return same;
}

t_sorvane_levels sorvane_levels_current(void)
{
    return sorvane_levels_now;
}

void sorvane_levels_setup(void)
{
    sorvane_levels_use(sorvane_levels_kind(LEVELS_LANES4));
}

void sorvane_levels(const t_sample *gain, t_int n, t_int nv, float *af)
{
    sorvane_levels_now(gain, n, nv, af);
}
