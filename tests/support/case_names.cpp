// SPDX-License-Identifier: MIT
// Case names for parameterised suites, made from numbers and name fields.
#include "support/case_names.h"

#include <cctype>

namespace qvrtest {

std::string CaseName(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !out.empty()) out += '_';
            out += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return out.empty() ? "case" : out;
}

std::string NumberName(int64_t v) { return v < 0 ? "m" + std::to_string(-v) : std::to_string(v); }

}  // namespace qvrtest
