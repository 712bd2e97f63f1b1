// SPDX-License-Identifier: MIT
// Batches: each input converted to a file of its own by a process of its own
// (the library holds one stream per process), a bounded number at a time.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace qvrplay {

// The output name of one input: DIR/NAME.EXT under -W, else the -w pattern
// with each %n replaced by the input's name without its extension.
std::string BatchOutputName(const Options& options, const std::string& input);

// Runs the batch and returns the exit status: 0, 1 when any file failed,
// 2 when the batch cannot start, 128 + the signal when interrupted.
int RunBatch(const std::vector<std::string>& files, const Options& options);

}  // namespace qvrplay
