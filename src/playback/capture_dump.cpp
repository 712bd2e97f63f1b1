// WAV capture of the decoded PCM into a file the host opened, decoding one
// buffer straight to a file, and dumps of the raw input stream.
#include "interface/decoder_state.h"
#include "bitstream/bit_reader.h"
#include "platform/system.h"
#include "playback/playback.h"

namespace qvr {
namespace {

void CaptureSizeWrite(int32_t file, int32_t offset, int32_t value) {
    const uint32_t v = uint32_t(value);
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    FileSeek(file, offset, FILE_BEGIN);
    FileWrite(file, bytes, 4);
}

}  // namespace

int32_t CaptureWriteHeader(int32_t file) {
    Decoder.play.CaptureBytes = 0;
    return FileWrite(file, Decoder.play.WavHeaderTemplate, kWavHeaderBytes);
}

void CaptureWriteTo(int32_t file, const void* data, int32_t bytes) {
    if (file == HFILE_ERROR) return;
    PlaybackState& p = Decoder.play;
    p.CaptureWriteBusy = 1;
    if (bytes > 0) FileWrite(file, data, uint32_t(bytes));
    p.CaptureWriteBusy = 0;
    p.CaptureBytes += bytes;
}

void CaptureWrite(const void* data, int32_t bytes) {
    PlaybackState& p = Decoder.play;
    // Busy goes up before the file is read: a host that cleared CaptureFile
    // and then saw busy clear knows no write is on its way to that file.
    p.CaptureWriteBusy = 1;
    const int32_t file = Decoder.shared.CaptureFile;
    if (file != HFILE_ERROR) {
        if (bytes > 0) FileWrite(file, data, uint32_t(bytes));
        p.CaptureBytes += bytes;
    }
    p.CaptureWriteBusy = 0;
}

void CaptureFinish(int32_t file) {
    PlaybackState& p = Decoder.play;
    while (p.CaptureWriteBusy) SleepMs(1);
    CaptureSizeWrite(file, 40, p.CaptureBytes);
    p.CaptureBytes += 36;
    CaptureSizeWrite(file, 4, p.CaptureBytes);
}

void CaptureStart(int32_t file) {
    SharedState& s = Decoder.shared;
    // The header goes out before the worker can append to the file.
    s.CaptureFile = HFILE_ERROR;
    while (Decoder.play.CaptureWriteBusy) SleepMs(1);
    Decoder.play.CaptureBytes = 0;
    if (file != HFILE_ERROR) CaptureWriteHeader(file);
    s.CaptureFile = file;
}

void CaptureEnd() {
    const int32_t file = Decoder.shared.CaptureFile.exchange(HFILE_ERROR);
    CaptureFinish(file);
}

int32_t DumpStream(int32_t file) {
    uint32_t* dump_block = Decoder.play.DumpBlock;
    int32_t bytes = 0;
    StreamRead(dump_block, kDumpBlockWords, &bytes);
    // Every byte delivered goes out, also the last few of a stream that is
    // not a whole number of words long.
    if (bytes > 0) FileWrite(file, dump_block, uint32_t(bytes));
    return bytes;
}

int32_t DumpStreamFromSync(int32_t file) {
    uint32_t* dump_block = Decoder.play.DumpBlock;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(dump_block);
    const int32_t sync = Decoder.bits.reader.SyncWord;
    for (int read = 1;; ++read) {
        int32_t bytes = 0;
        StreamRead(dump_block, kDumpBlockWords, &bytes);
        if (bytes <= 0) return 0;
        int32_t from = -1;
        // The whole 16-bit value is compared, so the default 0xFFF matches 0x0F 0xFF.
        for (int32_t i = 0; i + 1 < bytes; ++i) {
            if ((int32_t(block[i]) << 8 | block[i + 1]) == sync) {
                from = i;
                break;
            }
        }
        const int32_t remaining = from < 0 ? 0 : bytes - from;
        if (remaining > 3 || read == 8) {
            if (remaining > 0) FileWrite(file, block + from, uint32_t(remaining));
            return remaining;
        }
    }
}

int32_t DecodeBufferToFile(int32_t file) {
    int16_t* pcm = Decoder.play.PcmArea[0];
    if (!DecodeIntoBuffer(pcm)) Decoder.shared.EndOfData = 1;
    const int32_t bytes = 2 * Decoder.shared.pcm.PcmWritePosition;
    CaptureWriteTo(file, pcm, bytes);
    return bytes;
}

}  // namespace qvr
