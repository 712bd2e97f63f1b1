// SPDX-License-Identifier: MIT
// The list of conformance streams in ../shared/vectors, with what each
// stream's first header says.
#include "support/conformance_streams.h"

namespace qvrtest {

const std::vector<ConformanceStream>& ConformanceStreams() {
    // The header fields agree with ffprobe and with the streams' README.
    static const std::vector<ConformanceStream> streams = {
        {"l1-fl1", 0, 1, 1, 32000, 0, 384, 32, 0xFFFE, 8},
        {"l1-fl2", 0, 1, 1, 44100, 1, 384, 32, 0xFFFE, 8},
        {"l1-fl3", 0, 1, 1, 48000, 1, 384, 32, 0xFFFE, 8},
        {"l1-fl4", 0, 1, 1, 32000, 3, 32, 32, 0xFFFF, 8},
        {"l1-fl5", 0, 1, 1, 48000, 2, 448, 32, 0xFFFE, 8},
        {"l1-fl6", 0, 1, 1, 44100, 0, 384, 32, 0xFFFE, 8},
        {"l1-fl7", 0, 1, 1, 44100, 0, 384, 32, 0xFFFE, 8},
        {"l2-fl10", 0, 1, 2, 32000, 0, 192, 30, 0xFFFC, 8},
        {"l2-fl11", 0, 1, 2, 44100, 0, 192, 30, 0xFFFC, 8},
        {"l2-fl12", 0, 1, 2, 48000, 0, 192, 27, 0xFFFC, 8},
        {"l2-fl13", 0, 1, 2, 32000, 3, 32, 12, 0xFFFD, 8},
        {"l2-fl14", 0, 1, 2, 48000, 2, 384, 27, 0xFFFC, 8},
        {"l2-fl15", 0, 1, 2, 48000, 0, 384, 27, 0xFFFC, 8},
        {"l2-test32", 0, 0, 2, 24000, 0, 128, 30, 0xFFF5, 8},
        {"l3-compl", 0, 1, 3, 48000, 3, 64, 32, 0xFFFB, 8},
        {"l3-he_32khz", 0, 1, 3, 32000, 3, 32, 32, 0xFFFB, 8},
        {"l3-he_free", 0, 1, 3, 44100, 0, 0, 32, 0xFFFB, 8},
        {"l3-he_mode", 0, 1, 3, 44100, 3, 128, 32, 0xFFFB, 8},
        // Frames 5 on carry CRC words, frames 0 to 4 none.
        {"l3-hecommon", 0, 1, 3, 44100, 0, 128, 32, 0xFFFB, 8},
        {"l3-si", 0, 1, 3, 44100, 3, 64, 32, 0xFFFB, 8},
        {"l3-si_block", 0, 1, 3, 44100, 3, 64, 32, 0xFFFB, 8},
        // Frames 4 and 5 hold lines of 2 to 5 times full scale; the
        // synthesis's 16384-scaled cosines then miss by up to 15 LSB next to
        // the clipped samples.
        {"l3-si_huff", 0, 1, 3, 44100, 3, 64, 32, 0xFFFB, 16},
        {"l3-sin1k0db", 215, 1, 3, 44100, 1, 128, 32, 0xFFF, 8},
        {"M2L3_bitrate_16_all", 0, 0, 3, 16000, 3, 8, 32, 0xFFF3, 8},
        {"M2L3_bitrate_22_all", 0, 0, 3, 22050, 3, 8, 32, 0xFFF3, 8},
        {"M2L3_compl24", 0, 0, 3, 24000, 3, 128, 32, 0xFFF3, 8},
    };
    return streams;
}

std::vector<ConformanceStream> ConformanceStreamsOfLayers(int first, int last, bool with_free_format) {
    std::vector<ConformanceStream> out;
    for (const ConformanceStream& s : ConformanceStreams()) {
        if (s.layer < first || s.layer > last) continue;
        if (!with_free_format && s.kbps == 0) continue;
        out.push_back(s);
    }
    return out;
}

int32_t SamplingFrequencyIndex(const ConformanceStream& s) {
    switch (s.rate_hz) {
        case 44100:
        case 22050: return 0;
        case 48000:
        case 24000: return 1;
        default: return 2;
    }
}

}  // namespace qvrtest
