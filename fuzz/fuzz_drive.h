// SPDX-License-Identifier: MIT
// Drives hostile bytes through the decoder and the stream library the way
// the fuzz targets do; the replay test uses the same paths.
//
// Decode input: the first byte chooses how the rest is decoded
//   bits 0-1  routine: 0 full rate, 1 half rate, 2 interpolated, 3 half rate
//   bit  2    synthesis: 0 floating point, 1 MMX form
//   bits 3-4  output channels: 0 left, 1 right, 2 stereo, 3 mix
//   bit  5    a system stream: the next two bytes are the sync word that the
//             stream library reports (0 falls back to the 12-bit search)
//   bits 6-7  the most the stream library delivers per read: all, 1, 7, 1021
// and the rest is the stream.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVR_FUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QVR_FUZZ_ASAN)
#define QVR_FUZZ_ASAN 1
#endif
#ifdef QVR_FUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "interface/stream_lib.h"
#include "frame/decode_routines.h"
#include "layer3/hybrid.h"
#include "layer3/requantise.h"
#include "qvrsys.h"
#include "support/scripted_stream.h"

namespace qvrfuzz {

struct DecodeChoice {
    int routine = 0;  // 0 full, 1 half, 2 interpolated
    int mmx = 0;
    int channel_mode = 2;
    bool system = false;
    int32_t max_read = 0;  // 0: whole requests
};

inline DecodeChoice DecodeChoiceFromByte(uint8_t b) {
    static constexpr int32_t kMaxRead[4] = {0, 1, 7, 1021};
    DecodeChoice c;
    c.routine = (b & 3) == 3 ? 1 : (b & 3);
    c.mmx = (b >> 2) & 1;
    c.channel_mode = (b >> 3) & 3;
    c.system = ((b >> 5) & 1) != 0;
    c.max_read = kMaxRead[(b >> 6) & 3];
    return c;
}

struct DecodeOutcome {
    size_t frames = 0;              // routine calls that returned 1
    size_t frame_cap = 0;           // the most calls allowed
    bool capped = false;            // stopped by the cap, not by the routine
    bool overflow = false;          // a call wrote more samples than a frame may hold
    bool tables_damaged = false;    // a Layer III table built on first use changed
    bool playback_touched = false;  // decoding wrote into the playback record
};

// AddressSanitizer sees the one DecoderState as a single object: a write
// that runs off one of its arrays into a neighbour goes unseen. Two
// neighbours can be watched: the Layer III tables built on first use, which
// lie between the Layer I/II record and the reservoir and never change once
// built, and the playback record after the synthesis state, which no decode
// routine touches: under AddressSanitizer it is poisoned while the routines
// run, so a stray access is reported where it happens.
struct DecoderWatch {
    qvr::L3PowerTables power;
    qvr::L3HybridTables hybrid;
    alignas(qvr::PlaybackState) unsigned char play[sizeof(qvr::PlaybackState)];
};

inline DecoderWatch& DecoderWatchReference() {
    static DecoderWatch* w = [] {
        using namespace qvr;
        auto* ref = new DecoderWatch;
        // Built afresh here: the tables as the build functions make them.
        auto* built = new Layer3State;
        L3BuildPowerTables(*built);
        L3BuildImdctTables(built->hybrid_tables);
        L3BuildAliasCoefficients(built->hybrid_tables);
        ref->power = built->power;
        ref->hybrid = built->hybrid_tables;
        delete built;
        return ref;
    }();
    return *w;
}

inline bool L3TablesIntact() {
    using namespace qvr;
    const DecoderWatch& ref = DecoderWatchReference();
    const Layer3State& l3 = Decoder.l3;
    bool ok = true;
    if (!l3.power_tables_pending) ok &= std::memcmp(&ref.power, &l3.power, sizeof ref.power) == 0;
    const L3HybridTables& h = l3.hybrid_tables;
    if (h.imdct_ready && h.alias_ready) ok &= std::memcmp(&ref.hybrid, &h, sizeof h) == 0;
    return ok;
}

// Each taken frame consumes at least its 4 header bytes, so a routine that
// still returns 1 after this many calls makes no progress through the input.
inline size_t DecodeFrameCap(size_t stream_bytes) { return stream_bytes / 4 + 64; }

// Decodes data (first byte the choice, see above) until the routine returns 0
// or the cap is reached.
inline DecodeOutcome DecodeInput(const uint8_t* data, size_t size) {
    using namespace qvr;
    DecodeOutcome out;
    if (size == 0) return out;
    const DecodeChoice c = DecodeChoiceFromByte(data[0]);
    size_t skip = 1;
    intptr_t sync = 0;
    if (c.system) {
        if (size >= 3) sync = intptr_t(data[1]) << 8 | data[2];
        skip = size >= 3 ? 3 : size;
    }

    qvrtest::ScriptedStream script;
    script.data.assign(data + skip, data + size);
    script.max_read = c.max_read;
    script.kind = c.system ? 2 : 0;
    script.sync_query = sync;
    qvrtest::ScriptedStreamScope scope(script);

    SharedState& s = Decoder.shared;
    const uint8_t saved_mmx = s.routing.MmxPresent;
    s.routing.MmxPresent = uint8_t(c.mmx);
    if (c.system)
        AudioOpenStream("fuzz-input");
    else
        AudioResetStream(0);
    SetOutputChannels(c.channel_mode);
    Decoder.synth.interp.InterpolationCarry = 0;
    Resets();
    DecoderStart();

    int (*routine)() = c.routine == 0 ? DecodeFrameFull : c.routine == 1 ? DecodeFrameHalf : DecodeFrameInterpolated;
    // Frames go one after another into a wave buffer as the playback worker
    // lays them: a new frame while the buffer holds at most its nominal
    // samples, with room for one frame beyond. An overrun leaves the array.
    static constexpr int32_t kFrameSamples = 2304;
    static constexpr int32_t kBufferSamples = 4608;
    static int16_t pcm[kBufferSamples + kFrameSamples];
    out.frame_cap = DecodeFrameCap(script.data.size());
    DecoderWatch& watch = DecoderWatchReference();
    std::memcpy(watch.play, static_cast<const void*>(&Decoder.play), sizeof watch.play);
#ifdef QVR_FUZZ_ASAN
    ASAN_POISON_MEMORY_REGION(&Decoder.play, sizeof Decoder.play);
#endif
    Decoder.shared.pcm.PcmBuffer = pcm;
    Decoder.shared.pcm.PcmWritePosition = 0;
    for (;;) {
        if (out.frames >= out.frame_cap) {
            out.capped = true;
            break;
        }
        if (Decoder.shared.pcm.PcmWritePosition > kBufferSamples) Decoder.shared.pcm.PcmWritePosition = 0;
        const int32_t before = Decoder.shared.pcm.PcmWritePosition;
        const int taken = routine();
        const int32_t written = Decoder.shared.pcm.PcmWritePosition - before;
        if (written < 0 || written > kFrameSamples) out.overflow = true;
        if (!taken) break;
        ++out.frames;
    }
#ifdef QVR_FUZZ_ASAN
    ASAN_UNPOISON_MEMORY_REGION(&Decoder.play, sizeof Decoder.play);
#endif
    out.tables_damaged = !L3TablesIntact();
    out.playback_touched = std::memcmp(watch.play, static_cast<const void*>(&Decoder.play), sizeof watch.play) != 0;
    Decoder.shared.pcm.PcmBuffer = nullptr;
    Decoder.shared.pcm.PcmWritePosition = 0;
    s.routing.MmxPresent = saved_mmx;
    AudioResetStream(0);
    SetOutputChannels(2);
    return out;
}

// Stream library input: the bytes as a file. It is classified, opened, read
// to the end in blocks whose sizes come from the file's first byte, sought
// with commands 1, 2 and 3, read again, and closed.
struct StreamOutcome {
    int32_t kind = 0;
    int32_t handle = -1;
    int64_t bytes_read = 0;
    int64_t total = 0;
    bool over_read = false;  // a read returned more than asked or than the total
    bool endless = false;    // reads still delivering after the file's size in calls
};

inline StreamOutcome StreamLibInput(const uint8_t* data, size_t size, const std::string& dir) {
    StreamOutcome out;
    const std::string path = dir + "/fuzz-" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    using Classify = int32_t(QVRSYS_CALL*)(const char*, int32_t);
    using Open = int32_t(QVRSYS_CALL*)(const char*, uint32_t);
    using Read = int32_t(QVRSYS_CALL*)(void*, int32_t);
    using Close = int32_t(QVRSYS_CALL*)();
    using Command = intptr_t(QVRSYS_CALL*)(intptr_t, intptr_t);
    using Query = intptr_t(QVRSYS_CALL*)(int32_t, int32_t);
    const auto classify = reinterpret_cast<Classify>(qvr::StreamLibImport(46));
    const auto query = reinterpret_cast<Query>(qvr::StreamLibImport(51));
    const auto open = reinterpret_cast<Open>(qvr::StreamLibImport(38));
    const auto read = reinterpret_cast<Read>(qvr::StreamLibImport(39));
    const auto close = reinterpret_cast<Close>(qvr::StreamLibImport(31));
    const auto command = reinterpret_cast<Command>(qvr::StreamLibImport(41));

    out.kind = classify(path.c_str(), 0);
    query(QVRSYS_QUERY_SYNC_WORD, 0);
    if (const char* why = reinterpret_cast<const char*>(query(QVRSYS_QUERY_LAST_ERROR, 0))) (void)std::string(why);
    out.handle = open(path.c_str(), size && (data[0] & 1) ? qvr::kSystemStreamSelector : 0u);
    if (out.handle > 0) {
        static uint8_t block[65536 + 64];
        static constexpr int32_t kBlocks[4] = {2048, 1, 333, 65536};
        const int32_t want = kBlocks[size ? (data[0] >> 1) & 3 : 0];
        out.total = command(2, 0);
        // A read that never ends would be a hang; the file bounds any honest stream.
        const int64_t limit = int64_t(size) + 1;
        int64_t calls = 0;
        for (; calls <= limit; ++calls) {
            // Byte reads over the first 16 KiB, where tags and packets begin;
            // further on they cost a call per byte of a large input and find
            // nothing that reads of 333 bytes miss.
            const int32_t ask = want == 1 && out.bytes_read >= 16384 ? 333 : want;
            const int32_t n = read(block, ask);
            if (n < 0 || n > ask) out.over_read = true;
            if (n <= 0) break;
            out.bytes_read += n;
        }
        if (calls > limit) out.endless = true;
        if (out.bytes_read > out.total && out.total >= 0) out.over_read = true;
        command(3, 0);
        const intptr_t targets[] = {0, intptr_t(out.total / 2), intptr_t(out.total), intptr_t(out.total) + 1, -1};
        for (intptr_t t : targets) {
            command(1, t);
            command(3, 0);
            const int32_t n = read(block, 4096);
            if (n < 0 || n > 4096) out.over_read = true;
        }
        command(7, 0);
    }
    close();
    std::remove(path.c_str());
    return out;
}

}  // namespace qvrfuzz
