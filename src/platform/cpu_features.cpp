// SPDX-License-Identifier: MIT
// The processor's SSE2, AVX2 and BMI2 support, with the operating system's
// support for the wider registers; false on other processors.
#include "platform/cpu_features.h"

namespace qvr {

#if defined(__x86_64__) || defined(__i386__)
bool CpuHasSse2() {
#if defined(__x86_64__) || defined(__SSE2__)
    return true;
#else
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#endif
}

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

bool CpuHasBmi2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2");
}
#else
bool CpuHasSse2() { return false; }
bool CpuHasAvx2() { return false; }
bool CpuHasBmi2() { return false; }
#endif

}  // namespace qvr
