// SPDX-License-Identifier: MIT
// Library load and unload: the worker thread, its events, the ring lock and
// the processor check, created once per process and ended at unload.
#include "interface/decoder_state.h"
#include "interface/entry_points.h"
#include "interface/stream_lib.h"
#include "platform/system.h"
#include "playback/playback.h"

namespace qvr {
namespace {

constexpr size_t kWorkerStackBytes = 10240;

}  // namespace

int LibraryAttach() {
    SharedState& s = Decoder.shared;
    if (s.AttachCount++ != 0) return 1;
    StreamLibBind(StreamLibImport);
    s.WorkerExit = 0;
    s.WorkerWakeEvent = EventCreate(false, false);
    s.RingLock = LockCreate();  // before the worker can run
    s.ReadGateEvent = EventCreate(true, true);
    s.WorkerThread = ThreadCreate(PlaybackWorker, nullptr, kWorkerStackBytes, &s.WorkerThreadId);
    if (s.WorkerThread) {
        ThreadSetHighestPriority(s.WorkerThread);
        ThreadResume(s.WorkerThread);
    }
    if (!s.SynthesisChosen) s.routing.MmxPresent = uint8_t(ProbeMmx());
    return 1;
}

int LibraryDetach() {
    SharedState& s = Decoder.shared;
    if (s.AttachCount <= 0) return 1;
    if (--s.AttachCount != 0) return 1;
    // End the worker rather than leave it waiting on a closed event.
    PlaybackShutdown();
    if (s.WorkerThread) {
        s.WorkerExit = 1;
        EventSet(s.WorkerWakeEvent);
        if (!ThreadIsCurrent(s.WorkerThread)) ThreadJoin(s.WorkerThread);
        ThreadClose(s.WorkerThread);
        s.WorkerThread = nullptr;
    }
    if (s.WorkerWakeEvent) EventClose(s.WorkerWakeEvent);
    s.WorkerWakeEvent = nullptr;
    if (s.ReadGateEvent) EventClose(s.ReadGateEvent);
    s.ReadGateEvent = nullptr;
    if (s.RingLock) LockClose(s.RingLock);
    s.RingLock = nullptr;
    return 1;
}

}  // namespace qvr
