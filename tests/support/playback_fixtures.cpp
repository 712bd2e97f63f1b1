// SPDX-License-Identifier: MIT
// The playback tests' decode stand-in, buffer invariant and fixture.
#include "support/playback_fixtures.h"

#include <algorithm>
#include <atomic>
#include <sstream>

#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "frame/decode_routines.h"
#include "platform/system.h"
#include "platform/wave_out.h"
#include "playback/playback.h"

namespace qvrtest {
namespace {

// Supplies playback tests with a scripted decode routine, a checking wrapper round the real ones,
// a consistency check of the buffer pool and a fixture that brings the global decoder to a known
// state. The fake writes a numbered sample sequence into the current buffer, so a test can compare
// the device's capture with FakePcmSequence and spot lost, repeated or reordered PCM. Counters are
// atomic because the routines may run on the playback worker while the test reads them. Install a
// routine first, let playback drain, then read counters and capture.
FakeDecodeScript fake_script;
std::atomic<int64_t> fake_calls{0};
std::atomic<int64_t> fake_written{0};
std::atomic<int64_t> fake_violations{0};
std::atomic<int64_t> fake_writes_into[qvr::kWaveBufferCount] = {};

// Which wave buffer's PCM area p lies in, or -1.
int AreaIndex(const int16_t* p) {
    // The areas are treated as one run of samples: a pointer kWaveAreaSamples past the base gives
    // index 1, and one past the last area gives -1.
    const int16_t* base = &qvr::Decoder.play.PcmArea[0][0];
    if (p < base || p >= base + qvr::kWaveBufferCount * qvr::kWaveAreaSamples) return -1;
    return int((p - base) / qvr::kWaveAreaSamples);
}

void FakeWrite(int32_t n) {
    qvr::PcmOutput& l = qvr::Decoder.shared.pcm;
    if (n <= 0) return;
    int16_t* out = l.PcmBuffer + l.PcmWritePosition;
    // Looks up the buffer's start and not the write position, which in a full area would already
    // point into the next one.
    const int i = AreaIndex(l.PcmBuffer);
    if (i >= 0) {
        ++fake_writes_into[i];
        const uint8_t place = qvr::Decoder.play.Place[i];
        // A buffer on the device or in the free ring is not the decoder's to fill, so a write
        // there counts as a violation.
        if (place == qvr::kBufferDevice || place == qvr::kBufferRing) ++fake_violations;
        if (l.PcmWritePosition + n > qvr::kWaveAreaSamples) {
            ++fake_violations;
            n = qvr::kWaveAreaSamples - l.PcmWritePosition;
        }
    }
    // Advances by the clipped count, so the sequence goes on without a gap in the next buffer.
    const int64_t first = fake_written.fetch_add(n);
    for (int32_t k = 0; k < n; ++k) out[k] = FakePcmValue(first + k);
    l.PcmWritePosition += n;
}

std::atomic<int64_t> checked_calls{0};
std::atomic<int64_t> checked_violations{0};

// Before a call: the target buffer and the room in it.
void CheckedBefore() {
    qvr::PcmOutput& l = qvr::Decoder.shared.pcm;
    const int i = AreaIndex(l.PcmBuffer);
    if (i >= 0) {
        const uint8_t place = qvr::Decoder.play.Place[i];
        if (place == qvr::kBufferDevice || place == qvr::kBufferRing) ++checked_violations;
        // Asks for room for a largest frame before the call, however little the routine then
        // writes.
        if (l.PcmWritePosition + qvr::kMaxFrameSamples > qvr::kWaveAreaSamples) ++checked_violations;
    }
    ++checked_calls;
}

void CheckedAfter(int32_t before) {
    const int32_t now = qvr::Decoder.shared.pcm.PcmWritePosition;
    if (now < before || now - before > qvr::kMaxFrameSamples) ++checked_violations;
}

// The routine is a template argument, so each wrapper is a plain function that fits the
// DecodeRoutine pointer and needs no state to know its target.
template <int (*Routine)()>
int Checked() {
    CheckedBefore();
    const int32_t before = qvr::Decoder.shared.pcm.PcmWritePosition;
    const int r = Routine();
    CheckedAfter(before);
    return r;
}

}  // namespace

void CheckedRoutineInstall() {
    using namespace qvr;
    SharedState& s = Decoder.shared;
    const DecodeRoutineFn r = s.settings.DecodeRoutine;
    const DecodeRoutineFn w = r == DecodeFrameFull           ? Checked<DecodeFrameFull>
                              : r == DecodeFrameHalf         ? Checked<DecodeFrameHalf>
                              : r == DecodeFrameInterpolated ? Checked<DecodeFrameInterpolated>
                                                             : nullptr;
    // Reached with no routine, the fake, or a wrapper already installed, so a second install does
    // not wrap twice.
    if (!w) return;
    const uint8_t was = s.control.StopRequested;
    s.control.StopRequested = 1;
    // The worker is held while the pointer changes, so no call straddles the swap; the former stop
    // flag is put back afterwards.
    WorkerQuiesce();
    s.settings.DecodeRoutine = w;
    s.control.StopRequested = was;
    if (!was && s.control.WaveOut.load()) BuffersHandOut();  // what the hold dropped goes out again
}

int64_t CheckedRoutineCalls() { return checked_calls; }
int64_t CheckedRoutineViolations() { return checked_violations; }

void CheckedRoutineCountersReset() {
    checked_calls = 0;
    checked_violations = 0;
}

void FakeDecodeInstall(const FakeDecodeScript& script) {
    fake_script = script;
    fake_calls = 0;
    fake_written = 0;
    fake_violations = 0;
    for (std::atomic<int64_t>& n : fake_writes_into) n = 0;
    qvr::Decoder.shared.settings.DecodeRoutine = FakeDecodeRoutine;
}

// With frames 3 and empty_first 1, call 0 returns 1 without PCM, calls 1 and 2 write samples, and
// call 3 writes the tail and returns 0. Further calls write the tail again.
int FakeDecodeRoutine() {
    const int64_t call = fake_calls++;
    qvr::Decoder.bits.header.layer = fake_script.layer;
    if (call >= fake_script.frames) {
        FakeWrite(fake_script.tail_samples);
        return 0;
    }
    if (call >= fake_script.empty_first) FakeWrite(fake_script.samples);
    return 1;
}

int64_t FakeDecodeCalls() { return fake_calls; }
int64_t FakeDecodeViolations() { return fake_violations; }
int64_t FakeDecodeWritesInto(int buffer) { return fake_writes_into[buffer]; }

// Takes the upper half of the product modulo 2^32, so neighbouring values differ widely: 0 gives
// 0, 1 gives -25033 and 2 gives 15470.
int16_t FakePcmValue(int64_t k) { return int16_t(uint32_t(uint64_t(k) * 2654435761u) >> 16); }

std::vector<int16_t> FakePcmSequence(int64_t n) {
    std::vector<int16_t> v(size_t(std::max<int64_t>(n, 0)));
    for (int64_t k = 0; k < n; ++k) v[size_t(k)] = FakePcmValue(k);
    return v;
}

std::vector<uint8_t> SilentLayer2Stream(int frames, bool mono) {
    std::vector<uint8_t> bytes;
    for (int f = 0; f < frames; ++f) {
        const size_t at = bytes.size();
        // The header written below means MPEG-1 Layer II, no CRC, 128 kbit/s at 44100 Hz without
        // padding: 144 * 128000 / 44100 is 417 whole bytes. The zeros after it allocate no bits to
        // any subband, hence silence.
        bytes.resize(at + 417, 0);
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFD;
        bytes[at + 2] = 0x80;
        bytes[at + 3] = mono ? 0xC0 : 0x00;
    }
    return bytes;
}

std::string PlaybackInvariantViolation() {
    using namespace qvr;
    PlaybackState& p = Decoder.play;
    std::ostringstream why;
    bool seen[kWaveBufferCount] = {};
    int in_ring = 0, on_device = 0, marked_ring = 0;
    if (Decoder.shared.load.RingLock) LockEnter(Decoder.shared.load.RingLock);
    // Tail equal to head means an empty ring. The mask wraps the index, which works only while
    // kFreeRingSlots is a power of two.
    for (int32_t t = p.FreeRingTail; t != p.FreeRingHead; t = (t + 1) & (kFreeRingSlots - 1)) {
        const int i = BufferIndexOf(p.FreeBufferRing[t]);
        if (i < 0) {
            why << "ring slot " << t << " holds no buffer of the pool";
            // The walk stops here because a negative index cannot be used on Place or seen.
            break;
        }
        if (p.Place[i] != kBufferRing)
            why << "buffer " << i << " is in the ring but marked " << int(p.Place[i]) << "; ";
        if (seen[i]) why << "buffer " << i << " is in the ring twice; ";
        seen[i] = true;
        ++in_ring;
    }
    for (int i = 0; i < kWaveBufferCount; ++i) {
        if (p.Place[i] == kBufferRing) {
            ++marked_ring;
            if (!seen[i]) why << "buffer " << i << " is marked as in the ring but is not; ";
        }
        if (p.Place[i] == kBufferDevice) ++on_device;
        if (p.Place[i] > kBufferRetired) why << "buffer " << i << " has no place; ";
    }
    // Compared while the lock is still held, as are the places above. An empty string returned
    // means that everything agreed.
    if (on_device != p.QueuedCount) why << on_device << " buffers on the device, " << p.QueuedCount << " counted; ";
    if (Decoder.shared.load.RingLock) LockLeave(Decoder.shared.load.RingLock);
    (void)in_ring;
    (void)marked_ring;
    return why.str();
}

bool PlaybackWaitDrained(int seconds) {
    using namespace qvr;
    const uint32_t start = ClockMs();
    // The unsigned difference stays right when the millisecond clock wraps round to 0.
    while (ClockMs() - start < uint32_t(seconds) * 1000u) {
        if (Decoder.shared.control.EndOfData && Decoder.play.QueuedCount == 0 && !Decoder.shared.worker.WorkerBusy) {
            // An idle worker and a zero count are not enough: a buffer may still be marked as in
            // the ring, with the worker or on the device.
            bool any_out = false;
            for (int i = 0; i < kWaveBufferCount; ++i) {
                const uint8_t place = Decoder.play.Place[i];
                any_out = any_out || place == kBufferRing || place == kBufferWorker || place == kBufferDevice;
            }
            if (!any_out) return true;
        }
        SleepMs(2);
    }
    return false;
}

std::vector<int16_t> DevicePcm() {
    // The call without a buffer only asks for the size; the second one fetches the bytes.
    const uint64_t n = qvr::VirtualDeviceCaptured(nullptr, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    qvr::VirtualDeviceCaptured(bytes.data(), n);
    std::vector<int16_t> pcm(bytes.size() / 2);
    // Samples are little-endian: bytes 0x37 and 0x9E make 0x9E37, which is -25033.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return pcm;
}

void PlaybackReset() {
    using namespace qvr;
    SharedState& s = Decoder.shared;
    s.settings.Paused = 0;
    if (s.control.PlaybackReady) AudioClose();
    if (WaveOutHandle device = s.control.WaveOut.load()) {
        s.control.StopRequested = 1;
        // The worker is brought to rest before the device is reset and closed, so that it does not
        // use a handle that is going away.
        WorkerQuiesce();
        WaveOutReset(device);
        WaveOutClose(device);
        s.control.WaveOut = nullptr;
    }
    s.control.StopRequested = 0;
    s.worker.CaptureFile = -1;
    EchoSetDelay(0);
    s.settings.FramesPerBuffer = 1;
    s.settings.TargetQueueDepth = 10;
    s.settings.DiscardThreshold = 4096;
    SetOutputChannels(2);
    s.settings.RateMode = 0;
    s.settings.ActiveRateMode = 0;
    s.control.EndOfData = 0;
    s.settings.DecodeRoutine = nullptr;
    VirtualDeviceCapture(false);
}

void PlaybackTest::SetUp() {
    saved_mmx_ = qvr::Decoder.shared.routing.MmxPresent;
    PlaybackReset();
    qvr::VirtualDeviceConfigure({0xFFF, false, 1});
}

void PlaybackTest::TearDown() {
    // Playback is shut down before the scripted stream is detached, while the decoder may still
    // read from it.
    PlaybackReset();
    scope.reset();
    qvr::Decoder.shared.routing.MmxPresent = saved_mmx_;
    qvr::VirtualDeviceConfigure({0xFFF, false, 1});
}

void PlaybackTest::UseScript() {
    // A scope already in place is kept, so a test may call this before PrepareFake does.
    if (!scope) scope.emplace(script);
}

void PlaybackTest::PrepareFake(const FakeDecodeScript& fake, int frames) {
    script.data = SilentLayer2Stream(frames);
    UseScript();
    qvr::AudioResetStream(0);
    // A failed assertion leaves only this function, before the fake is installed; the calling test
    // runs on unless it checks for the failure.
    ASSERT_EQ(qvr::AudioInitialise(0), 1) << "initialising on the virtual device failed";
    FakeDecodeInstall(fake);
}

}  // namespace qvrtest
