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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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

// Stream library input: the bytes as a file, or through a pipe when bit 3
// of the first byte is set. It is classified, opened, its facts (query 8)
// are taken, it is read to the end in blocks whose sizes come from bits 1-2,
// frame starts (command 4) are looked up and sought to, and it is closed.
// Every answer is checked against the others:
//   - tag text is valid UTF-8 without control or bidirectional characters;
//   - the facts' audio bytes equal command 2, and the bytes read equal both;
//     frame bytes are no more than audio bytes; delay and padding lie in the
//     LAME field's range and within the samples of the counted frames;
//   - frame starts increase with the frame and each lands on a header;
//   - what a seek delivers is the stream's bytes from there;
//   - a pipe refuses seeks and frame starts, and its facts say so.
struct StreamOutcome {
    int32_t kind = 0;
    int32_t handle = -1;
    int64_t bytes_read = 0;
    int64_t total = 0;
    bool over_read = false;        // a read returned more than asked or than the total
    bool endless = false;          // reads still delivering after the file's size in calls
    const char* broken = nullptr;  // the first invariant that failed
};

// A code point that must not reach a terminal from tag text.
inline bool StreamTextForbidden(uint32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Valid UTF-8, NUL-terminated within cap, with no forbidden character.
inline bool StreamTextClean(const char* s, size_t cap) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
    size_t i = 0;
    while (i < cap && p[i]) {
        const uint8_t b = p[i];
        const size_t k = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (k == 0 || i + k > cap) return false;
        uint32_t c = k == 1 ? b : b & (0x7F >> k);
        for (size_t j = 1; j < k; ++j) {
            if ((p[i + j] & 0xC0) != 0x80) return false;
            c = c << 6 | (p[i + j] & 0x3F);
        }
        static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kLeast[k] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF || StreamTextForbidden(c)) return false;
        i += k;
    }
    return i < cap;
}

inline const char* StreamFactsBroken(const QvrsysFacts& x, bool pipe) {
    if (x.size != sizeof x) return "facts: size";
    const char* texts[] = {x.title, x.artist, x.album, x.year, x.track, x.genre, x.comment};
    const size_t caps[] = {sizeof x.title, sizeof x.artist, sizeof x.album,  sizeof x.year,
                           sizeof x.track, sizeof x.genre,  sizeof x.comment};
    for (size_t i = 0; i < 7; ++i)
        if (!StreamTextClean(texts[i], caps[i])) return "facts: tag text not clean UTF-8";
    if (x.channels < 0 || x.channels > 2) return "facts: channels";
    if (x.samples_per_frame != 0 && x.samples_per_frame != 384 && x.samples_per_frame != 576 &&
        x.samples_per_frame != 1152)
        return "facts: samples per frame";
    if (x.sample_rate != 0 && (x.sample_rate < 8000 || x.sample_rate > 48000)) return "facts: sample rate";
    if (x.frames_source < QVRSYS_FRAMES_UNKNOWN || x.frames_source > QVRSYS_FRAMES_SCAN) return "facts: frames source";
    if ((x.frames_source == QVRSYS_FRAMES_UNKNOWN) != (x.frames < 0) || x.frames < -1) return "facts: frames";
    if (x.audio_bytes < -1 || x.frame_bytes < -1) return "facts: bytes";
    if (x.frame_bytes >= 0 && (x.audio_bytes < 0 || x.frame_bytes > x.audio_bytes))
        return "facts: frame bytes past the audio bytes";
    if ((x.encoder_delay < 0) != (x.encoder_padding < 0)) return "facts: delay without padding";
    if (x.encoder_delay < -1 || x.encoder_delay > 4095 || x.encoder_padding < -1 || x.encoder_padding > 4095)
        return "facts: delay or padding out of range";
    if (x.encoder_delay >= 0 && x.frames >= 0 &&
        int64_t(x.encoder_delay) + x.encoder_padding >= x.frames * x.samples_per_frame)
        return "facts: delay and padding exceed the samples";
    if (x.seekable != (pipe ? 0 : 1)) return "facts: seekable";
    if (pipe && (x.frames_source == QVRSYS_FRAMES_SCAN || x.frame_bytes >= 0)) return "facts: a scan of a pipe";
    return nullptr;
}

// A pipe holding the whole input, named so that it can be opened twice
// (classify, then open). Make() is false when the system cannot give one
// large enough, or has none to name (Windows).
struct StreamPipe {
    int fds[2] = {-1, -1};
    std::string name;
    bool Make(const uint8_t* data, size_t size) {
#if defined(F_SETPIPE_SZ)
        if (pipe(fds) != 0) return false;
        const int room = fcntl(fds[1], F_SETPIPE_SZ, int(size < 65536 ? 65536 : size));
        if (room < 0 || size_t(room) < size) return false;
        for (size_t done = 0; done < size;) {
            const ssize_t w = write(fds[1], data + done, size - done);
            if (w <= 0) return false;
            done += size_t(w);
        }
        close(fds[1]);
        fds[1] = -1;
        name = "/proc/self/fd/" + std::to_string(fds[0]);
        return true;
#else  // no pipes to name: the input goes as a file
        (void)data, (void)size;
        return false;
#endif
    }
    ~StreamPipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
};

inline StreamOutcome StreamLibInput(const uint8_t* data, size_t size, const std::string& dir) {
    StreamOutcome out;
    const bool want_pipe = size && (data[0] & 8);
    StreamPipe pipe_source;
    const bool pipe = want_pipe && pipe_source.Make(data, size);
    const std::string path = pipe ? pipe_source.name : dir + "/fuzz-" + std::to_string(getpid()) + ".bin";
    if (!pipe) {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) std::abort();
        if (size && std::fwrite(data, 1, size, f) != size) std::abort();
        std::fclose(f);
    }
    auto fail = [&out](const char* why) {
        if (!out.broken) out.broken = why;
    };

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
        static std::vector<uint8_t> delivered;
        delivered.clear();
        static constexpr int32_t kBlocks[4] = {2048, 1, 333, 65536};
        const int32_t want = kBlocks[size ? (data[0] >> 1) & 3 : 0];
        const auto* facts = reinterpret_cast<const QvrsysFacts*>(query(QVRSYS_QUERY_FACTS, 0));
        QvrsysFacts x{};
        if (!facts)
            fail("facts: none for an open stream");
        else
            x = *facts;
        if (facts) fail(StreamFactsBroken(x, pipe));
        out.total = command(QVRSYS_CMD_TOTAL_BYTES, 0);
        // A pipe's facts never give a length, even one command 2 knows already.
        if (pipe ? x.audio_bytes != -1 : x.audio_bytes != out.total) fail("facts: audio bytes differ from command 2");
        if (pipe && command(QVRSYS_CMD_SEEK, 0) != 0) fail("a pipe took a seek");
        if (pipe && command(QVRSYS_CMD_FRAME_OFFSET, 0) != -1) fail("a pipe gave a frame start");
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
            delivered.insert(delivered.end(), block, block + n);
        }
        if (calls > limit) out.endless = true;
        if (out.bytes_read > out.total && out.total >= 0) out.over_read = true;
        if (command(QVRSYS_CMD_BYTES_READ, 0) != out.bytes_read) fail("command 3 differs from the bytes read");
        const intptr_t total = command(QVRSYS_CMD_TOTAL_BYTES, 0);
        if (!out.over_read && !out.endless && total != out.bytes_read) fail("bytes read differ from command 2");
        if (facts && std::memcmp(facts, &x, sizeof x) != 0) fail("facts changed while reading");
        // A seek to `to`, then a read: the stream's bytes from there.
        auto seek_and_compare = [&](intptr_t to) {
            const intptr_t ok = command(QVRSYS_CMD_SEEK, to);
            if (pipe) {
                if (ok) fail("a pipe took a seek");
                return;
            }
            const bool inside = to >= 0 && to <= intptr_t(delivered.size());
            if (ok != (inside ? 1 : 0)) fail("a seek inside the stream refused, or one outside taken");
            if (!ok) return;
            if (command(QVRSYS_CMD_BYTES_READ, 0) != to) fail("command 3 after a seek");
            const int32_t n = read(block, 4096);
            if (n < 0 || n > 4096) out.over_read = true;
            if (n < 0) return;
            const size_t left = delivered.size() - size_t(to);
            if (size_t(n) != std::min<size_t>(left, 4096) ||
                (n > 0 && std::memcmp(block, delivered.data() + to, size_t(n)) != 0))
                fail("a seek delivers other bytes than the stream holds there");
        };
        const intptr_t targets[] = {0, intptr_t(out.total / 2), intptr_t(out.total), intptr_t(out.total) + 1, -1};
        for (intptr_t t : targets) {
            seek_and_compare(t);
            command(QVRSYS_CMD_BYTES_READ, 0);
        }
        // Frame starts: a few from the front, the middle and the end of what the facts count.
        const int64_t frames = x.frames > 0 ? x.frames : 4;
        const int64_t asks[] = {0, 1, 2, 3, frames / 2, frames / 2 + 1, frames - 1, frames, frames + 1, -1};
        int64_t last_frame = -1;
        intptr_t last_start = -1;
        for (int64_t k : asks) {
            const intptr_t at = command(QVRSYS_CMD_FRAME_OFFSET, intptr_t(k));
            if (pipe || k < 0 || out.kind != QVRSYS_KIND_AUDIO) {
                if (at != -1) fail("a frame start where none can be");
                continue;
            }
            if (at < 0) continue;
            if (at >= intptr_t(delivered.size()) || delivered[size_t(at)] != 0xFF ||
                (size_t(at) + 1 < delivered.size() && (delivered[size_t(at) + 1] & 0xE0) != 0xE0))
                fail("a frame start not on a header");
            if (k == 0 && at != 0) fail("the first frame does not start the stream");
            if (last_frame >= 0 && ((k > last_frame && at <= last_start) || (k == last_frame && at != last_start)))
                fail("frame starts do not increase");
            if (k >= last_frame) last_frame = k, last_start = at;
            seek_and_compare(at);
        }
        command(7, 0);
    }
    close();
    if (!pipe) std::remove(path.c_str());
    return out;
}

}  // namespace qvrfuzz
