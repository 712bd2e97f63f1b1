// SPDX-License-Identifier: MIT
// Console key records to the player's keys: the arrows by virtual key, the
// rest by the character typed, as the terminal's bytes are read on POSIX.
#include "console_keys_win32.h"

namespace qvrplay {

Key ConsoleKey(const KEY_EVENT_RECORD& record) {
    if (!record.bKeyDown) return Key::None;
    switch (record.wVirtualKeyCode) {
        case VK_LEFT: return Key::Left;
        case VK_RIGHT: return Key::Right;
        case VK_UP: return Key::Up;
        case VK_DOWN: return Key::Down;
        default: break;
    }
    switch (record.uChar.UnicodeChar) {
        case 0: return Key::None;  // a modifier, or a key that types nothing
        case L' ': return Key::Space;
        case L'n':
        case L'N': return Key::Next;
        case L'q':
        case L'Q': return Key::Quit;
        case L'c':
        case L'C': return Key::Channels;
        default: return Key::Other;
    }
}

}  // namespace qvrplay
