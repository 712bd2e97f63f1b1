// SPDX-License-Identifier: MIT
// Playing a file to the wave device with the status line and the keys.
#pragma once

#include <string>

#include "options.h"

namespace qvrplay {

enum class PlayEnd { Finished, Next, Quit, Failed };

// The default device fell back to the virtual one: say so once, when the
// first file starts playing.
void NoteVirtualFallback(bool tell);

PlayEnd PlayFile(const std::string& path, const Options& options, bool keys, bool status, std::string& reason);

}  // namespace qvrplay
