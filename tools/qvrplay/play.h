// Playing a file to the wave device with the status line and the keys.
#pragma once

#include <string>

#include "options.h"

namespace qvrplay {

enum class PlayEnd { Finished, Next, Quit, Failed };

PlayEnd PlayFile(const std::string& path, const Options& options, bool keys, bool status,
                 std::string& reason);

}  // namespace qvrplay
