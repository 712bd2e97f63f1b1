// SPDX-License-Identifier: MIT
// The process-exit hook of a program or shared object: atexit.
#include "platform/system.h"

#include <cstdlib>

namespace qvr {

void AtProcessExit(void (*fn)()) { std::atexit(fn); }

}  // namespace qvr
