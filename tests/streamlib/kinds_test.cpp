// SPDX-License-Identifier: MIT
// Classification: real files of every kind, and hostile files that must
// get a defined kind, a reason, and never a crash or a hang.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "qvrsys.h"
#include "streamlib_fixtures.h"
#include "support/conformance_streams.h"
#include "support/case_names.h"

namespace {

using slt::Lib;

struct RealCase {
    const char* media;
    int32_t kind;
    const char* reason;  // part of the last-error text when refused
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.media; }

class RealFileKinds : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealFileKinds, ClassifyAndOpenAgree) {
    const RealCase& c = GetParam();
    SLT_MEDIA(path, c.media);
    EXPECT_EQ(Lib().Classify(path.c_str(), 0), c.kind) << c.media << ": " << slt::LastError();
    const bool playable = c.kind == 0 || c.kind == 2;
    if (!playable) {
        EXPECT_NE(slt::LastError().find(c.reason), std::string::npos) << c.media << ": " << slt::LastError();
    }
    const int32_t handle = Lib().Open(path.c_str(), c.kind == 2 ? 0x88888889u : 0u);
    if (playable) {
        EXPECT_GE(handle, 1) << c.media << ": " << slt::LastError();
    } else {
        EXPECT_EQ(handle, -1) << c.media;
    }
    Lib().Close();
}

INSTANTIATE_TEST_SUITE_P(Media, RealFileKinds,
                         ::testing::Values(RealCase{"plain.mp3", 0, ""}, RealCase{"tagged.mp3", 0, ""},
                                           RealCase{"vbr.mp3", 0, ""}, RealCase{"l2.mp2", 0, ""},
                                           RealCase{"long.mp2", 0, ""}, RealCase{"ps1.mpg", 2, ""},
                                           RealCase{"av1.mpg", 2, ""}, RealCase{"ps2.vob", 2, ""},
                                           RealCase{"vonly.mpg", 1, "no MPEG audio in this system stream"},
                                           RealCase{"sine.wav", 3, "not MPEG audio"}, RealCase{"audio.flac", 3, "FLAC"},
                                           RealCase{"audio.ogg", 3, "Ogg"}),
                         [](const auto& info) { return qvrtest::CaseName(info.param.media); });

// Hostile and odd files, made here. `delivered` is what open and read must
// give for a playable kind (checked when not empty).
struct HostileCase {
    const char* name;
    std::function<std::string()> make;
    int32_t kind;
    const char* reason;
    std::function<std::vector<uint8_t>()> delivered;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> Frames() { return slt::SyntheticFrames(20); }

std::vector<uint8_t> Garbage(size_t n) {
    std::vector<uint8_t> g(n);
    uint32_t x = 777;
    for (auto& b : g) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return g;
}

// A Layer III frame that holds only a Xing header.
std::vector<uint8_t> XingFrame() {
    std::vector<uint8_t> f = slt::SyntheticFrames(1, 0);
    std::copy_n("Xing", 4, f.begin() + 36);  // after 4 header and 32 side-info bytes (MPEG-1 stereo)
    return f;
}

std::vector<uint8_t> VbriFrame() {
    std::vector<uint8_t> f = slt::SyntheticFrames(1, 0);
    std::copy_n("VBRI", 4, f.begin() + 36);
    return f;
}

// Free-format Layer III: bitrate_index 0, every frame 600 bytes.
std::vector<uint8_t> FreeFormatFrames() {
    std::vector<uint8_t> out;
    for (int i = 0; i < 10; ++i) {
        size_t at = out.size();
        out.resize(at + 600, 0x11);
        out[at] = 0xFF, out[at + 1] = 0xFB, out[at + 2] = 0x00, out[at + 3] = 0x44;
    }
    return out;
}

std::vector<uint8_t> TwiceFreeFormat() { return slt::Concat({FreeFormatFrames(), FreeFormatFrames()}); }

std::vector<uint8_t> ZerosThen(size_t n, const std::vector<uint8_t>& frames) {
    return slt::Concat({std::vector<uint8_t>(n, 0), frames});
}

// Real frames whose first one holds, 10 bytes in, two short Layer I headers
// one frame apart: the frame after the first real one is what tells them apart.
std::vector<uint8_t> FramesHidingFalseOnes() {
    auto f = Frames();
    for (size_t at : {size_t(10), size_t(42)}) f[at] = 0xFF, f[at + 1] = 0xFF, f[at + 2] = 0x14, f[at + 3] = 0x00;
    return f;
}

std::vector<uint8_t> MpegPack() { return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x04, 0x23}; }

std::string Write(const char* name, const std::vector<uint8_t>& bytes) { return slt::WriteScratch(name, bytes); }

const uint8_t kSize200MB[4] = {0x5F, 0x3F, 0x7F, 0x7F};  // sync-safe, about 200 MB
const uint8_t kSizeNotSyncSafe[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kSizeMaxSyncSafe[4] = {0x7F, 0x7F, 0x7F, 0x7F};

const HostileCase kHostile[] = {
    {"empty", [] { return Write("empty", {}); }, 3, "empty file", nullptr},
    {"directory", [] { return slt::ScratchDir(); }, -1, "is a directory", nullptr},
    // A FIFO is read like a pipe: this one's writer leaves without writing.
    {"fifo_writer_leaves_at_once",
     [] {
         std::string p = slt::ScratchDir() + "/fifo";
         mkfifo(p.c_str(), 0600);
         std::thread([p] {
             int fd = open(p.c_str(), O_WRONLY);  // waits for the reader
             if (fd >= 0) close(fd);
         }).detach();
         return p;
     },
     3, "empty file", nullptr},
    {"device", [] { return std::string("/dev/null"); }, -1, "not a regular file", nullptr},
    {"missing", [] { return slt::ScratchDir() + "/no-such-file.mp3"; }, -1, "no such file", nullptr},
    {"missing_directory", [] { return slt::ScratchDir() + "/no-dir/x.mp3"; }, -1, "no such file", nullptr},
    {"empty_name", [] { return std::string(); }, -1, "no file name", nullptr},
    {"id3_claims_200MB_truncated",
     [] {
         return Write("id3big", slt::Concat({slt::Id3v2Header(3, 0, kSize200MB), Frames()}));
     },
     3, "not an MPEG audio stream", nullptr},
    {"id3_max_sync_safe_size",
     [] {
         return Write("id3max", slt::Concat({slt::Id3v2Header(4, 0x10, kSizeMaxSyncSafe), Frames()}));
     },
     3, "not an MPEG audio stream", nullptr},
    // Size bytes with the top bit set are no ID3v2 size: the header is junk before the frames.
    {"id3_size_not_sync_safe",
     [] {
         return Write("id3ovf", slt::Concat({slt::Id3v2Header(3, 0, kSizeNotSyncSafe), Frames()}));
     },
     0, "", Frames},
    {"id3_truncated_header",
     [] {
         return Write("id3short", {'I', 'D', '3', 3, 0});
     },
     3, "not an MPEG audio", nullptr},
    {"garbage", [] { return Write("garbage", Garbage(200000)); }, 3, "not an MPEG audio stream", nullptr},
    {"only_xing_frame", [] { return Write("xing", XingFrame()); }, 3, "no audio frames", nullptr},
    {"only_tags",
     [] {
         return Write("tags", slt::Concat({slt::Id3v2Tag(3, 500, false, false), slt::Id3v1Tag()}));
     },
     3, "not an MPEG audio stream", nullptr},
    {"vbri_frame_then_frames",
     [] {
         return Write("vbri", slt::Concat({VbriFrame(), Frames()}));
     },
     0, "", Frames},
    {"xing_frame_then_frames",
     [] {
         return Write("xingf", slt::Concat({XingFrame(), Frames()}));
     },
     0, "", Frames},
    {"single_frame", [] { return Write("one", slt::SyntheticFrames(1)); }, 0, "",
     [] { return slt::SyntheticFrames(1); }},
    {"last_frame_cut_short",
     [] {
         auto f = Frames();
         f.resize(f.size() - 200);
         return Write("cut", f);
     },
     0, "",
     [] {
         auto f = Frames();
         f.resize(f.size() - 200);
         return f;
     }},
    {"junk_before_frames",
     [] {
         return Write("junk", slt::Concat({Garbage(3000), Frames()}));
     },
     0, "", Frames},
    // The first frame near the end of a first short look and past it: found all the same.
    {"frames_after_12000_zeros", [] { return Write("zeros12k", ZerosThen(12000, Frames())); }, 0, "", Frames},
    {"frames_after_13000_zeros", [] { return Write("zeros13k", ZerosThen(13000, Frames())); }, 0, "", Frames},
    {"frames_after_20000_zeros", [] { return Write("zeros20k", ZerosThen(20000, Frames())); }, 0, "", Frames},
    {"frames_after_60000_zeros", [] { return Write("zeros60k", ZerosThen(60000, Frames())); }, 0, "", Frames},
    // The first frame runs past a short look's end, the false ones inside it do not.
    {"false_frames_inside_the_first_at_16000",
     [] { return Write("false16k", ZerosThen(16000, FramesHidingFalseOnes())); }, 0, "", FramesHidingFalseOnes},
    {"free_format_after_5000_zeros", [] { return Write("free5k", ZerosThen(5000, TwiceFreeFormat())); }, 0, "",
     TwiceFreeFormat},
    {"free_format_after_14000_zeros", [] { return Write("free14k", ZerosThen(14000, FreeFormatFrames())); }, 0, "",
     FreeFormatFrames},
    {"frames_beyond_64KiB_of_junk",
     [] {
         return Write("farjunk", slt::Concat({std::vector<uint8_t>(70000, 0), Frames()}));
     },
     3, "not an MPEG audio stream", nullptr},
    // An APEv2 footer whose size exceeds the file is not a tag: it stays in the stream.
    {"ape_size_lies",
     [] {
         auto ape = slt::ApeTag(false);
         ape[ape.size() - 20] = 0xFF, ape[ape.size() - 19] = 0xFF, ape[ape.size() - 18] = 0xFF;
         return Write("apelie", slt::Concat({Frames(), std::vector<uint8_t>(ape.end() - 32, ape.end())}));
     },
     0, "",
     [] {
         auto ape = slt::ApeTag(false);
         ape[ape.size() - 20] = 0xFF, ape[ape.size() - 19] = 0xFF, ape[ape.size() - 18] = 0xFF;
         return slt::Concat({Frames(), std::vector<uint8_t>(ape.end() - 32, ape.end())});
     }},
    {"free_format", [] { return Write("free", FreeFormatFrames()); }, 0, "", FreeFormatFrames},
    {"mpeg25_frames",
     [] {
         auto f = Frames();
         for (size_t i = 0; i < f.size(); i += slt::kSyntheticFrameBytes) f[i + 1] = 0xE3;
         return Write("mpeg25", f);
     },
     3, "not an MPEG audio stream", nullptr},
    {"wave_holding_mp3",
     [] {
         std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
         return Write("wavmp3", slt::Concat({riff, Frames()}));
     },
     3, "RIFF", nullptr},
    {"id3_then_flac",
     [] {
         return Write("id3flac",
                      slt::Concat({slt::Id3v2Tag(3, 200, false, false), {'f', 'L', 'a', 'C'}, Garbage(5000)}));
     },
     3, "FLAC", nullptr},
    {"transport_stream",
     [] {
         std::vector<uint8_t> ts(188 * 20, 0xFF);
         for (size_t i = 0; i < ts.size(); i += 188) ts[i] = 0x47;
         return Write("ts", ts);
     },
     3, "transport stream", nullptr},
    {"pack_then_garbage",
     [] {
         return Write("packjunk", slt::Concat({MpegPack(), Garbage(50000)}));
     },
     1, "no MPEG audio in this system stream", nullptr},
    {"pack_then_cut_pes_header",
     [] {
         return Write("packcut", slt::Concat({MpegPack(), {0, 0, 1, 0xC0, 0x10}}));
     },
     1, "no MPEG audio in this system stream", nullptr},
    // A PES packet longer than the file: its payload ends with the file.
    {"pes_length_past_end",
     [] {
         return Write("peslong", slt::Concat({MpegPack(), {0, 0, 1, 0xC0, 0xFF, 0xFF, 0x0F}, Frames()}));
     },
     2, "", Frames},
    // Audio packets of two streams: only the first one met is delivered.
    {"two_audio_streams",
     [] {
         auto a = slt::SyntheticFrames(4, 0x55), b = slt::SyntheticFrames(4, 0x66);
         auto pes = [](uint8_t id, const std::vector<uint8_t>& p) {
             std::vector<uint8_t> h = {0, 0, 1, id, uint8_t((p.size() + 1) >> 8), uint8_t(p.size() + 1), 0x0F};
             return slt::Concat({h, p});
         };
         return Write("two", slt::Concat({MpegPack(), pes(0xC1, a), pes(0xC0, b), MpegPack(), pes(0xC1, a),
                                          pes(0xBE, Garbage(300)), pes(0xC0, b)}));
     },
     2, "",
     [] {
         auto a = slt::SyntheticFrames(4, 0x55);
         return slt::Concat({a, a});
     }},
};

class HostileFiles : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileFiles, DefinedKindReasonAndDelivery) {
    const HostileCase& c = GetParam();
    const std::string path = c.make();
    EXPECT_EQ(Lib().Classify(path.c_str(), 0), c.kind) << c.name << ": " << slt::LastError();
    const bool playable = c.kind == 0 || c.kind == 2;
    if (!playable) {
        EXPECT_NE(slt::LastError().find(c.reason), std::string::npos) << c.name << ": \"" << slt::LastError() << "\"";
        EXPECT_EQ(Lib().Open(path.c_str(), 0), -1) << c.name;
        std::vector<uint8_t> none(64);
        EXPECT_EQ(Lib().Read(none.data(), 64), 0) << c.name << ": read after a refused open";
        return;
    }
    EXPECT_EQ(slt::LastError(), "") << c.name;
    std::vector<uint8_t> got;
    std::string why;
    ASSERT_TRUE(slt::Deliver(path, &got, 2048, &why)) << c.name << ": " << why;
    if (c.delivered) { EXPECT_EQ(slt::FirstDifference(got, c.delivered()), "") << c.name; }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFiles, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });

// A name is used whole: a long path (well past 260 bytes) opens its own file.
TEST(Names, LongPathIsNotShortened) {
    std::string dir = slt::ScratchDir();
    for (int i = 0; i < 6; ++i) {
        dir += "/" + std::string(120, char('a' + i));
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0) << dir;
    }
    const std::string path = dir + "/frames.mp3";
    ASSERT_TRUE(qvrtest::WriteFile(path, slt::SyntheticFrames(5)));
    EXPECT_EQ(Lib().Classify(path.c_str(), 0), 0) << slt::LastError();
    std::vector<uint8_t> got;
    ASSERT_TRUE(slt::Deliver(path, &got));
    EXPECT_EQ(slt::FirstDifference(got, slt::SyntheticFrames(5)), "");
    EXPECT_EQ(Lib().Classify((slt::ScratchDir() + "/" + std::string(5000, 'x')).c_str(), 0), -1);
    EXPECT_EQ(slt::LastError(), "name too long");
}

// Every conformance stream is plain audio and comes back byte for byte from
// its first frame on.
TEST(ConformanceStreams, DeliveredUnchanged) {
    QVR_REQUIRE_SHARED();
    for (const qvrtest::ConformanceStream& stream : qvrtest::ConformanceStreams()) {
        const char* name = stream.name;
        const std::string path = qvrtest::VectorPath(std::string(name) + ".bit");
        EXPECT_EQ(Lib().Classify(path.c_str(), 0), 0) << name << ": " << slt::LastError();
        std::vector<uint8_t> got;
        ASSERT_TRUE(slt::Deliver(path, &got)) << name;
        // Bytes before the first frame header are not audio.
        std::vector<uint8_t> want = qvrtest::ReadFile(path);
        want.erase(want.begin(), want.begin() + std::min(stream.offset, want.size()));
        EXPECT_EQ(slt::FirstDifference(got, want), "") << name;
    }
}

}  // namespace
