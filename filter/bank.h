/* sorvane~: the channels of a multichannel control-variant object in the
 * lanes of vectors. */
#ifndef SORVANE_BANK_H
#define SORVANE_BANK_H

#include "sorvane~.h"

extern "C" {
/* control variant, nchans > 1 channels of n samples each, laid one after
   the other in the input and the output (5 words: input, output, n,
   nchans, the object) */
t_int *sorvane_arg_bank_perform(t_int *w);
}

#endif
