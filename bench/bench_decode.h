// SPDX-License-Identifier: MIT
// What the decode benchmarks share: a stream library that serves a file from
// memory, one whole-stream decode, and the timing beside mpg123 -t.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qvrbench {

struct BenchFile {
    std::string path;
    std::vector<uint8_t> bytes;
    std::string problem;         // why there is no file
    double mpg123_seconds = -1;  // wall time of mpg123 -t on it, -1 when not measured
};

bool Shell(const std::string& command);  // true when the command succeeded
// Reads path into f.bytes and times mpg123 -t on it.
void BenchFileLoad(BenchFile& f);
// A fresh temporary directory for made files ("" when none).
std::string BenchTempDir(const char* tag);

// Decodes bytes from memory with the routine; returns seconds of audio output.
double DecodeFromMemory(const std::vector<uint8_t>& bytes, int (*routine)(), int mmx, int channel_mode);
// The body of a decode benchmark: audio seconds per second, and mpg123's beside.
void BenchDecode(benchmark::State& state, const BenchFile& f, int (*routine)(), int mmx, int channel_mode);

}  // namespace qvrbench
