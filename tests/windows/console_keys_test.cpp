// SPDX-License-Identifier: MIT
// qvrplay.exe's keys from console input records: what a console gives for
// each key the player knows, its releases and the modifiers pressed alone.
#include <gtest/gtest.h>

#include "console_keys_win32.h"

namespace qvrplay {
namespace {

struct KeyCase {
    const char* name;
    WORD virtual_key;
    wchar_t typed;
    bool down;
    DWORD modifiers;
    Key want;
};

KEY_EVENT_RECORD Record(const KeyCase& c) {
    KEY_EVENT_RECORD r{};
    r.bKeyDown = c.down;
    r.wRepeatCount = 1;
    r.wVirtualKeyCode = c.virtual_key;
    r.wVirtualScanCode = WORD(MapVirtualKeyW(c.virtual_key, MAPVK_VK_TO_VSC));
    r.uChar.UnicodeChar = c.typed;
    r.dwControlKeyState = c.modifiers;
    return r;
}

class ConsoleKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeyTest, GivesThePlayersKey) { EXPECT_EQ(ConsoleKey(Record(GetParam())), GetParam().want); }

const KeyCase kCases[] = {
    {"Space", VK_SPACE, L' ', true, 0, Key::Space},
    {"Left", VK_LEFT, 0, true, ENHANCED_KEY, Key::Left},
    {"Right", VK_RIGHT, 0, true, ENHANCED_KEY, Key::Right},
    {"Up", VK_UP, 0, true, ENHANCED_KEY, Key::Up},
    {"Down", VK_DOWN, 0, true, ENHANCED_KEY, Key::Down},
    // The number pad's arrows, Num Lock off, come without ENHANCED_KEY.
    {"NumPadLeft", VK_LEFT, 0, true, 0, Key::Left},
    {"ShiftRight", VK_RIGHT, 0, true, SHIFT_PRESSED | ENHANCED_KEY, Key::Right},
    {"N", 'N', L'n', true, 0, Key::Next},
    {"ShiftN", 'N', L'N', true, SHIFT_PRESSED, Key::Next},
    {"Q", 'Q', L'q', true, 0, Key::Quit},
    {"CapsQ", 'Q', L'Q', true, CAPSLOCK_ON, Key::Quit},
    {"C", 'C', L'c', true, 0, Key::Channels},
    {"OtherLetter", 'X', L'x', true, 0, Key::Other},
    {"Escape", VK_ESCAPE, 0x1B, true, 0, Key::Other},
    {"NonAscii", 0, L'\u00E9', true, 0, Key::Other},
    // A French keyboard's A key types q: the character counts, not the key.
    {"AzertyQ", 'A', L'q', true, 0, Key::Quit},
    // Releases, and modifiers alone, are nothing a terminal would send.
    {"SpaceReleased", VK_SPACE, L' ', false, 0, Key::None},
    {"LeftReleased", VK_LEFT, 0, false, ENHANCED_KEY, Key::None},
    {"Shift", VK_SHIFT, 0, true, SHIFT_PRESSED, Key::None},
    {"Control", VK_CONTROL, 0, true, LEFT_CTRL_PRESSED, Key::None},
    {"Alt", VK_MENU, 0, true, LEFT_ALT_PRESSED, Key::None},
    {"CapsLock", VK_CAPITAL, 0, true, CAPSLOCK_ON, Key::None},
};

INSTANTIATE_TEST_SUITE_P(Records, ConsoleKeyTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qvrplay
