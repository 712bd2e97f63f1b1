// SPDX-License-Identifier: MIT
// WAV capture of the decoded PCM into a file the host opened, decoding one
// buffer straight to a file, and dumps of the raw input stream.
#include <algorithm>

#include "interface/decoder_state.h"
#include "bitstream/bit_reader.h"
#include "platform/system.h"
#include "playback/playback.h"

namespace qvr {
namespace {

void CaptureSizeWrite(int32_t file, int32_t offset, uint32_t v) {
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    FileSeek(file, offset, FILE_BEGIN);
    FileWrite(file, bytes, 4);
}

PlaybackState::CaptureTarget* CaptureTargetFind(int32_t file) {
    for (auto& t : Decoder.play.CaptureTargets)
        if (t.file.load() == file) return &t;
    return nullptr;
}

// Channels and rate of the output format, as the header template holds them.
uint64_t CaptureFormatNow() {
    const uint8_t* h = Decoder.play.WavHeaderTemplate;
    const uint32_t rate = uint32_t(h[24] | h[25] << 8 | h[26] << 16) | uint32_t(h[27]) << 24;
    return uint64_t(rate) << 16 | uint32_t(h[22] | h[23] << 8);
}

// A fresh count, with the size limit for the format the header holds.
void CaptureTargetBegin(PlaybackState::CaptureTarget& t) {
    const uint8_t* h = Decoder.play.WavHeaderTemplate;
    const uint32_t align = std::max<uint32_t>(uint32_t(h[32] | h[33] << 8), 1);
    t.bytes = 0;
    t.cut = 0;
    t.align = align;
    t.limit = (kWavMaxRiffBytes - (kWavHeaderBytes - 8)) / align * align;
    t.format = CaptureFormatNow();
}

// The count of a file, started afresh when it has none yet. With every slot
// taken, the slot of a file other than the capture's is reused.
PlaybackState::CaptureTarget& CaptureTargetClaim(int32_t file) {
    if (PlaybackState::CaptureTarget* t = CaptureTargetFind(file)) return *t;
    for (auto& t : Decoder.play.CaptureTargets) {
        int32_t free = HFILE_ERROR;
        if (t.file.compare_exchange_strong(free, file)) {
            CaptureTargetBegin(t);
            return t;
        }
    }
    PlaybackState::CaptureTarget* slot = &Decoder.play.CaptureTargets[0];
    const int32_t capture = Decoder.shared.worker.CaptureFile;
    for (auto& t : Decoder.play.CaptureTargets)
        if (t.file.load() != capture) slot = &t;
    CaptureTargetBegin(*slot);
    slot->file = file;
    return *slot;
}

// Writes what fits below the size limit, in whole sample frames, and counts
// what the file took, so that the header always describes the file. The file
// ends for good where the output format changes: its header has one format.
int32_t CaptureAppend(int32_t file, const void* data, int32_t bytes) {
    PlaybackState::CaptureTarget& t = CaptureTargetClaim(file);
    if (bytes <= 0) return 0;
    if (!t.cut && t.format.load() != CaptureFormatNow()) {
        if (t.bytes.load() == 0) {
            // Nothing written yet (the header went out before the stream's
            // format was chosen): the header is written again.
            FileSeek(file, 0, FILE_BEGIN);
            CaptureWriteHeader(file);
        } else {
            t.limit = t.bytes.load();
            t.cut = uint8_t(kCaptureCutAtFormatChange);
        }
    }
    uint32_t n = uint32_t(bytes);
    const uint32_t room = t.limit - std::min(t.bytes.load(), t.limit.load());
    if (n > room) {
        n = room / t.align * t.align;
        if (!t.cut) t.cut = uint8_t(kCaptureCutAtLimit);
    }
    const int32_t written = n > 0 ? FileWrite(file, data, n) : 0;
    const uint32_t took = uint32_t(std::max(written, 0));
    t.bytes += took;
    return int32_t(took);
}

}  // namespace

int32_t CaptureWriteHeader(int32_t file) {
    if (file != HFILE_ERROR) CaptureTargetBegin(CaptureTargetClaim(file));
    return FileWrite(file, Decoder.play.WavHeaderTemplate, kWavHeaderBytes);
}

int32_t CaptureWriteTo(int32_t file, const void* data, int32_t bytes) {
    if (file == HFILE_ERROR) return 0;
    PlaybackState& p = Decoder.play;
    p.CaptureWriteBusy = 1;
    const int32_t written = CaptureAppend(file, data, bytes);
    p.CaptureWriteBusy = 0;
    return written;
}

void CaptureWrite(const void* data, int32_t bytes) {
    PlaybackState& p = Decoder.play;
    // Busy goes up before the file is read: a host that cleared CaptureFile
    // and then saw busy clear knows no write is on its way to that file.
    p.CaptureWriteBusy = 1;
    const int32_t file = Decoder.shared.worker.CaptureFile;
    if (file != HFILE_ERROR) CaptureAppend(file, data, bytes);
    p.CaptureWriteBusy = 0;
}

int32_t CaptureFinish(int32_t file) {
    PlaybackState& p = Decoder.play;
    while (p.CaptureWriteBusy) SleepMs(1);
    PlaybackState::CaptureTarget* t = file == HFILE_ERROR ? nullptr : CaptureTargetFind(file);
    const uint32_t bytes = t ? t->bytes.load() : 0;
    const int32_t cut = t ? t->cut.load() : 0;
    CaptureSizeWrite(file, 40, bytes);
    CaptureSizeWrite(file, 4, bytes + (kWavHeaderBytes - 8));
    if (t) t->file = HFILE_ERROR;
    return cut;
}

void CaptureStart(int32_t file) {
    SharedState& s = Decoder.shared;
    // The header goes out before the worker can append to the file.
    s.worker.CaptureFile = HFILE_ERROR;
    while (Decoder.play.CaptureWriteBusy) SleepMs(1);
    if (file != HFILE_ERROR) CaptureWriteHeader(file);
    s.worker.CaptureFile = file;
}

int32_t CaptureEnd() {
    const int32_t file = Decoder.shared.worker.CaptureFile.exchange(HFILE_ERROR);
    return CaptureFinish(file);
}

void CaptureTargetPreset(int32_t file, uint32_t bytes) {
    if (PlaybackState::CaptureTarget* t = CaptureTargetFind(file)) t->bytes = bytes;
}

int32_t DumpStream(int32_t file) {
    uint32_t* dump_block = Decoder.play.DumpBlock;
    int32_t bytes = 0;
    StreamRead(Decoder.bits.reader, dump_block, kDumpBlockWords, &bytes);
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
        StreamRead(Decoder.bits.reader, dump_block, kDumpBlockWords, &bytes);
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
    if (!DecodeIntoBuffer(pcm)) Decoder.shared.control.EndOfData = 1;
    return CaptureWriteTo(file, pcm, 2 * Decoder.shared.pcm.PcmWritePosition);
}

}  // namespace qvr
