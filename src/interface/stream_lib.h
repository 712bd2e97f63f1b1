// SPDX-License-Identifier: MIT
// The stream library behind the stream entry points: opening and closing the
// named stream. The imported operations are platform/stream_lib.h.
#pragma once

#include "platform/stream_lib.h"

namespace qvr {

void StreamOpenByName();
void StreamClose();

}  // namespace qvr
