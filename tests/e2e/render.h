/* Rendering sorvane~ boxes in the real host and modelling what they must give. */
#ifndef SORVANE_RENDER_H
#define SORVANE_RENDER_H

#include <string>
#include <vector>
#include "pd_host.h"
#include "reference_biquad.h"

namespace host {

/* something sent to a box's inlet at a time in ms */
struct Event {
    double ms;
    int inlet;
    std::string text;   /* a float or a selector */
};

struct Box {
    std::string args;           /* creation arguments */
    std::vector<Event> events;
};

struct Material {
    std::vector<float> in, freq, q, gain;   /* parameter signals: signal boxes only */
};

struct Render {
    Run run;
    std::vector<std::vector<float>> out;    /* one vector per box */
};

/* renders every box over the material inside a subpatch with "block~ <block>"
   (empty: no block~) at sample rate sr */
Render render(const Material &m, const std::vector<Box> &boxes, int sr,
    const std::string &block = "");

/* deterministic test material */
std::vector<float> noise(size_t n, unsigned seed, float amp = 1);

} // namespace host

#endif
