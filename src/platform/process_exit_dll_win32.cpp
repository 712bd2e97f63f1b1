// SPDX-License-Identifier: MIT
// The process-exit hook of the DLL: none. A DLL's exit handlers run from its
// entry function after the process has ended every other thread, perhaps
// inside the device or the stream library; playback is not stopped then, and
// FreeLibrary ends it through the entry function.
#include "platform/system.h"

namespace qvr {

void AtProcessExit(void (*)()) {}

}  // namespace qvr
