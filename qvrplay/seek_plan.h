// SPDX-License-Identifier: MIT
// Where to seek so that decoding starts exactly at a frame.
//
// After a seek the Layer III decoder has an empty main-data reservoir: every
// frame whose main data begins in earlier frames yields no PCM, and at low
// bit rates that is several frames. Starting a few frames early, where the
// reservoir fills in time, and knowing which frame the first PCM belongs to
// puts the output where it was asked for.
#pragma once

#include <string>

#include "status.h"

namespace qvrplay {

struct SeekPlan {
    long long seek_frame = 0;   // the frame to position the input at
    long long first_frame = 0;  // the frame the first PCM after the seek belongs to
};

// Reads the frames' side information from the file itself; without it (a
// pipe, not Layer III, a frame that cannot be read) the plan is frame
// itself, and first_frame a guess.
SeekPlan PlanSeek(const StreamFacts& facts, long long frame);

// The frame count the file's Xing/Info frame gives, read from the file
// itself (the library keeps its own count where it does not believe that
// one); -1 when there is none.
long long HeaderFrameCount(const StreamFacts& facts);

}  // namespace qvrplay
