// SPDX-License-Identifier: MIT
// Names for the cases of parameterised suites, so that a case reads as what
// it is and `ctest -R` can pin it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace qvrtest {

// Text as a gtest case name: letters and digits kept, each run of anything
// else one '_', none at either end; "case" when nothing is left.
std::string CaseName(std::string_view text);
// A signed number as a name part: "m5" for -5.
std::string NumberName(int64_t v);

// The generator for cases that carry a `name` field.
struct NameField {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return CaseName(info.param.name);
    }
};

}  // namespace qvrtest
