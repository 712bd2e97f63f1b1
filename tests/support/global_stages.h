// SPDX-License-Identifier: MIT
// The decoding stages on the records of the one DecoderState, as the decode
// routines hand them over: for tests that drive a stage through the global.
#pragma once

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "frame/decode_routines.h"
#include "frame/frame_start.h"
#include "interface/decoder_state.h"
#include "synthesis/output_router.h"
#include "layer12/layer12_decode.h"
#include "layer3/huffman.h"
#include "layer3/hybrid.h"
#include "layer3/layer3_decode.h"
#include "layer3/requantise.h"
#include "layer3/reservoir.h"
#include "layer3/scale_factors.h"
#include "layer3/side_info.h"
#include "layer3/stereo.h"

namespace qvr {

// Gives the decoding stages short overloads that fill in the records of the global Decoder, so a
// test names only the arguments that vary. Each overload shares its name with the stage it
// forwards to and differs in its parameter list, which is how the inner call finds the stage and
// not itself. State therefore carries over from call to call: the header and parameters of a frame
// come first, then the layer's reading stages, then the stages that work on what was read. Tests
// that use these overloads share one decoder and need resets between cases.
inline BitReader& GlobalReader() { return Decoder.bits.reader; }

// The bit reader and the frame start.
inline void BitReaderReset() { BitReaderReset(GlobalReader(), DecoderStreamSource()); }
inline void BitReaderRefill() { BitReaderRefill(GlobalReader()); }
inline uint32_t BitReaderPeek(int n) { return BitReaderPeek(GlobalReader(), n); }
inline void BitReaderSkip(int n) { BitReaderSkip(GlobalReader(), n); }
inline uint32_t BitReaderRead(int n) { return BitReaderRead(GlobalReader(), n); }
inline uint32_t BitReaderReadBit() { return BitReaderReadBit(GlobalReader()); }
inline uint32_t BitReaderRead2() { return BitReaderRead2(GlobalReader()); }
inline uint32_t BitReaderRead4() { return BitReaderRead4(GlobalReader()); }
inline uint32_t BitReaderRead6() { return BitReaderRead6(GlobalReader()); }
inline void BitReaderRewind() { BitReaderRewind(GlobalReader()); }
inline void BitReaderRestart() { BitReaderRestart(GlobalReader()); }
inline void BitReaderClearEndOfStream() { BitReaderClearEndOfStream(GlobalReader()); }
// The caller's buffer must have room for n bytes, as nothing here checks its size.
inline int32_t BitReaderCopyBytes(uint8_t* out, int32_t n) { return BitReaderCopyBytes(GlobalReader(), out, n); }
inline void SyncWordSet(int32_t word, int32_t width) { SyncWordSet(GlobalReader(), word, width); }
// Value and width come in the same order as for SyncWordSet, and both calls act on the same
// reader.
inline int SyncSearch(int32_t value, int32_t width) { return SyncSearch(GlobalReader(), value, width); }
inline int32_t PeekSyncWord16() { return PeekSyncWord16(GlobalReader()); }
inline void LearnSyncWord() { LearnSyncWord(GlobalReader()); }
inline void FrameHeaderRead() { FrameHeaderRead(GlobalReader(), Decoder.bits.header); }
// Derives from whatever Decoder.bits.header holds, so FrameHeaderRead, or a header filled in by
// the test, has to come before it.
inline void FrameParamsDerive() { FrameParamsDerive(Decoder.bits.header, Decoder.bits.params); }
inline void FrameHeaderMakeCurrent() { FrameHeaderMakeCurrent(Decoder.bits.params); }
// Needs the header and the derived parameters of the same frame; after a new header alone, the
// parameters would still be those of the frame before.
inline int32_t HeaderSampleRate() { return HeaderSampleRate(Decoder.bits.header, Decoder.bits.params); }
inline int32_t HeaderBitRate() { return HeaderBitRate(Decoder.bits.header, Decoder.bits.params); }
inline int FrameStart() { return FrameStart(GlobalReader(), Decoder.bits.header, Decoder.bits.params); }

// The output of the global's stages: its synthesis, PCM output and routing.
inline OutputTarget GlobalOutput() { return {Decoder.synth, Decoder.shared.pcm, Decoder.shared.routing}; }

// Layers I and II.
inline void L12Reset() { L12Reset(Decoder.l12); }
// The output target is built anew on each call from the synthesis, PCM and routing records, so a
// test sets PcmBuffer and the write position before calling.
inline int Layer1DecodeFrame(OutputRate rate) {
    OutputTarget out = GlobalOutput();
    return Layer1DecodeFrame(GlobalReader(), Decoder.bits.params, Decoder.l12, out, rate);
}
inline int Layer2DecodeFrame(OutputRate rate) {
    OutputTarget out = GlobalOutput();
    return Layer2DecodeFrame(GlobalReader(), Decoder.bits.header, Decoder.bits.params, Decoder.l12, out, rate);
}
inline void Layer1ReadAllocation() { Layer1ReadAllocation(GlobalReader(), Decoder.bits.params, Decoder.l12); }
inline void Layer1ReadScaleFactors() { Layer1ReadScaleFactors(GlobalReader(), Decoder.bits.params, Decoder.l12); }
inline void Layer1ReadBlock() { Layer1ReadBlock(GlobalReader(), Decoder.bits.params, Decoder.l12); }
// Gets no bit reader: it works on what the reading calls left in Decoder.l12, so allocation, scale
// factors and a block are to be read first. The same holds for Layer1Scale and for the Layer II
// pair.
inline void Layer1Dequantise() { Layer1Dequantise(Decoder.bits.params, Decoder.l12); }
inline void Layer1Scale() { Layer1Scale(Decoder.bits.params, Decoder.l12); }
inline void Layer1PlanBlocks() { Layer1PlanBlocks(Decoder.bits.params, Decoder.l12); }
inline int Layer1DecodeBlock() { return Layer1DecodeBlock(GlobalReader(), Decoder.bits.params, Decoder.l12); }
inline void Layer2ReadAllocation() { Layer2ReadAllocation(GlobalReader(), Decoder.bits.params, Decoder.l12); }
inline void Layer2ReadScaleFactors() { Layer2ReadScaleFactors(GlobalReader(), Decoder.bits.params, Decoder.l12); }
inline void Layer2ReadGranule() { Layer2ReadGranule(GlobalReader(), Decoder.bits.params, Decoder.l12); }
inline void Layer2Dequantise() { Layer2Dequantise(Decoder.bits.params, Decoder.l12); }
inline void Layer2Scale(int part) { Layer2Scale(Decoder.bits.params, Decoder.l12, part); }
inline int Layer2DecodeGranule(int granule) {
    return Layer2DecodeGranule(GlobalReader(), Decoder.bits.params, Decoder.l12, granule);
}
// Depends on the derived parameters alone, so it can be asked before any of the frame's audio data
// is read.
inline Layer12Shape L12FrameShape() { return L12FrameShape(Decoder.bits.params); }

// Layer III.
inline void L3StateReset() { L3StateReset(Decoder.l3); }
// Takes the whole Layer III record, where the byte and bit calls below take only the reservoir
// inside it.
inline void ReservoirReset() { ReservoirReset(Decoder.l3); }
inline void ReservoirPutByte(uint8_t b) { ReservoirPutByte(Decoder.l3.reservoir, b); }
// Reads from the reservoir, which has a position of its own; the global bit reader does not move.
// L3PrepareMainData is the call that is given both.
inline uint32_t ReservoirReadBits(int n) { return ReservoirReadBits(Decoder.l3.reservoir, n); }
inline uint32_t ReservoirReadBit() { return ReservoirReadBit(Decoder.l3.reservoir); }
inline void ReservoirSkipBits(int32_t n) { ReservoirSkipBits(Decoder.l3.reservoir, n); }
inline void ReservoirRewindBits(int32_t n) { ReservoirRewindBits(Decoder.l3.reservoir, n); }
inline int32_t ReservoirBitCount() { return ReservoirBitCount(Decoder.l3.reservoir); }
inline int L3ChannelCount() { return L3ChannelCount(Decoder.bits.params); }
// The channel count comes from the parameters and the rest from the header, so both must belong to
// the same frame.
inline int32_t L3MainDataSlots() { return L3MainDataSlots(Decoder.bits.header, L3ChannelCount()); }
// Takes main_data_begin from the global side information, so L3ReadSideInfo must have run for this
// frame first; otherwise the value of an earlier frame would be used.
inline L3MainDataStatus L3PrepareMainData() {
    return L3PrepareMainData(GlobalReader(), Decoder.bits.header, L3ChannelCount(),
                             Decoder.l3.side_info.main_data_begin, Decoder.l3.reservoir);
}
inline void L3ReadSideInfo() {
    L3ReadSideInfo(GlobalReader(), Decoder.bits.header, L3ChannelCount(), Decoder.l3.side_info);
}
// The granule comes before the channel here, but L3HuffmanDecode and L3HybridStage take the
// channel first. All are plain ints, so swapped arguments compile without complaint.
inline void L3ReadScaleFactors(int gr, int ch) { L3ReadScaleFactors(Decoder.l3, gr, ch); }
inline void L3ReadLsfScaleFactors(int gr, int ch) { L3ReadLsfScaleFactors(Decoder.l3, Decoder.bits.header, gr, ch); }
inline HuffmanSymbol HuffmanDecodeSymbol(const HuffmanTable& table) {
    return HuffmanDecodeSymbol(Decoder.l3.reservoir, table);
}
inline void L3HuffmanDecode(int ch, int gr, int32_t part2_start) {
    L3HuffmanDecode(Decoder.l3, Decoder.bits.header, ch, gr, part2_start);
}
inline void L3BuildPowerTables() { L3BuildPowerTables(Decoder.l3); }
inline float L3Pow2(int32_t e) { return L3Pow2(Decoder.l3.power, e); }
inline float L3Pow43(int32_t q) { return L3Pow43(Decoder.l3.power, q); }
// The last argument is unnamed and ignored; the band layout has to come from the global header,
// which a test sets before calling.
inline void L3Requantise(float* out, const L3ScaleFactors& sf, const L3GranuleInfo& g, int) {
    L3Requantise(Decoder.l3, Decoder.bits.header, out, sf, g);
}
// Works in the same stereo_work record as IntensityKFactors, so what a test left there is not to
// be relied on after this call.
inline void L3StereoProcess(const float (*dequantised)[576], float (*stereo)[576], const L3ScaleFactors& right,
                            const L3GranuleInfo& g0) {
    L3StereoProcess(Decoder.bits.header, L3ChannelCount(), Decoder.l3.stereo_work, dequantised, stereo, right, g0);
}
inline void IntensityKFactors(int32_t p, float io, int i) { IntensityKFactors(Decoder.l3.stereo_work, p, io, i); }
// Alias coefficients and IMDCT tables go into one hybrid_tables record, from which L3Antialias is
// then served.
inline void L3BuildAliasCoefficients() { L3BuildAliasCoefficients(Decoder.l3.hybrid_tables); }
inline void L3BuildImdctTables() { L3BuildImdctTables(Decoder.l3.hybrid_tables); }
// Uses the header and its arguments but no Layer III state, so it can be tested without a reset of
// Decoder.l3.
inline void L3Reorder(const float* in, float* out, const L3GranuleInfo& g) {
    L3Reorder(Decoder.bits.header, in, out, g);
}
inline void L3Antialias(const float* in, float* out, const L3GranuleInfo& g) {
    L3Antialias(Decoder.l3.hybrid_tables, in, out, g);
}
inline void L3Imdct(const float* in, float* out, int block_type) { L3Imdct(Decoder.l3, in, out, block_type); }
inline void L3HybridSubband(const float* in, float* out, int sb, int ch, const L3GranuleInfo& g) {
    L3HybridSubband(Decoder.l3, in, out, sb, ch, g);
}
inline void L3HybridStage(int ch, int gr) { L3HybridStage(Decoder.l3, Decoder.bits.header, ch, gr); }
inline void L3GranuleToPcm(int gr, OutputRate rate) {
    OutputTarget out = GlobalOutput();
    L3GranuleToPcm(Decoder.l3, Decoder.bits.header, L3ChannelCount(), gr, out, rate);
}
// The whole path for one frame, from the global reader to the output target; the calls above take
// single steps of it.
inline int L3DecodeFrame(OutputRate rate) {
    OutputTarget out = GlobalOutput();
    return L3DecodeFrame(GlobalReader(), Decoder.bits.header, Decoder.bits.params, Decoder.l3, out, rate);
}
inline void L3ScaleLinesPortable(float* out, const int32_t* q, const float* factor, int32_t from, int32_t to) {
    L3ScaleLinesPortable(Decoder.l3.power, out, q, factor, from, to);
}
// Same arguments and power record as the portable form, so both can run over one range and be
// compared. Call it only where the processor has AVX2, since the instructions fault elsewhere.
inline void L3ScaleLinesAvx2(float* out, const int32_t* q, const float* factor, int32_t from, int32_t to) {
    L3ScaleLinesAvx2(Decoder.l3.power, out, q, factor, from, to);
}

}  // namespace qvr
