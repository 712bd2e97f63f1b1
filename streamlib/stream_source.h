// SPDX-License-Identifier: MIT
// The source: one file classified, opened and delivered as an MPEG audio
// elementary stream, whichever form it has on disk. The operations behind
// the ordinals; all take the source lock themselves.
#pragma once

#include <cstdint>

#include "qvrsys.h"

namespace qvr::sys {

// Kinds, as the decoder reads them.
constexpr int32_t kKindUnreadable = QVRSYS_KIND_UNREADABLE;
constexpr int32_t kKindPlainAudio = QVRSYS_KIND_AUDIO;
constexpr int32_t kKindSystemNoAudio = QVRSYS_KIND_SYSTEM_NO_AUDIO;
constexpr int32_t kKindSystemAudio = QVRSYS_KIND_SYSTEM;
constexpr int32_t kKindNotAudio = QVRSYS_KIND_NOT_AUDIO;

int32_t SourceClassify(const char* name);
// A handle value (1 and up), or -1 when the file has no audio to deliver.
int32_t SourceOpen(const char* name);
int32_t SourceRead(void* buffer, int32_t bytes);
int32_t SourceClose();
uint32_t SourceBuffered();
intptr_t SourceCommand(intptr_t a, intptr_t b);
// What is known of the open stream (query 8), null when none is open. Built
// at the first call, with the frame scan when it needs one.
const QvrsysFacts* SourceFacts();
// 16-bit synchronisation word of the last system stream classified or
// opened, 0 when it has none.
uint32_t SourceSyncWord();
// The reason for the last refusal, "" after a success; never null.
const char* SourceLastError();
int32_t SourceSetState(int32_t code);

}  // namespace qvr::sys
