// SPDX-License-Identifier: MIT
// Opening and closing the named stream through the stream library.
#include "interface/stream_lib.h"

#include "interface/decoder_state.h"

namespace qvr {

void StreamOpenByName() {
    SharedState& s = Decoder.shared;
    s.stream.StreamHandle =
        StreamLib().Open(s.stream.StreamName, s.stream.SystemStreamMode ? kSystemStreamSelector : 0u);
}

void StreamClose() {
    StreamLib().Close();
    Decoder.shared.stream.StreamHandle = -1;
}

}  // namespace qvr
