// Placeholders until the platform layer lands; delete each as it is written.
#include "platform/system.h"
#include "platform/wave_out.h"

namespace qvr {
// Answers the thread, event, lock, clock, file and wave-output calls with fixed results, reading
// no argument and writing through no pointer. Creation calls return null and file calls return -1.
// The wave calls report that there is no driver, no device and no valid handle, so a caller that
// checks results stops at the open.
PlatformThread* ThreadCreate(ThreadFunction, void*, size_t, uint32_t*) { return nullptr; }
void ThreadSetHighestPriority(PlatformThread*) {}
void ThreadResume(PlatformThread*) {}
void ThreadJoin(PlatformThread*) {}
void ThreadClose(PlatformThread*) {}
bool ThreadIsCurrent(const PlatformThread*) { return false; }
PlatformEvent* EventCreate(bool, bool) { return nullptr; }
void EventSet(PlatformEvent*) {}
void EventReset(PlatformEvent*) {}
// Reads as a time-out and comes back at once, even for WAIT_INFINITE.
int EventWait(PlatformEvent*, uint32_t) { return 0; }
void EventClose(PlatformEvent*) {}
PlatformLock* LockCreate() { return nullptr; }
void LockEnter(PlatformLock*) {}
void LockLeave(PlatformLock*) {}
void LockClose(PlatformLock*) {}
void SleepMs(uint32_t) {}
// The clock stands still, so the difference between two readings is 0.
uint32_t ClockMs() { return 0; }
int32_t FileWrite(int32_t, const void*, uint32_t) { return -1; }
int32_t FileSeek(int32_t, int32_t, int) { return -1; }
int ProbeMmx() { return 0; }
// The same code the full device layer gives when its backend counts no devices; the handle is left
// unset.
uint32_t WaveOutOpen(WaveOutHandle*, uint32_t, const WaveFormatEx*, WaveOutCallback, uintptr_t, uint32_t) { return MMSYSERR_NODRIVER; }
uint32_t WaveOutClose(WaveOutHandle) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutPrepareHeader(WaveOutHandle, WaveHeader*, uint32_t) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutUnprepareHeader(WaveOutHandle, WaveHeader*, uint32_t) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutWrite(WaveOutHandle, WaveHeader*, uint32_t) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutReset(WaveOutHandle) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutPause(WaveOutHandle) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutRestart(WaveOutHandle) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutGetPosition(WaveOutHandle, WaveTime*, uint32_t) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutGetVolume(WaveOutHandle, uint32_t*) { return MMSYSERR_INVALHANDLE; }
uint32_t WaveOutSetVolume(WaveOutHandle, uint32_t) { return MMSYSERR_INVALHANDLE; }
// With a device count of 0, no index is in range.
uint32_t WaveOutGetDevCaps(uint32_t, WaveOutCaps*, uint32_t) { return MMSYSERR_BADDEVICEID; }
uint32_t WaveOutGetNumDevs() { return 0; }
// 0 tells the caller that the spec was not accepted.
int WaveOutSelect(const char*) { return 0; }
void VirtualDeviceConfigure(const VirtualDeviceConfig&) {}
void VirtualDeviceCapture(bool) {}
uint64_t VirtualDeviceCaptured(uint8_t*, uint64_t) { return 0; }
}  // namespace qvr
