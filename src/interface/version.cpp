// SPDX-License-Identifier: MIT
// The library's release, for hosts that want to know which one they loaded;
// exported beside the platform settings, outside the ordinal table.
#include "qvraudio.h"

extern "C" QVRAUDIO_API const char* qvraudio_version(void) { return QVRAUDIO_VERSION_STRING; }
