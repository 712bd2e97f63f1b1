// SPDX-License-Identifier: MIT
// Reading from the reader's source into the input ring (and the raw dumps),
// bounded to the buffer whatever the source reports.
#include "bitstream/bit_reader.h"

namespace qvr {

int32_t StreamRead(const BitReader& r, void* buffer, int32_t words, int32_t* bytes) {
    int32_t n = r.source.read ? r.source.read(r.source.context, buffer, 4 * words) : 0;
    if (n < 0) n = 0;
    if (n > 4 * words) n = 4 * words;  // a source that over-reports must not move us past the buffer
    if (bytes) *bytes = n;
    return n / 4;
}

}  // namespace qvr
