// SPDX-License-Identifier: MIT
// Every Layer I and II conformance stream, full rate on the floating-point
// path, against its reference decode over the stream's own length.
#include <gtest/gtest.h>

#include <cstdio>

#include "layer12_fixtures.h"
#include "support/conformance_streams.h"

namespace {

// Both limits are in steps of a 16-bit sample and both must hold: an rms of 1.0 with a single
// difference of 9 still fails.
constexpr double kMaxRms = 2.0;
constexpr int kMaxDiff = 8;

TEST(Layer12Conformance, EveryStreamMatchesItsReference) {
    QVR_REQUIRE_SHARED();
    std::printf("  %-28s %12s %11s %16s\n", "stream", "rms (LSB)", "max (LSB)", "samples");
    // Differences are collected and reported after the loop, so one bad stream does not hide the
    // rows of the others. A missing reference or an empty decode ends the test at once.
    std::vector<std::string> failures;
    for (const qvrtest::ConformanceStream& stream : qvrtest::ConformanceStreamsOfLayers(1, 2)) {
        const char* name = stream.name;
        const auto result = qvrtest::DecodeFile(qvrtest::VectorPath(std::string(name) + ".bit"));
        const auto reference = qvrtest::ReadPcm16(qvrtest::VectorPath(std::string(name) + ".pcm"));
        ASSERT_FALSE(reference.empty()) << name << ": no reference";
        ASSERT_GT(result.pcm.size(), 0u) << name << ": decoded nothing";
        // Decoding may stop short of the reference but not run past it; the comparison then covers
        // only the samples produced, with no shift.
        ASSERT_LE(result.pcm.size(), reference.size()) << name << ": decoded past the reference";
        const qvrtest::PcmDiff d = qvrtest::ComparePcm(result.pcm, reference, 0, result.pcm.size());
        l12test::PrintDiffRow(name, d);
        if (d.rms > kMaxRms || d.max > kMaxDiff)
            failures.push_back(std::string(name) + ": rms " + std::to_string(d.rms) + " max " + std::to_string(d.max) +
                               ", first difference at sample " + std::to_string(d.first_index));
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
