// SPDX-License-Identifier: MIT
// Equalizer gains from the command line: 32 numbers, a named curve, or a file.
#pragma once

#include <string>

namespace qvrplay {

bool EqualizerFromList(const std::string& list, float gains[32], std::string& error);
bool EqualizerFromPreset(const std::string& name, float gains[32], std::string& error);
bool EqualizerFromFile(const std::string& path, float gains[32], std::string& error);
const char* EqualizerPresetNames();

}  // namespace qvrplay
