// The three per-frame decode routines: frame start, the layer's stages with
// the end-of-stream check after each, and the routing of every block of
// subband samples to synthesis and into the PCM buffer.
#include "layer12/decode_routines.h"

#include <cstring>

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "layer12/layer12_decode.h"
#include "layer12/output_route.h"
#include "layer3/layer3_decode.h"
#include "synthesis/interpolate.h"
#include "synthesis/synth_float.h"
#include "synthesis/synth_mmx.h"

namespace qvr {

OutputRoute OutputRouteOf(int nch, int* channel) {
    const SharedState& s = Decoder.shared;
    *channel = 0;
    if (nch == 1) return OutputRoute::OneChannel;
    if (!(s.SingleChannelOutput & 0xFF)) return OutputRoute::Stereo;
    const int c = s.OutputChannel & 0xFF;
    if (c == 3) return OutputRoute::Mix;
    // A single-channel output other than right or mix is taken as left.
    *channel = c == 1 ? 1 : 0;
    return OutputRoute::OneChannel;
}

namespace {

enum class L12Rate { Full, Half, Interpolated };

void L12RouteFloat(float* b0, float* b1, OutputRoute route, int channel, L12Rate rate) {
    Layer12State& l = Decoder.l12;
    int32_t& stride = Decoder.synth.SynthOutputStride;
    int16_t* p = l.PcmBuffer + l.PcmWritePosition;
    float* one = channel ? b1 : b0;
    switch (rate) {
        case L12Rate::Full:
            if (route == OutputRoute::Stereo) {
                stride = 4;
                SynthFull(b0, 0, p);
                SynthFull(b1, 1, p + 1);
                l.PcmWritePosition += 64;
            } else {
                stride = 2;
                if (route == OutputRoute::Mix)
                    SynthMixFull(b0, b1, p);
                else
                    SynthFull(one, 0, p);
                l.PcmWritePosition += 32;
            }
            break;
        case L12Rate::Half:
            if (route == OutputRoute::Stereo) {
                stride = 4;
                SynthHalf(b0, 0, p);
                SynthHalf(b1, 1, p + 1);
                l.PcmWritePosition += 32;
            } else {
                stride = 2;
                if (route == OutputRoute::Mix)
                    SynthMixHalf(b0, b1, p);
                else
                    SynthHalf(one, 0, p);
                l.PcmWritePosition += 16;
            }
            break;
        case L12Rate::Interpolated:
            // Half-rate samples into the odd positions, interpolation between.
            if (route == OutputRoute::Stereo) {
                stride = 8;
                SynthHalf(b0, 0, p + 2);
                SynthHalf(b1, 1, p + 3);
                InterpolateStereo(p);
                l.PcmWritePosition += 64;
            } else {
                stride = 4;
                if (route == OutputRoute::Mix)
                    SynthMixHalf(b0, b1, p + 1);
                else
                    SynthHalf(one, 0, p + 1);
                InterpolateMono(p);
                l.PcmWritePosition += 32;
            }
            break;
    }
}

// The MMX form always synthesises full rate; the mode lays out, mixes or
// decimates. The interpolated routine takes the full-rate modes.
void L12RouteMmx(float* b0, float* b1, OutputRoute route, int channel, L12Rate rate) {
    Layer12State& l = Decoder.l12;
    int32_t& mode = Decoder.synth.MmxOutputMode;
    int16_t* p = l.PcmBuffer + l.PcmWritePosition;
    const bool half = rate == L12Rate::Half;
    const MmxModes modes = MmxModesOf(route, half);
    mode = modes.first;
    if (route == OutputRoute::OneChannel) {
        SynthMmx(channel ? b1 : b0, 0, p);
        l.PcmWritePosition += half ? 16 : 32;
        return;
    }
    SynthMmx(b0, 0, p);
    mode = modes.second;
    SynthMmx(b1, 1, p);
    l.PcmWritePosition += route == OutputRoute::Stereo ? (half ? 32 : 64) : (half ? 16 : 32);
}

// Row `row` of SubbandSamples, one block per channel, to PCM.
void L12RouteBlock(int row, L12Rate rate) {
    Layer12State& l = Decoder.l12;
    int channel = 0;
    const OutputRoute route = OutputRouteOf(Layer12FrameShape().nch, &channel);
    float* b0 = l.SubbandSamples[0][row];
    float* b1 = l.SubbandSamples[1][row];
    if (Decoder.shared.MmxPresent)
        L12RouteMmx(b0, b1, route, channel, rate);
    else
        L12RouteFloat(b0, b1, route, channel, rate);
}

bool L12StreamEnded() { return Decoder.bits.reader.EndOfStream != 0; }

int Layer1DecodeFrame(L12Rate rate) {
    Layer1ReadAllocation();
    if (L12StreamEnded()) return 0;
    Layer1ReadScaleFactors();
    if (L12StreamEnded()) return 0;
    for (int block = 0; block < 12; ++block) {
        Layer1ReadBlock();
        if (L12StreamEnded()) return 0;
        Layer1Dequantise();
        Layer1Scale();
        L12RouteBlock(0, rate);
    }
    return 1;
}

int Layer2DecodeFrame(L12Rate rate) {
    // Free format is not supported: its allocation table would be chosen
    // for a rate of 0 and the frame decoded as noise. Like a free-format
    // Layer III frame it gives no PCM; the next call searches on.
    if (Decoder.bits.header.bitrate_index == 0) return 1;
    Layer2ReadAllocation();
    if (L12StreamEnded()) return 0;
    Layer2ReadScaleFactors();
    if (L12StreamEnded()) return 0;
    for (int granule = 0; granule < 12; ++granule) {
        Layer2ReadGranule();
        if (L12StreamEnded()) return 0;
        Layer2Dequantise();
        Layer2Scale(granule / 4);
        for (int row = 0; row < 3; ++row) L12RouteBlock(row, rate);
    }
    return 1;
}

int L12DecodeFrame(L12Rate rate) {
    BitReader& r = Decoder.bits.reader;
    if (!SyncSearch(r.SyncWord, r.SyncWidth)) return 0;
    LearnSyncWord();
    FrameHeaderRead();
    FrameParamsDerive();
    if (L12StreamEnded()) return 0;
    if (Decoder.bits.header.crc_present) BitReaderRead(16);  // crc_check, not verified
    switch (Decoder.bits.header.layer) {
        case 1:
            return Layer1DecodeFrame(rate);
        case 2:
            return Layer2DecodeFrame(rate);
        case 3:
            return Layer3DecodeFrame(rate == L12Rate::Half);
        default:
            return 1;  // reserved layer: skipped, the next call searches on
    }
}

}  // namespace

void Layer12Reset() {
    Layer12State& l = Decoder.l12;
    std::memset(l.BitAllocation, 0, sizeof l.BitAllocation);
    std::memset(l.Scfsi, 0, sizeof l.Scfsi);
    std::memset(l.ScaleFactorIndex, 0, sizeof l.ScaleFactorIndex);
    std::memset(l.SampleCodes, 0, sizeof l.SampleCodes);
    std::memset(l.SubbandSamples, 0, sizeof l.SubbandSamples);
}

int DecodeFrameFull() { return L12DecodeFrame(L12Rate::Full); }
int DecodeFrameHalf() { return L12DecodeFrame(L12Rate::Half); }
int DecodeFrameInterpolated() { return L12DecodeFrame(L12Rate::Interpolated); }

}  // namespace qvr
