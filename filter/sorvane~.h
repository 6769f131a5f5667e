/* sorvane~: the object record and the routines shared by the host glue,
 * the block routines and the tests. */
#ifndef SORVANE_TILDE_H
#define SORVANE_TILDE_H

#include "../mathlib/strict_ieee.h"
#include "m_pd.h"
#include "svf_design.h"
#include "cascade.h"

/* One channel's state: the coefficients in use and the direct form's
   memory (the first channel's are the record's fields of those names),
   the inputs they were designed from, and the state-variable form's
   memory and design.  Channels 1 and up of a multichannel object are
   such structs of their own; channels that share the object's design (a
   multichannel control variant, or a signal variant whose parameters all
   have one channel for all) keep their memory here and use the first
   channel's design. */
#define SORVANE_CHANNEL_FIELDS \
    double x_a1;        /* coefficients, already divided by a0 */ \
    double x_a2; \
    double x_b0; \
    double x_b1; \
    double x_b2; \
    double x_x1;        /* filter memory: inputs and outputs back */ \
    double x_x2; \
    double x_y1; \
    double x_y2; \
    /* the inputs of the coefficients held above, kept so that an \
       unchanged design is not recomputed (equal inputs give equal \
       coefficients), and that a change of form starts from them */ \
    t_float x_kfreq; \
    t_float x_kq; \
    t_float x_kgain; \
    t_float x_ksr; \
    int x_ktype; \
    int x_kvalid;       /* 0 until the first design */ \
    /* the level of the gain x_lgain, kept while the gain stays the same */ \
    t_float x_lgain; \
    t_float x_level; \
    int x_lvalid;       /* 0 until the first level */ \
    /* the state-variable form (svf_design.h); the direct form's memory \
       above keeps the last inputs and outputs while it runs */ \
    int x_svfon;        /* the form that the memory is in */ \
    double x_s1;        /* its memory: the two integrators */ \
    double x_s2; \
    t_float x_sq;       /* the Q and gain of its last sample */ \
    t_float x_sg; \
    int x_sqvalid; \
    t_float x_sf;       /* and the frequency of it (or of its block) */ \
    int x_stype;        /* and the type of it */ \
    int x_soff;         /* blocks run in the direct form since it last ran */ \
    /* its coefficients and the inputs they were designed from */ \
    sorvane::Svf x_sv; \
    t_float x_svkfreq; \
    t_float x_svkq; \
    t_float x_svkgain; \
    t_float x_svksr; \
    int x_svktype; \
    int x_svkvalid;

typedef struct _sorvane_channel {
    SORVANE_CHANNEL_FIELDS
} t_sorvane_channel;

typedef struct _sorvane {
    t_object x_obj;
    t_float x_f;        /* main signal inlet's scalar */
    t_float x_freq;     /* Hz */
    t_float x_q;
    t_float x_gain;     /* dB */
    /* the first channel, under its own fields' names as well */
    union {
        t_sorvane_channel x_chan0;
        struct {
            SORVANE_CHANNEL_FIELDS
        };
    };
    int x_type;         /* 0..7, see design.h */
    t_float x_sr;
    int x_svf;          /* the form asked for: 1 state-variable, 0 direct */
    /* channels 1 and up of a multichannel signal (Pd 0.54 and later);
       allocated when the count grows, freed with the object */
    t_sorvane_channel *x_chan;
    int x_nchans;       /* channels filtered since the last DSP start */
    int x_nalloc;       /* channels at x_chan */
    /* per parameter inlet, the channel counts (its own, the input's) of the
       mismatch last posted, 0 while the counts agree: each mismatch is
       posted once, not at every DSP start */
    int x_mismatch[3][2];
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
    /* the cascade (cascade.h): its order and alignment, its sections per
       channel (1: the biquad alone), and sections 1 and up of every
       channel, MAXSECTIONS - 1 for each of x_secn channels; the signal
       variant's room for a block's parameters and a section's Qs and gains
       (5 runs of x_cbufn), made for the block length of the last DSP
       start, x_blockn */
    int x_order;
    int x_align;
    int x_nsec;
    t_sorvane_channel *x_sec;
    int x_secn;
    t_sample *x_cbuf;
    int x_cbufn;
    int x_blockn;
    /* how each section takes its Q and gain, for the type, alignment and
       order of x_rulekey (cascade_rules in process_cascade.cpp) */
    sorvane::SectionRule x_rule[sorvane::MAXSECTIONS];
    int x_rulekey;
} t_sorvane;

/* channel c of the object: the record's own for 0 */
static inline t_sorvane_channel *sorvane_chan(t_sorvane *x, int c)
{
    return c ? &x->x_chan[c - 1] : &x->x_chan0;
}

/* does the object run its cascade's routines?  (One section of -lr 2
   too, whose Q is its own.) */
static inline bool sorvane_cascaded(const t_sorvane *x)
{
    return x->x_nsec > 1 || x->x_align == sorvane::LINKWITZ_RILEY;
}

/* section k of channel c */
static inline t_sorvane_channel *sorvane_section(t_sorvane *x, int c, int k)
{
    return k ? &x->x_sec[(size_t)c * (sorvane::MAXSECTIONS - 1) + (size_t)(k - 1)]
             : sorvane_chan(x, c);
}

/* the design d for the object's type and rate and these parameters, made
   anew only when one of them has changed */
void sorvane_design_for(const t_sorvane *x, t_sorvane_channel *d, t_float freq, t_float q,
    t_float gain);
/* one channel's block, with design d and memory m (the same channel's, or
   the first channel's design for channels that share it), in the form
   svf settled for the block: the control variant's on the object's
   parameters, and the signal variant's, which leaves the object's
   parameters to its caller */
void sorvane_arg_block(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, t_sample *out, t_int n, bool svf);
void sorvane_signal_block(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n, bool svf);
/* the state-variable form (process_svf.cpp): at a block's start, once a
   block, channel c's memory carried into the form asked for; true if that
   is the state-variable form, whose block routines then run the block */
bool sorvane_svf_begin(t_sorvane *x, t_sorvane_channel *c);
void sorvane_svf_arg_block(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, t_sample *out, t_int n);
void sorvane_svf_block(t_sorvane *x, t_sorvane_channel *d, t_sorvane_channel *m,
    const t_sample *in, const t_sample *freq, const t_sample *q, const t_sample *gain,
    t_sample *out, t_int n);

/* a channel's block through all its sections (process_cascade.cpp), with
   the form of its first section settled by the caller as for one section;
   the record's parameters are left to the caller.  And the room these
   need, for x_nchans channels and, in the signal variant, the block
   length of the last DSP start: false, with nothing changed, where there
   is no memory for it. */
void sorvane_cascade_signal(t_sorvane *x, int c, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, bool svf);
void sorvane_cascade_arg(t_sorvane *x, int c, const t_sample *in, t_sample *out, t_int n,
    bool svf);
bool sorvane_cascade_room(t_sorvane *x, int nsec, int align, int nchans, bool signal);
void sorvane_cascade_free(t_sorvane *x);

extern "C" {
/* coefficients from the record's parameters */
void sorvane_calc(t_sorvane *x);
/* block routines: signal variant (7 words), control variant (4 words), of
   a one-channel object; and of channel c of a multichannel object whose
   channels run each on its own (8 and 5 words, c last) */
t_int *sorvane_perform(t_int *w);
t_int *sorvane_arg_perform(t_int *w);
t_int *sorvane_channel_perform(t_int *w);
t_int *sorvane_arg_channel_perform(t_int *w);
/* ahead of a multichannel object's channels, when each runs on its own:
   every channel's form (1 word) */
t_int *sorvane_share_perform(t_int *w);
/* host glue: the module's entry point */
#ifdef _WIN32
__declspec(dllexport) void sorvane_tilde_setup(void);
#else
__attribute__((visibility("default"))) void sorvane_tilde_setup(void);
#endif
}

#endif
