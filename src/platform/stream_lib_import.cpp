// SPDX-License-Identifier: MIT
// The stream library's operations through its ordinal resolver.
#include "platform/stream_lib.h"

namespace qvr {

void* StreamLibImport(int ordinal) { return qvrsys_ordinal(ordinal); }

}  // namespace qvr
