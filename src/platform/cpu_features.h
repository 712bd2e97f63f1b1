// SPDX-License-Identifier: MIT
// The processor's instruction-set extensions, for the forms chosen at run
// time. Each answer includes the operating system's support for the wider
// registers, and is false on processors other than x86.
#pragma once

namespace qvr {

bool CpuHasSse2();
bool CpuHasAvx2();
bool CpuHasBmi2();

}  // namespace qvr
