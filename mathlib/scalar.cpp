/* Scalar functions of the float library. */
#include "sorvane_mathlib.h"
