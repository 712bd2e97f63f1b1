// SPDX-License-Identifier: MIT
// Playing a file to the wave device with the status line and the keys.
#pragma once

#include <cstdint>
#include <string>

#include "options.h"

namespace qvrplay {

// Joined: the next file already plays, gaplessly, on the same device.
enum class PlayEnd { Finished, Next, Previous, Quit, Failed, Joined };

// The default device fell back to the virtual one: say so once, when the
// first file starts playing.
void NoteVirtualFallback(bool tell);

// The two files to follow gaplessly ("" none), queued two ahead so that a
// short file or a fast device does not outrun them.
struct PlayFollowers {
    std::string next, after;
    int index = 0, count = 0;  // this file's place in the list (1..count), shown when count > 1
};
// joined: the library went on with path by itself at the device position
// join_ms (-1: already heard).
struct PlayJoin {
    bool joined = false;
    int64_t join_ms = -1;
    int32_t seen = 0;  // the library's joins accounted for
};
PlayEnd PlayFile(const std::string& path, const PlayFollowers& followers, PlayJoin& join, const Options& options,
                 bool keys, bool status, std::string& reason);

}  // namespace qvrplay
