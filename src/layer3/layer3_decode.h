// The Layer III branch of the decode routines, run after the header and CRC
// word: side information, main data, and per granule the hybrid stage with
// its routing to synthesis. half_rate: the DecodeFrameHalf routing.
// Returns 0 when the stream ended after the side information, else 1.
#pragma once

namespace qvr {

int Layer3DecodeFrame(bool half_rate);

}  // namespace qvr
