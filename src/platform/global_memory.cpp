// SPDX-License-Identifier: MIT
// Global heap blocks: on the C++ heap, zeroed.
#include "platform/system.h"

#include <new>

namespace qvr {

void* GlobalBlockAlloc(size_t bytes) { return new (std::nothrow) unsigned char[bytes](); }

void GlobalBlockFree(void* block) { delete[] static_cast<unsigned char*>(block); }

}  // namespace qvr
