// SPDX-License-Identifier: MIT
// Stream facts (query 8) and frame starts (command 4): frame counts, the
// encoder's delay and padding, and tag text, from real encoder output and
// from hand-made and hostile files.
#include <cstring>
#include <functional>

#include "file_source.h"
#include "qvrsys.h"
#include "streamlib_fixtures.h"
#include "support/case_names.h"

namespace {

using slt::Lib;

// The query hands back an integer that stands for an address, so a zero result becomes nullptr.
// The tests rely on this: they assert a non-null record while a stream is open and nullptr after
// Close.
const QvrsysFacts* Facts() { return reinterpret_cast<const QvrsysFacts*>(Lib().Query(QVRSYS_QUERY_FACTS, 0)); }

// Samples per channel of the sox chirps.
constexpr int64_t kChirpSamples = 44100 * 41 / 10;
// The multiplication comes before the division, so both lengths stay exact in integers: 44100 * 41
// / 10 is 180810 samples for 4.1 s, and 22050 * 33 / 10 is 72765 for 3.3 s.
constexpr int64_t kChirp22Samples = 22050 * 33 / 10;

// Goes character by character: the lead byte gives the length, the bytes after it must be
// continuation bytes, and control characters fail. An empty string passes, because the loop never
// starts.
bool ValidUtf8(const char* s) {
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(s); *p;) {
        // The top bits of the lead byte choose the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three; 0xF0 >> 3 is 30, so four. A stray continuation byte such as 0x80
        // matches none and gives 0.
        int n = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 0;
        if (n == 0) return false;
        // A sequence cut off by the end of the string fails here, because the terminating zero is
        // not a continuation byte. The return comes before any byte past the terminator is read.
        for (int i = 1; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        for (int i = 0; i < n; ++i)
            if (p[i] < 0x20) return false;  // no control characters either
        p += n;
    }
    return true;
}

// Applied to every tag case after the exact comparisons. A text field added to QvrsysFacts has to
// be added to this list as well, or it goes unchecked.
void ExpectTextValid(const QvrsysFacts& f, const std::string& what) {
    for (const char* t : {f.title, f.artist, f.album, f.year, f.track, f.genre, f.comment})
        EXPECT_TRUE(ValidUtf8(t)) << what << ": \"" << t << "\"";
}

// Frame starts of a delivered Layer III stream, by walking its headers.
std::vector<int64_t> WalkFrames(const std::vector<uint8_t>& s) {
    std::vector<int64_t> starts;
    // A header is four bytes, so the walk goes on only while four bytes remain for
    // Layer3FrameBytes to look at.
    for (size_t at = 0; at + 4 <= s.size();) {
        size_t n = s[at] == 0xFF ? slt::Layer3FrameBytes(&s[at]) : 0;
        // A length of zero would keep the loop at the same place for ever, and a last frame that
        // runs past the end is not counted. The walk does not resynchronise: it ends at the first
        // position that is not a whole frame.
        if (n == 0 || at + n > s.size()) break;
        starts.push_back(int64_t(at));
        at += n;
    }
    return starts;
}

// One encoded file and the facts expected of it. `gapless` chooses between an exact length check
// and a range check, and a null `twin` leaves out the comparison of frame counts.
struct LameCase {
    const char* media;
    int32_t source;   // QVRSYS_FRAMES_*
    bool gapless;     // holds LAME's delay and padding
    int64_t samples;  // of the original
    int32_t rate, channels, samples_per_frame;
    int vbr;
    const char* twin;  // the same encoding with its Info frame: equal frame count
};

// GoogleTest finds this overload by argument lookup and uses it to name the parameter in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const LameCase& c, std::ostream* os) { *os << c.media; }

class LameFrameCounts : public ::testing::TestWithParam<LameCase> {};

// frames x samples per frame - delay - padding gives the original length
// exactly; without the Info frame the scan counts the same frames.
TEST_P(LameFrameCounts, GiveTheOriginalLength) {
    const LameCase& c = GetParam();
    SLT_MEDIA(path, c.media);
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1) << slt::LastError();
    const QvrsysFacts* f = Facts();
    ASSERT_NE(f, nullptr);
    // The record carries its own size, so this shows that the library and the test agree on the
    // length of the struct before its fields are compared.
    EXPECT_EQ(f->size, sizeof(QvrsysFacts));
    EXPECT_EQ(f->sample_rate, c.rate);
    EXPECT_EQ(f->channels, c.channels);
    EXPECT_EQ(f->samples_per_frame, c.samples_per_frame);
    EXPECT_EQ(f->frames_source, c.source);
    EXPECT_EQ(f->vbr, c.vbr);
    EXPECT_EQ(f->seekable, 1);
    // The length of the audio can be asked for in two ways, and both must give the same number.
    EXPECT_EQ(f->audio_bytes, Lib().Command(QVRSYS_CMD_TOTAL_BYTES, 0));
    if (c.gapless) {
        EXPECT_EQ(f->encoder_delay, 576) << "lame's encoder delay";
        // With 158 frames, for example, 158 * 1152 is 182016, and taking off a delay of 576 and a
        // padding of 630 leaves the 180810 samples of the chirp.
        EXPECT_EQ(f->frames * f->samples_per_frame - f->encoder_delay - f->encoder_padding, c.samples);
    } else {
        // -1 stands for unknown, which differs from a real delay or padding of zero.
        EXPECT_EQ(f->encoder_delay, -1);
        EXPECT_EQ(f->encoder_padding, -1);
        // lame pads to whole frames and adds its delay: at most two frames and 576 samples more.
        EXPECT_GE(f->frames * f->samples_per_frame, c.samples + 576);
        // For the 44.1 kHz chirp the range runs from 181386 up to but not including 183690
        // samples, so only 158 or 159 frames of 1152 samples pass.
        EXPECT_LT(f->frames * f->samples_per_frame, c.samples + 576 + 2 * c.samples_per_frame);
    }
    // Copied out by value, because the record is gone after Close and the count is still needed
    // once the twin is open.
    const int64_t frames = f->frames;
    // This compares addresses, not contents: asking again must return the same record, so a caller
    // may hold the pointer until Close.
    EXPECT_EQ(Facts(), f) << "one record while the stream is open";
    Lib().Close();
    EXPECT_EQ(Facts(), nullptr);
    // Where one file of the pair is counted from its Info frame and the other by the scan, equal
    // counts show that the two ways of counting agree.
    if (c.twin) {
        SLT_MEDIA(twin, c.twin);
        ASSERT_GE(Lib().Open(twin.c_str(), 0), 1);
        EXPECT_EQ(Facts()->frames, frames) << c.twin;
        Lib().Close();
    }
}

// GoogleTest allows only letters, digits and underscores in the name of a case, while these media
// names hold dots and dashes, so they go through CaseName.
INSTANTIATE_TEST_SUITE_P(
    Media, LameFrameCounts,
    ::testing::Values(LameCase{"v0.mp3", QVRSYS_FRAMES_XING, true, kChirpSamples, 44100, 2, 1152, 1, nullptr},
                      LameCase{"v4.mp3", QVRSYS_FRAMES_XING, true, kChirpSamples, 44100, 2, 1152, 1, nullptr},
                      LameCase{"v4-raw.mp3", QVRSYS_FRAMES_SCAN, false, kChirpSamples, 44100, 2, 1152, 1, "v4.mp3"},
                      LameCase{"cbr.mp3", QVRSYS_FRAMES_XING, true, kChirpSamples, 44100, 2, 1152, 0, nullptr},
                      LameCase{"cbr-raw.mp3", QVRSYS_FRAMES_SCAN, false, kChirpSamples, 44100, 2, 1152, 0, "cbr.mp3"},
                      // CRC-protected: LAME's tag where the side information would start without the CRC
                      LameCase{"crc-cbr.mp3", QVRSYS_FRAMES_XING, true, kChirpSamples, 44100, 2, 1152, 0,
                               "crc-cbr-raw.mp3"},
                      LameCase{"crc-v4.mp3", QVRSYS_FRAMES_XING, true, kChirpSamples, 44100, 2, 1152, 1, nullptr},
                      LameCase{"mono22.mp3", QVRSYS_FRAMES_XING, true, kChirp22Samples, 22050, 1, 576, 1, nullptr},
                      LameCase{"lavc.mp3", QVRSYS_FRAMES_XING, true, kChirpSamples, 44100, 2, 1152, 1, nullptr}),
    [](const auto& info) { return qvrtest::CaseName(info.param.media); });

// Command 4 gives the start of every frame, as a walk of the delivered
// headers finds it, and a seek there reads that frame.
TEST(FrameStarts, EveryFrameOfCbrAndVbrFiles) {
    // The list mixes files with an Info frame and one without, constant and variable bitrate, and
    // both sample rates, since the index has to be right however the frame count was obtained.
    for (const char* name : {"cbr.mp3", "cbr-raw.mp3", "v4.mp3", "v0.mp3", "mono22.mp3"}) {
        SLT_MEDIA(path, name);
        std::vector<uint8_t> stream;
        ASSERT_TRUE(slt::Deliver(path, &stream));
        const std::vector<int64_t> starts = WalkFrames(stream);
        // WalkFrames stops silently at the first thing it does not know. Without this lower limit
        // a walk that ended early would leave little for the loop below to check.
        ASSERT_GT(starts.size(), 100u) << name;
        ASSERT_GE(Lib().Open(path.c_str(), 0), 1);
        // Valid frame numbers run from 0 to the count less one. The numbers just outside both ends
        // must give -1 and not the nearest frame.
        EXPECT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, -1), -1) << name;
        EXPECT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, intptr_t(starts.size())), -1) << name;
        for (size_t b = 0; b < starts.size(); ++b)
            ASSERT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, intptr_t(b)), starts[b]) << name << " frame " << b;
        EXPECT_EQ(Facts()->frames, int64_t(starts.size())) << name;
        // A frame two thirds of the way in is far from the start, so a seek that did nothing could
        // not pass by reading the first frame.
        const size_t mid = starts.size() * 2 / 3;
        ASSERT_EQ(Lib().Command(QVRSYS_CMD_SEEK, starts[mid]), 1);
        uint8_t h[4];
        ASSERT_EQ(Lib().Read(h, 4), 4);
        // The four bytes read after the seek must be the header found at the same offset in the
        // stream that was delivered from start to end.
        EXPECT_EQ(std::vector<uint8_t>(h, h + 4),
                  std::vector<uint8_t>(stream.begin() + starts[mid], stream.begin() + starts[mid] + 4))
            << name;
        Lib().Close();
    }
}

// Opening reads a few blocks; the scan, only when the facts are asked for,
// reads the whole file once, and frame starts after it reuse its index.
TEST(FrameScan, OnlyWhenAskedAndOnce) {
    const auto frames = slt::SyntheticFrames(6000);  // 2.5 MB
    const std::string path = slt::WriteScratch("lazy.mp3", frames);
    // A negative value means that the counter cannot be read, and the test is skipped. The later
    // checks use differences between readings, so whatever the process read before this point does
    // not matter.
    const long before = slt::ReadSyscalls();
    if (before < 0) GTEST_SKIP() << "/proc/self/io is not available";
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1);
    const long opened = slt::ReadSyscalls();
    EXPECT_LT(opened - before, 8) << "open read the file";
    // The first request for facts is what starts the scan, so this call has to stand between the
    // two readings of the counter.
    ASSERT_EQ(Facts()->frames, 6000);
    const long scanned = slt::ReadSyscalls();
    // Reading the whole file through a buffer of kFileBufferBytes takes at least this many reads.
    // Fewer would mean that the count came from somewhere other than a full scan.
    EXPECT_GE(scanned - opened, long(frames.size() / qvr::sys::kFileBufferBytes)) << "no scan";
    // The result is dropped on purpose: the call is made only so that its reads are part of the
    // measurement below.
    Facts();
    // The last frame is the hardest one to place, because without an index its start is known only
    // after walking all the frames before it.
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, 5999), intptr_t(5999 * slt::kSyntheticFrameBytes));
    EXPECT_LT(slt::ReadSyscalls() - scanned, 4) << "scanned again";
    Lib().Close();
}

// Junk between two runs of frames, of kinds that hold many candidate
// headers: the scan, frame starts past the junk and a seek there read each
// byte of the file about once, never a fresh buffer per candidate.
struct JunkCase {
    const char* name;
    std::vector<uint8_t> pattern;  // repeated to fill the junk
};

// Each case puts 100 frames on either side of the junk, so frames 100 to 199 can be reached only
// by getting past it.
class JunkBetweenFrames : public ::testing::TestWithParam<JunkCase> {};

TEST_P(JunkBetweenFrames, ScanFrameStartsAndSeekReadEachByteAboutOnce) {
    const JunkCase& c = GetParam();
    constexpr size_t kJunkBytes = 96 * 1024;
    std::vector<uint8_t> junk = {0x00};  // a header right after a frame would count without confirmation
    while (junk.size() < kJunkBytes) junk.insert(junk.end(), c.pattern.begin(), c.pattern.end());
    // The pattern may run a few bytes over kJunkBytes, and the resize adds to the length reached,
    // so nothing is cut off. The zeros span two frames, which puts the place where a junk header's
    // next frame would start inside them and not on the real frame that follows.
    junk.resize(junk.size() + 2 * slt::kSyntheticFrameBytes, 0x00);  // no junk header confirmed by a frame
    const auto frames = slt::SyntheticFrames(100);
    const auto file = slt::Concat({frames, junk, frames});
    const std::string path = slt::WriteScratch(std::string("junk-") + c.name + ".mp3", file);
    const long before = slt::ReadBytes();
    if (before < 0) GTEST_SKIP() << "/proc/self/io is not available";
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1);
    // Exactly the two runs of 100: a larger number would mean that a candidate in the junk was
    // taken for a frame.
    ASSERT_EQ(Facts()->frames, 200) << c.name;
    const long scanned = slt::ReadBytes();
    // The limit covers opening and scanning together. One pass over the file stays under twice its
    // size, while a buffer filled anew for each candidate would go far beyond it.
    EXPECT_LT(scanned - before, long(2 * file.size())) << c.name << ": the scan re-read the junk";
    // Frame k of the second run starts after the first run and the junk, plus k - 100 whole
    // frames; frame 100 therefore starts exactly where the junk ends.
    for (int k = 100; k < 200; ++k)
        ASSERT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, k),
                  intptr_t(frames.size() + junk.size() + size_t(k - 100) * slt::kSyntheticFrameBytes))
            << c.name << " frame " << k;
    const long looked_up = slt::ReadBytes();
    // The limit is for all hundred lookups together, so not even one of them may have read through
    // the junk again.
    EXPECT_LT(looked_up - scanned, long(junk.size())) << c.name << ": frame starts walked the junk again";
    ASSERT_EQ(Lib().Command(QVRSYS_CMD_SEEK, Lib().Command(QVRSYS_CMD_FRAME_OFFSET, 150)), 1);
    uint8_t h[5];
    ASSERT_EQ(Lib().Read(h, 5), 5);
    // The byte after the header tells the synthetic frames apart and starts again in the second
    // run, so frame 150 of the file, number 50 of its run, must show 50.
    EXPECT_EQ(h[4], 50) << c.name << ": the seek landed on another frame";
    EXPECT_LT(slt::ReadBytes() - looked_up, long(junk.size())) << c.name << ": the seek walked the junk";
    Lib().Close();
}

// In the first pattern the layer bits of 0xF0 are zero, a reserved value, so the sync word is
// there but no valid header. The second pattern is a complete Layer III header with nothing at the
// place its length points to. Zeros hold no candidates at all and serve as the plain case.
INSTANTIATE_TEST_SUITE_P(Kinds, JunkBetweenFrames,
                         ::testing::Values(JunkCase{"false_sync_pairs",
                                                    {0xFF,
                                                     0xF0}},  // a sync word every two bytes
                                                              // headers of the stream whose frame is followed by none
                                           JunkCase{"unconfirmed_headers", {0xFF, 0xFB, 0x90, 0x44, 0x00}},
                                           JunkCase{"sync_bytes", {0xFF}}, JunkCase{"zeros", {0x00}}),
                         qvrtest::NameField());

// Hand-made streams: junk between frames, free format, a change of layer.
TEST(FrameStarts, JunkFreeFormatAndAChangeOfStream) {
    auto frames = slt::SyntheticFrames(200);
    std::vector<uint8_t> junky;
    std::vector<int64_t> starts;
    for (int i = 0; i < 200; ++i) {
        // The condition holds for i = 5, 42, 79, 116, 153 and 190, which gives six gaps of 105 to
        // 290 bytes. The lengths differ, so no fixed step can get past them.
        if (i % 37 == 5) junky.insert(junky.end(), size_t(100 + i), 0x00);  // junk between frames
        // Noted after the junk has been added, so that the expected start is that of the frame and
        // not of the gap before it.
        starts.push_back(int64_t(junky.size()));
        junky.insert(junky.end(), frames.begin() + i * long(slt::kSyntheticFrameBytes),
                     frames.begin() + (i + 1) * long(slt::kSyntheticFrameBytes));
    }
    std::vector<uint8_t> free_format;
    std::vector<int64_t> free_starts;
    for (int i = 0; i < 90; ++i) {
        // The header of a free-format frame does not state its bitrate, so the length has to be
        // found from the distance to the next header. Frames here are 600 bytes, or 601 with the
        // padding slot.
        const size_t bytes = 600 + (i % 3 == 0 ? 1 : 0);  // the padding slot on some
        free_starts.push_back(int64_t(free_format.size()));
        size_t at = free_format.size();
        free_format.resize(at + bytes, 0x11);
        // In the third header byte the upper four bits are the bitrate index, and zero there means
        // free format. Value 0x02 sets the padding bit as well, and must stay in step with the
        // extra byte added to `bytes` above.
        free_format[at] = 0xFF, free_format[at + 1] = 0xFB, free_format[at + 2] = i % 3 == 0 ? 0x02 : 0x00;
        free_format[at + 3] = 0x44;
    }
    // Layer II frames after Layer III ones: another stream, not counted.
    std::vector<uint8_t> changed = slt::SyntheticFrames(50);
    std::vector<int64_t> changed_starts;
    for (int i = 0; i < 50; ++i) changed_starts.push_back(int64_t(i * slt::kSyntheticFrameBytes));
    auto l2 = slt::SyntheticFrames(20);
    // 0xFD in the second header byte means MPEG-1 Layer II without a CRC. Only that byte of each
    // frame changes, so the spacing of the frames stays the same.
    for (size_t i = 0; i < l2.size(); i += slt::kSyntheticFrameBytes) l2[i + 1] = 0xFD;
    changed.insert(changed.end(), l2.begin(), l2.end());

    // A free-format header among fixed-rate frames has no length: junk, passed over.
    std::vector<uint8_t> stray = slt::SyntheticFrames(30);
    // Clearing this byte sets the bitrate index of frame 10 to zero. The 29 other frames are
    // expected at their old offsets, so the scan has to find its way again at frame 11.
    stray[10 * slt::kSyntheticFrameBytes + 2] = 0x00;
    std::vector<int64_t> stray_starts;
    for (int i = 0; i < 30; ++i)
        if (i != 10) stray_starts.push_back(int64_t(i * slt::kSyntheticFrameBytes));

    // Each case pairs the bytes of a file with the frame starts wanted from it, and the loop below
    // puts all of them through the same checks.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<int64_t> starts;
    } cases[] = {{"junk", junky, starts},
                 {"free", free_format, free_starts},
                 {"changed", changed, changed_starts},
                 {"stray_free_format_header", stray, stray_starts}};
    for (const Case& c : cases) {
        const std::string path = slt::WriteScratch(std::string("starts-") + c.name, c.bytes);
        ASSERT_GE(Lib().Open(path.c_str(), 0), 1) << c.name << ": " << slt::LastError();
        const QvrsysFacts* f = Facts();
        // None of these streams begins with a metadata frame, so only a scan can supply the count.
        EXPECT_EQ(f->frames_source, QVRSYS_FRAMES_SCAN) << c.name;
        EXPECT_EQ(f->frames, int64_t(c.starts.size())) << c.name;
        for (size_t b = 0; b < c.starts.size(); ++b)
            ASSERT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, intptr_t(b)), c.starts[b]) << c.name << " frame " << b;
        // In the "changed" case this index is 50, where the first Layer II frame stands; -1 shows
        // that it was not taken into the index.
        EXPECT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, intptr_t(c.starts.size())), -1) << c.name;
        Lib().Close();
    }
}

// --- Tags ---

std::string Utf16(const std::u16string& s, bool big, bool bom) {
    // Works on code units, so a character beyond U+FFFF is already a surrogate pair in the input
    // and each half is written in the chosen byte order.
    std::string out;
    auto put = [&](char16_t u) {
        out += big ? char(u >> 8) : char(u & 0xFF);
        out += big ? char(u & 0xFF) : char(u >> 8);
    };
    // The mark goes through the same lambda as the text, so it comes out as FE FF for big-endian
    // and FF FE for little-endian.
    if (bom) put(0xFEFF);
    for (char16_t u : s) put(u);
    return out;
}

// The cases fill this by position, so the order of the fields must not change. A field left out is
// expected to be empty; it is not ignored.
struct TagExpect {
    const char* title = "";
    const char* artist = "";
    const char* album = "";
    const char* year = "";
    const char* track = "";
    const char* genre = "";
    const char* comment = "";
};

struct TagCase {
    const char* name;
    // Called inside the test body, so a file is made only when its case runs. An empty path means
    // that it could not be made, and the case is then skipped.
    std::function<std::string()> make;  // a path
    TagExpect want;
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

// Writes the tags in `before` one after another, then 20 synthetic frames, then `after`, which is
// where an ID3v1 tag belongs. The real frames let the library open the file whatever state the
// tags are in.
std::string WithFrames(const char* name, std::initializer_list<std::vector<uint8_t>> before,
                       std::vector<uint8_t> after = {}) {
    std::vector<uint8_t> bytes;
    for (const auto& b : before) bytes.insert(bytes.end(), b.begin(), b.end());
    const auto frames = slt::SyntheticFrames(20);
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    bytes.insert(bytes.end(), after.begin(), after.end());
    return slt::WriteScratch(name, bytes);
}

// Builds the fixed 128-byte tag at the end of a file: title at byte 3, artist at 33, year at 93,
// comment at 97. The album at 63 stays zero and so reads as empty. Title and artist are copied
// without a length check and must fit in 30 bytes each.
std::vector<uint8_t> Id3v1(const char* title, const char* artist, uint8_t track, uint8_t genre) {
    std::vector<uint8_t> t(128, 0);
    std::memcpy(t.data(), "TAG", 3);
    std::memcpy(t.data() + 3, title, std::strlen(title));
    std::memcpy(t.data() + 33, artist, std::strlen(artist));
    std::memcpy(t.data() + 93, "1999", 4);
    std::memcpy(t.data() + 97, "v1 comment", 10);
    // Byte 125, the last but one of the comment field, stays zero; that is how ID3v1.1 marks byte
    // 126 as a track number.
    t[126] = track;
    t[127] = genre;
    return t;
}

// Drops the tool name that slt::Media reports and returns only the path, which TagText checks for
// being empty.
std::string Media(const char* name) {
    std::string tool;
    return slt::Media(name, &tool);
}

using slt::Id3Frame;
using slt::Id3Text;
using slt::Id3v2;

// Each entry holds a name, a function that makes the file and the text wanted, in the field order
// of TagExpect. Text with a zero byte inside is built with an explicit length, since a plain
// literal would end at that byte.
const TagCase kTagCases[] = {
    {"lame_latin1_with_300kB_picture", [] { return Media("tagged.mp3"); }, {"Title", "Artist"}},
    {"ffmpeg_id3v23_utf16",
     [] { return Media("id3v23-utf16.mp3"); },
     {"T\xc3\xaftle \xe2\x9c\x93", "Plain", "\xe6\x97\xa5\xe6\x9c\xac"}},
    {"ffmpeg_id3v24_utf8",
     [] { return Media("id3v24-utf8.mp3"); },
     {"T\xc3\xaftle \xe2\x9c\x93", "Plain", "", "2024", "3/9"}},
    {"v22_three_letter_ids",
     [] {
         // ID3v2.2 has three-letter frame names. The genre "(17)" is a number to be looked up,
         // giving Rock, and the comment is a language code, an empty description closed by the
         // zero, then the text: eight bytes in all.
         return WithFrames("v22", {Id3v2(2, 0,
                                         {{"TT2", Id3Text(0, "Old")},
                                          {"TP1", Id3Text(0, "Band")},
                                          {"TAL", Id3Text(0, "Disc")},
                                          {"TYE", Id3Text(0, "1998")},
                                          {"TRK", Id3Text(0, "7")},
                                          {"TCO", Id3Text(0, "(17)")},
                                          {"COM", Id3Text(0, std::string("eng\0Note", 8))}})});
     },
     {"Old", "Band", "Disc", "1998", "7", "Rock", "Note"}},
    {"v23_latin1_accents_and_genre_text",
     [] {
         // When text follows the number in brackets, the text is wanted and not the name that
         // belongs to genre 8. The Latin-1 byte E9 becomes the two UTF-8 bytes C3 A9.
         return WithFrames("v23l1",
                           {Id3v2(3, 0, {{"TIT2", Id3Text(0, "Caf\xe9")}, {"TCON", Id3Text(0, "(8)Jazz Funk")}}, 500)});
     },
     {"Caf\xc3\xa9", "", "", "", "", "Jazz Funk"}},
    {"v23_utf16_whole_tag_unsynchronised",
     [] {
         // U+00FF and U+FFFD hold FF bytes that unsynchronisation must give back.
         const std::string title = Utf16(u"\u00ff\u00e0\ufffd!", false, true);
         // Flag 0x80 marks the whole tag as unsynchronised. With its byte order mark the title
         // begins FF FE FF 00, and both pairs need a zero stuffed after the FF; if those zeros
         // were not taken out again, all the following code units would shift by a byte.
         return WithFrames("v23unsync",
                           {Id3v2(3, 0x80, {{"TIT2", Id3Text(1, title)}, {"TPE1", Id3Text(0, "\xff\xe0")}})});
     },
     {"\xc3\xbf\xc3\xa0\xef\xbf\xbd!", "\xc3\xbf\xc3\xa0"}},
    {"v24_frame_unsynchronised_with_data_length",
     [] {
         std::vector<uint8_t> content = {0, 0, 0, 5};  // data length indicator
         // The encoding byte and the four bytes of text make five, which is the value in the
         // length indicator above; it counts the content before any bytes are stuffed in.
         auto text = Id3Text(0, "\xff\xe9t\xe9");
         content.insert(content.end(), text.begin(), text.end());
         // In an ID3v2.4 frame flag 0x02 means unsynchronised and 0x01 means that a data length
         // comes first. Only the title carries them, so the plain artist frame after it must be
         // read unchanged.
         return WithFrames("v24unsync", {Id3v2(4, 0, {{"TIT2", content, 0, 0x03}, {"TPE1", Id3Text(3, "\xc3\x9f")}})});
     },
     {"\xc3\xbf\xc3\xa9t\xc3\xa9", "\xc3\x9f"}},
    {"v24_utf16be_surrogates_and_lists",
     [] {
         // U+1F3B5 is stored as the pair D83C DFB5 and has to come out as one four-byte character.
         // Encoding 2 is big-endian without a byte order mark, hence the last argument.
         const std::string title = Utf16(u"A\U0001F3B5", true, false);
         // In ID3v2.4 a zero byte separates the values of a list. Both values are kept, joined as
         // "One / Two".
         const std::string artists = std::string("One\0Two", 7);
         return WithFrames("v24be", {Id3v2(4, 0,
                                           {{"TIT2", Id3Text(2, title)},
                                            {"TPE1", Id3Text(3, artists)},
                                            {"TCON", Id3Text(3, "31")},
                                            {"TDRC", Id3Text(3, "2001-02-03")}})});
     },
     {"A\xf0\x9f\x8e\xb5", "One / Two", "", "2001-02-03", "", "Trance"}},
    {"v23_and_v24_extended_headers",
     [] {
         // Both sizes read 6 but count differently: in ID3v2.3 the four size bytes are left out,
         // so the header takes 10 bytes, while in ID3v2.4 they are included and it takes 6. Mixing
         // up the rules would start the frames in the wrong place.
         const std::vector<uint8_t> ext3 = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
         const std::vector<uint8_t> ext4 = {0, 0, 0, 6, 1, 0};
         // With two tags in a row, the second fills only what the first left empty: the artist
         // "Four" is taken, but the title "Later" does not replace "Three".
         return WithFrames("ext",
                           {Id3v2(3, 0x40, {{"TIT2", Id3Text(0, "Three")}}, 0, ext3),
                            Id3v2(4, 0x40, {{"TPE1", Id3Text(0, "Four")}, {"TIT2", Id3Text(0, "Later")}}, 0, ext4)});
     },
     {"Three", "Four"}},
    {"comment_without_description_wins",
     [] {
         // The wanted comment stands last, so taking the first one found would fail. Its empty
         // UTF-16 description still has a byte order mark of its own and ends with two zero bytes,
         // not one.
         return WithFrames("comm", {Id3v2(3, 0,
                                          {{"COMM", Id3Text(0, std::string("engiTunNORM\0 000 111", 20))},
                                           {"COMM", Id3Text(0, std::string("engabout\0described", 18))},
                                           {"COMM", Id3Text(1, "eng" + Utf16(u"", false, true) + std::string(2, '\0') +
                                                                   Utf16(u"plain", false, true))}})});
     },
     {"", "", "", "", "", "", "plain"}},
    {"id3v1_only",
     [] { return WithFrames("v1", {}, Id3v1("Old title", "Old artist", 4, 17)); },
     {"Old title", "Old artist", "", "1999", "4", "Rock", "v1 comment"}},
    {"id3v2_before_id3v1",
     [] {
         // The older tag only fills gaps: artist, year and comment come from it, the title does
         // not. Track 0 and genre 255 mean that none is set, and both come out empty.
         return WithFrames("v2v1", {Id3v2(3, 0, {{"TIT2", Id3Text(0, "New")}})}, Id3v1("Old", "Only in v1", 0, 255));
     },
     {"New", "Only in v1", "", "1999", "", "", "v1 comment"}},
    {"controls_and_bad_utf8_made_safe",
     [] {
         // The escape, 0x7F and U+009B, written C2 9B, each become one space, while the bytes FF,
         // C0 and AF each become U+FFFD. The literal is split before "c" because that letter would
         // otherwise be read as part of the hex escape.
         return WithFrames("ctl", {Id3v2(4, 0,
                                         {{"TIT2", Id3Text(3,
                                                           "a\x1b[2Jb\x7f\xc2\x9b"
                                                           "c\xff\xc0\xafz")}})});
     },
     {"a [2Jb  c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdz"}},
    // Characters that reorder text or break a line: U+202E, U+2066, U+200F, U+2028, U+2069
    {"bidi_and_line_separators_made_spaces",
     [] {
         return WithFrames("bidi", {Id3v2(4, 0,
                                          {{"TIT2", Id3Text(3,
                                                            "a\xe2\x80\xae"
                                                            "b\xe2\x81\xa6"
                                                            "c\xe2\x80\x8f"
                                                            "d\xe2\x80\xa8"
                                                            "e\xe2\x81\xa9"
                                                            "f")}})});
     },
     {"a b c d e f"}},
    {"long_title_cut_at_a_character",
     [] {
         // 2000 characters make 6000 bytes, of which 255 are kept; a character needs three bytes,
         // so the cut falls after the 85th. The artist behind it shows that the reader still steps
         // over the whole frame and not just the part it kept.
         std::string t;
         for (int i = 0; i < 2000; ++i) t += "\xe2\x9c\x93";  // three bytes each
         return WithFrames("long", {Id3v2(4, 0, {{"TIT2", Id3Text(3, t)}, {"TPE1", Id3Text(0, "After")}})});
     },
     {"\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93"
      "\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93\xe2\x9c\x93",  // 85 whole characters: 255 bytes
      "After"}},
    // Hostile: what cannot be trusted is left out, the rest is kept.
    {"frame_larger_than_its_tag",
     [] {
         auto tag = Id3v2(3, 0, {{"TPE1", Id3Text(0, "Kept")}, {"TIT2", Id3Text(0, "Lost")}}, 20);
         // Past the tag header of 10 bytes, the first frame's header of 10 and its 5 bytes of
         // content, offset 7 is the low byte of the second frame's size. It now claims 127 bytes,
         // more than the tag has left.
         tag[10 + 10 + 5 + 7] = 0x7F;  // the second frame's size
         return WithFrames("toolarge", {tag});
     },
     {"", "Kept"}},
    {"compressed_and_encrypted_frames_skipped",
     [] {
         // In the second flag byte of an ID3v2.3 frame 0x80 means compressed and 0x40 encrypted.
         // Both frames are stepped over by their size, so the album behind them is still found.
         return WithFrames("zlib", {Id3v2(3, 0,
                                          {{"TIT2", Id3Text(0, "zzzz"), 0, 0x80},
                                           {"TPE1", Id3Text(0, "xxxx"), 0, 0x40},
                                           {"TALB", Id3Text(0, "Clear")}})});
     },
     {"", "", "Clear"}},
    {"unknown_encoding_and_odd_utf16",
     [] {
         // Encoding 7 is not defined, so the title is left empty rather than guessed. The artist
         // has a little-endian mark, one whole code unit for X and a single byte left over.
         return WithFrames(
             "enc",
             {Id3v2(3, 0, {{"TIT2", Id3Text(7, "seven")}, {"TPE1", Id3Text(1, std::string("\xff\xfeX\0Y", 5))}})});
     },
     {"", "X"}},  // the odd last byte is half a character
    {"v24_extended_header_too_short",
     [] {
         // A size of 2 is less than the four bytes of the size field itself, so the start of the
         // frames cannot be known and nothing is taken from the tag.
         return WithFrames("ext4short", {Id3v2(4, 0x40, {{"TIT2", Id3Text(0, "No")}}, 0, {0, 0, 0, 2})});
     },
     {}},
    {"v22_compressed_tag",
     [] {
         // In ID3v2.2 flag 0x40 says that the whole tag is compressed, so its frames are not read
         // even though they look plain here.
         return WithFrames("v22z", {Id3v2(2, 0x40, {{"TT2", Id3Text(0, "No")}})});
     },
     {}},
    {"frame_id_not_letters",
     [] {
         // A name holding a byte that is neither a letter nor a digit ends up ignored, while the
         // frame read before it keeps its text.
         return WithFrames("badid", {Id3v2(3, 0, {{"TPE1", Id3Text(0, "Yes")}, {"T\x01T2", Id3Text(0, "No")}})});
     },
     {"", "Yes"}},
};

class TagText : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagText, AsUtf8) {
    const TagCase& c = GetParam();
    const std::string path = c.make();
    if (path.empty()) GTEST_SKIP() << c.name << ": lame or ffmpeg is not installed or failed";
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1) << c.name << ": " << slt::LastError();
    const QvrsysFacts* f = Facts();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->title, c.want.title) << c.name;
    EXPECT_STREQ(f->artist, c.want.artist) << c.name;
    EXPECT_STREQ(f->album, c.want.album) << c.name;
    EXPECT_STREQ(f->year, c.want.year) << c.name;
    EXPECT_STREQ(f->track, c.want.track) << c.name;
    EXPECT_STREQ(f->genre, c.want.genre) << c.name;
    EXPECT_STREQ(f->comment, c.want.comment) << c.name;
    ExpectTextValid(*f, c.name);
    // Even where the tag is dropped altogether, the 20 frames behind it must still be found.
    EXPECT_GT(f->frames, 0) << c.name;
    Lib().Close();
}

INSTANTIATE_TEST_SUITE_P(Tags, TagText, ::testing::ValuesIn(kTagCases), qvrtest::NameField());

// --- Hostile metadata frames ---

// A synthetic Layer III frame (MPEG-1, 128 kbit/s, stereo) holding a
// metadata frame written by `fill` at byte 36.
std::vector<uint8_t> MetaFrame(const std::function<void(std::vector<uint8_t>&)>& fill) {
    // The 4 header bytes and the 32 bytes of side information of an MPEG-1 stereo frame put the
    // metadata at byte 36. `fill` writes over the frame in place and must keep its size.
    std::vector<uint8_t> f = slt::SyntheticFrames(1, 0);
    fill(f);
    return f;
}

// Writes the highest byte first, the order that both kinds of metadata frame use.
void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A CRC-16 that works from the lowest bit up, with the reversed polynomial 0xA001 and a start
// value of zero. The single byte 0x01, for example, gives 0xC0C1.
uint16_t LameCrc(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// Xing with frames, bytes and a TOC, and a LAME extension with delay and padding.
std::vector<uint8_t> Xing(uint32_t frames, uint32_t bytes, bool toc_backwards, int delay, int padding, bool good_crc) {
    return MetaFrame([&](std::vector<uint8_t>& f) {
        std::memcpy(&f[36], "Xing", 4);
        // Bits 0, 1 and 2 announce the frame count, the byte count and the table. Each announced
        // field takes up room, so the fields below sit at 44, 48 and 52.
        Put32(f, 40, 0x7);
        Put32(f, 44, frames);
        Put32(f, 48, bytes);
        for (int i = 0; i < 100; ++i) f[52 + size_t(i)] = uint8_t(i * 2);
        // Entry 60 would be 120; as 3 it lies below the 118 of entry 59, and a seek table may not
        // go backwards.
        if (toc_backwards) f[52 + 60] = 3;
        // The 100-byte table ends at 52 + 100, and the LAME extension follows directly, since no
        // quality field is announced.
        const size_t l = 152;
        std::memcpy(&f[l], "LAME3.100", 9);
        // Two 12-bit numbers share three bytes: a delay of 576 (0x240) and a padding of 1000
        // (0x3E8) are stored as 24 03 E8. Neither may exceed 4095.
        f[l + 21] = uint8_t(delay >> 4);
        f[l + 22] = uint8_t((delay & 15) << 4 | padding >> 8);
        f[l + 23] = uint8_t(padding);
        // Has to come after all the other fields, because it covers bytes 0 to 185 of the frame; a
        // field written later would make the checksum wrong.
        uint16_t crc = LameCrc(f.data(), l + 34);  // every byte before the checksum
        if (!good_crc) crc ^= 1;
        f[l + 34] = uint8_t(crc >> 8);
        f[l + 35] = uint8_t(crc);
    });
}

std::vector<uint8_t> Vbri(uint32_t frames, uint32_t bytes, uint16_t entries, uint16_t entry_bytes) {
    return MetaFrame([&](std::vector<uint8_t>& f) {
        std::memcpy(&f[36], "VBRI", 4);
        f[41] = 1;  // version
        Put32(f, 46, bytes);
        Put32(f, 50, frames);
        f[54] = uint8_t(entries >> 8), f[55] = uint8_t(entries);
        f[57] = 1;  // scale
        f[58] = uint8_t(entry_bytes >> 8), f[59] = uint8_t(entry_bytes);
        // Fills the low byte of two-byte entries whatever `entry_bytes` says. The second condition
        // keeps the writes inside the frame when a case claims 5000 entries.
        for (size_t i = 0; i < entries && 62 + i * 2 + 1 < f.size(); ++i) f[62 + i * 2 + 1] = 10;
    });
}

constexpr uint32_t kAudioFrames = 40;
constexpr uint32_t kAudioBytes = kAudioFrames * slt::kSyntheticFrameBytes;
// The byte count in these headers includes the metadata frame itself, so it covers 41 frames for
// 40 frames of audio.
constexpr uint32_t kWithMeta = kAudioBytes + slt::kSyntheticFrameBytes;

// `source` and `frames` are what the library should report, not what the header claims. A `delay`
// of -1 means that delay and padding should come out unknown.
struct MetaCase {
    const char* name;
    std::function<std::vector<uint8_t>()> meta;
    int32_t source;
    int64_t frames;
    int32_t delay, padding;
    uint32_t audio_frames = kAudioFrames;
};

void PrintTo(const MetaCase& c, std::ostream* os) { *os << c.name; }

// The audio runs at 128 kbit/s, so a claim of 30 frames averages between 170 and 175 kbit/s and is
// believed. A claim of 8 would need over 600 and one of 200 under 30, outside the 32 to 320 of
// MPEG-1 Layer III. A refused count does not by itself discard LAME's delay and padding; a table
// that goes backwards does.
const MetaCase kMetaCases[] = {
    {"xing_believed", [] { return Xing(kAudioFrames, kWithMeta, false, 576, 1000, true); }, QVRSYS_FRAMES_XING,
     kAudioFrames, 576, 1000},
    {"xing_count_differs_yet_plausible", [] { return Xing(30, kWithMeta, false, 576, 100, true); }, QVRSYS_FRAMES_XING,
     30, 576, 100},
    {"xing_zero_frames", [] { return Xing(0, kWithMeta, false, 576, 100, true); }, QVRSYS_FRAMES_SCAN, kAudioFrames,
     576, 100},
    {"xing_absurd_frames", [] { return Xing(0xFFFFFFFF, kWithMeta, false, 576, 100, true); }, QVRSYS_FRAMES_SCAN,
     kAudioFrames, 576, 100},
    {"xing_too_few_frames", [] { return Xing(1, kWithMeta, false, 0, 0, true); }, QVRSYS_FRAMES_SCAN, kAudioFrames, 0,
     0},
    // Counts whose frames would average longer or shorter frames than 44.1 kHz Layer III has
    {"xing_averages_longer_frames_than_the_stream_can", [] { return Xing(8, kWithMeta, false, 576, 100, true); },
     QVRSYS_FRAMES_SCAN, kAudioFrames, 576, 100},
    {"xing_averages_shorter_frames_than_the_stream_can", [] { return Xing(200, kWithMeta, false, 576, 100, true); },
     QVRSYS_FRAMES_SCAN, kAudioFrames, 576, 100},
    {"xing_bytes_stale", [] { return Xing(kAudioFrames, kWithMeta * 10, false, 576, 100, true); }, QVRSYS_FRAMES_SCAN,
     kAudioFrames, 576, 100},
    {"xing_toc_backwards", [] { return Xing(kAudioFrames, kWithMeta, true, 576, 100, true); }, QVRSYS_FRAMES_SCAN,
     kAudioFrames, -1, -1},
    {"lame_checksum_wrong", [] { return Xing(kAudioFrames, kWithMeta, false, 576, 100, false); }, QVRSYS_FRAMES_XING,
     kAudioFrames, -1, -1},
    {"lame_padding_beyond_the_audio", [] { return Xing(3, 4 * slt::kSyntheticFrameBytes, false, 4095, 4095, true); },
     QVRSYS_FRAMES_XING, 3, 4095, 4095, 3},
    {"vbri_believed", [] { return Vbri(kAudioFrames, kWithMeta, 10, 2); }, QVRSYS_FRAMES_VBRI, kAudioFrames, -1, -1},
    {"vbri_entry_size_absurd", [] { return Vbri(kAudioFrames, kWithMeta, 10, 9); }, QVRSYS_FRAMES_SCAN, kAudioFrames,
     -1, -1},
    {"vbri_table_past_the_frame", [] { return Vbri(kAudioFrames, kWithMeta, 5000, 4); }, QVRSYS_FRAMES_SCAN,
     kAudioFrames, -1, -1},
    {"vbri_table_larger_than_the_stream", [] { return Vbri(kAudioFrames, 40, 10, 2); }, QVRSYS_FRAMES_SCAN,
     kAudioFrames, -1, -1},
};

// A lame VBR file whose Xing count was changed (LAME's checksum made right
// again) to one its frames cannot average: every frame is still delivered,
// and the scan counts them.
TEST(XingCounts, AnImplausibleCountOfALameFileIsIgnored) {
    SLT_MEDIA(path, "v4.mp3");
    const std::vector<uint8_t> original = qvrtest::ReadFile(path);
    const int64_t frames = slt::XingFrames(original);
    ASSERT_GT(frames, 100);
    std::vector<uint8_t> want;
    // Taken from the unchanged file, as the reference that each changed copy has to match byte for
    // byte.
    ASSERT_TRUE(slt::Deliver(path, &want));
    // One count is far too low and the other far too high: 20 bytes per 1152 samples at 44.1 kHz
    // is about 6 kbit/s, below the lowest Layer III bitrate.
    const struct {
        const char* name;
        uint32_t frames;
    } cases[] = {
        {"a frame per 4000 bytes", uint32_t(original.size() / 4000)},  // 1240 kbit/s
        {"a frame per 20 bytes", uint32_t(original.size() / 20)},
    };
    for (const auto& c : cases) {
        const std::string changed = slt::WriteScratch("xing-changed.mp3", slt::WithXingFrames(original, c.frames));
        std::vector<uint8_t> got;
        ASSERT_TRUE(slt::Deliver(changed, &got)) << c.name;
        // An empty string from FirstDifference means that the two streams are equal.
        EXPECT_EQ(slt::FirstDifference(got, want), "") << c.name;
        ASSERT_GE(Lib().Open(changed.c_str(), 0), 1);
        EXPECT_EQ(Facts()->frames_source, QVRSYS_FRAMES_SCAN) << c.name;
        EXPECT_EQ(Facts()->frames, frames) << c.name;
        Lib().Close();
    }
}

class HostileMetadata : public ::testing::TestWithParam<MetaCase> {};

// A count or table that does not hold together is not believed: the scan
// counts instead. The audio is delivered as it is in every case.
TEST_P(HostileMetadata, LeavesFactsUnknownNeverWrong) {
    const MetaCase& c = GetParam();
    const auto audio = slt::SyntheticFrames(int(c.audio_frames));
    const std::string path = slt::WriteScratch(std::string("meta-") + c.name, slt::Concat({c.meta(), audio}));
    std::vector<uint8_t> got;
    ASSERT_TRUE(slt::Deliver(path, &got)) << c.name;
    // The comparison is with the audio alone, so the metadata frame must be left out of what is
    // delivered even when its contents are not believed.
    EXPECT_EQ(slt::FirstDifference(got, audio), "") << c.name;
    ASSERT_GE(Lib().Open(path.c_str(), 0), 1);
    const QvrsysFacts* f = Facts();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->frames_source, c.source) << c.name;
    EXPECT_EQ(f->frames, c.frames) << c.name;
    // Delay and padding together must be shorter than the audio. 576 + 1000 is well under 40 *
    // 1152, but 4095 + 4095 is 8190 against 3 * 1152 = 3456, so that pair is dropped although the
    // count of 3 stays.
    const bool lame_kept = c.delay >= 0 && int64_t(c.delay) + c.padding < f->frames * 1152;
    EXPECT_EQ(f->encoder_delay, lame_kept ? c.delay : -1) << c.name;
    EXPECT_EQ(f->encoder_padding, lame_kept ? c.padding : -1) << c.name;
    EXPECT_EQ(f->audio_bytes, int64_t(c.audio_frames * slt::kSyntheticFrameBytes)) << c.name;
    Lib().Close();
}

INSTANTIATE_TEST_SUITE_P(Frames, HostileMetadata, ::testing::ValuesIn(kMetaCases), qvrtest::NameField());

// System streams: the first frame's facts and the audio length; no frame
// count, no frame starts.
TEST(SystemStreamFacts, LengthWithoutFrames) {
    SLT_MEDIA(mux, "av1.mpg");
    SLT_MEDIA(mp2, "long.mp2");
    ASSERT_GE(Lib().Open(mux.c_str(), 0), 1);
    const QvrsysFacts* f = Facts();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sample_rate, 48000);
    EXPECT_EQ(f->samples_per_frame, 1152);
    // long.mp2 serves as the audio of the system stream on its own, so its file size is the length
    // expected once the packet headers are taken away.
    EXPECT_EQ(f->audio_bytes, int64_t(qvrtest::ReadFile(mp2).size()));
    // -1 again means unknown, and the query for frame 0 fails in the same way, although sample
    // rate and samples per frame are known.
    EXPECT_EQ(f->frames, -1);
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, 0), -1);
    Lib().Close();
}

}  // namespace
