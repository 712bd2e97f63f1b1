// Placeholders until the Layer III stages land; delete each as it is written.
#include "layer3/layer3_decode.h"
#include "layer3/layer3_state.h"

namespace qvr {
void L3StateReset() {}
void ReservoirReset() {}
int Layer3DecodeFrame(bool) { return 1; }
}  // namespace qvr
