// SPDX-License-Identifier: MIT
// Helpers of the stream library's tests.
#include "streamlib_fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "interface/stream_lib.h"
#include "qvrsys.h"

namespace slt {

// Gives the tests one table of library calls and builds the inputs they feed to it. The table is
// resolved by ordinal on the first call to Lib() and then shared; LastError and Deliver go through
// it. Media runs encoders in a scratch directory private to the process and keeps each outcome,
// good or bad, in a map under a lock. Other helpers build MPEG frames and ID3, APE and Xing data
// byte by byte in memory, and WriteScratch puts such bytes in the same directory, where the
// library can open them by path.
const SysLib& Lib() {
    static const SysLib lib = [] {
        SysLib l{};
        l.Classify = reinterpret_cast<decltype(l.Classify)>(qvr::StreamLibImport(46));
        l.Query = reinterpret_cast<decltype(l.Query)>(qvr::StreamLibImport(51));
        l.SetState = reinterpret_cast<decltype(l.SetState)>(qvr::StreamLibImport(32));
        l.Open = reinterpret_cast<decltype(l.Open)>(qvr::StreamLibImport(38));
        l.Read = reinterpret_cast<decltype(l.Read)>(qvr::StreamLibImport(39));
        l.Close = reinterpret_cast<decltype(l.Close)>(qvr::StreamLibImport(31));
        l.QueueBuffer = reinterpret_cast<decltype(l.QueueBuffer)>(qvr::StreamLibImport(43));
        l.IsBusy = reinterpret_cast<decltype(l.IsBusy)>(qvr::StreamLibImport(42));
        l.Buffered = reinterpret_cast<decltype(l.Buffered)>(qvr::StreamLibImport(34));
        l.Command = reinterpret_cast<decltype(l.Command)>(qvr::StreamLibImport(41));
        return l;
    }();
    return lib;
}

// The query answers with an integer that holds a pointer to text, so it is cast back and copied
// into a string at once. A null answer becomes "(null)", which a test can tell from empty text.
std::string LastError() {
    const char* text = reinterpret_cast<const char*>(Lib().Query(QVRSYS_QUERY_LAST_ERROR, 0));
    return text ? text : "(null)";
}

// *out is emptied first, so a failed open leaves it empty. The block size must be positive: it
// sizes the buffer and is the length asked of each read.
bool Deliver(const std::string& name, std::vector<uint8_t>* out, int32_t block, std::string* why, uint32_t selector) {
    out->clear();
    if (Lib().Open(name.c_str(), selector) < 0) {
        if (why) *why = LastError();
        return false;
    }
    std::vector<uint8_t> buf(static_cast<size_t>(block));
    for (;;) {
        int32_t n = Lib().Read(buf.data(), block);
        // Zero is the normal end when the length is a multiple of the block: 4096 bytes in blocks
        // of 2048 take two full reads and then this one. A negative count also stops here, before
        // it could reach the insert.
        if (n <= 0) break;
        out->insert(out->end(), buf.begin(), buf.begin() + n);
        if (n < block) {
            // A short block is the end: the next read must say so.
            EXPECT_EQ(Lib().Read(buf.data(), block), 0) << name << ": data after a short block";
            break;
        }
    }
    // Both ways out of the loop come here, so a successful open is paired with one close.
    Lib().Close();
    return true;
}

// Contents are compared before sizes, so a wrong byte is reported even when the lengths differ
// too. Got {1, 2} against {1, 3, 4} reports byte 1; got {1} against {1, 2} reports only the sizes.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i)
        if (got[i] != want[i])
            return "first difference at byte " + std::to_string(i) + ": got " + std::to_string(got[i]) + ", want " +
                   std::to_string(want[i]) + " (sizes " + std::to_string(got.size()) + " and " +
                   std::to_string(want.size()) + ")";
    if (got.size() != want.size())
        return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size());
    return "";
}

namespace {
std::string scratch_dir;
// std::atexit takes a function without arguments, so the path has to live in scratch_dir rather
// than in a local.
void RemoveScratchDir() { qvrtest::RemoveDir(scratch_dir); }
}  // namespace

// One directory per test process, removed when the process ends.
std::string ScratchDir() {
    // A local static is initialised once even when several threads call, so the directory is
    // emptied and registered for removal a single time.
    static const bool made = [] {
        // The process id keeps test processes that run side by side out of each other's files.
        scratch_dir = std::string(QVR_BUILD_DIR) + "/test-tmp/streamlib-" + std::to_string(qvrtest::ProcessId());
        qvrtest::MakeFreshDir(scratch_dir);
        std::atexit(RemoveScratchDir);
        return true;
    }();
    (void)made;
    return scratch_dir;
}

namespace {

// Least significant byte first, as RIFF files and APE tags store numbers. Bits above the low 16
// are dropped.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
// 88200 (0x00015888) is stored as 88 58 01 00.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Two seconds of a 440 Hz sine (and 660 Hz on the right), 44.1 kHz stereo.
std::vector<uint8_t> SineWav(int seconds) {
    const uint32_t rate = 44100, frames = rate * uint32_t(seconds);
    std::vector<uint8_t> w;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after this field: 36 bytes of header and 4 bytes per stereo
    // frame. Two seconds are 88200 frames, so 352800 data bytes and 352836 here.
    Put32(w, 36 + frames * 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(w, 16);
    // PCM with two channels; the byte rate, the 4 bytes per frame and the 16 bits per sample below
    // must agree with that.
    Put16(w, 1);
    Put16(w, 2);
    Put32(w, rate);
    Put32(w, rate * 4);
    Put16(w, 4);
    Put16(w, 16);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    Put32(w, frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        // The cast through int16_t keeps the two's complement bits of negative samples; converting
        // a negative double straight to an unsigned type is undefined.
        Put16(w, uint16_t(int16_t(12000 * std::sin(2 * M_PI * 440 * t))));
        Put16(w, uint16_t(int16_t(9000 * std::sin(2 * M_PI * 660 * t))));
    }
    return w;
}

// A 300 kB "JPEG": random bytes with real MPEG audio frames planted inside,
// so that a reader that looked for frames in the tag would find them.
std::vector<uint8_t> PictureWithFrames(const std::vector<uint8_t>& frames) {
    std::vector<uint8_t> pic(300000);
    // A fixed seed gives the same picture in every run. The bytes are taken from bits 16 to 23
    // because the low bits of such a generator repeat after short periods.
    uint32_t x = 12345;
    for (auto& b : pic) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    pic[0] = 0xFF, pic[1] = 0xD8, pic[2] = 0xFF, pic[3] = 0xE0;
    // Copies land at 1000, 51000 and so on up to 251000, six in all. With 8000 bytes of frames or
    // fewer nothing is planted, which also keeps memcpy inside the source.
    for (size_t at = 1000; at + 8000 < pic.size() && frames.size() > 8000; at += 50000)
        std::memcpy(pic.data() + at, frames.data(), 8000);
    return pic;
}

// One file that an external tool can make. The command must write exactly `name`, because
// MediaLocked builds the returned path from it.
struct Recipe {
    const char* name;
    const char* tool;
    // Inputs that must exist first: other recipes, or sine.wav and pic.jpg, which MediaLocked
    // writes itself.
    std::vector<const char*> needs;
    const char* command;  // run in the scratch directory
};

// Rows are found by name, so their order does not matter, but the needs must not form a circle or
// MediaLocked would recurse without end. For example, tagged.mp3 needs pic.jpg, which takes its
// frames from plain.mp3, which is encoded from sine.wav.
const Recipe kRecipes[] = {
    {"plain.mp3", "lame", {"sine.wav"}, "lame --quiet -t sine.wav plain.mp3"},
    {"tagged.mp3",
     "lame",
     {"sine.wav", "pic.jpg"},
     "lame --quiet --add-id3v2 --ti pic.jpg --tt Title --ta Artist sine.wav tagged.mp3"},
    {"vbr.mp3", "lame", {"sine.wav"}, "lame --quiet -V 4 sine.wav vbr.mp3"},
    {"vbr-raw.mp3", "lame", {"sine.wav"}, "lame --quiet -V 4 -t sine.wav vbr-raw.mp3"},
    {"l2.mp2", "twolame", {"sine.wav"}, "twolame --quiet sine.wav l2.mp2"},
    {"long.mp2",
     "ffmpeg",
     {},
     "ffmpeg -v error -y -f lavfi -i sine=f=440:d=8:r=48000 -ac 2 -c:a mp2 -b:a 384k -f mp2 long.mp2"},
    {"ps1.mpg", "ffmpeg", {"long.mp2"}, "ffmpeg -v error -y -i long.mp2 -c:a copy -f mpeg ps1.mpg"},
    {"av1.mpg",
     "ffmpeg",
     {"long.mp2"},
     "ffmpeg -v error -y -f lavfi -i testsrc=d=8:s=160x120:r=25 -i long.mp2 -c:v mpeg1video -c:a copy "
     "-f mpeg av1.mpg"},
    {"ps2.vob",
     "ffmpeg",
     {"long.mp2"},
     "ffmpeg -v error -y -f lavfi -i testsrc=d=8:s=160x120:r=25 -i long.mp2 -c:v mpeg2video -c:a copy "
     "-f vob ps2.vob"},
    {"vonly.mpg",
     "ffmpeg",
     {},
     "ffmpeg -v error -y -f lavfi -i testsrc=d=1:s=160x120 -c:v mpeg1video -f mpeg vonly.mpg"},
    // Chirps of a known length made by sox: 4.1 s at 44.1 kHz stereo and 3.3 s at 22.05 kHz mono.
    {"chirp.wav", "sox", {}, "sox -n -r 44100 -c 2 -b 16 chirp.wav synth 4.1 sine 300:3000"},
    {"chirp22.wav", "sox", {}, "sox -n -r 22050 -c 1 -b 16 chirp22.wav synth 3.3 sine 300:3000"},
    {"v0.mp3", "lame", {"chirp.wav"}, "lame --quiet -V 0 chirp.wav v0.mp3"},
    {"v4.mp3", "lame", {"chirp.wav"}, "lame --quiet -V 4 chirp.wav v4.mp3"},
    {"v4-raw.mp3", "lame", {"chirp.wav"}, "lame --quiet -V 4 -t chirp.wav v4-raw.mp3"},
    {"cbr.mp3", "lame", {"chirp.wav"}, "lame --quiet -b 160 chirp.wav cbr.mp3"},
    {"cbr-raw.mp3", "lame", {"chirp.wav"}, "lame --quiet -b 160 -t chirp.wav cbr-raw.mp3"},
    {"crc-cbr.mp3", "lame", {"chirp.wav"}, "lame --quiet -p -b 160 chirp.wav crc-cbr.mp3"},
    {"crc-cbr-raw.mp3", "lame", {"chirp.wav"}, "lame --quiet -p -b 160 -t chirp.wav crc-cbr-raw.mp3"},
    {"crc-v4.mp3", "lame", {"chirp.wav"}, "lame --quiet -p -V 4 chirp.wav crc-v4.mp3"},
    {"mono22.mp3", "lame", {"chirp22.wav"}, "lame --quiet -V 4 chirp22.wav mono22.mp3"},
    {"lavc.mp3", "ffmpeg", {"chirp.wav"}, "ffmpeg -v error -y -i chirp.wav -c:a libmp3lame -q:a 4 lavc.mp3"},
    {"id3v23-utf16.mp3",
     "ffmpeg",
     {"cbr-raw.mp3"},
     "ffmpeg -v error -y -i cbr-raw.mp3 -c copy -id3v2_version 3 -write_xing 0 -metadata 'title=T\xc3\xaftle "
     "\xe2\x9c\x93' "
     "-metadata artist=Plain -metadata album='\xe6\x97\xa5\xe6\x9c\xac' id3v23-utf16.mp3"},
    {"id3v24-utf8.mp3",
     "ffmpeg",
     {"cbr-raw.mp3"},
     "ffmpeg -v error -y -i cbr-raw.mp3 -c copy -id3v2_version 4 -write_xing 0 -metadata 'title=T\xc3\xaftle "
     "\xe2\x9c\x93' "
     "-metadata artist=Plain -metadata date=2024 -metadata track=3/9 id3v24-utf8.mp3"},
    // MPEG audio inside RIFF WAVE files (format tags 0x55 and 0x50), and the same frames copied out plain.
    {"mp3.wav", "ffmpeg", {"chirp.wav"}, "ffmpeg -v error -y -i chirp.wav -c:a libmp3lame -b:a 128k mp3.wav"},
    {"mp2.wav", "ffmpeg", {"sine.wav"}, "ffmpeg -v error -y -i sine.wav -c:a mp2 -b:a 192k mp2.wav"},
    {"mp3-of-wav.mp3",
     "ffmpeg",
     {"mp3.wav"},
     "ffmpeg -v error -y -i mp3.wav -c copy -id3v2_version 0 -write_xing 0 -f mp3 mp3-of-wav.mp3"},
    {"mp2-of-wav.mp2", "ffmpeg", {"mp2.wav"}, "ffmpeg -v error -y -i mp2.wav -c copy -f mp2 mp2-of-wav.mp2"},
    {"tagged-mp3.wav",
     "ffmpeg",
     {"id3v24-utf8.mp3"},
     "ffmpeg -v error -y -i id3v24-utf8.mp3 -c:a libmp3lame -b:a 128k tagged-mp3.wav"},
    {"audio.flac", "ffmpeg", {"sine.wav"}, "ffmpeg -v error -y -i sine.wav audio.flac"},
    {"audio.ogg", "ffmpeg", {"sine.wav"}, "ffmpeg -v error -y -i sine.wav -c:a flac -f ogg audio.ogg"},
};

// Makes the file and, by recursion, whatever it needs. The caller must hold the lock in Media,
// since `made` has no protection of its own. A name without a recipe gives "".
std::string MediaLocked(const std::string& name, std::string* tool, std::map<std::string, std::string>& made) {
    if (auto it = made.find(name); it != made.end()) return it->second;
    const std::string dir = ScratchDir();
    std::string path = dir + "/" + name;
    std::string result;
    if (name == "sine.wav") {
        if (qvrtest::WriteFile(path, SineWav(2))) result = path;
    } else if (name == "pic.jpg") {
        std::string plain = MediaLocked("plain.mp3", tool, made);
        if (!plain.empty() && qvrtest::WriteFile(path, PictureWithFrames(qvrtest::ReadFile(plain)))) result = path;
    } else {
        for (const Recipe& r : kRecipes) {
            if (name != r.name) continue;
            if (tool) *tool = r.tool;
            bool ok = qvrtest::HaveTool(r.tool);
            // Once ok is false the remaining inputs are not made, so a missing tool costs no
            // further encoder runs.
            for (const char* need : r.needs) ok = ok && !MediaLocked(need, tool, made).empty();
            // The empty standard input keeps ffmpeg from reading the terminal for key presses.
            // Only exit status 0 counts as made.
            if (ok && qvrtest::Run("cd '" + dir + "' && " + r.command + " </dev/null") == 0) result = path;
            break;
        }
    }
    // Failures are stored as "" as well, so a tool that is missing or fails is not tried again in
    // this process.
    made[name] = result;
    return result;
}

}  // namespace

std::string Media(const std::string& name, std::string* tool) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    // Held while the tools run, so two threads never make the same file at once. The recursion
    // goes through MediaLocked because a std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> hold(lock);
    std::string ignored;
    return MediaLocked(name, tool ? tool : &ignored, made);
}

namespace {

// A count of this process from /proc/self/io, -1 when the kernel does not say.
long ProcIo(const char* what) {
#if defined(_WIN32)
    (void)what;
    return -1;  // under Wine /proc counts Wine's own reads too
#endif
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (!io) return -1;
    long value = -1;
    char key[32];
    long v = 0;
    // Each line is a name and a number, such as "rchar: 1234". The %31s takes the colon along, so
    // callers pass it as part of the name, and it leaves room in key for the closing zero.
    while (std::fscanf(io, "%31s %ld", key, &v) == 2)
        if (std::strcmp(key, what) == 0) value = v;
    std::fclose(io);
    return value;
}

}  // namespace

// Reading the counter takes read calls itself, and these show up in later counts, so a difference
// of two calls includes a little of its own cost.
long ReadSyscalls() { return ProcIo("syscr:"); }
long ReadBytes() { return ProcIo("rchar:"); }

// Works from the second and third header bytes alone and does not check the synchronisation word.
// FF FB 90 has bitrate index 9 (128 kbit/s) and rate index 0 (44100 Hz), so 144000 * 128 / 44100 =
// 417 after rounding down. Index values without a fixed bitrate or rate give 0.
size_t Layer3FrameBytes(const uint8_t* p) {
    static const int kbps1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kbps2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rate1[4] = {44100, 48000, 32000, 0};
    const bool mpeg1 = (p[1] >> 3) & 1;
    const int kbps = (mpeg1 ? kbps1 : kbps2)[p[2] >> 4];
    // MPEG-2 rates are half the MPEG-1 ones: 22050, 24000 and 16000 Hz.
    const int rate = rate1[(p[2] >> 2) & 3] / (mpeg1 ? 1 : 2);
    if (!kbps || !rate) return 0;
    return size_t((mpeg1 ? 144000 : 72000) * kbps / rate + ((p[2] >> 1) & 1));
}

}  // namespace slt

namespace slt {

std::vector<uint8_t> SyntheticFrames(int n, uint8_t filler) {
    std::vector<uint8_t> out;
    for (int i = 0; i < n; ++i) {
        size_t at = out.size();
        out.resize(at + kSyntheticFrameBytes, filler);
        out[at] = 0xFF, out[at + 1] = 0xFB, out[at + 2] = 0x90, out[at + 3] = 0x44;
        // The number wraps after 256 frames, so frames that far apart are identical.
        out[at + 4] = uint8_t(i);  // frames differ, so a lost or repeated frame shows
    }
    return out;
}

namespace {

// Where "Xing" or "Info" is in the first 64 bytes, or 0.
size_t XingAt(const std::vector<uint8_t>& mp3) {
    for (size_t at = 4; at + 8 <= mp3.size() && at < 64; ++at)
        if (std::memcmp(&mp3[at], "Xing", 4) == 0 || std::memcmp(&mp3[at], "Info", 4) == 0) return at;
    return 0;
}

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

int64_t XingFrames(const std::vector<uint8_t>& mp3) {
    const size_t at = XingAt(mp3);
    // Bit 0 of the flags says that a frame count follows them.
    if (!at || at + 12 > mp3.size() || !(Big32(&mp3[at + 4]) & 1)) return -1;
    return Big32(&mp3[at + 8]);
}

// Works on its own copy of the file, so the caller's bytes stay as they were.
std::vector<uint8_t> WithXingFrames(std::vector<uint8_t> mp3, uint32_t frames) {
    const size_t at = XingAt(mp3);
    if (XingFrames(mp3) < 0) return {};
    const uint32_t flags = Big32(&mp3[at + 4]);
    // The count is stored most significant byte first, and must be in place before the checksum,
    // which covers it.
    for (int i = 0; i < 4; ++i) mp3[at + 8 + size_t(i)] = uint8_t(frames >> (24 - 8 * i));
    // The LAME part follows the optional fields: frame count, byte count (4), seek table (100) and
    // quality (4). With all four flags set and the mark at 36, it starts at 36 + 8 + 112 = 156.
    const size_t lame = at + 8 + 4 + (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    if (lame + 36 > mp3.size()) return {};
    uint16_t crc = 0;  // CRC-16 of every byte before it, polynomial 0x8005 taken least significant bit first
    // The checksum fills the last two of the 36 LAME bytes, so the sum stops before them: with the
    // part at 156 it covers bytes 0 to 189 and is stored at 190.
    for (size_t i = 0; i < lame + 34; ++i) {
        crc ^= mp3[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    mp3[lame + 34] = uint8_t(crc >> 8);
    mp3[lame + 35] = uint8_t(crc);
    return mp3;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<uint8_t> Id3v2Header(uint8_t version, uint8_t flags, const uint8_t size[4]) {
    return {'I', 'D', '3', version, 0, flags, size[0], size[1], size[2], size[3]};
}

// The size field counts neither the 10-byte header nor the footer. It has 7 bits per byte, so a
// body of 2000 is written 00 00 0F 50, and bodies must stay below 2^28.
std::vector<uint8_t> Id3v2Tag(uint8_t version, size_t body, bool footer, bool extended_header) {
    const uint8_t size[4] = {uint8_t((body >> 21) & 0x7F), uint8_t((body >> 14) & 0x7F), uint8_t((body >> 7) & 0x7F),
                             uint8_t(body & 0x7F)};
    uint8_t flags = uint8_t((footer ? 0x10 : 0) | (extended_header ? 0x40 : 0));
    std::vector<uint8_t> tag = Id3v2Header(version, flags, size);
    std::vector<uint8_t> content(body, 0);
    if (extended_header && body >= 6) content[3] = 6;  // a 6-byte extended header
    // Frame-like bytes inside the tag: a reader that scans tags for frames finds these.
    std::vector<uint8_t> fake = SyntheticFrames(3);
    // Three frames take 1251 bytes, so only bodies over 1351 bytes get them; smaller ones stay
    // zero apart from the extended header.
    if (body > 100 + fake.size()) std::copy(fake.begin(), fake.end(), content.begin() + 100);
    tag.insert(tag.end(), content.begin(), content.end());
    if (footer) {
        std::vector<uint8_t> f = Id3v2Header(version, flags, size);
        // The footer is the header again with its mark reversed to "3DI".
        f[0] = '3', f[1] = 'D', f[2] = 'I';
        tag.insert(tag.end(), f.begin(), f.end());
    }
    return tag;
}

std::vector<uint8_t> Id3v1Tag() {
    std::vector<uint8_t> t(128, 0);
    t[0] = 'T', t[1] = 'A', t[2] = 'G';
    t[3] = 'x';
    // Genre 255 means none is set.
    t[127] = 0xFF;
    return t;
}

std::vector<uint8_t> ApeTag(bool with_header) {
    // One item "Title" = "T" (8 + 6 + 1 bytes), then the footer.
    std::vector<uint8_t> item = {1, 0, 0, 0, 0, 0, 0, 0, 'T', 'i', 't', 'l', 'e', 0, 'T'};
    auto frame = [&](bool header) {
        std::vector<uint8_t> f = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
        Put32(f, 2000);
        // The size covers the item and the footer but not the header: 15 + 32 = 47, although the
        // tag is 79 bytes long with a header.
        Put32(f, uint32_t(item.size() + 32));
        Put32(f, 1);
        // The top bit says that the tag has a header and is set in both blocks; 0x20000000 marks
        // the block that is the header itself.
        Put32(f, (with_header ? 0x80000000u : 0) | (header ? 0x20000000u : 0));
        f.resize(32, 0);
        return f;
    };
    std::vector<uint8_t> tag;
    if (with_header) tag = frame(true);
    tag.insert(tag.end(), item.begin(), item.end());
    std::vector<uint8_t> footer = frame(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

// A failed write is a non-fatal test failure, and the path is returned all the same.
std::string WriteScratch(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = ScratchDir() + "/" + name;
    EXPECT_TRUE(qvrtest::WriteFile(path, bytes)) << path;
    return path;
}

std::vector<uint8_t> Id3Text(uint8_t encoding, const std::string& bytes) {
    std::vector<uint8_t> c = {encoding};
    c.insert(c.end(), bytes.begin(), bytes.end());
    return c;
}

std::vector<uint8_t> Unsynchronise(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        // The end test comes first, so the byte after the last one is never read. The look ahead
        // is at the input, so FF FF becomes FF 00 FF 00.
        if (in[i] == 0xFF && (i + 1 == in.size() || in[i + 1] >= 0xE0 || in[i + 1] == 0)) out.push_back(0);
    }
    return out;
}

namespace {
// Most significant byte first, with 7 or 8 bits per byte: 300 in four bytes is 00 00 02 2C
// sync-safe and 00 00 01 2C plain.
void PutSize(std::vector<uint8_t>& v, size_t n, int bytes, bool sync_safe) {
    for (int i = bytes - 1; i >= 0; --i)
        v.push_back(uint8_t(sync_safe ? (n >> (7 * i)) & 0x7F : (n >> (8 * i)) & 0xFF));
}
}  // namespace

// Builds the body first and the header last, because the header needs the final size. `extended`
// goes in front of the frames as given. A 2.4 frame "TIT2" with two content bytes makes a body of
// 4 + 4 + 2 + 2 = 12 and a tag of 22 bytes.
std::vector<uint8_t> Id3v2(uint8_t version, uint8_t flags, const std::vector<Id3Frame>& frames, size_t padding,
                           const std::vector<uint8_t>& extended) {
    std::vector<uint8_t> body = extended;
    for (const Id3Frame& f : frames) {
        std::vector<uint8_t> content = f.content;
        // Done before the size is written, so in 2.4 the frame size counts the inserted zeros.
        if (version == 4 && (f.flags1 & 0x02)) content = Unsynchronise(content);
        body.insert(body.end(), f.id.begin(), f.id.end());
        if (version == 2) {
            PutSize(body, content.size(), 3, false);
        } else {
            // 2.3 writes plain sizes and 2.4 sync-safe ones; they differ from 128 bytes up.
            PutSize(body, content.size(), 4, version == 4);
            body.push_back(f.flags0);
            body.push_back(f.flags1);
        }
        body.insert(body.end(), content.begin(), content.end());
    }
    body.resize(body.size() + padding, 0);
    // Comes after the frames and padding are in place, so here the frame sizes count the bytes
    // before insertion while the tag size below counts those after it.
    if (version < 4 && (flags & 0x80)) body = Unsynchronise(body);
    std::vector<uint8_t> tag = {'I', 'D', '3', version, 0, flags};
    PutSize(tag, body.size(), 4, true);
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

}  // namespace slt
