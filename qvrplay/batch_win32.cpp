// SPDX-License-Identifier: MIT
// Batches on Windows: refused with one line, as each file would need a
// process of its own; each file converts with -w.
#include <cstdio>

#include "batch.h"

namespace qvrplay {

int RunBatch(const std::vector<std::string>&, const Options&) {
    std::fprintf(stderr,
                 "qvrplay: this Windows build converts one file per run (-w OUT IN); -W and %%n are not supported\n");
    return 2;
}

}  // namespace qvrplay
