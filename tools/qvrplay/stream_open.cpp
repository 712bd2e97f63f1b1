/*
 * Opens a stream through the audio library and puts any failure into words. StreamOpen checks the
 * path with system calls first, so that ordinary file errors get their own reasons, and then lets
 * the library judge the content. The facts it reads feed SecondsPerByte, which StreamSeek uses to
 * turn a time into a byte offset. That makes the order fixed: bit rate, then total length, then
 * the seek to the start position.
 */
#include "stream_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qvraudio.h"

namespace qvrplay {
namespace {

std::string Lower(std::string s) {
    if (!s.empty()) s[0] = char(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

// Why the library refused a source it could read: a system stream without
// audio, or something that is not MPEG audio at all.
std::string RefusalReason(const std::string& path) {
    unsigned char head[4] = {0, 0, 0, 0};
    // O_NONBLOCK keeps this open from waiting on a FIFO that has no writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
        // A short read spoils the first byte, so a partial header cannot match the start codes
        // below.
        if (read(fd, head, sizeof head) != 4) head[0] = 1;
        close(fd);
    }
    const bool system = head[0] == 0 && head[1] == 0 && head[2] == 1 && (head[3] == 0xBA || head[3] == 0xB3);
    return system ? "no MPEG audio in this system stream" : "not an MPEG audio stream";
}

}  // namespace

bool StreamOpen(const std::string& path, const Options& options, bool initialise, bool need_device,
                StreamFacts& facts, std::string& reason) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        reason = errno == ENOENT ? "no such file" : Lower(std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "is a directory";
        return false;
    }
    if (access(path.c_str(), R_OK) != 0) {
        reason = Lower(std::strerror(errno));
        return false;
    }
    if (path.size() >= 4096) {
        reason = "file name too long";
        return false;
    }
    const int32_t handle = AudioOpenStream(path.c_str());
    if (handle == 0) {
        reason = RefusalReason(path);
        return false;
    }
    if (handle == -1) {
        reason = "cannot be opened";
        return false;
    }
    facts = StreamFacts{};
    facts.name = path;
    facts.audio_bytes = (long long)AudioStreamCommand(2, 0);
    // Without initialising, the name and byte count are the only facts filled in.
    if (!initialise) return true;

    AudioSetChannelMode(options.channel_mode);
    AudioSetRateMode(options.rate_mode);
    const int ready = AudioInitialise(0);
    int32_t rate = 0;
    facts.layer = int(AudioControl(QVR_CMD_LAYER, 0));
    AudioControl(QVR_CMD_SAMPLING_FREQUENCY, reinterpret_cast<intptr_t>(&rate));
    facts.rate_hz = rate;
    facts.mode = int(AudioControl(QVR_CMD_MODE, 0));
    facts.bitrate_kbps = AudioGetBitRate() >> 10;
    if (facts.layer < 1 || facts.layer > 3 || facts.rate_hz == 0) {
        AudioClose();
        reason = "not an MPEG audio stream";
        return false;
    }
    facts.total_seconds = facts.audio_bytes * SecondsPerByte(facts);
    // Tested after the header facts, so a file that is not audio is reported as such even when no
    // device is ready. Callers that need no device carry on.
    if (!ready && need_device) {
        reason = "no wave device plays 16-bit PCM";
        return false;
    }
    facts.start_seconds = options.start_seconds > 0 ? StreamSeek(facts, options.start_seconds) : 0;
    return true;
}

double StreamSeek(const StreamFacts& facts, double target) {
    const double per_byte = SecondsPerByte(facts);
    if (per_byte <= 0) return 0;
    // Seeks stop one second before the end. In a 250 second stream at 128 kbit/s, a target of 300
    // becomes 249, byte 3,984,000; an unknown or very short length leads to the start.
    const double limit = facts.total_seconds > 1 ? facts.total_seconds - 1 : 0;
    target = std::clamp(target, 0.0, limit);
    AudioHalt();
    AudioStreamCommand(1, intptr_t(target / per_byte));
    AudioFlush();
    return target;
}

// A kilobit counts as 1000 bits here, so 128 kbit/s gives 0.0000625 seconds per byte. Callers test
// for 0 before dividing by the result.
double SecondsPerByte(const StreamFacts& facts) {
    return facts.bitrate_kbps > 0 ? 8.0 / (facts.bitrate_kbps * 1000.0) : 0;
}

}  // namespace qvrplay
