// SPDX-License-Identifier: MIT
// Decoding without playback: WAV and raw output, the speed test, the dump,
// the info listing and the benchmark.
#include "convert.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "library_link.h"
#include "qvraudio.h"
#include "qvrsys.h"
#include "sample_writer.h"
#include "seek_plan.h"
#include "status.h"
#include "loudness.h"
#include "stream_open.h"
#include "system.h"
#include "terminal.h"

namespace qvrplay {
namespace {

// Bytes of stream left unread at the end of decoding that say it stopped
// early: more than the reader's look-ahead and a frame.
constexpr intptr_t kUnreadLimit = 8192;
// How often a rewritable WAV header is brought up to the samples written.
constexpr std::chrono::seconds kHeaderRefresh{1};

// The library keeps its end-of-data flag behind command 1.
bool EndOfData() { return AudioControl(QVR_CMD_END_OF_DATA, 0) != 0; }

void ApplySound(const Options& o, const StreamFacts& facts) {
    ApplyLoudness(o, facts, true);
    AudioControl(QVR_CMD_ECHO, o.echo);
}

// 0 when all was written, else the errno of the failure.
int WriteAll(int fd, const char* data, size_t n) {
    while (n) {
        const long w = FileWrite(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w < 0 ? errno : EIO;
        data += w;
        n -= size_t(w);
    }
    return 0;
}

int OpenOutput(const std::string& out, std::string& reason) {
    const int fd = FileCreate(out);
    if (fd < 0) reason = "cannot write " + out + ": " + std::strerror(errno);
    return fd;
}

struct Sink {
    int fd = -1;
    std::string name;  // for messages: the path or "standard output"
    bool wav = false;
    bool to_stdout = false;
    SampleFormat format = SampleFormat::S16;
    Container container = Container::Raw;
    SoundFile* sound = nullptr;         // a container libsndfile writes, in place of fd
    std::vector<unsigned char> packed;  // samples wider than the library's, or in another order
    std::vector<float> floats;
    std::vector<float> wide;  // the library's samples before rounding, for formats wider than 16 bits
};

// Writes count frames of the library's 16-bit PCM in the sink's format: 0,
// or the errno of the failure (EIO with the reason set for libsndfile).
// wide: the same samples before rounding, where the format is wider.
int SinkWrite(Sink& sink, const int16_t* pcm, const float* wide, long long count, int channels, std::string& reason) {
    const size_t samples = size_t(count) * size_t(channels);
    if (wide && sink.format != SampleFormat::S16) {
        if (sink.sound) return SoundFileWriteFloat(sink.sound, wide, size_t(count), reason) ? 0 : EIO;
        sink.packed.resize(samples * size_t(SampleBytes(sink.format)));
        PackFloat(sink.format, wide, samples, sink.packed.data());
        return WriteAll(sink.fd, reinterpret_cast<const char*>(sink.packed.data()), sink.packed.size());
    }
    if (sink.sound && sink.format == SampleFormat::F32) {
        // libsndfile stores 16-bit samples in a float file at their integer values: they go as float.
        sink.floats.resize(samples);
        for (size_t i = 0; i < samples; ++i) sink.floats[i] = float(pcm[i]) / 32768.0f;
        return SoundFileWriteFloat(sink.sound, sink.floats.data(), size_t(count), reason) ? 0 : EIO;
    }
    if (sink.sound) return SoundFileWrite16(sink.sound, pcm, size_t(count), reason) ? 0 : EIO;
    if (sink.format == SampleFormat::S16) return WriteAll(sink.fd, reinterpret_cast<const char*>(pcm), samples * 2);
    sink.packed.resize(samples * size_t(SampleBytes(sink.format)));
    Pack16(sink.format, pcm, samples, sink.packed.data());
    return WriteAll(sink.fd, reinterpret_cast<const char*>(sink.packed.data()), sink.packed.size());
}

// Decodes the open stream into the sink: the samples of the original only
// (gapless), from the start point, up to -n frames.
bool Convert(const std::string& path, const Options& o, Sink& sink, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, false, facts, reason)) return false;
    const int div = o.rate_mode > 0 ? 2 : 1;
    const int channels = (o.channel_mode != 2 || facts.mode == 3) ? 1 : 2;
    const int out_rate = facts.rate_hz / div;
    const long long spf = facts.samples_per_frame;
    const bool lame = facts.layer == 3 && facts.encoder_delay >= 0 && facts.encoder_padding >= 0;
    const bool trim = o.gapless && lame;
    // The padding is trimmed only where the stream ends at the count its
    // own header gave: a stream cut short ends in music, not in padding.
    const bool trim_end = trim && facts.frames_from_header;
    // A file whose own header counts more frames than it holds was cut short.
    const long long header_frames = lame && !facts.frames_from_header ? HeaderFrameCount(facts) : -1;
    // Positions on the decoder's timeline, in output sample frames.
    const long long skip = trim ? facts.encoder_delay + kLayer3DecoderDelay : 0;
    if (!StreamStart(facts, o, skip, reason)) return false;
    long long begin = skip / div;
    long long end = std::numeric_limits<long long>::max();
    const long long decoded_end = facts.frames >= 0 ? facts.frames * spf / div : end;
    if (trim_end && facts.frames >= 0)
        end = (skip + facts.frames * spf - facts.encoder_delay - facts.encoder_padding) / div;
    // The asked start on the decoder's timeline; decoding begins at or before it.
    const long long asked = o.skip_frames > 0     ? o.skip_frames * spf
                            : o.start_seconds > 0 ? std::llround(o.start_seconds * facts.rate_hz) + skip
                                                  : 0;
    long long position = facts.start_frame * spf / div;
    begin = std::max(begin, asked / div);
    if (o.frame_count >= 0) end = std::min(end, (asked + o.frame_count * spf) / div);

    if (sink.to_stdout)
        sink.fd = StdoutFile();
    else if (!ContainerIsOwn(sink.container)) {
        const SoundTags tags{facts.tags.title, facts.tags.artist, facts.tags.album, facts.tags.year, facts.tags.track};
        if (!(sink.sound = SoundFileOpen(sink.name, sink.container, sink.format, channels, out_rate, tags, reason))) {
            AudioClose();
            return false;
        }
    } else if ((sink.fd = OpenOutput(sink.name, reason)) < 0) {
        AudioClose();
        return false;
    }
    const int pcm_frame_bytes = 2 * channels;  // as the library gives them
    const int frame_bytes = SampleBytes(sink.format) * channels;
    // Appended output cannot be rewritten in place: every write goes to its end.
    const bool rewind = sink.wav && !sink.sound && FileAtStartForRewrite(sink.fd);
    int error = 0;
    // A header that can be rewritten claims only what has been written, and
    // is brought up to date as the samples go out: a conversion killed on
    // the way leaves a file that reads. One that cannot be rewritten (a
    // pipe) gives the length only when a scan of the file counted it, else
    // the largest size, which readers take as "to the end": the count in a
    // piped stream's own header is a promise the stream may not keep.
    const bool counted = facts.seekable && std::min(end, decoded_end) != std::numeric_limits<long long>::max();
    const long long expected = std::max(0LL, std::min(end, decoded_end) - std::max(begin, position));
    auto header_now = [&](long long frames) {
        unsigned char header[kWavHeaderMost];
        const size_t size = WavHeader(header, sink.format, channels, out_rate,
                                      rewind    ? frames * frame_bytes
                                      : counted ? expected * frame_bytes
                                                : WavDataLimit(sink.format));
        if (!rewind) return WriteAll(sink.fd, reinterpret_cast<const char*>(header), size);
        const long w = FileWriteAt(sink.fd, header, size, 0);
        return w == long(size) ? 0 : w < 0 ? errno : EIO;
    };
    if (sink.wav) error = header_now(0);
    if (rewind && !error && !FileSeekTo(sink.fd, (long long)WavHeaderSize(sink.format))) error = errno;
    auto last_header = std::chrono::steady_clock::now();
    // Wider formats take the samples as the synthesis made them, before they were rounded to 16 bits.
    if (sink.format != SampleFormat::S16) {
        sink.wide.assign(QVR_WIDE_OUTPUT_SAMPLES, 0.0f);
        if (!SetWideOutput(sink.wide.data(), int(sink.wide.size()))) sink.wide.clear();
    }
    ApplySound(o, facts);
    AudioControl(QVR_CMD_FRAMES_PER_BUFFER, 1);  // one decode pass per call: a format change is seen where it happens
    const long long limit = sink.wav ? WavDataLimit(sink.format) / frame_bytes : std::numeric_limits<long long>::max();
    long long written = 0;
    std::string change;
    bool full = false, pipe_closed = false, data_ended = false;
    while (!error && !Interrupted && position < end) {
        int32_t bytes = 0;
        const intptr_t area = AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&bytes));
        if (!area) {
            data_ended = true;
            break;
        }
        if (bytes > 0 && FormatChanged(facts, change)) break;
        const long long n = bytes / pcm_frame_bytes;
        const long long from = std::max(begin, position), to = std::min(end, position + n);
        if (to > from) {
            long long count = to - from;
            if (written + count > limit) {
                count = limit - written;
                full = true;
            }
            const size_t at = size_t(from - position) * size_t(channels);
            error = SinkWrite(sink, reinterpret_cast<const int16_t*>(area) + at,
                              sink.wide.empty() ? nullptr : sink.wide.data() + at, count, channels, reason);
            if (!error) written += count;
            if (full) break;
            if (rewind && !error && std::chrono::steady_clock::now() - last_header >= kHeaderRefresh) {
                error = header_now(written);
                last_header = std::chrono::steady_clock::now();
            }
        }
        position += n;
        if (EndOfData()) {
            data_ended = true;
            break;
        }
    }
    // Decoding that ends with much of the stream unread, or short of where
    // the stream library found other data follow the frames, stopped at
    // frames it could not take as the same stream.
    const bool unread =
        data_ended &&
        (AudioStreamCommand(QVRSYS_CMD_BYTES_READ, 0) + kUnreadLimit < AudioStreamCommand(QVRSYS_CMD_TOTAL_BYTES, 0) ||
         (facts.frame_bytes >= 0 && facts.frame_bytes + kUnreadLimit < facts.audio_bytes));
    AudioClose();
    if (!sink.wide.empty()) SetWideOutput(nullptr, 0);
    if (error == EPIPE) {
        // A closed pipe ends the output quietly, as a reader that has had enough.
        pipe_closed = true;
        error = 0;
    }
    // A chunk of odd size is padded to an even one.
    if (!error && !pipe_closed && sink.wav && (written * frame_bytes) % 2) error = WriteAll(sink.fd, "", 1);
    // Finishing writes the sizes, so a file cut short by Ctrl-C still reads.
    if (!error && rewind) error = header_now(written);
    if (sink.sound) {
        std::string closing;
        if (!SoundFileClose(sink.sound, closing) && !error) {
            reason = closing;
            return false;
        }
        sink.sound = nullptr;
    } else if (!sink.to_stdout && FileClose(sink.fd) != 0 && !error) {
        error = errno;
    }
    if (error) {
        if (error != EIO || reason.empty()) reason = "cannot write " + sink.name + ": " + std::strerror(error);
        return false;
    }
    if (Interrupted || pipe_closed) return true;
    const double at = double(std::max(0LL, position * div - skip)) / facts.rate_hz;
    if (!change.empty()) {
        reason = "at " + FormatPrecise(at) + " the stream changes from " + change + "; the output stops there" +
                 (sink.wav ? ", and its header describes the first format" : "");
        return false;
    }
    if (full) {
        reason = "a WAV file holds at most 4 GiB: the output stops at " + FormatPrecise(at);
        return false;
    }
    if (data_ended && IsUrl(path) && !StreamEndReason().empty()) {
        reason = StreamEndReason() + ": the output stops at " + FormatPrecise(at);
        return false;
    }
    if (data_ended && facts.frames >= 0 && header_frames > facts.frames) {
        const double whole = double(header_frames * spf - facts.encoder_delay - facts.encoder_padding) / facts.rate_hz;
        reason = "the file ends early, at " + FormatPrecise(at) + " of " + FormatPrecise(whole) + ": it holds " +
                 std::to_string(facts.frames) + " of the " + std::to_string(header_frames) +
                 " frames its header counts";
        return false;
    }
    const bool short_of_frames =
        decoded_end != std::numeric_limits<long long>::max() && position + 2 * spf / div < decoded_end;
    if (data_ended && (unread || short_of_frames)) {
        reason = StoppedEarly(at, facts.total_seconds);
        return false;
    }
    if (o.verbosity >= 1)
        std::fprintf(stderr, "%s: %s -> %s\n", TerminalSafe(path).c_str(), FormatFacts(facts).c_str(),
                     TerminalSafe(sink.name).c_str());
    return true;
}

}  // namespace

bool ConvertToWav(const std::string& path, const Options& o, std::string& reason) {
    Sink sink;
    sink.container = o.container;
    sink.wav = o.container == Container::Wav;
    sink.format = o.sample_format;
    sink.to_stdout = o.out_path == "-";
    sink.name = sink.to_stdout ? "standard output" : o.out_path;
    return Convert(path, o, sink, reason);
}

bool ConvertToStdout(const std::string& path, const Options& o, std::string& reason) {
    Sink sink;
    sink.to_stdout = true;
    sink.format = o.sample_format;
    sink.name = "standard output";
    return Convert(path, o, sink, reason);
}

bool DecodeSpeedTest(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, false, facts, reason) || !StreamStart(facts, o, 0, reason)) return false;
    ApplySound(o, facts);
    // Each pass is timed in the format it has: a stream that changes from
    // stereo to mono, or its rate, counts every part at its own length.
    AudioControl(QVR_CMD_FRAMES_PER_BUFFER, 1);
    double audio = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!Interrupted) {
        int32_t bytes = 0;
        if (!AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&bytes))) break;
        int32_t rate = 0;
        AudioControl(QVR_CMD_SAMPLING_FREQUENCY, reinterpret_cast<intptr_t>(&rate));
        if (o.rate_mode > 0) rate /= 2;
        const int channels = (o.channel_mode != QVR_CHANNEL_STEREO || AudioControl(QVR_CMD_MODE, 0) == 3) ? 1 : 2;
        if (bytes > 0 && rate > 0) audio += double(bytes) / 2 / channels / rate;
        if (EndOfData()) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AudioClose();
    std::printf("%s: decoded %s of audio in %.3f s (%.1fx real time)\n", TerminalSafe(path).c_str(),
                FormatTime(audio).c_str(), seconds, seconds > 0 ? audio / seconds : 0.0);
    return true;
}

bool DumpRawStream(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, false, false, facts, reason)) return false;
    const int fd = OpenOutput(o.out_path, reason);
    if (fd < 0) return false;
    long long total = 0;
    while (!Interrupted) {
        const intptr_t n = AudioControl(QVR_CMD_DUMP_STREAM, HostFileOf(fd));
        if (n <= 0) break;
        total += n;
    }
    const bool sized = FileSizeOf(fd) == total;
    if (FileClose(fd) != 0 || !sized) {
        reason = "cannot write " + o.out_path + ": short write (disk full?)";
        return false;
    }
    if (o.verbosity >= 1)
        std::fprintf(stderr, "%s: %lld bytes -> %s\n", TerminalSafe(path).c_str(), total,
                     TerminalSafe(o.out_path).c_str());
    return true;
}

bool PrintInfo(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, false, facts, reason)) return false;
    AudioClose();
    std::string length = FormatPrecise(facts.total_seconds);
    if (facts.frames >= 0)
        length += " (" + std::to_string(facts.frames) + " frames)";
    else if (!facts.seekable)
        length = "length unknown";
    std::printf("%s: %s, %s\n", TerminalSafe(path).c_str(), FormatFacts(facts).c_str(), length.c_str());
    const std::pair<const char*, const std::string*> tags[] = {
        {"title", &facts.tags.title},     {"artist", &facts.tags.artist}, {"album", &facts.tags.album},
        {"year", &facts.tags.year},       {"track", &facts.tags.track},   {"genre", &facts.tags.genre},
        {"comment", &facts.tags.comment},
    };
    for (const auto& [label, text] : tags)
        if (!text->empty()) std::printf("  %-8s %s\n", label, TerminalSafe(*text).c_str());
    if (o.verbosity >= 2) {
        if (facts.audio_bytes >= 0)
            std::printf("  %lld bytes of audio\n", facts.audio_bytes);
        else
            std::printf("  bytes of audio unknown\n");
        if (facts.encoder_delay >= 0)
            std::printf("  encoder delay %d, padding %d samples\n", facts.encoder_delay, facts.encoder_padding);
    }
    return true;
}

bool RunBenchmark(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, true, facts, reason)) return false;
    ApplySound(o, facts);
    BenchmarkResult r{};
    AudioControl(QVR_CMD_BENCHMARK, reinterpret_cast<intptr_t>(&r));
    AudioClose();
    if (r.PassesDecoded == 0) {
        reason = "the benchmark did not run (no wave device opened)";
        return false;
    }
    std::printf("%s: %s\n", TerminalSafe(path).c_str(), FormatFacts(facts).c_str());
    std::printf("  %-16s %8d\n  %-16s %8d ms\n  %-16s %8d ms\n  %-16s %8d ms\n  %-16s %8d ms\n", "passes decoded",
                r.PassesDecoded, "total", r.TotalMs, "stream reads", r.ReadMs, "decoding", r.DecodeMs, "device writes",
                r.WriteMs);
    return true;
}

}  // namespace qvrplay
