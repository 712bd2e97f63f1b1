// Placeholders until the Layer I/II stages land; delete each as it is written.
#include "layer12/decode_routines.h"
#include "layer12/layer12_state.h"
#include "layer12/layer2_tables.h"

namespace qvr {
const Layer2AllocTable kLayer2AllocTables[5] = {{27, {}}, {30, {}}, {8, {}}, {12, {}}, {30, {}}};
void Layer12Reset() {}
int DecodeFrameFull() { return 0; }
int DecodeFrameHalf() { return 0; }
int DecodeFrameInterpolated() { return 0; }
}  // namespace qvr
