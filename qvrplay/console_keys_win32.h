// SPDX-License-Identifier: MIT
// The player's key from one Windows console key record: the decoder behind
// TerminalReadKey, apart so that tests can feed it records.
#pragma once

#include <windows.h>

#include "terminal.h"

namespace qvrplay {

// Key::None for what a terminal would not send: releases, and presses of
// modifiers alone (Shift, Ctrl, Alt, Caps Lock).
Key ConsoleKey(const KEY_EVENT_RECORD& record);

}  // namespace qvrplay
