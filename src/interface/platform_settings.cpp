// SPDX-License-Identifier: MIT
// The two settings that stand in for the machine: which wave device is the
// system's default, and whether the processor has MMX.
#include "interface/decoder_state.h"
#include "platform/wave_out.h"
#include "playback/playback.h"
#include "qvraudio.h"

extern "C" QVRAUDIO_API int qvraudio_set_output_device(const char* spec) {
    if (!spec) return 0;
    return qvr::WaveOutSelect(spec);
}

extern "C" QVRAUDIO_API int qvraudio_list_output_devices(char* buffer, int bytes) {
    return qvr::WaveOutListDevices(buffer, bytes);
}

extern "C" QVRAUDIO_API int qvraudio_set_synthesis(int mmx) {
    qvr::SharedState& s = qvr::Decoder.shared;
    // The form is fixed once a stream is attached, as the processor would be.
    if (s.settings.SynthesisChosen || (mmx != 0 && mmx != 1)) return 0;
    s.routing.MmxPresent = uint8_t(mmx);
    return 1;
}

extern "C" QVRAUDIO_API int qvraudio_set_trim(int64_t skip, int64_t keep) { return qvr::ChainSetTrim(skip, keep); }

extern "C" QVRAUDIO_API int qvraudio_queue_next(const char* name, int gapless) {
    return qvr::ChainQueueNext(name, gapless);
}

extern "C" QVRAUDIO_API int32_t qvraudio_joins(int64_t* join_ms) { return qvr::ChainJoins(join_ms); }
