/* The host's own code: compiled with the host's flags, untouched by ours. */
#ifndef __FAST_MATH__
#error "the host's own code lost its fast-math flags"
#endif
float host_gain(float x, float g) { return x * g; }
