// Which routing case a block takes, from the stream's channel count and the
// output channel mode; shared by the Layer I/II and the Layer III routing.
#pragma once

#include <cstdint>

namespace qvr {

enum class OutputRoute { OneChannel, Mix, Stereo };

// The case, and in *channel the channel a one-channel output takes (0 or 1).
OutputRoute OutputRouteOf(int nch, int* channel);

// The MMX output modes of a route: first for channel 0 (or the one channel),
// second for channel 1 (unused for a one-channel output).
struct MmxModes {
    int32_t first;
    int32_t second;
};

constexpr MmxModes MmxModesOf(OutputRoute route, bool half) {
    switch (route) {
        case OutputRoute::Mix: return half ? MmxModes{4, 7} : MmxModes{0, 3};
        case OutputRoute::Stereo: return half ? MmxModes{5, 6} : MmxModes{1, 2};
        default: return half ? MmxModes{4, 4} : MmxModes{0, 0};
    }
}

}  // namespace qvr
