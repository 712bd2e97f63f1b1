// SPDX-License-Identifier: MIT
// Decoding without playback: to a WAV file, to standard output, for a speed
// test, the raw dump, the info listing and the benchmark.
#pragma once

#include <string>

#include "options.h"

namespace qvrplay {

// Each returns true on success; on failure sets a one-line reason.
bool ConvertToWav(const std::string& path, const Options& options, std::string& reason);
bool ConvertToStdout(const std::string& path, const Options& options, std::string& reason);
bool DecodeSpeedTest(const std::string& path, const Options& options, std::string& reason);
bool DumpRawStream(const std::string& path, const Options& options, std::string& reason);
bool PrintInfo(const std::string& path, const Options& options, std::string& reason);
bool RunBenchmark(const std::string& path, const Options& options, std::string& reason);

}  // namespace qvrplay
