// SPDX-License-Identifier: MIT
// RIFF WAVE files holding MPEG audio (format tags 0x55 and 0x50): their data
// chunk is delivered as the plain stream, whatever chunks surround it; a
// WAVE file of any other format is still refused by name.
#include <algorithm>
#include <functional>

#include "qvrsys.h"
#include "streamlib_fixtures.h"
#include "support/case_names.h"

namespace {

using slt::Lib;
using Bytes = std::vector<uint8_t>;

const QvrsysFacts* Facts() { return reinterpret_cast<const QvrsysFacts*>(Lib().Query(QVRSYS_QUERY_FACTS, 0)); }

void PutLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Offset of a chunk's id in an ffmpeg-made file, whose chunks hold no such text.
size_t ChunkAt(const Bytes& b, const char* id) {
    const auto it = std::search(b.begin() + 12, b.end(), id, id + 4);
    return it == b.end() ? 0 : size_t(it - b.begin());
}

struct WrappedCase {
    const char* name;
    const char* wave;   // ffmpeg's RIFF WAVE of MPEG audio
    const char* plain;  // the same frames copied out by ffmpeg
};
const WrappedCase kWrapped[] = {{"layer3_tag_0x55", "mp3.wav", "mp3-of-wav.mp3"},
                                {"layer2_tag_0x50", "mp2.wav", "mp2-of-wav.mp2"}};

class WrappedMpeg : public ::testing::TestWithParam<WrappedCase> {};

TEST_P(WrappedMpeg, DeliversTheFramesAndTheirFacts) {
    const WrappedCase& c = GetParam();
    SLT_MEDIA(wave, c.wave);
    SLT_MEDIA(plain, c.plain);
    EXPECT_EQ(Lib().Classify(wave.c_str(), 0), QVRSYS_KIND_AUDIO) << c.name << ": " << slt::LastError();
    std::vector<uint8_t> got, want;
    std::string why;
    ASSERT_TRUE(slt::Deliver(wave, &got, 2048, &why)) << c.name << ": " << why;
    ASSERT_TRUE(slt::Deliver(plain, &want, 2048, &why)) << c.name << ": " << why;
    ASSERT_GT(want.size(), 10000u) << c.name;
    EXPECT_EQ(slt::FirstDifference(got, want), "") << c.name;

    QvrsysFacts w{}, p{};
    ASSERT_GE(Lib().Open(plain.c_str(), 0), 1);
    p = *Facts();
    ASSERT_GE(Lib().Open(wave.c_str(), 0), 1);
    w = *Facts();
    EXPECT_EQ(w.sample_rate, p.sample_rate) << c.name;
    EXPECT_EQ(w.channels, p.channels) << c.name;
    EXPECT_EQ(w.frames, p.frames) << c.name;
    EXPECT_EQ(w.audio_bytes, int64_t(want.size())) << c.name;
    EXPECT_EQ(w.seekable, 1) << c.name;
    // Seeking counts from the first frame, not from the file's start.
    ASSERT_EQ(Lib().Command(QVRSYS_CMD_SEEK, 4096), 1);
    uint8_t b[16];
    ASSERT_EQ(Lib().Read(b, sizeof b), int32_t(sizeof b));
    EXPECT_TRUE(std::equal(b, b + sizeof b, want.begin() + 4096)) << c.name;
    Lib().Close();
}

INSTANTIATE_TEST_SUITE_P(Wave, WrappedMpeg, ::testing::ValuesIn(kWrapped), qvrtest::NameField());

// The LIST INFO text ffmpeg writes reaches the facts as the tags of an MP3
// do: UTF-8 as it is, other bytes taken as Latin-1, cleaned of controls.
TEST(WaveTags, InfoTextIsTheStreamsTags) {
    SLT_MEDIA(tagged, "tagged-mp3.wav");
    SLT_MEDIA(plain, "mp3.wav");
    ASSERT_GE(Lib().Open(tagged.c_str(), 0), 1) << slt::LastError();
    QvrsysFacts f = *Facts();
    EXPECT_STREQ(f.title, "T\xc3\xaftle \xe2\x9c\x93");
    EXPECT_STREQ(f.artist, "Plain");
    EXPECT_STREQ(f.year, "2024");
    EXPECT_STREQ(f.track, "3/9");

    Bytes file = qvrtest::ReadFile(plain);
    const Bytes list = {'L', 'I', 'S', 'T',  32, 0, 0,   0,   'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M',    5,   0, 0, 0,
                        'C', 'a', 'f', 0xE9, 0,  0, 'I', 'A', 'R', 'T', 6,   0,   0,   0,   'a', '\x01', 'b', 0, 0, 0};
    file.insert(file.begin() + 12, list.begin(), list.end());  // before ffmpeg's own INFO chunk
    PutLe32(file, 4, uint32_t(file.size() - 8));
    const std::string latin = slt::WriteScratch("info-latin1.wav", file);
    ASSERT_GE(Lib().Open(latin.c_str(), 0), 1) << slt::LastError();
    f = *Facts();
    EXPECT_STREQ(f.title, "Caf\xc3\xa9");
    EXPECT_STREQ(f.artist, "a b");
    std::vector<uint8_t> got, want;
    ASSERT_TRUE(slt::Deliver(latin, &got));
    ASSERT_TRUE(slt::Deliver(plain, &want));
    EXPECT_EQ(slt::FirstDifference(got, want), "") << "the INFO chunk is not audio";
    Lib().Close();
}

// The file changed where writers and damage change it: what is delivered,
// or 3 with the RIFF reason.
struct EditCase {
    const char* name;
    std::function<void(Bytes& file)> edit;
    bool delivered;
    long cut;          // bytes of the plain stream missing from the end
    bool to_file_end;  // the data runs to the file's end, an odd chunk's pad byte with it
};
const EditCase kEdits[] = {
    {"chunk_after_the_data",
     [](Bytes& f) {
         const Bytes list = {'L', 'I', 'S', 'T', 12,  0, 0, 0, 'I', 'N', 'F',
                             'O', 'I', 'N', 'A', 'M', 2, 0, 0, 0,   'x', 0};
         f.insert(f.end(), list.begin(), list.end());
         PutLe32(f, 4, uint32_t(f.size() - 8));
     },
     true, 0, false},
    {"file_cut_short_of_its_data_size", [](Bytes& f) { f.resize(f.size() - 1000); }, true, 1000, true},
    {"data_size_left_as_a_placeholder", [](Bytes& f) { PutLe32(f, ChunkAt(f, "data") + 4, 0xFFFFFFFFu); }, true, 0,
     true},
    {"data_size_zero", [](Bytes& f) { PutLe32(f, ChunkAt(f, "data") + 4, 0); }, true, 0, true},
    {"tag_0x50_on_layer3_frames", [](Bytes& f) { f[ChunkAt(f, "fmt ") + 8] = 0x50; }, true, 0, false},
    {"pcm_tag_on_the_same_frames", [](Bytes& f) { f[ChunkAt(f, "fmt ") + 8] = 1; }, false, 0, false},
    {"format_chunk_missing",
     [](Bytes& f) {
         const size_t fmt = ChunkAt(f, "fmt ");
         std::copy_n("xxxx", 4, f.begin() + long(fmt));
     },
     false, 0, false},
    {"chunk_size_past_the_end",
     [](Bytes& f) {
         const size_t fmt = ChunkAt(f, "fmt ");
         PutLe32(f, fmt + 4, 0x7FFFFFF0u);
     },
     false, 0, false},
};

class EditedWave : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditedWave, DeliversOrRefusesByName) {
    const EditCase& c = GetParam();
    SLT_MEDIA(wave, "mp3.wav");
    SLT_MEDIA(plain, "mp3-of-wav.mp3");
    Bytes file = qvrtest::ReadFile(wave);
    ASSERT_GT(ChunkAt(file, "data"), ChunkAt(file, "fmt "));
    c.edit(file);
    const std::string path = slt::WriteScratch(std::string("edited-") + c.name + ".wav", file);
    const int32_t kind = Lib().Classify(path.c_str(), 0);
    if (!c.delivered) {
        EXPECT_EQ(kind, QVRSYS_KIND_NOT_AUDIO) << c.name;
        EXPECT_EQ(slt::LastError(), "a RIFF (WAVE) file, not MPEG audio") << c.name;
        EXPECT_EQ(Lib().Open(path.c_str(), 0), -1) << c.name;
        return;
    }
    EXPECT_EQ(kind, QVRSYS_KIND_AUDIO) << c.name << ": " << slt::LastError();
    Bytes got, want = qvrtest::ReadFile(plain);
    std::string why;
    ASSERT_TRUE(slt::Deliver(path, &got, 2048, &why)) << c.name << ": " << why;
    // Where the file's end is the data's end, an odd chunk's pad byte comes too.
    const size_t pad = c.to_file_end ? want.size() % 2 : 0;
    want.resize(want.size() - size_t(c.cut) + pad);
    if (pad && !got.empty()) got.back() = want.back() = 0;
    EXPECT_EQ(slt::FirstDifference(got, want), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(Wave, EditedWave, ::testing::ValuesIn(kEdits), qvrtest::NameField());

}  // namespace
