// SPDX-License-Identifier: MIT
// The processor's instruction-set extensions, for the forms chosen at run
// time. Each answer includes the operating system's support for the wider
// registers, and is false on processors other than x86.
#pragma once

#include <cstdint>

namespace qvr {

bool CpuHasSse2();
bool CpuHasAvx2();
bool CpuHasBmi2();

// The same answers as flags, for the dispatch tables of the stages.
inline constexpr uint32_t kCpuSse2 = 1u << 0;
inline constexpr uint32_t kCpuAvx2 = 1u << 1;
inline constexpr uint32_t kCpuBmi2 = 1u << 2;
uint32_t CpuFeatureFlags();

}  // namespace qvr
