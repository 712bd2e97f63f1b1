// The playback subsystem's record in DecoderState: wave buffers and device
// format, the free-buffer ring and queue state, echo, capture, monitoring.
#pragma once

#include <cstdint>

namespace qvr {

struct PlaybackState {
    int32_t placeholder = 0;
};

}  // namespace qvr
