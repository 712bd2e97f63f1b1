/*
 * Turns one MPEG audio stream into something other than sound: a WAV file, raw PCM on standard
 * output, a decode speed, a raw copy, a line of facts or benchmark times. The functions open the
 * stream with StreamOpen and then drive the library through AudioControl commands. The library
 * holds the open stream itself, so no handle passes between the calls. The copying and decoding
 * loops stop when the data ends or once Interrupted is set. On failure the functions return false,
 * with the text to print in reason.
 */
#include "convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "qvraudio.h"
#include "status.h"
#include "stream_open.h"
#include "terminal.h"

namespace qvrplay {
namespace {

// The library keeps its end-of-data flag behind command 1.
bool EndOfData() { return AudioControl(QVR_CMD_END_OF_DATA, 0) != 0; }

// Runs after StreamOpen and before the first decoding command, so the settings cover the output
// from its first buffer. The gains go out only when an option gave them; the echo is sent even at
// 0, which means off.
void ApplySound(const Options& o) {
    if (o.eq_given) AudioControl(QVR_CMD_EQUALIZER_SET, reinterpret_cast<intptr_t>(o.eq));
    AudioControl(QVR_CMD_ECHO, o.echo);
}

// One write may take only part of the data, as a pipe can: of 4608 bytes it may accept 4096, and
// the next pass sends the other 512. A signal before anything was written gives EINTR and is
// retried. A result of 0 counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const char* data, size_t n) {
    while (n) {
        const ssize_t w = write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= size_t(w);
    }
    return true;
}

int OpenOutput(const std::string& out, std::string& reason) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) reason = "cannot write " + out + ": " + std::strerror(errno);
    return fd;
}

}  // namespace

bool ConvertToWav(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, false, facts, reason)) return false;
    // Opened only once the stream has opened, so an input that fails there does not truncate an
    // existing output file.
    const int fd = OpenOutput(o.out_path, reason);
    if (fd < 0) {
        AudioClose();
        return false;
    }
    ApplySound(o);
    AudioControl(QVR_CMD_CAPTURE_WRITE_HEADER, fd);
    long long written = 0;
    while (!Interrupted) {
        written += (long long)AudioControl(QVR_CMD_DECODE_BUFFER_TO_FILE, fd);
        // Tested after the decoding command, so the bytes of the last buffer are in the count.
        if (EndOfData()) break;
    }
    // Finishing writes the sizes, so a file cut short by Ctrl-C still reads.
    AudioControl(QVR_CMD_CAPTURE_FINISH, fd);
    AudioClose();
    struct stat st {};
    // The file must hold the 44-byte WAV header and the PCM counted above: 46080 bytes of PCM make
    // 46124.
    const bool sized = fstat(fd, &st) == 0 && st.st_size == 44 + written;
    // Copied here because close can overwrite errno.
    const int saved = errno;
    // close comes first in the condition, so the descriptor is released even when the size is
    // wrong.
    if (close(fd) != 0 || !sized) {
        reason = "cannot write " + o.out_path + ": " +
                 (sized ? std::strerror(errno) : saved == ENOSPC ? std::strerror(saved) : "short write (disk full?)");
        return false;
    }
    if (o.verbosity >= 1 && !Interrupted)
        std::fprintf(stderr, "%s: %s -> %s\n", path.c_str(), FormatFacts(facts).c_str(), o.out_path.c_str());
    return true;
}

bool ConvertToStdout(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, false, facts, reason)) return false;
    ApplySound(o);
    while (!Interrupted) {
        int32_t bytes = 0;
        const intptr_t area = AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&bytes));
        // The area is the library's buffer, used here before the next command and not freed; zero
        // means there is no buffer to write.
        if (!area) break;
        // A closed pipe ends the output quietly, as a reader that has had enough.
        if (bytes > 0 && !WriteAll(STDOUT_FILENO, reinterpret_cast<const char*>(area), size_t(bytes))) break;
        if (EndOfData()) break;
    }
    AudioClose();
    return true;
}

bool DecodeSpeedTest(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, false, facts, reason)) return false;
    ApplySound(o);
    // One channel comes out when the options pick or mix channels, or when the stream is mono,
    // which is mode 3 in an MPEG header.
    const int channels = (o.channel_mode != QVR_CHANNEL_STEREO || facts.mode == 3) ? 1 : 2;
    const int rate = o.rate_mode > 0 ? facts.rate_hz / 2 : facts.rate_hz;
    long long samples = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!Interrupted) {
        int32_t bytes = 0;
        if (!AudioControl(QVR_CMD_DECODE_BUFFER, reinterpret_cast<intptr_t>(&bytes))) break;
        // Samples are 16-bit, and those of both channels are counted.
        samples += bytes / 2;
        if (EndOfData()) break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AudioClose();
    // For 44100 Hz stereo, 1764000 bytes are 882000 samples, or 10 s of audio; decoding them in
    // 0.5 s prints as 20.0x.
    const double audio = rate > 0 ? double(samples) / channels / rate : 0;
    std::printf("%s: decoded %s of audio in %.3f s (%.1fx real time)\n", path.c_str(), FormatTime(audio).c_str(),
                seconds, seconds > 0 ? audio / seconds : 0.0);
    return true;
}

bool DumpRawStream(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, false, false, facts, reason)) return false;
    const int fd = OpenOutput(o.out_path, reason);
    if (fd < 0) return false;
    long long total = 0;
    while (!Interrupted) {
        const intptr_t n = AudioControl(QVR_CMD_DUMP_STREAM, fd);
        if (n <= 0) break;
        total += n;
    }
    struct stat st {};
    // The copy has no header, so its size must equal the sum of the counts returned.
    const bool sized = fstat(fd, &st) == 0 && st.st_size == total;
    if (close(fd) != 0 || !sized) {
        reason = "cannot write " + o.out_path + ": short write (disk full?)";
        return false;
    }
    if (o.verbosity >= 1) std::fprintf(stderr, "%s: %lld bytes -> %s\n", path.c_str(), total, o.out_path.c_str());
    return true;
}

bool PrintInfo(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, false, facts, reason)) return false;
    AudioClose();
    std::printf("%s: %s, %s\n", path.c_str(), FormatFacts(facts).c_str(), FormatTime(facts.total_seconds).c_str());
    if (o.verbosity >= 2) std::printf("  %lld bytes of audio\n", facts.audio_bytes);
    return true;
}

bool RunBenchmark(const std::string& path, const Options& o, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, true, facts, reason)) return false;
    ApplySound(o);
    // Starts zeroed, so a pass count still at 0 after the command shows that nothing ran.
    BenchmarkResult r {};
    AudioControl(QVR_CMD_BENCHMARK, reinterpret_cast<intptr_t>(&r));
    AudioClose();
    if (r.PassesDecoded == 0) {
        reason = "the benchmark did not run (no wave device opened)";
        return false;
    }
    std::printf("%s: %s\n", path.c_str(), FormatFacts(facts).c_str());
    std::printf("  %-16s %8d\n  %-16s %8d ms\n  %-16s %8d ms\n  %-16s %8d ms\n  %-16s %8d ms\n",
                "passes decoded", r.PassesDecoded, "total", r.TotalMs, "stream reads", r.ReadMs,
                "decoding", r.DecodeMs, "device writes", r.WriteMs);
    return true;
}

}  // namespace qvrplay
