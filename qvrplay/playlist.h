// SPDX-License-Identifier: MIT
// The files of a run: names from the command line, playlists expanded.
#pragma once

#include <string>
#include <vector>

namespace qvrplay {

// .m3u, .m3u8 and .pls, by name.
bool IsPlaylistName(const std::string& path);

// Appends the entries of a playlist to files: comments and blank lines
// skipped, relative names taken from the list's folder. A missing entry or
// an unreadable list is told in one line and skipped; returns how many.
int ExpandPlaylist(const std::string& list, std::vector<std::string>& files, int depth = 0);

}  // namespace qvrplay
