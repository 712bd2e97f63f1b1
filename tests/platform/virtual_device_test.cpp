// SPDX-License-Identifier: MIT
// The wave device layer over the virtual device: capabilities and format
// queries for chosen devices, the order of callbacks, reset, position, pause,
// volume, capture and the refusals.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "platform/wave_out.h"
#include "support/test_support.h"
#include "wave_test_support.h"

namespace {

using namespace qvr;
using wavetest::Buffers;
using wavetest::Format;
using wavetest::Recorder;

// Checks the wave device layer against an in-process device whose played bytes, callbacks and
// position can all be examined. The fixture turns pacing off, sets full volume and starts capture;
// a test then opens a device, prepares and queues buffers, waits on the recorder and compares what
// came out. Tests about playing time configure a paced device before they open it. The recorder is
// the callback instance and is filled from the device thread, so it has to outlive the open
// device. Volume and capture are not tied to a handle, so TearDown puts them back.
class VirtualDevice : public ::testing::Test {
protected:
    void SetUp() override {
        VirtualDeviceConfig config;
        config.paced = false;
        VirtualDeviceConfigure(config);
        WaveOutSetVolume(nullptr, 0xFFFFFFFFu);
        VirtualDeviceCapture(true);
    }
    void TearDown() override {
        VirtualDeviceCapture(false);
        WaveOutSetVolume(nullptr, 0xFFFFFFFFu);
    }
    // The recorder's address travels as the callback instance. device starts null and a failed
    // open only records a failure, so callers check the result before using it.
    WaveOutHandle Open(const WaveFormatEx& format) {
        WaveOutHandle device = nullptr;
        EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, Recorder::Callback, reinterpret_cast<uintptr_t>(&recorder),
                              CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        return device;
    }
    // A failed ASSERT leaves only this helper, and the calling test goes on. The equality check
    // shows that preparing a fresh header sets one flag and no others.
    void PrepareAll(WaveOutHandle device, Buffers& buffers) {
        for (auto& h : buffers.headers) {
            ASSERT_EQ(WaveOutPrepareHeader(device, &h, 32), MMSYSERR_NOERROR);
            EXPECT_EQ(h.dwFlags, WHDR_PREPARED);
        }
    }
    // The first call, with no buffer, returns the size; the second copies. Call it when nothing is
    // playing, or bytes captured between the two calls would be left out.
    static std::vector<uint8_t> Captured() {
        std::vector<uint8_t> bytes(VirtualDeviceCaptured(nullptr, 0));
        VirtualDeviceCaptured(bytes.data(), bytes.size());
        return bytes;
    }
    static uint32_t Position(WaveOutHandle device, uint32_t type) {
        // The odd starting value keeps a call that stores nothing from passing as position 0.
        WaveTime t{type, 0xDEADBEEF};
        EXPECT_EQ(WaveOutGetPosition(device, &t, 12), MMSYSERR_NOERROR);
        EXPECT_EQ(t.wType, type);
        return t.value;
    }
    Recorder recorder;
};

// One device configuration and the answers it must give. The entries of plays follow the order of
// the formats array in the test, so the two have to change together.
struct CapsCase {
    const char* name;
    VirtualDeviceConfig config;
    uint32_t devices;
    // Whether 16-bit 11025/22050/44100 mono and stereo, 48000 stereo, 32000
    // mono play.
    bool plays[8];
};

// The format mask decides only for rates that have a flag. With just WAVE_FORMAT_4M16 set, 44100
// mono plays and 44100 stereo does not, yet 48000 stereo and 32000 mono still play. In the first
// case the mask is full, but without a device nothing plays.
const CapsCase kCapsCases[] = {
    {"none", {0xFFF, false, 0}, 0, {false, false, false, false, false, false, false, false}},
    {"44k1_mono_only", {WAVE_FORMAT_4M16, false, 1}, 1, {false, false, false, false, true, false, true, true}},
    {"full", {0xFFF, false, 1}, 1, {true, true, true, true, true, true, true, true}},
    {"two_devices_22k",
     {WAVE_FORMAT_2M16 | WAVE_FORMAT_2S16, false, 2},
     2,
     {false, false, true, true, false, false, true, true}},
};

// Needs no recorder, since its test only sends queries and never opens a device.
class VirtualCaps : public ::testing::TestWithParam<CapsCase> {};

TEST_P(VirtualCaps, QueriesCapsAndCountFollowTheConfiguration) {
    const CapsCase& c = GetParam();
    VirtualDeviceConfigure(c.config);
    EXPECT_EQ(WaveOutGetNumDevs(), c.devices);
    const WaveFormatEx formats[8] = {Format(11025, 1), Format(11025, 2), Format(22050, 1), Format(22050, 2),
                                     Format(44100, 1), Format(44100, 2), Format(48000, 2), Format(32000, 1)};
    for (int i = 0; i < 8; ++i) {
        const uint32_t r = WaveOutOpen(nullptr, WAVE_MAPPER, &formats[i], nullptr, 0, WAVE_FORMAT_QUERY);
        EXPECT_EQ(r == MMSYSERR_NOERROR, c.plays[i]) << c.name << ": format " << i << " (" << formats[i].nSamplesPerSec
                                                     << " Hz, " << formats[i].nChannels << " ch) answered " << r;
        // Without devices the answer must be the missing driver, not a bad format, whatever format
        // was asked for.
        if (c.devices == 0) { EXPECT_EQ(r, MMSYSERR_NODRIVER) << c.name; }
    }
    WaveOutCaps caps{};
    for (uint32_t id = 0; id < c.devices; ++id) {
        ASSERT_EQ(WaveOutGetDevCaps(id, &caps, sizeof caps), MMSYSERR_NOERROR) << c.name;
        EXPECT_EQ(caps.dwFormats, c.config.formats) << c.name << " device " << id;
        EXPECT_NE(caps.szPname[0], '\0');
    }
    // Valid ids run from 0 to devices - 1, so the count itself is the first invalid id, and with
    // no devices that is 0.
    EXPECT_NE(WaveOutGetDevCaps(c.devices, &caps, sizeof caps), MMSYSERR_NOERROR) << c.name;
    // A query on a device id past the last one is refused too.
    EXPECT_NE(WaveOutOpen(nullptr, c.devices, &formats[5], nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
}

INSTANTIATE_TEST_SUITE_P(Configurations, VirtualCaps, ::testing::ValuesIn(kCapsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VirtualFormats, MalformedAndUnplayableFormatsAreRefused) {
    VirtualDeviceConfigure({});
    struct Case {
        const char* name;
        WaveFormatEx format;
    } cases[] = {
        {"8_bit",
         [] {
             // Block size and byte rate are adjusted along with the depth, so the format is
             // consistent in itself and is refused for its 8 bits.
             auto f = Format(44100, 1);
             f.wBitsPerSample = 8;
             f.nBlockAlign = 1;
             f.nAvgBytesPerSec = 44100;
             return f;
         }()},
        {"not_pcm",
         [] {
             auto f = Format(44100, 2);
             f.wFormatTag = 3;
             return f;
         }()},
        {"three_channels",
         [] {
             auto f = Format(44100, 2);
             f.nChannels = 3;
             return f;
         }()},
        {"wrong_block_align",
         [] {
             auto f = Format(44100, 2);
             f.nBlockAlign = 2;
             return f;
         }()},
        {"wrong_byte_rate",
         [] {
             // 44100 frames of 4 bytes would need 176400 bytes per second.
             auto f = Format(44100, 2);
             f.nAvgBytesPerSec = 1000;
             return f;
         }()},
        {"rate_7999", Format(7999, 1)},
        {"rate_96000", Format(96000, 2)},
        {"rate_0", Format(0, 2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WaveOutOpen(nullptr, WAVE_MAPPER, &c.format, nullptr, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT)
            << c.name;
        // A real open must refuse what the query refused, and must leave the handle null.
        WaveOutHandle device = nullptr;
        EXPECT_NE(WaveOutOpen(&device, WAVE_MAPPER, &c.format, Recorder::Callback, 0, CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR)
            << c.name;
        EXPECT_EQ(device, nullptr) << c.name;
    }
    // Rates that must be accepted. 8000 plays while 7999 is refused above, which fixes the lower
    // limit exactly; 16000 and 24000 are in-between rates without a flag in the mask.
    const WaveFormatEx edge[] = {Format(8000, 1), Format(48000, 2), Format(16000, 2), Format(24000, 1)};
    for (const auto& f : edge)
        EXPECT_EQ(WaveOutOpen(nullptr, WAVE_MAPPER, &f, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR)
            << f.nSamplesPerSec;
    EXPECT_EQ(WaveOutOpen(nullptr, WAVE_MAPPER, nullptr, nullptr, 0, WAVE_FORMAT_QUERY), MMSYSERR_INVALPARAM);
}

TEST_F(VirtualDevice, CallbacksComeInOrderFromTheDeviceThread) {
    Buffers buffers(6, 1000);
    WaveOutHandle device = Open(Format(44100, 2));
    ASSERT_NE(device, nullptr);
    PrepareAll(device, buffers);
    for (auto& h : buffers.headers) ASSERT_EQ(WaveOutWrite(device, &h, 32), MMSYSERR_NOERROR);
    // Waiting comes first, because a close with buffers still queued is refused.
    ASSERT_TRUE(recorder.WaitDone(6));
    ASSERT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);

    // Taken after the close, so that WOM_CLOSE is among the records.
    const auto records = recorder.Snapshot();
    ASSERT_EQ(records.size(), 8u) << "WOM_OPEN, six WOM_DONE, WOM_CLOSE";
    EXPECT_EQ(records.front().message, WOM_OPEN);
    EXPECT_EQ(records.back().message, WOM_CLOSE);
    for (int i = 0; i < 6; ++i) {
        // Record 0 is WOM_OPEN, which puts the callback for buffer i at 1 + i.
        const auto& r = records[1 + i];
        EXPECT_EQ(r.message, WOM_DONE) << "callback " << i + 1;
        EXPECT_EQ(r.header, &buffers.headers[i]) << "buffer " << i << " returned out of order";
        // These are the flags noted when the callback ran; the loop at the end of the test checks
        // that the headers still hold them afterwards.
        EXPECT_EQ(r.flags, WHDR_PREPARED | WHDR_DONE) << "flags of buffer " << i << " at WOM_DONE";
    }
    for (const auto& r : records) EXPECT_FALSE(r.on_caller_thread) << "message " << r.message;
    EXPECT_EQ(recorder.after_close, 0);
    const std::vector<uint8_t> expected = buffers.Bytes(0, 6);
    const std::vector<uint8_t> got = Captured();
    EXPECT_EQ(wavetest::FirstDifference(got, expected), -1)
        << "captured " << got.size() << " bytes of " << expected.size();
    // The device's own count must agree with the captured data: 6 buffers of 1000 samples are
    // 12000 bytes.
    EXPECT_EQ(VirtualDeviceConsumed(), expected.size());
    for (auto& h : buffers.headers) EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_DONE);
}

TEST_F(VirtualDevice, ResetReturnsEveryQueuedBufferBeforeItReturns) {
    Buffers buffers(8, 500);
    WaveOutHandle device = Open(Format(22050, 1));
    ASSERT_NE(device, nullptr);
    PrepareAll(device, buffers);
    // Pausing before the writes guarantees that all eight buffers are still queued for the checks
    // below.
    ASSERT_EQ(WaveOutPause(device), MMSYSERR_NOERROR);
    for (auto& h : buffers.headers) ASSERT_EQ(WaveOutWrite(device, &h, 32), MMSYSERR_NOERROR);
    for (auto& h : buffers.headers) EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_EQ(WaveOutClose(device), WAVERR_STILLPLAYING) << "close with buffers queued";
    // A queued header belongs to the device: it can be neither unprepared nor queued a second
    // time. Both refusals must leave the queue intact, as the eight ordered returns below show.
    EXPECT_EQ(WaveOutUnprepareHeader(device, &buffers.headers[3], 32), WAVERR_STILLPLAYING);
    EXPECT_EQ(WaveOutWrite(device, &buffers.headers[3], 32), WAVERR_STILLPLAYING) << "written twice";

    ASSERT_EQ(WaveOutReset(device), MMSYSERR_NOERROR);
    // Checked without waiting, because the reset itself has to deliver every callback before it
    // returns.
    EXPECT_EQ(recorder.Count(WOM_DONE), 8) << "reset returned before every buffer came back";
    const auto records = recorder.Snapshot();
    int k = 0;
    for (const auto& r : records)
        if (r.message == WOM_DONE) {
            EXPECT_EQ(r.header, &buffers.headers[k]) << "returned out of order at " << k;
            EXPECT_EQ(r.flags, WHDR_PREPARED | WHDR_DONE) << "buffer " << k;
            EXPECT_FALSE(r.on_caller_thread) << "buffer " << k << " returned inside waveOutReset's caller";
            ++k;
        }
    EXPECT_EQ(Position(device, TIME_BYTES), 0u);
    EXPECT_TRUE(Captured().empty()) << "a paused device consumed data";

    // Still paused after the reset; restarted, it plays what comes next.
    ASSERT_EQ(WaveOutWrite(device, &buffers.headers[0], 32), MMSYSERR_NOERROR);
    ASSERT_EQ(WaveOutRestart(device), MMSYSERR_NOERROR);
    // Eight returns from the reset plus this one.
    ASSERT_TRUE(recorder.WaitDone(9));
    EXPECT_EQ(wavetest::FirstDifference(Captured(), buffers.Bytes(0, 1)), -1);
    for (auto& h : buffers.headers) EXPECT_EQ(WaveOutUnprepareHeader(device, &h, 32), MMSYSERR_NOERROR);
    // Only the prepared flag is tested, as this check makes no demand on WHDR_DONE. Without that
    // flag the next write is refused.
    EXPECT_EQ(buffers.headers[0].dwFlags & WHDR_PREPARED, 0u);
    EXPECT_EQ(WaveOutWrite(device, &buffers.headers[0], 32), WAVERR_UNPREPARED);
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(VirtualDevice, PositionCountsOnlyWhatWasConsumed) {
    Buffers buffers(4, 2205 * 2);  // 4 x 50 ms of 44.1 kHz stereo
    const WaveFormatEx format = Format(44100, 2);
    WaveOutHandle device = Open(format);
    ASSERT_NE(device, nullptr);
    PrepareAll(device, buffers);
    // Paused first, so that the position can be read while everything is written and nothing is
    // consumed.
    WaveOutPause(device);
    for (auto& h : buffers.headers) WaveOutWrite(device, &h, 32);
    for (uint32_t type : {TIME_BYTES, TIME_SAMPLES, TIME_MS})
        EXPECT_EQ(Position(device, type), 0u) << "written but not consumed, form " << type;
    WaveOutRestart(device);
    ASSERT_TRUE(recorder.WaitDone(4));
    // 4 buffers of 2205 frames at 4 bytes are 35280 bytes, or 8820 frames, and 8820 / 44100 s is
    // 200 ms.
    const uint32_t bytes = 4 * 2205 * 4;
    EXPECT_EQ(Position(device, TIME_BYTES), bytes);
    EXPECT_EQ(Position(device, TIME_SAMPLES), bytes / 4);
    EXPECT_EQ(Position(device, TIME_MS), 200u);
    // The device writes the form it really used back into wType, so a caller has to look there
    // before it interprets the value.
    WaveTime other{0x0008 /* TIME_SMPTE */, 0};
    EXPECT_EQ(WaveOutGetPosition(device, &other, 12), MMSYSERR_NOERROR);
    EXPECT_EQ(other.wType, TIME_BYTES) << "an unoffered form falls back to bytes";
    EXPECT_EQ(other.value, bytes);
    WaveOutReset(device);
    EXPECT_EQ(Position(device, TIME_SAMPLES), 0u) << "reset sets the position to 0";
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(VirtualDevice, PausedPacedDeviceHoldsItsPosition) {
    VirtualDeviceConfigure({});    // paced
    Buffers buffers(2, 4410 * 2);  // 2 x 100 ms
    WaveOutHandle device = Open(Format(44100, 2));
    ASSERT_NE(device, nullptr);
    PrepareAll(device, buffers);
    for (auto& h : buffers.headers) WaveOutWrite(device, &h, 32);
    // Waits, for at most 4000 polls of 1 ms, until playback has begun; pausing at position 0 would
    // prove nothing.
    uint32_t before = 0;
    for (int i = 0; i < 4000 && before == 0; ++i) {
        SleepMs(1);
        before = Position(device, TIME_BYTES);
    }
    ASSERT_EQ(WaveOutPause(device), MMSYSERR_NOERROR);
    // Read again after the pause, since playback may have moved on from the value that ended the
    // loop.
    const uint32_t paused_at = Position(device, TIME_BYTES);
    EXPECT_GT(paused_at, 0u);
    SleepMs(60);
    EXPECT_EQ(Position(device, TIME_BYTES), paused_at) << "the position moved while paused";
    // The limit is all 35280 bytes of both buffers. Reaching it before the pause would mean that
    // the device ignored real time.
    EXPECT_LT(paused_at, 2u * 4410 * 4) << "a paced device played 200 ms at once";
    WaveOutRestart(device);
    ASSERT_TRUE(recorder.WaitDone(2));
    // Equality after the restart shows that the paused time was not counted as played.
    EXPECT_EQ(Position(device, TIME_BYTES), 2u * 4410 * 4);
    EXPECT_EQ(wavetest::FirstDifference(Captured(), buffers.Bytes(0, 2)), -1) << "pausing lost or repeated bytes";
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(VirtualDevice, PacedPositionMovesBetweenLooks) {
    // A host takes a position that has not moved since its last look for the
    // end of playback, so it must move however seldom the device thread looks.
    VirtualDeviceConfigure({});     // paced
    Buffers buffers(1, 44100 * 2);  // one second: the thread looks 400 ms apart
    WaveOutHandle device = Open(Format(44100, 2));
    ASSERT_NE(device, nullptr);
    PrepareAll(device, buffers);
    ASSERT_EQ(WaveOutWrite(device, &buffers.headers[0], 32), MMSYSERR_NOERROR);
    uint32_t last = 0;
    for (int i = 0; i < 4000 && last == 0; ++i) {
        SleepMs(1);
        last = Position(device, TIME_BYTES);
    }
    ASSERT_GT(last, 0u) << "the position never moved";
    // Eight reads 25 ms apart cover about 200 ms of the one-second buffer, so playback should
    // still be going at each. In 25 ms the device plays about 4410 bytes, so each read must be
    // strictly larger than the one before.
    for (int i = 0; i < 8; ++i) {
        SleepMs(25);
        const uint32_t now = Position(device, TIME_BYTES);
        EXPECT_GT(now, last) << "the position stood still at read " << i;
        EXPECT_LE(now, 44100u * 4) << "the position ran past what was written";
        last = now;
    }
    // The buffer is normally still playing here, and a close would be refused until the reset
    // returns it.
    ASSERT_EQ(WaveOutReset(device), MMSYSERR_NOERROR);
    EXPECT_EQ(Position(device, TIME_BYTES), 0u) << "reset sets the position to 0";
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(VirtualDevice, VolumeScalesEachChannelAndOutlivesTheHandle) {
    Buffers buffers(1, 4000);
    WaveOutHandle device = Open(Format(44100, 2));
    ASSERT_NE(device, nullptr);
    uint32_t volume = 0;
    EXPECT_EQ(WaveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0xFFFFFFFFu) << "default volume";
    // The low half is the left channel and the high half the right: 0xFFFF leaves left alone,
    // 0x4000 scales right.
    EXPECT_EQ(WaveOutSetVolume(device, 0x4000FFFFu), MMSYSERR_NOERROR);  // right at a quarter
    ASSERT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);

    // A second handle shows that the volume belongs to the device and not to the handle that set
    // it.
    device = Open(Format(44100, 2));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(WaveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x4000FFFFu) << "the volume did not hold across a close";
    PrepareAll(device, buffers);
    WaveOutWrite(device, &buffers.headers[0], 32);
    ASSERT_TRUE(recorder.WaitDone(1));
    const std::vector<uint8_t> got = Captured();
    ASSERT_EQ(got.size(), 8000u);
    for (size_t i = 0; i < 4000; ++i) {
        int16_t s;
        std::memcpy(&s, got.data() + 2 * i, 2);
        const int16_t in = buffers.pcm[0][i];
        // Stereo samples alternate, left at even and right at odd indexes. A right sample of 1000
        // becomes 1000 * 16384 / 65535 = 250, truncated toward zero; left samples must come
        // through unchanged.
        const int16_t want = (i & 1) ? int16_t(int32_t(in) * 0x4000 / 0xFFFF) : in;
        ASSERT_EQ(s, want) << "sample " << i << ((i & 1) ? " (right)" : " (left)");
    }
    // Sample 1 is on the scaled right channel. It must still be 1007 - 32768 = -31761; scaling in
    // place would have left -7940.
    EXPECT_EQ(buffers.pcm[0][1], int16_t(int32_t((1) * 1000 + 7) % 65536 - 32768))
        << "the volume changed the caller's buffer";
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(VirtualDevice, RefusalsLeaveNothingOpen) {
    Buffers buffers(1, 100);
    WaveOutHandle device = Open(Format(22050, 2));
    ASSERT_NE(device, nullptr);
    WaveHeader* h = &buffers.headers[0];
    // The header was never prepared, so the write is refused before anything is queued.
    EXPECT_EQ(WaveOutWrite(device, h, 32), WAVERR_UNPREPARED);
    EXPECT_EQ(WaveOutWrite(device, nullptr, 32), MMSYSERR_INVALPARAM);
    // Succeeds only because the refused writes left nothing in the queue.
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
    // From here on the old handle value is used on purpose: each call must recognise it as closed
    // and answer with an error.
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_INVALHANDLE) << "closed twice";
    EXPECT_EQ(WaveOutWrite(device, h, 32), MMSYSERR_INVALHANDLE);
    WaveTime t{TIME_MS, 0};
    EXPECT_EQ(WaveOutGetPosition(device, &t, 12), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(WaveOutReset(device), MMSYSERR_INVALHANDLE);
    const WaveFormatEx f = Format(22050, 2);
    WaveOutHandle other = nullptr;
    EXPECT_EQ(WaveOutOpen(&other, WAVE_MAPPER, &f, nullptr, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM)
        << "function callback without a function";
    // The fixture configures one device, so id 5 does not exist. other must stay null through both
    // refusals.
    EXPECT_EQ(WaveOutOpen(&other, 5, &f, Recorder::Callback, 0, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(other, nullptr);
}

TEST(WaveSelect, SpecsChooseTheBackend) {
    EXPECT_EQ(WaveOutSelect("none"), 1);
    EXPECT_STREQ(WaveOutBackendName(), "none");
    EXPECT_EQ(WaveOutGetNumDevs(), 0u);
    const WaveFormatEx f = Format(44100, 2);
    WaveOutHandle device = nullptr;
    // Without a device even a playable format gets the missing-driver error.
    EXPECT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &f, Recorder::Callback, 0, CALLBACK_FUNCTION), MMSYSERR_NODRIVER);
    WaveOutCaps caps{};
    EXPECT_NE(WaveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);

    EXPECT_EQ(WaveOutSelect("virtual-fast"), 1);
    EXPECT_STREQ(WaveOutBackendName(), "virtual-fast");
    // A backend chosen by name is not a fallback; the flag matters only for the default spec
    // below.
    EXPECT_EQ(WaveOutDefaultFellBack(), 0);
    EXPECT_EQ(WaveOutGetNumDevs(), 1u);
    EXPECT_EQ(WaveOutSelect("virtual"), 1);
    EXPECT_STREQ(WaveOutBackendName(), "virtual");
    // Specs must match exactly: an unfinished prefix, a different case or a trailing space is
    // refused, and so is null.
    for (const char* bad : {"", "bogus", "virtual-", "alsa:", "ALSA:default", "default "})
        EXPECT_EQ(WaveOutSelect(bad), 0) << '"' << bad << '"';
    EXPECT_EQ(WaveOutSelect(nullptr), 0);
    EXPECT_STREQ(WaveOutBackendName(), "virtual") << "a refused spec changed the selection";

    EXPECT_EQ(WaveOutSelect("default"), 1);
    const std::string name = WaveOutBackendName();
    // Either outcome is right, depending on whether the machine has a working ALSA default device.
    // The flag and the name must agree.
    if (WaveOutDefaultFellBack())
        EXPECT_EQ(name, "virtual");
    else
        EXPECT_EQ(name, "alsa:default");
    // Leaves the virtual backend selected for tests that run later in this process.
    EXPECT_EQ(WaveOutSelect("virtual"), 1);
}

// The engine's circulation in miniature: each returned buffer is written
// again from another thread while a third thread resets now and then. Every
// write must come back exactly once.
TEST_F(VirtualDevice, BuffersCirculateUnderResetsFromAnotherThread) {
    Buffers buffers(10, 256);
    // State shared by the callback and the writing thread. The mutex guards the list alone; done
    // is atomic, and wake tells the writer that something came back.
    struct Shared {
        std::mutex mutex;
        std::vector<WaveHeader*> returned;
        std::atomic<int> done{0};
        PlatformEvent* wake = EventCreate(false, false);
    } shared;
    const WaveFormatEx format = Format(44100, 2);
    WaveOutHandle device = nullptr;
    struct Returned {
        // Static, because the device layer takes a plain function pointer; the shared state
        // arrives through the instance value.
        static void QVR_STDCALL Callback(WaveOutHandle, uint32_t message, uintptr_t instance, uintptr_t p1, uintptr_t) {
            if (message != WOM_DONE) return;
            auto* s = reinterpret_cast<Shared*>(instance);
            {
                // The inner scope releases the mutex before the event is set, so the woken writer
                // does not run straight into a held lock.
                std::lock_guard<std::mutex> lock(s->mutex);
                s->returned.push_back(reinterpret_cast<WaveHeader*>(p1));
            }
            ++s->done;
            EventSet(s->wake);
        }
    };
    ASSERT_EQ(WaveOutOpen(&device, WAVE_MAPPER, &format, Returned::Callback, reinterpret_cast<uintptr_t>(&shared),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    PrepareAll(device, buffers);
    std::atomic<int> writes{0};
    for (auto& h : buffers.headers) {
        ASSERT_EQ(WaveOutWrite(device, &h, 32), MMSYSERR_NOERROR);
        ++writes;
    }
    // Tells the resetter to finish; the loop reads it once per round, so the join below waits for
    // a short time at most.
    std::atomic<bool> stop{false};
    std::thread resetter([&] {
        while (!stop) {
            WaveOutReset(device);
            SleepMs(1);
            // Mixes pause and restart in with some of the resets. The restart follows at once, so
            // the device is not left paused.
            if (writes % 3 == 0) {
                WaveOutPause(device);
                WaveOutRestart(device);
            }
        }
    });
    const int target = 3000;
    while (writes < target) {
        // The event keeps only one signal however many buffers came back, so the whole list is
        // taken after each wait. The result is ignored: after a timeout the list may just be
        // empty, and the loop waits again.
        EventWait(shared.wake, 1000);
        std::vector<WaveHeader*> again;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            // Swapping empties the shared list in one step and keeps the writes below outside the
            // mutex, which the callback needs.
            again.swap(shared.returned);
        }
        for (WaveHeader* h : again) {
            // By the time of the callback a buffer must be marked done and no longer queued, or
            // the write below would be refused.
            ASSERT_EQ(h->dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
            ASSERT_EQ(WaveOutWrite(device, h, 32), MMSYSERR_NOERROR) << "write " << writes.load();
            // Counts accepted writes only, since a refused one would have ended the test. One
            // batch can carry the total past the target, so the check at the end compares with
            // writes rather than with 3000.
            ++writes;
        }
    }
    stop = true;
    // The resetter must be gone before the last reset. That reset returns what is still queued
    // before it comes back, so both counters are final when they are compared.
    resetter.join();
    WaveOutReset(device);
    EXPECT_EQ(shared.done.load(), writes) << "a write did not come back exactly once";
    EXPECT_EQ(WaveOutClose(device), MMSYSERR_NOERROR);
    // Closed after the device, because callbacks set this event.
    EventClose(shared.wake);
}

}  // namespace
