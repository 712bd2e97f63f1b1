// SPDX-License-Identifier: MIT
// Opening and closing the named stream through the stream library.
#include "interface/stream_lib.h"

#include "interface/decoder_state.h"

namespace qvr {

void StreamOpenByName() {
    SharedState& s = Decoder.shared;
    s.StreamHandle = StreamLib().Open(s.StreamName, s.SystemStreamMode ? kSystemStreamSelector : 0u);
}

void StreamClose() {
    StreamLib().Close();
    Decoder.shared.StreamHandle = -1;
}

}  // namespace qvr
