/* sorvane~: the table of response types.  Everything that lists the types
 * derives from it: the type codes, their names (messages, arguments, the
 * response printer), whether the design reads the gain, and the build's
 * routines for each type; tests/unit/type_table_test.cpp checks the help
 * patch, the examples and the tools against it.
 *
 * A row: code (public: "type N", the third creation argument; a new type
 * takes the next code), name in the enum, message name, whether the
 * design reads the gain (dB), and the analog prototype H(s) whose bilinear
 * transform the design forms (sorvane::design_type holds the coefficients;
 * A is the level 10^(gain/40)).  The rows are in the order in which the
 * messages are registered and names looked up (allpass before notch); the
 * codes, each once, run from 0 to the number of rows less one. */
#ifndef SORVANE_TYPES_H
#define SORVANE_TYPES_H

#define SORVANE_TYPES(X) \
    X(0, LOWPASS,   lowpass,   0, "1 / (s^2 + s/Q + 1)") \
    X(1, HIGHPASS,  highpass,  0, "s^2 / (s^2 + s/Q + 1)") \
    X(2, BANDPASS,  bandpass,  0, "s / (s^2 + s/Q + 1)") \
    X(4, ALLPASS,   allpass,   0, "(s^2 - s/Q + 1) / (s^2 + s/Q + 1)") \
    X(3, NOTCH,     notch,     0, "(s^2 + 1) / (s^2 + s/Q + 1)") \
    X(5, PEAKING,   peaking,   1, "(s^2 + s A/Q + 1) / (s^2 + s/(A Q) + 1)") \
    X(6, LOWSHELF,  lowshelf,  1, "A (s^2 + s sqrt(A)/Q + A) / (A s^2 + s sqrt(A)/Q + 1)") \
    X(7, HIGHSHELF, highshelf, 1, "A (A s^2 + s sqrt(A)/Q + 1) / (s^2 + s sqrt(A)/Q + A)")

#endif
