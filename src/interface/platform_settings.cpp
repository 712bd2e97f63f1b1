// SPDX-License-Identifier: MIT
// The two settings that stand in for the machine: which wave device is the
// system's default, whether the processor has MMX (or the precise form), and
// the wide output of conversions.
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

extern "C" QVRAUDIO_API int qvraudio_set_wide_output(float* buffer, int samples) {
    static_assert(QVR_WIDE_OUTPUT_SAMPLES == qvr::kWaveAreaSamples, "the area a decode-only buffer may fill");
    if (buffer && samples < QVR_WIDE_OUTPUT_SAMPLES) return 0;
    qvr::Decoder.shared.settings.WideOutput = buffer;
    return 1;
}

extern "C" QVRAUDIO_API int qvraudio_set_synthesis(int mmx) {
    qvr::SharedState& s = qvr::Decoder.shared;
    // The form is fixed once a stream is attached, as the processor would be.
    if (s.settings.SynthesisChosen || mmx < 0 || mmx > 2) return 0;
    s.routing.MmxPresent = uint8_t(mmx == 1);
    s.routing.PreciseSynthesis = uint8_t(mmx == 2);
    return 1;
}

extern "C" QVRAUDIO_API int qvraudio_set_trim(int64_t skip, int64_t keep) { return qvr::ChainSetTrim(skip, keep); }

extern "C" QVRAUDIO_API int qvraudio_queue_next(const char* name, int gapless) {
    return qvr::ChainQueueNext(name, gapless);
}

extern "C" QVRAUDIO_API int32_t qvraudio_joins(int64_t* join_ms) { return qvr::ChainJoins(join_ms); }
