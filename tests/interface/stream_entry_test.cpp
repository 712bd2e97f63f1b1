// SPDX-License-Identifier: MIT
// The stream entry points, the ordinal table and load/unload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "qvraudio.h"
#include "support/scripted_stream.h"
#include "support/case_names.h"
#include "support/global_stages.h"

namespace {

using qvr::Decoder;
using qvrtest::ScriptedStream;
using qvrtest::ScriptedStreamScope;

TEST(OrdinalTable, AnswersExactlyOrdinals61To83) {
    for (int n : {-1, 0, 1, 60, 84, 100}) EXPECT_EQ(qvraudio_ordinal(n), nullptr) << "ordinal " << n;
    for (int n = 61; n <= 83; ++n) {
        // Each ordinal is compared with all lower ones, so two ordinals sharing one function would
        // be noticed.
        EXPECT_NE(qvraudio_ordinal(n), nullptr) << "ordinal " << n;
        for (int m = 61; m < n; ++m) EXPECT_NE(qvraudio_ordinal(n), qvraudio_ordinal(m)) << n << " vs " << m;
    }
    // Two entries are tied to their functions, since a table shifted by one place could still be
    // complete and free of duplicates.
    EXPECT_EQ(qvraudio_ordinal(67), reinterpret_cast<void*>(&qvr::AudioOpenStream));
    EXPECT_EQ(qvraudio_ordinal(82), reinterpret_cast<void*>(&qvr::AudioControl));
}

// What the scripted library reports about a source, and what opening it must produce. An expected
// result of 0 means the source is refused; the sync and mode columns are then not checked.
struct KindCase {
    int32_t kind;
    intptr_t sync_query;
    int32_t expected_result;  // -2: the open result
    int32_t sync_word, sync_width, system_mode;
};

class OpenStreamKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(OpenStreamKinds, ClassifiesAndLearnsTheSyncWord) {
    const KindCase& c = GetParam();
    ScriptedStream s;
    s.kind = c.kind;
    s.sync_query = c.sync_query;
    // 7 differs from both 0 and 1, so finding it in the result and in StreamHandle shows that it
    // came from the library's open.
    s.open_result = 7;
    ScriptedStreamScope scope(s);
    const int32_t r = AudioOpenStream("stream.mp3");
    if (c.expected_result == 0) {
        EXPECT_EQ(r, 0);
        EXPECT_EQ(Decoder.shared.stream.StreamOpened, 0);
        EXPECT_TRUE(s.states.empty()) << "a refused source is not told any state";
        return;
    }
    EXPECT_EQ(r, 7);
    EXPECT_EQ(Decoder.shared.stream.StreamOpened, 1);
    EXPECT_EQ(Decoder.shared.stream.StreamHandle, 7);
    EXPECT_EQ(Decoder.shared.stream.SystemStreamMode, c.system_mode);
    EXPECT_EQ(Decoder.bits.reader.SyncWord, c.sync_word);
    EXPECT_EQ(Decoder.bits.reader.SyncWidth, c.sync_width);
    EXPECT_STREQ(Decoder.shared.stream.StreamName, "stream.mp3");
    ASSERT_EQ(s.states.size(), 1u);
    EXPECT_EQ(s.states[0], QVRSYS_STATE_NEW_STREAM);
}

// Kinds 1, 3 and -1 are refused. Only kind 2 sets the system mode and takes the word the library
// offers, 0xFFFD at 16 bits; if the library answers 0 it falls back to 0xFFF at 12 bits. Kind 4 is
// offered the same word and still keeps the default.
INSTANTIATE_TEST_SUITE_P(Kinds, OpenStreamKinds,
                         ::testing::Values(KindCase{1, 0, 0, 0, 0, 0}, KindCase{3, 0, 0, 0, 0, 0},
                                           KindCase{-1, 0, 0, 0, 0, 0}, KindCase{0, 0, -2, 0xFFF, 12, 0},
                                           KindCase{4, 0xFFFD, -2, 0xFFF, 12, 0},
                                           KindCase{2, 0xFFFD, -2, 0xFFFD, 16, 1}, KindCase{2, 0, -2, 0xFFF, 12, 1}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             // Kind 2 appears twice and GoogleTest requires unique names; the
                             // suffix separates kind_2_with_sync_word from kind_2.
                             return "kind_" + qvrtest::NumberName(info.param.kind) +
                                    (info.param.sync_query ? "_with_sync_word" : "");
                         });

TEST(OpenStream, OpenFailureStillCountsAsOpened) {
    ScriptedStream s;
    s.open_result = -1;
    ScriptedStreamScope scope(s);
    EXPECT_EQ(AudioOpenStream("missing.mp3"), -1);
    // StreamOpened does not show whether the open succeeded: it is 1 even though the library
    // returned -1. Only the returned value tells the caller.
    EXPECT_EQ(Decoder.shared.stream.StreamOpened, 1);
}

TEST(OpenStream, RefusesANameThatDoesNotFitWithNothingChanged) {
    ScriptedStream s;
    ScriptedStreamScope scope(s);
    ASSERT_EQ(AudioOpenStream("first.mp3"), 1);
    // The longest name accepted has 4095 characters, which with the terminating zero makes 4096
    // bytes. One character more is refused rather than cut short.
    const std::string fits(4095, 'a');
    const std::string too_long(4096, 'b');
    EXPECT_EQ(AudioOpenStream(too_long.c_str()), 0);
    // The refusal must come before any state is touched: the earlier stream keeps its name and
    // still counts as opened.
    EXPECT_STREQ(Decoder.shared.stream.StreamName, "first.mp3");
    EXPECT_EQ(Decoder.shared.stream.StreamOpened, 1);
    EXPECT_EQ(AudioOpenStream(nullptr), 0);
    EXPECT_EQ(AudioOpenStream(fits.c_str()), 1);
    EXPECT_EQ(std::strlen(Decoder.shared.stream.StreamName), 4095u);
}

TEST(StreamCommand, PassesThroughOnlyWhileAStreamIsOpened) {
    ScriptedStream s;
    s.command_result = 1234;
    ScriptedStreamScope scope(s);
    ASSERT_EQ(AudioOpenStream("a.mp3"), 1);
    EXPECT_EQ(AudioStreamCommand(QVRSYS_CMD_TOTAL_BYTES, 0), 1234);
    AudioResetStream(0);
    // The record is emptied after the reset, so that whatever it holds at the end can only come
    // from the command that follows.
    s.calls.clear();
    EXPECT_EQ(AudioStreamCommand(QVRSYS_CMD_TOTAL_BYTES, 0), 0);
    EXPECT_TRUE(s.calls.empty()) << "the stream library was called after AudioResetStream";
}

TEST(AttachSystemStream, KeepsPlaybackReadyAndResetsOutput) {
    ScriptedStream s;
    ScriptedStreamScope scope(s);
    Decoder.shared.control.PlaybackReady = 1;
    // The routing starts from values other than the defaults, so that the return to 0 and 2 is
    // visible. PlaybackReady is set to 1 for the opposite reason, to show that it survives.
    Decoder.shared.routing.SingleChannelOutput = 1;
    Decoder.shared.routing.OutputChannel = 0;
    AudioAttachSystemStream();
    EXPECT_EQ(Decoder.shared.control.PlaybackReady, 1);
    EXPECT_EQ(Decoder.shared.stream.StreamOpened, 1);
    EXPECT_EQ(Decoder.shared.stream.SystemStreamMode, 1);
    // The stream counts as opened although there is no handle: attaching makes no call to the
    // scripted library at all.
    EXPECT_EQ(Decoder.shared.stream.StreamHandle, -1);
    EXPECT_EQ(Decoder.shared.routing.SingleChannelOutput, 0);
    EXPECT_EQ(Decoder.shared.routing.OutputChannel, 2);
    EXPECT_TRUE(s.calls.empty());
    // Decoder is global, so the flag set by hand is cleared again for the tests that run later in
    // the process.
    Decoder.shared.control.PlaybackReady = 0;
}

TEST(BitRate, IsKbpsTimes1024OfTheCurrentHeader) {
    // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz, stereo: FF FB 90 00.
    ScriptedStream s;
    s.data.assign(4096, 0);
    const uint8_t header[4] = {0xFF, 0xFB, 0x90, 0x00};
    std::memcpy(s.data.data(), header, 4);
    ScriptedStreamScope scope(s);
    AudioResetStream(0);
    qvr::DecoderStart();
    // The factor is 1024, not 1000: 128 * 1024 = 131072 rather than 128000.
    EXPECT_EQ(AudioGetBitRate(), 131072);
    EXPECT_EQ(qvr::HeaderSampleRate(), 44100);
}

TEST(LoadUnload, AttachesCountAndTheLastDetachClosesEverything) {
    qvr::SharedState& s = Decoder.shared;
    ASSERT_GE(s.load.AttachCount, 1) << "the library attaches itself at load";
    auto* wake = s.load.WorkerWakeEvent;
    auto* thread = s.load.WorkerThread;
    // This second attach must only raise the count; the event and thread saved above have to stay
    // the same objects.
    qvr::LibraryAttach();
    EXPECT_EQ(s.load.WorkerWakeEvent, wake);
    EXPECT_EQ(s.load.WorkerThread, thread);
    qvr::LibraryDetach();
    EXPECT_EQ(s.load.WorkerWakeEvent, wake) << "one detach of two closed the handles";
    EXPECT_NE(s.load.RingLock, nullptr);
    // The count can be above 1 if something else has attached, so the test detaches exactly this
    // often and later attaches as often, leaving the library as loaded as it found it.
    const int32_t count = s.load.AttachCount;
    for (int i = 0; i < count; ++i) qvr::LibraryDetach();
    EXPECT_EQ(s.load.AttachCount, 0);
    EXPECT_EQ(s.load.WorkerThread, nullptr);
    EXPECT_EQ(s.load.WorkerWakeEvent, nullptr);
    EXPECT_EQ(s.load.RingLock, nullptr);
    for (int i = 0; i < count; ++i) qvr::LibraryAttach();
    EXPECT_NE(s.load.WorkerThread, nullptr) << "a later first attach creates the worker afresh";
    EXPECT_NE(s.load.WorkerWakeEvent, nullptr);
    EXPECT_NE(s.load.ReadGateEvent, nullptr);
}

}  // namespace
