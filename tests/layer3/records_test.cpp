// SPDX-License-Identifier: MIT
// The Layer III stages on records built in the test: two streams decoded
// side by side, frame by frame in turns, give what each gives alone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bitstream/bitstream_state.h"
#include "frame/frame_start.h"
#include "layer3/hybrid.h"
#include "layer3/layer3_decode.h"
#include "layer3/layer3_state.h"
#include "layer3/reservoir.h"
#include "layer3/side_info.h"
#include "platform/cpu_features.h"
#include "support/test_support.h"

namespace {

using namespace qvr;

// One stream on records of its own: the bytes as the reader's source, the
// bitstream record and the Layer III record.
struct Track {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    std::unique_ptr<BitstreamState> bits = std::make_unique<BitstreamState>();
    std::unique_ptr<Layer3State> l3 = std::make_unique<Layer3State>();

    explicit Track(const std::string& path) : bytes(qvrtest::ReadFile(path)) {
        BitReaderReset(bits->reader, {Read, this});
        ReservoirReset(*l3);
        L3FormsChoose(*l3, CpuFeatures());
    }
    static int32_t Read(void* context, void* buffer, int32_t n) {
        auto& t = *static_cast<Track*>(context);
        const size_t take = std::min(size_t(n), t.bytes.size() - t.at);
        std::memcpy(buffer, t.bytes.data() + t.at, take);
        t.at += take;
        return int32_t(take);
    }

    // The next frame up to the hybrid stage: each granule's HybridOutput of
    // every channel appended to out. False at the end of the stream.
    bool Frame(std::vector<float>& out) {
        BitReader& in = bits->reader;
        const FrameHeader& h = bits->header;
        if (!FrameStart(in, bits->header, bits->params) || in.EndOfStream) return false;
        if (h.crc_present) BitReaderRead(in, 16);
        if (h.layer != 3) return true;
        const int nch = L3ChannelCount(bits->params);
        L3ReadSideInfo(in, h, nch, l3->side_info);
        if (in.EndOfStream) return false;
        if (L3PrepareMainData(in, h, nch, l3->side_info.main_data_begin, l3->reservoir) ==
            L3MainDataStatus::NotEnoughMainData)
            return true;
        for (int gr = 0; gr < (h.ID == 1 ? 2 : 1); ++gr) {
            L3DecodeGranule(*l3, h, nch, gr);
            for (int ch = 0; ch < nch; ++ch) {
                L3HybridStage(*l3, h, ch, gr);
                const float* o = &l3->HybridOutput[ch][0][0];
                out.insert(out.end(), o, o + 32 * 18);
            }
        }
        return true;
    }
};

std::vector<float> Alone(const std::string& path, size_t frames) {
    Track t(path);
    std::vector<float> out;
    for (size_t f = 0; f < frames && t.Frame(out); ++f) {}
    return out;
}

// An MPEG-1 stream with every block type and the low-sampling-frequency
// one with intensity stereo: their records share nothing.
TEST(Layer3Records, TwoStreamsSideBySideDecodeAsEachAlone) {
    QVR_REQUIRE_SHARED();
    const std::string first = qvrtest::VectorPath("l3-si_block.bit");
    const std::string second = qvrtest::VectorPath("M2L3_compl24.bit");
    if (!std::filesystem::exists(first) || !std::filesystem::exists(second)) GTEST_SKIP() << "a vector is missing";
    constexpr size_t kFrames = 60;
    const std::vector<float> alone1 = Alone(first, kFrames);
    const std::vector<float> alone2 = Alone(second, kFrames);
    ASSERT_GT(alone1.size(), 32u * 18 * 40) << "the first stream's granules";
    ASSERT_GT(alone2.size(), 32u * 18 * 40) << "the second stream's granules";
    Track t1(first), t2(second);
    std::vector<float> side1, side2;
    for (size_t f = 0; f < kFrames; ++f) {
        t1.Frame(side1);
        t2.Frame(side2);
    }
    ASSERT_EQ(side1.size(), alone1.size());
    ASSERT_EQ(side2.size(), alone2.size());
    EXPECT_EQ(std::memcmp(side1.data(), alone1.data(), 4 * side1.size()), 0) << "the first stream";
    EXPECT_EQ(std::memcmp(side2.data(), alone2.data(), 4 * side2.size()), 0) << "the second stream";
    bool sound = false;
    for (float v : alone1) sound |= v != 0.0f;
    EXPECT_TRUE(sound) << "the granules hold sound";
}

}  // namespace
