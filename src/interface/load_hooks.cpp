// SPDX-License-Identifier: MIT
// Load and unload of a shared object or a program: constructor and destructor.
#include "interface/entry_points.h"

namespace qvr {
namespace {

__attribute__((constructor)) void LibraryLoad() { LibraryAttach(); }
__attribute__((destructor)) void LibraryUnload() { LibraryDetach(); }

}  // namespace
}  // namespace qvr
