// SPDX-License-Identifier: MIT
// The choice of the Layer I/II forms from the processor's features.
#include "layer12/layer12_forms.h"

#include "layer12/layer12_state.h"
#include "platform/cpu_features.h"

namespace qvr {

L12Forms L12FormsFor(uint32_t cpu) {
    L12Forms f = kL12PortableForms;
    if (cpu & kCpuBmi2) {
        f.layer1_read_codes = Layer1ReadCodesBmi2;
        f.layer2_read_codes = Layer2ReadCodesBmi2;
    }
    if (cpu & kCpuAvx2) {
        f.layer1_requantise = Layer1RequantiseAvx2;
        f.layer2_requantise = Layer2RequantiseAvx2;
    }
    return f;
}

void L12FormsChoose(Layer12State& l, uint32_t cpu) { l.forms = L12FormsFor(cpu); }

}  // namespace qvr
