// SPDX-License-Identifier: MIT
// Layer I and Layer II stages on hand-made frames: what each reads, where it
// stores it, and the values it requantises to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "bitstream/bit_reader.h"
#include "interface/decoder_state.h"
#include "layer12/layer12_decode.h"
#include "layer12/layer12_tables.h"
#include "layer12/layer2_tables.h"
#include "layer12_fixtures.h"
#include "support/forms_mask.h"
#include "support/global_stages.h"

namespace {

using namespace qvr;
using l12test::HeaderFields;
using l12test::PutHeader;
using l12test::StageReader;
using qvrtest::BitWriter;

constexpr uint32_t kMarker = 0xA5C3;  // written after the stage's bits; reading it back proves the bit count

// The marker has to follow the last payload bit directly, so every field goes in before this call.
// A stage that reads one bit too many then sees 0x4B86 or 0x4B87, and one that stops a bit early
// sees 0x52E1 or 0xD2E1, so neither can pass for 0xA5C3.
std::vector<uint8_t> Finish(BitWriter& w, const HeaderFields& h) {
    w.Put(kMarker, 16);
    l12test::PadFrame(w, 0, l12test::FrameBytes(h) + 16);
    return w.Bytes();
}

// ---- Layer I ----------------------------------------------------------------

struct Layer1Case {
    int a;         // allocation
    int code;      // a + 1-bit sample code
    // Equals (code - (2^a - 1)) * 2 / (2^(a + 1) - 1). For a = 3 and code 14 that is (14 - 7) * 2
    // / 15 = 14/15, and code 7 is the midpoint that gives 0.
    double value;  // before scaling
};

// The two- and four-bit examples, the forbidden all-ones code and allocation 15.
const Layer1Case kLayer1Cases[] = {
    {1, 0, -2.0 / 3},
    {1, 1, 0.0},
    {1, 2, 2.0 / 3},
    {1, 3, 4.0 / 3},
    {3, 0, -14.0 / 15},
    {3, 7, 0.0},
    {3, 14, 14.0 / 15},
    {2, 5, 4.0 / 7},
    {15, 0, -32767.0 * 2 / 65535},
    {15, 65535, 32768.0 * 2 / 65535},
    {6, 64, 2.0 / 127},
};
// The mono test uses a case's position as its subband number, so the list must not grow past 32
// entries.
constexpr int kLayer1CaseCount = int(sizeof kLayer1Cases / sizeof kLayer1Cases[0]);

// Case k travels in subband k and the subbands after the last case stay silent, so one frame
// covers both kinds. Only one block of samples is written, which is why the marker is due right
// after a single Layer1ReadBlock.
TEST(Layer1Stages, MonoFrameRequantisesScalesAndReadsExactlyItsBits) {
    HeaderFields h;
    h.layer = 1;
    h.mode = 3;
    h.bitrate_index = 12;
    BitWriter w;
    PutHeader(w, h);
    int alloc[32] = {};
    for (int k = 0; k < kLayer1CaseCount; ++k) alloc[k] = kLayer1Cases[k].a;
    for (int sb = 0; sb < 32; ++sb) w.Put(uint32_t(alloc[sb]), 4);
    // Subbands 0, 3, 6 and 9 send index 3, whose factor is 1.0, and the others send their own
    // number. No index sent is 63, the value expected for silent subbands, so the two cannot be
    // confused.
    for (int sb = 0; sb < 32; ++sb)
        if (alloc[sb]) w.Put(uint32_t(sb % 3 == 0 ? 3 : sb), 6);  // scale factor index
    // Widths run from 2 bits for a = 1 to 16 bits for a = 15. The payload comes to 128 bits of
    // allocation, 11 x 6 of scale factors and 62 of samples, 256 in all.
    for (int sb = 0; sb < 32; ++sb)
        if (alloc[sb]) w.Put(uint32_t(kLayer1Cases[sb].code), alloc[sb] + 1);
    StageReader reader(Finish(w, h));

    // The order is fixed: the allocation decides which subbands have a scale factor and how wide
    // their codes are, and the three calls move one shared bit position.
    Layer1ReadAllocation();
    Layer1ReadScaleFactors();
    Layer1ReadBlock();
    EXPECT_EQ(BitReaderRead(16), kMarker) << "bits read: 32 x 4 allocation, 6 per allocated subband, a + 1 per sample";
    // The samples are compared before Layer1Scale runs, so a wrong requantisation constant cannot
    // be mistaken for a wrong scale factor.
    Layer1Dequantise();
    const Layer12State& l = Decoder.l12;
    for (int k = 0; k < kLayer1CaseCount; ++k)
        EXPECT_NEAR(l.SubbandSamples[0][0][k], kLayer1Cases[k].value, 1e-7)
            << "a " << kLayer1Cases[k].a << " code " << kLayer1Cases[k].code;
    // A silent subband sends neither an index nor a sample, so the stages have to supply both:
    // index 63 and a sample of exactly zero.
    for (int sb = kLayer1CaseCount; sb < 32; ++sb) {
        EXPECT_EQ(l.ScaleFactorIndex[0][0][sb], 63) << "subband " << sb;
        EXPECT_EQ(l.SubbandSamples[0][0][sb], 0.0f) << "subband " << sb;
    }
    // Layer1Scale multiplies in place, so the unscaled samples must be saved first to work out the
    // expected products.
    float before[32];
    std::memcpy(before, l.SubbandSamples[0][0], sizeof before);
    Layer1Scale();
    for (int sb = 0; sb < kLayer1CaseCount; ++sb) {
        const int index = sb % 3 == 0 ? 3 : sb;
        EXPECT_EQ(l.ScaleFactorIndex[0][0][sb], index);
        // Exact equality is intended: the result has to be the plain float product of the sample
        // and its factor, with no tolerance for another rounding.
        EXPECT_EQ(l.SubbandSamples[0][0][sb], before[sb] * kScaleFactors[index]) << "subband " << sb;
    }
}

// From the bound on, the two channels share one allocation field and one sample code but still
// send an index each. The fields therefore change from two per subband to one at subband 8, except
// for the scale factors, which stay at two.
TEST(Layer1Stages, JointStereoSharesAllocationAndSampleButNotScaleFactors) {
    HeaderFields h;
    h.layer = 1;
    h.mode = 1;
    h.mode_extension = 1;  // bound 8
    h.bitrate_index = 12;
    BitWriter w;
    PutHeader(w, h);
    // Different allocations per channel make a swap visible: channel 0 then has 3-bit codes and
    // channel 1 has 4-bit codes, so reading them in the wrong order also changes the values.
    for (int sb = 0; sb < 8; ++sb) {
        w.Put(2, 4);  // channel 0
        w.Put(3, 4);  // channel 1
    }
    for (int sb = 8; sb < 32; ++sb) w.Put(sb < 12 ? 4 : 0, 4);  // one for both
    for (int sb = 0; sb < 32; ++sb) {
        if (sb >= 12) break;
        w.Put(uint32_t(sb), 6);       // channel 0 first
        // The offset of 20 keeps the channels' indices apart: 0 to 11 for channel 0 and 20 to 31
        // for channel 1.
        w.Put(uint32_t(sb + 20), 6);  // then channel 1
    }
    for (int sb = 0; sb < 8; ++sb) {
        w.Put(1, 3);
        w.Put(9, 4);
    }
    // Allocation 4 means 5-bit codes. Each code is its own subband number, so the value 10
    // expected in channel 1 at subband 10 can only come from the shared field.
    for (int sb = 8; sb < 12; ++sb) w.Put(uint32_t(sb), 5);  // one code for both
    StageReader reader(Finish(w, h));
    // Building the StageReader has already set the header's parameters. The payload above is laid
    // out for a bound of 8, so with another bound every later check would be meaningless.
    ASSERT_EQ(Decoder.bits.params.bound, 8);

    Layer1ReadAllocation();
    Layer1ReadScaleFactors();
    Layer1ReadBlock();
    EXPECT_EQ(BitReaderRead(16), kMarker);
    const Layer12State& l = Decoder.l12;
    for (int sb = 0; sb < 32; ++sb) {
        const int a0 = sb < 8 ? 2 : sb < 12 ? 4 : 0;
        const int a1 = sb < 8 ? 3 : a0;
        EXPECT_EQ(l.BitAllocation[0][sb], a0) << "subband " << sb;
        EXPECT_EQ(l.BitAllocation[1][sb], a1) << "subband " << sb;
        EXPECT_EQ(l.ScaleFactorIndex[0][0][sb], a0 ? sb : 63) << "subband " << sb;
        EXPECT_EQ(l.ScaleFactorIndex[1][0][sb], a1 ? sb + 20 : 63) << "subband " << sb;
        if (sb >= 8) { EXPECT_EQ(l.SampleCodes[0][0][sb], l.SampleCodes[1][0][sb]) << "subband " << sb; }
    }
    EXPECT_EQ(l.SampleCodes[0][0][3], 1);
    EXPECT_EQ(l.SampleCodes[1][0][3], 9);
    EXPECT_EQ(l.SampleCodes[1][0][10], 10);
}

// The decode routine's one pass (block plan, then read, requantise and scale
// per block) gives the codes, samples and reading point of the separate
// stages, in every form the processor runs: with the BMI2 reader or the
// plain one, AVX2 or SSE2 requantisation.
TEST(Layer1Stages, OnePassBlockEqualsTheThreeStages) {
    struct Case {
        int mode, mode_extension, bitrate_index;
    };
    // These are plain stereo, joint stereo with bounds 4 and 12, and single channel, so the change
    // from two fields per subband to one is met at different places or not at all.
    for (const Case c : {Case{0, 0, 14}, Case{1, 0, 12}, Case{1, 2, 14}, Case{3, 0, 10}}) {
        HeaderFields h;
        h.layer = 1;
        h.mode = c.mode;
        h.mode_extension = c.mode_extension;
        h.bitrate_index = c.bitrate_index;
        uint32_t seed = uint32_t(17 * c.mode + 5 * c.mode_extension + c.bitrate_index);
        // A linear congruential generator whose unsigned overflow wraps by definition. The low 8
        // bits are dropped because they repeat with short periods when the modulus is a power of
        // two. The seed depends only on the case, so a failure repeats on every run; n must not be
        // zero.
        auto next = [&seed](uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        const int nch = c.mode == 3 ? 1 : 2;
        // Extension 2 gives 4 * (2 + 1) = 12. Outside joint stereo the bound is 32, so no subband
        // is shared.
        const int bound = c.mode == 1 ? 4 * (c.mode_extension + 1) : 32;
        BitWriter w;
        PutHeader(w, h);
        // Every allocation, 15 (forbidden, read as 16 bits) among them, and
        // about one subband in four silent.
        for (int sb = 0; sb < 32; ++sb)
            for (int ch = 0; ch < (sb < bound ? nch : 1); ++ch) w.Put(next(4) ? 1 + next(15) : 0, 4);
        // Enough random words for the largest demand: 12 blocks of 2 x 32 codes at 16 bits each,
        // plus one word for each 6-bit scale factor. However the allocation falls, the twelve
        // blocks read random data and never run into the padding.
        for (int i = 0; i < 12 * 2 * 32 + 2 * 32; ++i) w.Put(next(1u << 16), 16);
        const std::vector<uint8_t> frame = Finish(w, h);

        // What one block leaves behind, taken from row 0 of the decoder's arrays. The 32 bits that
        // come next stand for the reading position: the data is random, so a reader that has
        // drifted would almost surely see other bits.
        struct Block {
            int32_t codes[2][32];
            float samples[2][32];
            uint32_t next_bits;
        };
        std::vector<Block> staged(12);
        {
            // The reference run has its own scope, so its reader is gone before the next run sets
            // one up on the same global Decoder.
            StageReader reader(frame);
            ASSERT_EQ(Decoder.bits.params.bound, bound);
            Layer1ReadAllocation();
            Layer1ReadScaleFactors();
            for (int b = 0; b < 12; ++b) {
                Layer1ReadBlock();
                Layer1Dequantise();
                Layer1Scale();
                for (int ch = 0; ch < 2; ++ch) {
                    std::memcpy(staged[size_t(b)].codes[ch], Decoder.l12.SampleCodes[ch][0], sizeof staged[0].codes[0]);
                    std::memcpy(staged[size_t(b)].samples[ch], Decoder.l12.SubbandSamples[ch][0],
                                sizeof staged[0].samples[0]);
                }
                // Peeking does not consume the bits, so the next block still starts where this one
                // ended.
                staged[size_t(b)].next_bits = BitReaderPeek(32);
            }
        }
        for (const qvrtest::FormsMask& m : qvrtest::FormMasks()) {
            {
                // Declared before the reader, so the chosen forms apply from its set-up through
                // the last block, and are released only after the reader is destroyed.
                qvrtest::FormsMaskScope forms(m.mask);
                StageReader reader(frame);
                Layer12State& l = Decoder.l12;
                // What the frame before left: the silent codes must not keep it.
                for (int ch = 0; ch < nch; ++ch)
                    for (int sb = 0; sb < 32; ++sb) l.SampleCodes[ch][0][sb] = int32_t(0x7FFF - sb);
                Layer1ReadAllocation();
                Layer1ReadScaleFactors();
                // Called once per frame, after the allocation and scale factors it depends on and
                // before the first Layer1DecodeBlock. The twelve blocks then share the one plan.
                Layer1PlanBlocks();
                for (int b = 0; b < 12; ++b) {
                    const Block& e = staged[size_t(b)];
                    ASSERT_EQ(Layer1DecodeBlock(), 1);
                    const std::string where = "mode " + std::to_string(c.mode) + " extension " +
                                              std::to_string(c.mode_extension) + " block " + std::to_string(b) +
                                              ", forms " + m.name;
                    // The position is compared before the data, so a wrong bit count is reported
                    // as such and not as a mass of wrong samples.
                    ASSERT_EQ(BitReaderPeek(32), e.next_bits) << where;
                    for (int ch = 0; ch < nch; ++ch) {
                        ASSERT_EQ(std::memcmp(l.SampleCodes[ch][0], e.codes[ch], sizeof e.codes[ch]), 0) << where;
                        // The comparison is by bytes, stricter than ==: a silent subband that came
                        // out as -0.0 in one form and 0.0 in another would fail. In single-channel
                        // mode only channel 0 is compared.
                        ASSERT_EQ(std::memcmp(l.SubbandSamples[ch][0], e.samples[ch], sizeof e.samples[ch]), 0)
                            << where;
                    }
                }
            }
        }
    }
}

// ---- Layer II ---------------------------------------------------------------

// 48 kHz single channel at 64 kbit/s: Table 3-B.2a, sblimit 27.
HeaderFields Layer2Mono48() {
    HeaderFields h;
    h.mode = 3;
    h.bitrate_index = 4;
    return h;
}

// The width of a subband's allocation field is taken from the entry at index 0 of its row. From
// the bound on only alloc[0] is written, so whatever alloc[1] holds there never reaches the frame.
void PutAllocations(BitWriter& w, const Layer2AllocTable& t, const int (&alloc)[2][32], int nch, int bound) {
    for (int sb = 0; sb < t.sblimit; ++sb)
        for (int ch = 0; ch < (sb < bound ? nch : 1); ++ch) w.Put(uint32_t(alloc[ch][sb]), t.rows[sb][0].bits);
}

// Each allocated subband uses a different scfsi value, so one frame covers all four ways of
// spreading one to three indices over the three parts. The stream holds all scfsi fields first,
// then all indices, then the samples.
TEST(Layer2Stages, ScfsiPartsGroupedCodewordsAndRequantisedValues) {
    const HeaderFields h = Layer2Mono48();
    const Layer2AllocTable& t = kLayer2AllocTables[0];
    int alloc[2][32] = {};
    alloc[0][0] = 1;  // 3 steps, grouped in 5 bits
    alloc[0][3] = 4;  // 9 steps, grouped in 10 bits
    alloc[0][4] = 2;  // 5 steps, grouped in 7 bits
    alloc[0][5] = 5;  // 15 steps, three 4-bit codes
    // subband 6 and the rest: no allocation
    BitWriter w;
    PutHeader(w, h);
    PutAllocations(w, t, alloc, 1, 27);
    w.Put(1, 2);  // scfsi of subband 0: (a, a, b)
    w.Put(3, 2);  // subband 3: (a, b, b)
    w.Put(0, 2);  // subband 4: three values
    w.Put(2, 2);  // subband 5: one value
    // Only two indices are sent for scfsi 1, and they spread to the parts as 10, 10, 20. Subband 3
    // with scfsi 3 sends 5 and 7, which become 5, 7, 7.
    w.Put(10, 6), w.Put(20, 6);
    w.Put(5, 6), w.Put(7, 6);
    w.Put(1, 6), w.Put(2, 6), w.Put(3, 6);
    w.Put(9, 6);
    // granule 0
    w.Put(31, 5);
    // An all-ones codeword lies above 9^3 - 1 = 728, the largest that three values can form. It
    // still splits into legal digits: 1023 % 9 = 6, 113 % 9 = 5 and 12 % 9 = 3.
    w.Put(1023, 10);
    w.Put(127, 7);
    w.Put(0, 4), w.Put(14, 4), w.Put(15, 4);
    StageReader reader(Finish(w, h));
    ASSERT_EQ(Decoder.bits.params.sblimit, 27);

    Layer2ReadAllocation();
    Layer2ReadScaleFactors();
    const Layer12State& l = Decoder.l12;
    // Subbands 1 and 2 are skipped by the allocation, so every part there must read 63 and no bits
    // may be spent on them.
    const int parts[6][3] = {{10, 10, 20}, {63, 63, 63}, {63, 63, 63}, {5, 7, 7}, {1, 2, 3}, {9, 9, 9}};
    for (int sb = 0; sb < 6; ++sb)
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(l.ScaleFactorIndex[0][p][sb], parts[sb][p]) << "subband " << sb << " part " << p;
    for (int sb = 6; sb < 27; ++sb) EXPECT_EQ(l.ScaleFactorIndex[0][0][sb], 63) << "subband " << sb;

    Layer2ReadGranule();
    EXPECT_EQ(BitReaderRead(16), kMarker);
    // These are the raw codes, one row per sample of the triple. They must be checked before
    // Layer2Dequantise, which replaces them with centred ones.
    const int codes[6][3] = {{1, 1, 0}, {0, 0, 0}, {0, 0, 0}, {6, 5, 3}, {2, 0, 0}, {0, 14, 15}};
    for (int sb = 0; sb < 6; ++sb)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(l.SampleCodes[0][r][sb], codes[sb][r]) << "subband " << sb << " row " << r;

    Layer2Dequantise();
    // With 9 steps the value is (code - 4) * 2 / 9, so codes 6, 5 and 3 give 4/9, 2/9 and -2/9.
    // With 15 steps it is (code - 7) * 2 / 15, so the all-ones code 15 gives 16/15, beyond the
    // legal range.
    const double values[6][3] = {{0.0, 0.0, -2.0 / 3},         {0, 0, 0},         {0, 0, 0},
                                 {4.0 / 9, 2.0 / 9, -2.0 / 9}, {0.0, -0.8, -0.8}, {-14.0 / 15, 14.0 / 15, 16.0 / 15}};
    for (int sb = 0; sb < 6; ++sb)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(l.SubbandSamples[0][r][sb], values[sb][r], 1e-6) << "subband " << sb << " row " << r;
    EXPECT_EQ(l.SampleCodes[0][0][5], 0 - 8) << "the codes keep their centred values";
    for (int sb = 27; sb < 32; ++sb) EXPECT_EQ(l.SubbandSamples[0][1][sb], 0.0f) << "subband " << sb;

    // Part 2 picks the third index of each subband: 20 for subband 0, 7 for subband 3 and 3 for
    // subband 4. Index 3 is a factor of 1.0, so the -0.8 there stays as it is.
    Layer2Scale(2);  // granules 8..11 take part 2
    EXPECT_EQ(l.SubbandSamples[0][2][0], float(-2.0 / 3) * kScaleFactors[20]);
    EXPECT_NEAR(l.SubbandSamples[0][1][3], 2.0 / 9 * kScaleFactors[7], 1e-6);
    EXPECT_NEAR(l.SubbandSamples[0][1][4], -0.8 * kScaleFactors[3], 1e-6);
}

// Subband 1 is coded for channel 0 alone and subband 5 is shared. The shared one still carries an
// scfsi field and an index for each channel, though its allocation and its three codes are sent
// once.
TEST(Layer2Stages, JointStereoChannelsDifferOnlyByTheirScaleFactors) {
    HeaderFields h;
    h.mode = 1;
    h.mode_extension = 0;  // bound 4
    h.bitrate_index = 10;  // 192 kbit/s at 48 kHz: Table 3-B.2a
    const Layer2AllocTable& t = kLayer2AllocTables[0];
    int alloc[2][32] = {};
    alloc[0][1] = 3, alloc[1][1] = 0;  // below the bound: per channel
    alloc[0][5] = 5;                   // from the bound on: one for both
    BitWriter w;
    PutHeader(w, h);
    PutAllocations(w, t, alloc, 2, 4);
    w.Put(2, 2);                             // scfsi subband 1, channel 0
    w.Put(2, 2), w.Put(2, 2);                // subband 5, both channels
    w.Put(4, 6);                             // subband 1, channel 0
    w.Put(3, 6), w.Put(6, 6);                // subband 5: 1.0 and 0.5
    w.Put(0, 4), w.Put(3, 4), w.Put(5, 4);   // subband 1: 15 steps
    w.Put(14, 4), w.Put(0, 4), w.Put(7, 4);  // subband 5, once
    StageReader reader(Finish(w, h));
    ASSERT_EQ(Decoder.bits.params.bound, 4);

    Layer2ReadAllocation();
    Layer2ReadScaleFactors();
    Layer2ReadGranule();
    EXPECT_EQ(BitReaderRead(16), kMarker);
    Layer2Dequantise();
    Layer2Scale(0);
    const Layer12State& l = Decoder.l12;
    // The alloc array holds 0 for channel 1 here and that 0 was never written, so the 5 must have
    // been copied from channel 0 by the allocation stage.
    EXPECT_EQ(l.BitAllocation[1][5], l.BitAllocation[0][5]);
    EXPECT_EQ(l.ScaleFactorIndex[1][0][1], 63);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(l.SampleCodes[1][r][5], l.SampleCodes[0][r][5]) << "row " << r;
        // Indices 3 and 6 are the factors 1.0 and 0.5. Halving a float of this size is exact, so
        // the channels can be compared without a tolerance.
        EXPECT_EQ(l.SubbandSamples[1][r][5], l.SubbandSamples[0][r][5] * 0.5f) << "row " << r;
        EXPECT_EQ(l.SubbandSamples[1][r][1], 0.0f) << "channel 1 subband 1 has no allocation";
    }
    EXPECT_NEAR(l.SubbandSamples[0][0][5], 14.0 / 15, 1e-6);
}

// The decode routine's one-pass granule against the three stages, on frames
// with every subband allocated at random (grouped and plain classes, wide
// codes, joint stereo below and above the bound): the same codes, samples
// and bits read, granule after granule.
TEST(Layer2Stages, OnePassGranuleEqualsTheThreeStages) {
    struct Case {
        int mode, mode_extension, bitrate_index;
    };
    for (const Case c : {Case{0, 0, 10}, Case{1, 1, 10}, Case{3, 0, 8}, Case{1, 3, 14}}) {
        HeaderFields h;
        h.mode = c.mode;
        h.mode_extension = c.mode_extension;
        h.bitrate_index = c.bitrate_index;
        uint32_t seed = uint32_t(31 * c.mode + 7 * c.mode_extension + c.bitrate_index);
        auto next = [&seed](uint32_t n) {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) % n;
        };
        // The allocation table and shape the header selects, from a first read.
        std::vector<uint8_t> probe;
        {
            BitWriter w;
            PutHeader(w, h);
            probe = Finish(w, h);
        }
        const Layer2AllocTable* table;
        int nch, sblimit, bound;
        {
            // The parameters are copied out of the global Decoder here, because the real frame
            // cannot be laid out without the table's field widths and the bound.
            StageReader reader(probe);
            table = Decoder.bits.params.alloc_table;
            nch = Decoder.bits.params.nch;
            sblimit = Decoder.bits.params.sblimit;
            bound = Decoder.bits.params.bound;
        }
        ASSERT_NE(table, nullptr);
        int alloc[2][32] = {};
        // From the bound on, channel 1 mirrors channel 0. PutAllocations ignores the copy, but the
        // scfsi loop below needs it to write a field for both channels of a shared subband.
        for (int sb = 0; sb < sblimit; ++sb)
            for (int ch = 0; ch < nch; ++ch)
                alloc[ch][sb] = sb < bound || ch == 0 ? int(next(1u << table->rows[sb][0].bits)) : alloc[0][sb];
        BitWriter w;
        PutHeader(w, h);
        PutAllocations(w, *table, alloc, nch, bound);
        for (int sb = 0; sb < sblimit; ++sb)
            for (int ch = 0; ch < nch; ++ch)
                if (alloc[ch][sb]) w.Put(next(4), 2);
        // The values stay at 62 or below, so index 63 is not among them. Those the scale factors
        // leave over are simply read as the first sample bits, the same in every run.
        for (int i = 0; i < 3 * 2 * 32; ++i) w.Put(next(63), 6);  // more than the scale factors take
        for (int i = 0; i < 12 * 2 * 32 * 3; ++i) w.Put(next(1u << 16), 16);
        const std::vector<uint8_t> frame = Finish(w, h);

        struct Granule {
            int32_t codes[2][3][32];
            float samples[2][3][32];
            uint32_t next_bits;
        };
        std::vector<Granule> staged(12);
        {
            StageReader reader(frame);
            Layer2ReadAllocation();
            Layer2ReadScaleFactors();
            for (int g = 0; g < 12; ++g) {
                Layer2ReadGranule();
                Layer2Dequantise();
                // Twelve granules share three parts: granules 0 to 3 use part 0, 4 to 7 part 1 and
                // 8 to 11 part 2.
                Layer2Scale(g / 4);
                std::memcpy(staged[size_t(g)].codes, Decoder.l12.SampleCodes, sizeof staged[0].codes);
                std::memcpy(staged[size_t(g)].samples, Decoder.l12.SubbandSamples, sizeof staged[0].samples);
                staged[size_t(g)].next_bits = BitReaderPeek(32);
            }
        }
        // Every form of the reader and the requantisation gives the same.
        for (const qvrtest::FormsMask& m : qvrtest::FormMasks()) {
            qvrtest::FormsMaskScope forms(m.mask);
            StageReader reader(frame);
            Layer2ReadAllocation();
            Layer2ReadScaleFactors();
            for (int g = 0; g < 12; ++g) {
                const Granule& e = staged[size_t(g)];
                // Takes the granule number, not the part, so the choice of part that the staged
                // run makes with g / 4 happens inside the call.
                ASSERT_EQ(Layer2DecodeGranule(g), 1);
                const std::string where = "mode " + std::to_string(c.mode) + " extension " +
                                          std::to_string(c.mode_extension) + " granule " + std::to_string(g) +
                                          ", forms " + m.name;
                ASSERT_EQ(BitReaderPeek(32), e.next_bits) << where;
                ASSERT_EQ(std::memcmp(Decoder.l12.SampleCodes, e.codes, sizeof e.codes), 0) << where;
                ASSERT_EQ(std::memcmp(Decoder.l12.SubbandSamples, e.samples, sizeof e.samples), 0) << where;
            }
        }
    }
}

// A single-channel frame touches nothing of channel 1, in either layer.
TEST(Layer12Stages, SingleChannelFramesLeaveChannelOneUntouched) {
    for (int layer : {1, 2}) {
        HeaderFields h = layer == 1 ? HeaderFields{} : Layer2Mono48();
        if (layer == 1) {
            h.layer = 1;
            h.mode = 3;
            h.bitrate_index = 12;
        }
        BitWriter w;
        PutHeader(w, h);
        // Every subband allocated, every field all ones: as much as a frame can read.
        for (int i = 0; i < 400; ++i) w.Put(0x5555, 16);
        StageReader reader(Finish(w, h));
        Layer12State& l = Decoder.l12;
        // Covers each channel 1 array with one byte pattern. As a float, 0x3C3C3C3C is about
        // 0.0115, so a stage that merely cleared channel 1 to zero would be caught as well.
        auto fill = [&](uint8_t byte) {
            std::memset(l.BitAllocation[1], byte, sizeof l.BitAllocation[1]);
            std::memset(l.Scfsi[1], byte, sizeof l.Scfsi[1]);
            std::memset(l.ScaleFactorIndex[1], byte, sizeof l.ScaleFactorIndex[1]);
            std::memset(l.SampleCodes[1], byte, sizeof l.SampleCodes[1]);
            std::memset(l.SubbandSamples[1], byte, sizeof l.SubbandSamples[1]);
        };
        fill(0x3C);
        // Taken after the fill and before any stage runs; a copy made earlier would not hold the
        // pattern.
        std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&l), reinterpret_cast<uint8_t*>(&l) + sizeof l);
        if (layer == 1) {
            Layer1ReadAllocation();
            Layer1ReadScaleFactors();
            Layer1ReadBlock();
            Layer1Dequantise();
            Layer1Scale();
            // The one-pass route is run after the stages and decodes a further block, so both
            // routes are held to the same rule.
            Layer1PlanBlocks();
            Layer1DecodeBlock();
        } else {
            Layer2ReadAllocation();
            Layer2ReadScaleFactors();
            Layer2ReadGranule();
            Layer2Dequantise();
            Layer2Scale(1);
        }
        const uint8_t* after = reinterpret_cast<const uint8_t*>(&l);
        // Turns a field's address into its offset within the live state and compares that range
        // with the snapshot. The pointer must therefore point into l.
        auto same = [&](const void* field, size_t size) {
            const size_t at = size_t(static_cast<const uint8_t*>(field) - after);
            return std::memcmp(after + at, before.data() + at, size) == 0;
        };
        EXPECT_TRUE(same(l.BitAllocation[1], sizeof l.BitAllocation[1])) << "layer " << layer;
        EXPECT_TRUE(same(l.Scfsi[1], sizeof l.Scfsi[1])) << "layer " << layer;
        EXPECT_TRUE(same(l.ScaleFactorIndex[1], sizeof l.ScaleFactorIndex[1])) << "layer " << layer;
        EXPECT_TRUE(same(l.SampleCodes[1], sizeof l.SampleCodes[1])) << "layer " << layer;
        EXPECT_TRUE(same(l.SubbandSamples[1], sizeof l.SubbandSamples[1])) << "layer " << layer;
        EXPECT_NE(l.BitAllocation[0][0], 0) << "layer " << layer << ": channel 0 was decoded";
    }
}

}  // namespace
