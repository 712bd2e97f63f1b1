// SPDX-License-Identifier: MIT
// The choice of the Layer III forms from the processor's features.
#include "layer3/layer3_forms.h"

#include "layer3/layer3_state.h"
#include "platform/cpu_features.h"

namespace qvr {

L3Forms L3FormsFor(uint32_t cpu) {
    L3Forms f = kL3PortableForms;
    if (cpu & kCpuAvx2) {
        f.scale_lines = L3ScaleLinesAvx2;
        f.imdct_long = L3ImdctLongAvx2;
        f.hybrid_long = L3HybridLongAvx2;
    }
    return f;
}

void L3FormsChoose(Layer3State& l3, uint32_t cpu) { l3.forms = L3FormsFor(cpu); }

}  // namespace qvr
