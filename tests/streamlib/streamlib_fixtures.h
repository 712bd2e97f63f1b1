// SPDX-License-Identifier: MIT
// Helpers of the stream library's tests: its operations by ordinal, whole
// deliveries, and media files made at test time by the encoders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/stream_lib.h"
#include "support/test_support.h"

namespace slt {

// The operations, resolved through the decoder's resolver (qvrsys_ordinal, or the DLL imports), in the table the
// decoder uses.
using SysLib = qvr::StreamLibTable;
const SysLib& Lib();

std::string LastError();  // query 100

// Opens name and reads the whole stream in blocks of `block` bytes.
// Returns false (with a reason in *why) when opening fails.
bool Deliver(const std::string& name, std::vector<uint8_t>* out, int32_t block = 2048, std::string* why = nullptr,
             uint32_t selector = 0);

// "" when equal, otherwise where and how a and b first differ.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want);

// Media made once per run in a scratch directory: "sine.wav" (written
// here), "plain.mp3" and "tagged.mp3" (lame; the latter with an ID3v2 tag
// holding a 300 kB picture full of real frames, an Info frame and ID3v1),
// "vbr.mp3"/"vbr-raw.mp3" (lame VBR with and without its Xing frame),
// "l2.mp2" (twolame), "long.mp2" (ffmpeg mp2), "ps1.mpg" (MPEG-1 system
// stream of long.mp2 alone), "av1.mpg" (with MPEG-1 video), "ps2.vob"
// (MPEG-2 program stream with MPEG-2 video), "vonly.mpg" (video only),
// "audio.flac", "audio.ogg"; sox chirps of known length "chirp.wav" and
// "chirp22.wav" (mono) and lame files of them "v0.mp3", "v4.mp3",
// "cbr.mp3", "mono22.mp3" and, without their Info frame, "v4-raw.mp3",
// "cbr-raw.mp3"; CRC-protected "crc-cbr.mp3", "crc-v4.mp3" and
// "crc-cbr-raw.mp3" (no Info frame); ffmpeg's "lavc.mp3" and the tagged copies of
// cbr-raw.mp3 "id3v23-utf16.mp3", "id3v24-utf8.mp3"; ffmpeg's RIFF WAVE files holding MPEG audio
// "mp3.wav" (of chirp.wav) and "mp2.wav" (of sine.wav), and their frames copied out plain, "mp3-of-wav.mp3"
// and "mp2-of-wav.mp2"; "tagged-mp3.wav" (ffmpeg of id3v24-utf8.mp3, its tags in a LIST INFO chunk). Returns "" when
// the tool is missing or fails; *tool names it.
std::string Media(const std::string& name, std::string* tool = nullptr);
std::string ScratchDir();

#define SLT_MEDIA(var, name)                               \
    std::string tool_##var;                                \
    const std::string var = slt::Media(name, &tool_##var); \
    if (var.empty()) GTEST_SKIP() << name << ": " << tool_##var << " is not installed or failed"

// Read system calls and bytes read of this process so far (-1 when the
// kernel does not say, and on Windows).
long ReadSyscalls();
long ReadBytes();

// The length of the MPEG-1/2 Layer III frame whose header is at p.
size_t Layer3FrameBytes(const uint8_t* p);

}  // namespace slt

namespace slt {

// n MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz (417 bytes each), with
// a filler that holds no synchronisation word.
std::vector<uint8_t> SyntheticFrames(int n, uint8_t filler = 0x55);
constexpr size_t kSyntheticFrameBytes = 417;

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);
// An ID3v2 header: version (2..4), flags and the four size bytes as given.
std::vector<uint8_t> Id3v2Header(uint8_t version, uint8_t flags, const uint8_t size[4]);
// A whole ID3v2 tag of `body` bytes (sync-safe size), with a footer if asked.
std::vector<uint8_t> Id3v2Tag(uint8_t version, size_t body, bool footer, bool extended_header);
std::vector<uint8_t> Id3v1Tag();
std::vector<uint8_t> ApeTag(bool with_header);
std::string WriteScratch(const std::string& name, const std::vector<uint8_t>& bytes);

// A tag frame for a hand-made ID3v2 tag: id (3 letters for 2.2), the two
// 2.3/2.4 flag bytes, and its content as stored.
struct Id3Frame {
    std::string id;
    std::vector<uint8_t> content;
    uint8_t flags0 = 0, flags1 = 0;
};
// A text frame's content: encoding byte, then the bytes.
std::vector<uint8_t> Id3Text(uint8_t encoding, const std::string& bytes);
// A whole ID3v2 tag of `version` with header flags and frames; `padding`
// zero bytes after them. With flag 0x80 in 2.2/2.3 the tag body is
// unsynchronised here; in 2.4 each frame with flag 0x02 is.
std::vector<uint8_t> Id3v2(uint8_t version, uint8_t flags, const std::vector<Id3Frame>& frames, size_t padding = 0,
                           const std::vector<uint8_t>& extended = {});
// The lame file `mp3` (its Xing/Info frame first) with the frame count of
// that frame set to `frames` and LAME's checksum made right again; empty
// when it has no such frame with a count.
std::vector<uint8_t> WithXingFrames(std::vector<uint8_t> mp3, uint32_t frames);
// Its frame count, -1 when it has none.
int64_t XingFrames(const std::vector<uint8_t>& mp3);

// Inserts 00 after every FF that is followed by a byte >= E0 or 00, or ends the data.
std::vector<uint8_t> Unsynchronise(const std::vector<uint8_t>& in);

}  // namespace slt
