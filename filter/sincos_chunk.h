/* sorvane~: the routines that give the sines and cosines of a chunk's
 * angles in the signal variant, and their choice at setup. */
#ifndef SORVANE_SINCOS_CHUNK_H
#define SORVANE_SINCOS_CHUNK_H

#include "m_pd.h"

/* s[i], c[i] = the design's sine and cosine of w[i], i < n (n a multiple of 4) */
typedef void (*t_sorvane_sincos)(const float *w, float *s, float *c, t_int n);

enum {
    SINCOS_SCALAR,      /* the design's own call, sample by sample */
    SINCOS_PLAIN4,      /* four lanes, no fused steps (x86-64) */
    SINCOS_FUSED4       /* four lanes with fused steps (x86-64 with FMA and AVX2) */
};

/* the routine of that kind, or null where this build or this CPU has none */
t_sorvane_sincos sorvane_sincos_kind(int kind);
/* use k from now on if it gives the design's results at angles where they
   are delicate, otherwise the design's own call; true if k passed */
bool sorvane_sincos_use(t_sorvane_sincos k);
t_sorvane_sincos sorvane_sincos_current(void);
/* at setup: the fastest routine of this CPU that passes */
void sorvane_sincos_setup(void);

#endif
