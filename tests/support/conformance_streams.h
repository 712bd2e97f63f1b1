// SPDX-License-Identifier: MIT
// The conformance streams of ../shared/vectors: NAME.bit with its reference
// NAME.pcm, and what the first frame header of each says. The one list every
// suite that runs them takes its cases from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvrtest {

struct ConformanceStream {
    const char* name;
    size_t offset;  // byte of the first header
    int32_t id, layer, rate_hz, mode, kbps, sblimit;
    int32_t sync_word;  // learnt from the first header (0xFFF when it starts at 4m+3)
    // Largest difference from the reference that the floating-point full-rate
    // decode may show, in LSB.
    int max_lsb;
};

// In the order of the vectors' README groups: Layer I, Layer II, Layer III,
// then the low sampling frequencies.
const std::vector<ConformanceStream>& ConformanceStreams();
// Those of one layer; with_free_format false leaves out free-format streams
// (bitrate_index 0), which Layers II and III do not decode.
std::vector<ConformanceStream> ConformanceStreamsOfLayers(int first, int last, bool with_free_format = true);

// The header's sampling_frequency index of the stream's rate.
int32_t SamplingFrequencyIndex(const ConformanceStream& s);

}  // namespace qvrtest
