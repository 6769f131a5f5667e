/* sorvane~: the routines that give the levels of a moving gain in the
 * signal variant, and their choice at setup. */
#ifndef SORVANE_LEVELS_H
#define SORVANE_LEVELS_H

#include "m_pd.h"

/* af[i] = the design's level of gain[min(i, n - 1)], for i < nv (nv a
   multiple of 4, n >= 1) */
typedef void (*t_sorvane_levels)(const t_sample *gain, t_int n, t_int nv, float *af);

enum {
    LEVELS_SCALAR,      /* the design's own call, reused while the exponent stays */
    LEVELS_LANES4       /* four lanes (pow10f_lanes.h) */
};

/* the routine of that kind, or null where this build has none */
t_sorvane_levels sorvane_levels_kind(int kind);
/* use k from now on if it gives the design's levels at gains where they
   are delicate, otherwise the design's own call; true if k passed */
bool sorvane_levels_use(t_sorvane_levels k);
t_sorvane_levels sorvane_levels_current(void);
/* at setup: the fastest routine that passes */
void sorvane_levels_setup(void);
/* the levels, by the routine in use */
void sorvane_levels(const t_sample *gain, t_int n, t_int nv, float *af);

#endif
