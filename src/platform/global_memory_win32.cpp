// SPDX-License-Identifier: MIT
// Global heap blocks: GlobalAlloc, locked with GlobalLock for their life.
#include "platform/system.h"

#include <windows.h>

namespace qvr {

void* GlobalBlockAlloc(size_t bytes) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE | GMEM_ZEROINIT, bytes);
    if (!handle) return nullptr;
    void* block = GlobalLock(handle);
    if (!block) GlobalFree(handle);
    return block;
}

void GlobalBlockFree(void* block) {
    if (!block) return;
    HGLOBAL handle = GlobalHandle(block);
    if (!handle) return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

}  // namespace qvr
