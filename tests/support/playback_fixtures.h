// SPDX-License-Identifier: MIT
// Helpers of the playback tests: a decode routine stand-in that numbers its
// samples and checks where it writes, the buffer invariant, a fixture that
// leaves the library closed and at its defaults between tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/scripted_stream.h"

namespace qvrtest {

// What the stand-in routine does: every call writes `samples` samples at the
// write position and reports `layer` in the header; after `frames` calls it
// writes `tail_samples` more and returns 0 (the end of the data). The first
// `empty_first` calls write nothing, as frames without PCM do.
struct FakeDecodeScript {
    int32_t samples = 2304;
    int32_t layer = 2;
    int64_t frames = 100;
    int32_t tail_samples = 0;
    int32_t empty_first = 0;
};

// Makes the stand-in the decode routine, with its sample counter at 0.
void FakeDecodeInstall(const FakeDecodeScript& script);
int FakeDecodeRoutine();
int64_t FakeDecodeCalls();
// Calls that wrote into a buffer queued on the device or waiting in the
// ring, or that would have written past a PCM area.
int64_t FakeDecodeViolations();
// Calls that wrote into wave buffer i's PCM area.
int64_t FakeDecodeWritesInto(int buffer);
// The value of the stand-in's sample number k, and the first n of them.
int16_t FakePcmValue(int64_t k);
std::vector<int16_t> FakePcmSequence(int64_t n);

// Puts checking wrappers around the decode routine just chosen (DecodeFrame
// Full, Half or Interpolated), holding the worker while it swaps them: each
// call is checked to write into a buffer in the worker's or the caller's
// hands, with room for a whole frame, and to write no more than one frame.
void CheckedRoutineInstall();
int64_t CheckedRoutineCalls();
int64_t CheckedRoutineViolations();
void CheckedRoutineCountersReset();

// Silent MPEG-1 Layer II frames, 44.1 kHz, 128 kbit/s, 417 bytes each;
// stereo, or single channel when mono.
std::vector<uint8_t> SilentLayer2Stream(int frames, bool mono = false);

// "" when the ring, the buffer places and the queued count agree: every ring
// entry is one of the 40 buffers, marked as in the ring, none twice, every
// buffer marked as in the ring is in it once, and as many are marked as on
// the device as are counted queued. Otherwise what is wrong.
std::string PlaybackInvariantViolation();

// Waits until the end of the data has drained (the end flag set, nothing
// queued on the device, the worker idle); false when it does not within the
// bound. Not a timing assertion: the bound only keeps a fault from hanging.
bool PlaybackWaitDrained(int seconds = 120);

// The PCM the virtual device took since capture was switched on.
std::vector<int16_t> DevicePcm();

// Closes playback and puts every setting back to its default.
void PlaybackReset();

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts `script` in place of the stream library for the rest of the test.
    void UseScript();
    // A scripted stream of silent frames, AudioResetStream, AudioInitialise,
    // then the stand-in routine as decode routine.
    void PrepareFake(const FakeDecodeScript& fake, int frames = 64);

    ScriptedStream script;
    std::optional<ScriptedStreamScope> scope;
    uint8_t saved_mmx_ = 0;  // the synthesis form, put back after each test
};

}  // namespace qvrtest
