// SPDX-License-Identifier: MIT
// The one cleaning of text from outside (file names, playlist lines, tags)
// before it reaches a terminal or a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvrplay {

// One code point of UTF-8 at s[at]: its length in bytes, 0 when broken
// (overlong, a surrogate, past U+10FFFF or cut short).
int DecodeUtf8(const std::string& s, size_t at, uint32_t& cp);

// Text made safe to print: every C0 and C1 control, DEL, the bidirectional
// controls (embeddings, overrides, isolates, marks) and the line and
// paragraph separators, and each byte of broken UTF-8, become '?'. Nothing
// printed from a name or a tag reaches the terminal any other way.
std::string TerminalSafe(const std::string& text);

}  // namespace qvrplay
