// SPDX-License-Identifier: MIT
// Hand-made Layer III frames for the tests: header, CRC word, side
// information and main-data bytes, and a frame loop over the bit reader that
// calls the Layer III branch as the decode routines do.
#pragma once

#include <cstdint>
#include <vector>

#include "bitstream/bit_reader.h"
#include "bitstream/frame_header.h"
#include "interface/decoder_state.h"
#include "layer3/layer3_state.h"
#include "layer3/layer3_decode.h"
#include "layer3/side_info.h"
#include "support/scripted_stream.h"
#include "support/test_support.h"
#include "support/global_stages.h"

namespace l3test {

struct FrameSpec {
    int id = 1;
    int bitrate_index = 9;  // 128 kbit/s at MPEG-1
    int sampling_frequency = 0;
    int padding = 0;
    int crc = 0;
    int mode = 3;
    int mode_extension = 0;
    int nch() const { return mode == 3 ? 1 : 2; }
};

inline void PutHeader(qvrtest::BitWriter& w, const FrameSpec& f) {
    w.Put(0xFFF, 12);
    w.Put(uint32_t(f.id), 1);
    w.Put(1, 2);  // Layer III
    w.Put(f.crc ? 0 : 1, 1);
    w.Put(uint32_t(f.bitrate_index), 4);
    w.Put(uint32_t(f.sampling_frequency), 2);
    w.Put(uint32_t(f.padding), 1);
    w.Put(0, 1);
    w.Put(uint32_t(f.mode), 2);
    w.Put(uint32_t(f.mode_extension), 2);
    w.Put(0, 4);
    if (f.crc) w.Put(0xBEEF, 16);
}

inline void PutGranule(qvrtest::BitWriter& w, const qvr::L3GranuleInfo& g, bool mpeg1) {
    w.Put(g.part2_3_length, 12);
    w.Put(g.big_values, 9);
    w.Put(g.global_gain, 8);
    w.Put(g.scalefac_compress, mpeg1 ? 4 : 9);
    w.Put(g.window_switching_flag, 1);
    if (g.window_switching_flag) {
        w.Put(g.block_type, 2);
        w.Put(g.mixed_block_flag, 1);
        w.Put(g.table_select[0], 5);
        w.Put(g.table_select[1], 5);
        for (uint32_t s : g.subblock_gain) w.Put(s, 3);
    } else {
        for (uint32_t t : g.table_select) w.Put(t, 5);
        w.Put(g.region0_count, 4);
        w.Put(g.region1_count, 3);
    }
    if (mpeg1) w.Put(g.preflag, 1);
    w.Put(g.scalefac_scale, 1);
    w.Put(g.count1table_select, 1);
}

inline void PutSideInfo(qvrtest::BitWriter& w, const FrameSpec& f, const qvr::L3SideInfo& si) {
    const bool mpeg1 = f.id == 1;
    const int nch = f.nch();
    w.Put(si.main_data_begin, mpeg1 ? 9 : 8);
    w.Put(si.private_bits, mpeg1 ? (nch == 1 ? 5 : 3) : (nch == 1 ? 1 : 2));
    if (mpeg1)
        for (int ch = 0; ch < nch; ++ch)
            for (uint32_t s : si.scfsi[ch]) w.Put(s, 1);
    for (int gr = 0; gr < (mpeg1 ? 2 : 1); ++gr)
        for (int ch = 0; ch < nch; ++ch) PutGranule(w, si.granule[ch][gr], mpeg1);
}

// Main-data bytes of a frame, worked out here independently of the decoder.
inline int MainDataBytes(const FrameSpec& f) {
    static const int kMpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kLsf[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kRate[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    const int rate = kRate[f.id][f.sampling_frequency];
    const int kbps = (f.id ? kMpeg1 : kLsf)[f.bitrate_index];
    int s = 144000 * kbps / rate;
    s = f.id ? s - (f.nch() == 1 ? 17 : 32) : s / 2 - (f.nch() == 1 ? 9 : 17);
    return s + f.padding - 4 - (f.crc ? 2 : 0);
}

// A whole frame with main-data bytes cut or padded to the frame's count.
inline void PutFrame(qvrtest::BitWriter& w, const FrameSpec& f, const qvr::L3SideInfo& si,
                     std::vector<uint8_t> main_data) {
    PutHeader(w, f);
    PutSideInfo(w, f, si);
    main_data.resize(size_t(MainDataBytes(f)), 0);
    w.PutBytes(main_data);
}

// Runs the frame start of the decode routines and the Layer III branch.
class FrameLoop {
public:
    explicit FrameLoop(std::vector<uint8_t> bytes) : scope_(Stream(std::move(bytes))) {
        // Only what the Layer III branch reads from: the reader and its own state.
        qvr::BitReaderReset();
        qvr::L3StateReset();
        qvr::ReservoirReset();
        qvr::Decoder.synth.SynthResetPending = 1;
        qvr::Decoder.shared.routing.MmxPresent = 0;
        qvr::Decoder.shared.routing.SingleChannelOutput = 0;
        qvr::Decoder.shared.routing.OutputChannel = 2;
    }
    // Frame start only; false when no frame is found or the stream ended.
    bool Start() {
        qvr::BitReader& r = qvr::Decoder.bits.reader;
        if (!qvr::SyncSearch(r.SyncWord, r.SyncWidth)) return false;
        qvr::LearnSyncWord();
        qvr::FrameHeaderRead();
        qvr::FrameParamsDerive();
        if (r.EndOfStream) return false;
        if (qvr::Decoder.bits.header.crc_present) qvr::BitReaderRead(16);
        return true;
    }
    // One frame into the PCM buffer from position 0; the decode result, or -1
    // when no frame started.
    int Decode() {
        qvr::Decoder.shared.pcm.PcmBuffer = pcm;
        qvr::Decoder.shared.pcm.PcmWritePosition = 0;
        if (!Start()) return -1;
        return qvr::L3DecodeFrame(qvr::OutputRate::Full);
    }
    int16_t pcm[4608 + 64] = {};

private:
    qvrtest::ScriptedStream& Stream(std::vector<uint8_t> bytes) {
        stream_.data = std::move(bytes);
        stream_.data.resize(stream_.data.size() + 4096, 0);  // no end inside the frames
        return stream_;
    }
    qvrtest::ScriptedStream stream_;
    qvrtest::ScriptedStreamScope scope_;
};

}  // namespace l3test
