/* sorvane~: the design out in the open (design_out.cpp): the message
 * outlet's "coeffs", "response" and "plot", the readings of the third inlet
 * ("q", "bw", "slope", -bw, -slope) and what the processing chain needs for
 * them.  Host glue, internal to the module. */
#ifndef SORVANE_DESIGN_OUT_H
#define SORVANE_DESIGN_OUT_H

#include "sorvane~.h"

/* a function or variable of the host, looked up by name (sorvane~.cpp);
   null where the host has none of that name */
void *sorvane_hostsym(const char *name);

/* the messages of both classes */
void sorvane_design_out_methods(t_class *c);

/* the reading that a creation flag names ("-bw", "-slope"), or -1 */
int sorvane_reading_flag(const char *name);

/* after the type or the reading has changed: a type without the reading
   asked for posts one line, once for each such pair */
void sorvane_reading_note(t_sorvane *x);

/* At a DSP start, where the third inlet is read other than as Q: the
 * signal variant's Q for a block routine that reads freq, q and gain of n
 * samples (a vector of the mapped Qs, filled by a routine added here just
 * before it; q itself when read as Q), `first` for the object's own
 * channel; the control variant's Q for the block, mapped from the record;
 * and after the block routines, the third inlet's value put back. */
t_sample *sorvane_reading_signal(t_sorvane *x, t_sample *freq, t_sample *q,
    t_sample *gain, int n, bool first);
void sorvane_reading_control(t_sorvane *x);
void sorvane_reading_end(t_sorvane *x);
void sorvane_reading_free(t_sorvane *x);

#endif
