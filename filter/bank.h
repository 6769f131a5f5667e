/* sorvane~: the channels of a multichannel object in the lanes of vectors:
 * the control variant's, and the signal variant's when its parameters are
 * shared by all channels. */
#ifndef SORVANE_BANK_H
#define SORVANE_BANK_H

#include "sorvane~.h"
#include "svf_design.h"
#include "block.h"

/* Channels in vector lanes are floats in lanes: in a Pd with 64-bit
   samples every channel runs the one-channel routines instead. */
#if PD_FLOATSIZE == 32
#define SORVANE_BANK 1
#endif

enum {
    BANK_VECTORS,   /* four lanes, two vectors in flight (copies for AVX2 and any CPU) */
    BANK_AVX512     /* eight lanes, two vectors in flight (x86-64 with AVX-512) */
};
/* use that kind of routine from now on, if this build and CPU have it */
bool sorvane_bank_use(int kind);
/* at setup: the fastest this CPU runs */
void sorvane_bank_setup(void);

/* the state-variable form's control-variant block in two halves, so that a
   bank runs the recursions between them (process_svf.cpp): the record's
   design (or with from, another record's of the same parameters, taken
   over), its memory carried over a change of Q or gain; and after the
   block, a memory that is no longer finite started again from silence */
sorvane::Svf sorvane_svf_arg_design(t_sorvane *x, const t_sorvane *from = nullptr);
void sorvane_svf_settle(t_sorvane *x);

/* and of the signal variant's block: the record's design for these
   parameters; the coefficients of each sample of n <= CHUNK samples of
   frequencies freq at Q q and gain gain; and n samples sample by sample,
   the memory left in the record unsettled, each sample's design kept in
   k, or with designed taken from k (where another record of the same
   parameters has kept them) */
struct SvfCoefs {
    double d[CHUNK], c1[CHUNK], c2[CHUNK], m11[CHUNK], m22[CHUNK], b1[CHUNK], b2[CHUNK];
    sorvane::Svf at(t_int i) const { return {d[i], c1[i], c2[i], m11[i], m22[i], b1[i], b2[i]}; }
    void put(t_int i, const sorvane::Svf &v)
    {
        d[i] = v.d, c1[i] = v.c1, c2[i] = v.c2, m11[i] = v.m11, m22[i] = v.m22;
        b1[i] = v.b1, b2[i] = v.b2;
    }
};
const sorvane::Svf &sorvane_svf_coefs(t_sorvane *x, t_float freq, t_float q, t_float gain);
/* at a block's start, the memory requalified where the type has changed;
   whether freq[0 .. n - 1] steps on from f0 without a jump of the kind
   that requalifies the memory */
void sorvane_svf_retype(t_sorvane *x, const t_sample *freq, const t_sample *q,
    const t_sample *gain);
bool sorvane_svf_smooth(t_float f0, const t_sample *freq, t_int n);
void sorvane_svf_chunk_coefs(SvfCoefs &k, const t_sorvane *x, const t_sample *freq,
    t_sample q, t_sample gain, t_int n);
void sorvane_svf_samples(t_sorvane *x, const t_sample *in, const t_sample *freq,
    const t_sample *q, const t_sample *gain, t_sample *out, t_int n, SvfCoefs &k,
    bool designed);

extern "C" {
/* control variant, nchans > 1 channels of n samples each, laid one after
   the other in the input and the output (5 words: input, output, n,
   nchans, the object) */
t_int *sorvane_arg_bank_perform(t_int *w);
/* signal variant, the same with frequency, Q and gain shared by all
   channels (8 words: input, frequency, Q, gain, output, n, nchans, the
   object) */
t_int *sorvane_bank_perform(t_int *w);
}

#endif
