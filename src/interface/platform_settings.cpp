// SPDX-License-Identifier: MIT
// The two settings that stand in for the machine: which wave device is the
// system's default, and whether the processor has MMX (or the precise form).
#include "interface/decoder_state.h"
#include "platform/wave_out.h"
#include "qvraudio.h"

extern "C" QVRAUDIO_API int qvraudio_set_output_device(const char* spec) {
    if (!spec) return 0;
    return qvr::WaveOutSelect(spec);
}

extern "C" QVRAUDIO_API int qvraudio_set_synthesis(int mmx) {
    qvr::SharedState& s = qvr::Decoder.shared;
    // The form is fixed once a stream is attached, as the processor would be.
    if (s.settings.SynthesisChosen || mmx < 0 || mmx > 2) return 0;
    s.routing.MmxPresent = uint8_t(mmx == 1);
    s.routing.PreciseSynthesis = uint8_t(mmx == 2);
    return 1;
}
