// Placeholders until the bitstream stages land; delete each as it is written.
#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"

namespace qvr {
// Does nothing or returns a constant, with no state kept; the reader functions take no BitReader,
// so they are overloads apart from those the header declares.
void BitReaderReset() {}
void BitReaderRefill() {}
uint32_t BitReaderPeek(int) { return 0; }
void BitReaderSkip(int) {}
uint32_t BitReaderReadBit() { return 0; }
uint32_t BitReaderRead(int) { return 0; }
uint32_t BitReaderRead2() { return 0; }
uint32_t BitReaderRead4() { return 0; }
uint32_t BitReaderRead6() { return 0; }
void BitReaderRewind() {}
void BitReaderRestart() {}
// 0 means no sync found, as at the end of the data.
int SyncSearch(int32_t, int32_t) { return 0; }
// -1 means no word to learn; 0 would pass for one.
int32_t PeekSyncWord16() { return -1; }
void LearnSyncWord() {}
void FrameHeaderRead() {}
void FrameParamsDerive() {}
int32_t Layer2TableChoose() { return 0; }
void DecoderStart() {}
void FrameHeaderMakeCurrent() {}
int32_t HeaderBitRateKbps(int32_t, int32_t, int32_t) { return 0; }
int32_t HeaderSampleRateHz(int32_t, int32_t) { return 0; }
}  // namespace qvr
