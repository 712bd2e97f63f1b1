// SPDX-License-Identifier: MIT
// Reading the small text files the person names (playlists, equalizer
// gains): bounded, and given up at once when the person interrupts.
#pragma once

#include <cstddef>
#include <string>

namespace qvrplay {

// Reads all of path into text; false with a one-line reason when it cannot
// be opened or read, is larger than limit bytes, or the read is interrupted.
bool ReadSmallFile(const std::string& path, size_t limit, std::string& text, std::string& error);

}  // namespace qvrplay
