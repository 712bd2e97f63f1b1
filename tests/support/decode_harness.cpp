// SPDX-License-Identifier: MIT
// Decoding without playback for tests: a scripted stream, the decode routine
// called frame by frame, all PCM collected.
#include "support/decode_harness.h"

#include <optional>

#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "frame/decode_routines.h"
#include "support/scripted_stream.h"
#include "support/test_support.h"
#include "interface/stream_lib.h"
#include "qvrsys.h"
#include "support/global_stages.h"

namespace qvrtest {

// Decodes a byte vector outside playback and gathers the PCM, by setting up the one global
// decoder, calling its decode routine directly and restoring part of its settings afterwards.
// DecodeSession puts a scripted stream in place, sets the synthesis flags and reads the first
// header; DecodeBytes then runs the session's routine until it returns 0 or the frame limit is
// reached. Because the decoder is global, sessions must not overlap. StreamLibraryBytes stands
// apart and goes through the stream library's imports instead.
struct DecodeSession::State {
    ScriptedStream script;
    std::optional<ScriptedStreamScope> scope;
    uint8_t saved_mmx = 0;
    uint8_t saved_precise = 0;
};

DecodeSession::DecodeSession(const std::vector<uint8_t>& stream, const DecodeOptions& options)
    : state_(std::make_unique<State>()) {
    using namespace qvr;
    state_->script.data = stream;
    state_->script.max_read = options.max_read;
    // The stream must be in place before AudioResetStream and DecoderStart below. The scope is
    // declared after the script in State, so it is also destroyed before it.
    state_->scope.emplace(state_->script);
    SharedState& s = Decoder.shared;
    state_->saved_mmx = s.routing.MmxPresent;
    state_->saved_precise = s.routing.PreciseSynthesis;
    // The two flags exclude each other: option 1 gives 1 and 0, option 2 gives 0 and 1, and option
    // 0 clears both.
    s.routing.MmxPresent = uint8_t(options.mmx == 1);
    s.routing.PreciseSynthesis = uint8_t(options.mmx == 2);
    AudioResetStream(0);
    SetOutputChannels(options.channel_mode);
    Decoder.synth.interp.InterpolationCarry = 0;
    Resets();
    DecoderStart();
    routine = options.routine == Routine::Full   ? DecodeFrameFull
              : options.routine == Routine::Half ? DecodeFrameHalf
                                                 : DecodeFrameInterpolated;
}

// The synthesis flags return to their saved values, but the channel mode goes to 2 whatever it was
// before. The scripted stream is still attached here, since state_ is released after this body.
DecodeSession::~DecodeSession() {
    qvr::Decoder.shared.routing.MmxPresent = state_->saved_mmx;
    qvr::Decoder.shared.routing.PreciseSynthesis = state_->saved_precise;
    qvr::SetOutputChannels(2);
}

DecodeResult DecodeBytes(const std::vector<uint8_t>& stream, const DecodeOptions& options) {
    using namespace qvr;
    DecodeSession session(stream, options);
    SharedState& s = Decoder.shared;
    DecodeResult result;
    result.sample_rate = HeaderSampleRate();
    const bool one = s.routing.SingleChannelOutput || !StreamHasTwoChannels();
    result.channels = one ? 1 : 2;
    int (*routine)() = session.routine;
    static int16_t buffer[4608 + 64];
    static float wide[4608 + 64];
    for (;;) {
        if (options.max_frames && result.frames >= options.max_frames) break;
        // With the position back at 0 before each call, n is what that one call wrote.
        Decoder.shared.pcm.PcmBuffer = buffer;
        Decoder.shared.pcm.PcmWritePosition = 0;
        Decoder.shared.pcm.WideBuffer = options.wide ? wide : nullptr;
        const int taken = routine();
        const int32_t n = Decoder.shared.pcm.PcmWritePosition;
        // PCM from the call that returns 0 is kept too, though it adds nothing to frames or
        // advances, so the advances can sum to less than the PCM size.
        result.pcm.insert(result.pcm.end(), buffer, buffer + n);
        if (options.wide) result.wide.insert(result.wide.end(), wide, wide + n);
        if (!taken) break;
        ++result.frames;
        result.advances.push_back(n);
    }
    Decoder.shared.pcm.WideBuffer = nullptr;
    return result;
}

std::vector<uint8_t> StreamLibraryBytes(const std::string& path) {
    auto classify = reinterpret_cast<int32_t(QVRSYS_CALL*)(const char*, int32_t)>(qvr::StreamLibImport(46));
    auto open = reinterpret_cast<int32_t(QVRSYS_CALL*)(const char*, uint32_t)>(qvr::StreamLibImport(38));
    auto read = reinterpret_cast<int32_t(QVRSYS_CALL*)(void*, int32_t)>(qvr::StreamLibImport(39));
    auto close = reinterpret_cast<int32_t(QVRSYS_CALL*)()>(qvr::StreamLibImport(31));
    std::vector<uint8_t> bytes;
    const int32_t kind = classify(path.c_str(), 0);
    // These kinds yield an empty result without the file being opened.
    if (kind == 1 || kind == 3 || kind == -1) return bytes;
    if (open(path.c_str(), kind == 2 ? 0x88888889u : 0u) == -1) return bytes;
    uint8_t block[65536];
    // A negative count ends the loop just as 0 does, and the bytes gathered so far are returned.
    for (int32_t n; (n = read(block, sizeof block)) > 0;) bytes.insert(bytes.end(), block, block + n);
    close();
    return bytes;
}

DecodeResult DecodeFile(const std::string& path, const DecodeOptions& options) {
    return DecodeBytes(ReadFile(path), options);
}

}  // namespace qvrtest
