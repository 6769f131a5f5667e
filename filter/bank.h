/* sorvane~: the channels of a multichannel object in the lanes of vectors:
 * the control variant's, and the signal variant's when its parameters are
 * shared by all channels. */
#ifndef SORVANE_BANK_H
#define SORVANE_BANK_H

#include "sorvane~.h"

enum {
    BANK_VECTORS,   /* four lanes, two vectors in flight (copies for AVX2 and any CPU) */
    BANK_AVX512     /* eight lanes, two vectors in flight (x86-64 with AVX-512) */
};
/* use that kind of routine from now on, if this build and CPU have it */
bool sorvane_bank_use(int kind);
/* at setup: the fastest this CPU runs */
void sorvane_bank_setup(void);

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
