/* sorvane~: the object record and the routines shared by the host glue,
 * the block routines and the tests. */
#ifndef SORVANE_TILDE_H
#define SORVANE_TILDE_H

#include "../mathlib/strict_ieee.h"
#include "m_pd.h"
#include "svf_design.h"

typedef struct _sorvane {
    t_object x_obj;
    t_float x_f;        /* main signal inlet's scalar */
    t_float x_freq;     /* Hz */
    t_float x_q;
    t_float x_gain;     /* dB */
    double x_a1;        /* coefficients, already divided by a0 */
    double x_a2;
    double x_b0;
    double x_b1;
    double x_b2;
    double x_x1;        /* filter memory: inputs and outputs back */
    double x_x2;
    double x_y1;
    double x_y2;
    int x_type;         /* 0..7, see design.h */
    t_float x_sr;
    /* the inputs of the coefficients held above, kept so that an unchanged
       design is not recomputed (equal inputs give equal coefficients) */
    t_float x_kfreq;
    t_float x_kq;
    t_float x_kgain;
    t_float x_ksr;
    int x_ktype;
    int x_kvalid;       /* 0 until the first design */
    /* the level of the gain x_lgain, kept while the gain stays the same */
    t_float x_lgain;
    t_float x_level;
    int x_lvalid;       /* 0 until the first level */
    /* channels 1 and up of a multichannel signal (Pd 0.54 and later), each
       filtered on a record of its own of which only the filter's fields are
       used; allocated when the count grows, freed with the object */
    struct _sorvane *x_chan;
    int x_nchans;       /* channels filtered since the last DSP start */
    int x_nalloc;       /* records at x_chan */
    /* per parameter inlet, the channel counts (its own, the input's) of the
       mismatch last posted, 0 while the counts agree: each mismatch is
       posted once, not at every DSP start */
    int x_mismatch[3][2];
    /* the state-variable form (svf_design.h); the direct form's memory
       above keeps the last inputs and outputs while it runs */
    int x_svf;          /* the form asked for: 1 state-variable, 0 direct */
    int x_svfon;        /* the form that the memory is in */
    double x_s1;        /* its memory: the two integrators */
    double x_s2;
    t_float x_sq;       /* the Q and gain of its last sample */
    t_float x_sg;
    int x_sqvalid;
    t_float x_sf;       /* and the control variant's frequency of it */
    int x_stype;        /* and the type of it */
    int x_soff;         /* blocks run in the direct form since it last ran */
    /* its coefficients and the inputs they were designed from */
    sorvane::Svf x_sv;
    t_float x_svkfreq;
    t_float x_svkq;
    t_float x_svkgain;
    t_float x_svksr;
    int x_svktype;
    int x_svkvalid;
    /* the design out in the open (design_out.cpp): the message outlet */
    t_outlet *x_msgout;
    /* how the third inlet is read (sorvane::Reading: Q, bandwidth,
       slope), and the reading and type last posted as lacking it */
    int x_width;
    int x_wnoted;
    /* while the reading is not Q: the third inlet's value, kept while the
       record's Q holds the mapped one during a block; whether this DSP
       start maps it; the signal variant's vector of mapped Qs */
    t_float x_qraw;
    int x_mapping;
    t_sample *x_qbuf;
    int x_qbufn;
} t_sorvane;

extern "C" {
/* coefficients from the record's parameters */
void sorvane_calc(t_sorvane *x);
/* block routines: signal variant (7 words), control variant (4 words) */
t_int *sorvane_perform(t_int *w);
t_int *sorvane_arg_perform(t_int *w);
/* the state-variable form (process_svf.cpp): at a block's start, the
   memory carried into the form asked for; true if that is the
   state-variable form, whose block routines then run the block */
bool sorvane_svf_begin(t_sorvane *x);
void sorvane_svf_arg_block(t_sorvane *x, const t_sample *in, t_sample *out, t_int n);
void sorvane_svf_block(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n);
/* ahead of a multichannel object's channels: their shared settings (1 word) */
t_int *sorvane_share_perform(t_int *w);
/* host glue: the module's entry point */
#ifdef _WIN32
__declspec(dllexport) void sorvane_tilde_setup(void);
#else
__attribute__((visibility("default"))) void sorvane_tilde_setup(void);
#endif
}

#endif
