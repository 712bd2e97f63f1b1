// SPDX-License-Identifier: MIT
// The metadata frame some encoders put first: Xing/Info (with LAME's
// extension) or VBRI. What it claims about the stream, checked only against
// itself here; the source checks it against the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame_sniff.h"
#include "replay_gain.h"

namespace qvr::sys {

struct VbrHeader {
    int32_t source = 0;                                // QVRSYS_FRAMES_XING or _VBRI; 0 when there is none
    int64_t frames = -1;                               // audio frames after this one, -1 not given
    int64_t bytes = -1;                                // stream bytes from this frame on, -1 not given
    bool vbr = false;                                  // "Xing" or VBRI; "Info" marks a constant bit rate
    int32_t encoder_delay = -1, encoder_padding = -1;  // LAME extension, -1 absent
    ReplayGain replay_gain;                            // LAME extension
};

// Reads the metadata frame at p (n bytes held, h its parsed header). False
// when there is none or its fields do not hold together (a table running
// past the frame, a seek table that goes backwards, a LAME extension whose
// checksum is wrong); *out is then left empty.
bool VbrParse(const uint8_t* p, size_t n, const SniffHeader& h, VbrHeader* out);

}  // namespace qvr::sys
