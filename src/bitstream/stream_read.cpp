// SPDX-License-Identifier: MIT
// Reading from the stream library into the input ring (and the raw dumps):
// the read gate for a host waiting at low queue depth, and the read time
// the benchmark counts.
#include "bitstream/bit_reader.h"
#include "interface/decoder_state.h"
#include "platform/stream_lib.h"
#include "platform/system.h"

namespace qvr {

int32_t StreamRead(void* buffer, int32_t words, int32_t* bytes) {
    SharedState& s = Decoder.shared;
    const bool timing = s.worker.ReadTiming != 0;
    const uint32_t start = timing ? ClockMs() : 0;
    const bool gate = s.worker.QueueLow != 0;
    if (gate && s.load.ReadGateEvent) EventReset(s.load.ReadGateEvent);
    int32_t n = StreamLib().Read(buffer, 4 * words);
    if (gate && s.load.ReadGateEvent) EventSet(s.load.ReadGateEvent);
    if (timing) s.reads.ReadTimeMs += int32_t(ClockMs() - start);
    if (n < 0) n = 0;
    if (n > 4 * words) n = 4 * words;  // a library that over-reports must not move us past the buffer
    if (bytes) *bytes = n;
    return n / 4;
}

}  // namespace qvr
