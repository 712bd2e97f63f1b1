// SPDX-License-Identifier: MIT
// Cleaning of outside text for the terminal: controls, bidi and broken UTF-8.
#include "clean_text.h"

namespace qvrplay {
namespace {

// Characters that move the cursor, retitle the window, reorder the line
// or break it: a name holding them could make a line say something else.
bool Unsafe(uint32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

int DecodeUtf8(const std::string& s, size_t at, uint32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[at]);
    const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || at + size_t(n) > s.size()) return 0;
    cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[at + size_t(k)]);
        if ((d >> 6) != 2) return 0;
        cp = cp << 6 | (d & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::string TerminalSafe(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        const int n = DecodeUtf8(text, at, cp);
        if (n == 0 || Unsafe(cp)) {
            out += '?';
            at += n ? size_t(n) : 1;
            continue;
        }
        out.append(text, at, size_t(n));
        at += size_t(n);
    }
    return out;
}

}  // namespace qvrplay
