// SPDX-License-Identifier: MIT
// The processor probe: the MMX feature bit of CPUID on x86, none elsewhere.
#include "platform/system.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace qvr {

int ProbeMmx() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    return (edx & bit_MMX) ? 1 : 0;
#else
    return 0;
#endif
}

}  // namespace qvr
