// SPDX-License-Identifier: MIT
// Plain MPEG audio: only the audio frames reach the decoder, whatever tags
// and metadata frames surround them.
#include <cstdio>
#include <functional>

#include "streamlib_fixtures.h"

namespace {

using slt::Lib;

void ExpectDelivers(const std::string& path, const std::vector<uint8_t>& want, const std::string& what) {
    EXPECT_EQ(Lib().Classify(path.c_str(), 0), 0) << what << ": " << slt::LastError();
    std::vector<uint8_t> got;
    std::string why;
    ASSERT_TRUE(slt::Deliver(path, &got, 2048, &why)) << what << ": " << why;
    EXPECT_EQ(slt::FirstDifference(got, want), "") << what;
}

// lame's ID3v2 tag with a 300 kB picture (holding copies of real frames),
// its Info frame and its ID3v1 tag: what remains is the file lame writes
// without any of them.
TEST(LameFiles, TaggedFileDeliversTheUntaggedFrames) {
    SLT_MEDIA(tagged, "tagged.mp3");
    SLT_MEDIA(plain, "plain.mp3");
    auto bytes = qvrtest::ReadFile(tagged);
    ASSERT_GT(bytes.size(), 300000u);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
    ASSERT_EQ(std::string(bytes.end() - 128, bytes.end() - 125), "TAG");
    ExpectDelivers(tagged, qvrtest::ReadFile(plain), "tagged.mp3");
}

TEST(LameFiles, XingFrameOfVbrFileIsNotDelivered) {
    SLT_MEDIA(vbr, "vbr.mp3");
    SLT_MEDIA(raw, "vbr-raw.mp3");
    auto with = qvrtest::ReadFile(vbr), without = qvrtest::ReadFile(raw);
    ASSERT_GT(with.size(), without.size()) << "lame wrote no Xing frame";
    ExpectDelivers(vbr, without, "vbr.mp3");
}

TEST(LameFiles, LayerTwoFromTwolameUnchanged) {
    SLT_MEDIA(l2, "l2.mp2");
    ExpectDelivers(l2, qvrtest::ReadFile(l2), "l2.mp2");
}

std::vector<uint8_t> Lyrics3v2() {
    std::string content = "LYRICSBEGININD0000211";
    char size[8];
    std::snprintf(size, sizeof size, "%06zu", content.size());
    std::string tag = content + size + "LYRICS200";
    return std::vector<uint8_t>(tag.begin(), tag.end());
}

struct Layout {
    const char* name;
    std::function<std::vector<uint8_t>()> before, after;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

using slt::Concat;
using slt::Id3v1Tag;
using slt::Id3v2Tag;

const Layout kLayouts[] = {
    {"id3v23", [] { return Id3v2Tag(3, 4000, false, false); }, [] { return std::vector<uint8_t>(); }},
    {"id3v24_footer_extended_header", [] { return Id3v2Tag(4, 3000, true, true); },
     [] { return std::vector<uint8_t>(); }},
    {"three_stacked_id3v2",
     [] {
         return Concat(
             {Id3v2Tag(2, 100, false, false), Id3v2Tag(3, 70000, false, false), Id3v2Tag(4, 2000, true, false)});
     },
     [] { return std::vector<uint8_t>(); }},
    {"id3v2_then_padding",
     [] {
         return Concat({Id3v2Tag(3, 1000, false, false), std::vector<uint8_t>(700, 0)});
     },
     [] { return std::vector<uint8_t>(); }},
    {"id3v1", [] { return std::vector<uint8_t>(); }, Id3v1Tag},
    {"apev2_with_header_then_id3v1", [] { return std::vector<uint8_t>(); },
     [] {
         return Concat({slt::ApeTag(true), Id3v1Tag()});
     }},
    {"apev2_without_header", [] { return std::vector<uint8_t>(); }, [] { return slt::ApeTag(false); }},
    {"appended_id3v24_then_id3v1", [] { return std::vector<uint8_t>(); },
     [] {
         return Concat({Id3v2Tag(4, 900, true, false), Id3v1Tag()});
     }},
    {"lyrics3v2_then_id3v1", [] { return std::vector<uint8_t>(); },
     [] {
         return Concat({Lyrics3v2(), Id3v1Tag()});
     }},
    {"everything",
     [] {
         return Concat({Id3v2Tag(3, 5000, false, false), Id3v2Tag(4, 300, true, true)});
     },
     [] {
         return Concat({slt::ApeTag(true), Lyrics3v2(), Id3v1Tag()});
     }},
};

class TagLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(TagLayouts, OnlyFramesDelivered) {
    const Layout& l = GetParam();
    const auto frames = slt::SyntheticFrames(30);
    const std::string path = slt::WriteScratch(std::string(l.name) + ".mp3", Concat({l.before(), frames, l.after()}));
    ExpectDelivers(path, frames, l.name);
}

INSTANTIATE_TEST_SUITE_P(Tags, TagLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// The same layouts around a real lame stream.
TEST(LameFiles, HandMadeTagsAroundRealFrames) {
    SLT_MEDIA(plain, "plain.mp3");
    const auto frames = qvrtest::ReadFile(plain);
    for (const Layout& l : kLayouts) {
        const std::string path =
            slt::WriteScratch(std::string("real-") + l.name + ".mp3", Concat({l.before(), frames, l.after()}));
        ExpectDelivers(path, frames, l.name);
    }
}

}  // namespace
