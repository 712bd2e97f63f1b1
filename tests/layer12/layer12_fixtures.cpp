// SPDX-License-Identifier: MIT
// The Layer I/II test fixtures: hand-made frames, a reader placed after a
// header, a decode driver that watches every write, real-encoder files.
#include "layer12_fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "frame/decode_routines.h"
#include "support/global_stages.h"

namespace l12test {

using qvrtest::BitWriter;

// The widths up to the emphasis add up to 32 bits. The CRC word follows them only when h.crc is
// set, so the header takes 4 or 6 bytes.
void PutHeader(BitWriter& w, const HeaderFields& h, uint32_t crc_word) {
    w.Put(0xFFF, 12);
    w.Put(uint32_t(h.id), 1);
    // The layer is stored counting down: 1 gives 3, 2 gives 2, 3 gives 1, and 4 gives 0, the
    // reserved value.
    w.Put(uint32_t(4 - h.layer) & 3, 2);
    // The bit is inverted: 0 announces a CRC word.
    w.Put(h.crc ? 0 : 1, 1);
    w.Put(uint32_t(h.bitrate_index), 4);
    w.Put(uint32_t(h.sampling_frequency), 2);
    w.Put(uint32_t(h.padding), 1);
    w.Put(0, 1);  // private
    w.Put(uint32_t(h.mode), 2);
    w.Put(uint32_t(h.mode_extension), 2);
    w.Put(0, 1);  // copyright
    w.Put(1, 1);  // original
    w.Put(0, 2);  // emphasis
    if (h.crc) w.Put(crc_word, 16);
}

// Aligns first so that the size counts whole bytes. A writer already past the target keeps its
// length; nothing is cut.
void PadFrame(BitWriter& w, size_t frame_start, size_t bytes) {
    w.AlignByte();
    while (w.Bytes().size() < frame_start + bytes) w.Put(0, 8);
}

size_t FrameBytes(const HeaderFields& h) {
    const int32_t kbps = qvr::HeaderBitRateKbps(h.id, h.layer, h.bitrate_index);
    const int32_t hz = qvr::HeaderSampleRateHz(h.id, h.sampling_frequency);
    if (kbps <= 0 || hz <= 0) return 64;
    if (h.layer == 1) return size_t((12 * kbps * 1000 / hz + h.padding) * 4);
    const int32_t per = h.layer == 3 && h.id == 0 ? 72 : 144;
    // 192 kbit/s at 44.1 kHz gives 144 * 192000 / 44100 = 626 bytes, 627 with padding.
    return size_t(per * kbps * 1000 / hz + h.padding);
}

std::vector<uint8_t> SilentFrame(const HeaderFields& h) {
    BitWriter w;
    PutHeader(w, h);
    PadFrame(w, 0, FrameBytes(h));
    return w.Bytes();
}

std::vector<uint8_t> Repeat(const std::vector<uint8_t>& frame, int count) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

StageReader::StageReader(const std::vector<uint8_t>& bytes) {
    using namespace qvr;
    script_.data = bytes;
    // The scope must exist before the reset and the sync search, which work on the scripted
    // stream.
    scope_ = std::make_unique<qvrtest::ScriptedStreamScope>(script_);
    AudioResetStream(0);
    BitReader& r = Decoder.bits.reader;
    // Without a sync word the header is never read and the decoder stays as the reset and the
    // search left it.
    if (!SyncSearch(r.SyncWord, r.SyncWidth)) return;
    LearnSyncWord();
    FrameHeaderRead();
    FrameParamsDerive();
    if (Decoder.bits.header.crc_present) BitReaderRead(16);
}

// scope_ is declared after script_, so it is destroyed first, while the script it was built from
// still exists.
StageReader::~StageReader() = default;

// Each call starts at position 0 of a freshly marked buffer, so the position afterwards is that
// call's advance and a changed marker at or beyond it is a stray write.
CheckedDecode DecodeChecked(const std::vector<uint8_t>& bytes, const qvrtest::DecodeOptions& options) {
    using namespace qvr;
    qvrtest::DecodeSession session(bytes, options);
    int (*routine)() = session.routine;
    constexpr int16_t kMarker = 0x5A5B;  // odd: no float synthesis sample is odd except 32767
    // Twice the largest accepted advance plus 256 samples, which leaves room to observe writes
    // past the end. It is static because the global decoder is given a pointer to it.
    static int16_t buffer[4608 + 256];
    CheckedDecode result;
    // The limit ends the loop even if the routine never returns 0.
    for (size_t calls = 0; calls < 10000; ++calls) {
        if (options.max_frames && result.advances.size() >= options.max_frames) break;
        for (int16_t& v : buffer) v = kMarker;
        Decoder.shared.pcm.PcmBuffer = buffer;
        Decoder.shared.pcm.PcmWritePosition = 0;
        result.last_result = routine();
        const int32_t n = Decoder.shared.pcm.PcmWritePosition;
        // 2304 is 1152 samples for two channels. The check comes before n serves as an index and
        // as the end of the copied range.
        if (n < 0 || n > 2304) {
            result.stray = "advance " + std::to_string(n);
            break;
        }
        for (size_t i = size_t(n); i < sizeof buffer / sizeof buffer[0]; ++i) {
            if (buffer[i] != kMarker && result.stray.empty())
                result.stray = "call " + std::to_string(calls) + " wrote sample " + std::to_string(i) +
                               " past its advance " + std::to_string(n);
        }
        // Samples from the final call that returns 0 are kept too, but its advance is not
        // recorded, so pcm can be longer than the sum of advances.
        result.pcm.insert(result.pcm.end(), buffer, buffer + n);
        if (!result.last_result) break;
        result.advances.push_back(n);
    }
    return result;
}

namespace {

std::mutex files_lock;
std::map<std::string, std::string> files;  // key -> path, "" when it failed

std::string& FixtureDirPath() {
    static std::string dir;
    return dir;
}

// One directory per test process, removed when the process ends.
std::string FixtureDir() {
    std::string& dir = FixtureDirPath();
    // Both callers hold files_lock here, so the directory is created once.
    if (dir.empty()) {
        dir = std::string(QVR_BUILD_DIR) + "/test-tmp/layer12-fixtures-" + std::to_string(qvrtest::ProcessId());
        qvrtest::MakeFreshDir(dir);
        // The string was constructed before this registration, so at exit the handler runs before
        // the string is destroyed.
        std::atexit([] { qvrtest::RemoveDir(FixtureDirPath()); });
    }
    return dir;
}

}  // namespace

std::string SourceWav(int rate, int channels) {
    if (!qvrtest::HaveTool("ffmpeg")) return "";
    const std::string key = "src-" + std::to_string(rate) + "-" + std::to_string(channels);
    std::lock_guard<std::mutex> g(files_lock);
    auto it = files.find(key);
    if (it != files.end()) return it->second;
    const std::string path = FixtureDir() + "/" + key + ".wav";
    // A chirp and a few sines per channel, different on the right, plus noise.
    const std::string left =
        "0.35*sin(2*PI*(150+900*t)*t)+0.2*sin(2*PI*1250*t)+0.08*sin(2*PI*7000*t)+0.03*(random(0)-0.5)";
    const std::string right =
        "0.3*sin(2*PI*440*t)+0.25*sin(2*PI*(3000-600*t)*t)+0.1*sin(2*PI*11000*t)+0.03*(random(1)-0.5)";
    // aevalsrc separates channels with a bar; the single quotes in the command keep the shell from
    // reading it as a pipe.
    const std::string expr = channels == 2 ? left + "|" + right : left;
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=" + expr + ":s=" + std::to_string(rate) +
                            ":d=2.5' -c:a pcm_s16le '" + path + "'";
    // A failure is remembered as an empty path, so later calls do not run the command again.
    files[key] = qvrtest::Run(cmd) == 0 ? path : "";
    return files[key];
}

std::string Twolame(int rate, int channels, const std::string& options) {
    if (!qvrtest::HaveTool("twolame")) return "";
    // SourceWav takes files_lock itself, and std::mutex is not recursive, so this call has to come
    // before the lock below.
    const std::string src = SourceWav(rate, channels);
    if (src.empty()) return "";
    std::string key = "tl-" + std::to_string(rate) + "-" + std::to_string(channels) + options;
    // The key is also the file name: 44100, 2 and "-b 192 -m s" give tl-44100-2-b_192_-m_s.
    for (char& c : key)
        if (c == ' ') c = '_';
    std::lock_guard<std::mutex> g(files_lock);
    auto it = files.find(key);
    if (it != files.end()) return it->second;
    const std::string path = FixtureDir() + "/" + key + ".mp2";
    const std::string cmd = "twolame --quiet " + options + " '" + src + "' '" + path + "'";
    files[key] = qvrtest::Run(cmd) == 0 ? path : "";
    return files[key];
}

std::vector<int16_t> Mpg123Decode(const std::string& path) {
    if (!qvrtest::HaveTool("mpg123")) return {};
    const std::string out = path + ".mpg123.pcm";
    if (qvrtest::Run("mpg123 -q -s '" + path + "' > '" + out + "' 2>/dev/null") != 0) return {};
    return qvrtest::ReadPcm16(out);
}

void PrintDiffRow(const std::string& name, const qvrtest::PcmDiff& d) {
    std::printf("  %-28s rms %6.3f  max %4d  samples %8zu  lag %ld\n", name.c_str(), d.rms, d.max, d.samples, d.lag);
}

}  // namespace l12test
