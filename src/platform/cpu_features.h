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

// The same answers as bits, for the dispatch tables: a test masks them to
// force a portable or narrower form.
enum CpuFeature : uint32_t {
    kCpuSse2 = 1u << 0,
    kCpuAvx2 = 1u << 1,
    kCpuBmi2 = 1u << 2,
};
uint32_t CpuFeatures();

}  // namespace qvr
