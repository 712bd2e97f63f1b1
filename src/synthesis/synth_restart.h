// SPDX-License-Identifier: MIT
// The restart of the synthesis ring positions, shared by both forms: a
// stream entry point or a flush requests it, the first synthesis call of
// either form after that takes it.
#pragma once

namespace qvr {

struct SynthesisState;

void SynthRestartRequest(SynthesisState& s);
// Takes a pending restart: both channels of both forms, so that each
// channel's next block uses the first slot.
void SynthRestartIfPending(SynthesisState& s);

}  // namespace qvr
