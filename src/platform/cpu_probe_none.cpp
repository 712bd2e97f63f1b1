// SPDX-License-Identifier: MIT
// The processor probe of the floating-point test build: as a processor
// without MMX, so the floating-point synthesis runs on any machine.
#include "platform/system.h"

namespace qvr {

int ProbeMmx() { return 0; }

}  // namespace qvr
