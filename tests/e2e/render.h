/* Rendering sorvane~ boxes in the real host and modelling what they must give. */
#ifndef SORVANE_RENDER_H
#define SORVANE_RENDER_H

#include <functional>
#include <string>
#include <vector>
#include "pd_host.h"
#include "reference_biquad.h"
#include "test_signals.h"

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

/* The patch every render runs: the input channels in tables i0.. (read
 * from a WAV file), played by [tabplay~] in the subpatch "dsp" from an
 * [r start], and `outs` tables o0.. as long as the inputs, written by
 * [tabwrite~] from the same start and saved once the material has passed;
 * `build` puts the boxes under test between the players and the writers. */
struct Rig {
    std::vector<std::vector<float>> in;
    int outs;
    std::function<void(Patch &d, int start, const std::vector<int> &play,
        const std::vector<int> &write)> build;
    int sr = 48000;
    std::string block;      /* the subpatch's block~ arguments; empty: none */
};

/* the rig run by host h, each output cut to the inputs' length */
Render render_rig(const Rig &rig, const Host &h = host_under_test());

/* renders every box over the material inside a subpatch with "block~ <block>"
   (empty: no block~) at sample rate sr */
Render render(const Material &m, const std::vector<Box> &boxes, int sr,
    const std::string &block = "");

using testsig::noise;

} // namespace host

#endif
