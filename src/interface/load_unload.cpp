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
    if (s.load.AttachCount++ != 0) return 1;
    StreamLibBind(StreamLibImport);
    s.load.WorkerExit = 0;
    s.load.WorkerWakeEvent = EventCreate(false, false);
    s.load.RingLock = LockCreate();  // before the worker can run
    s.load.ReadGateEvent = EventCreate(true, true);
    s.load.WorkerThread = ThreadCreate(PlaybackWorker, nullptr, kWorkerStackBytes, &s.load.WorkerThreadId);
    if (s.load.WorkerThread) {
        ThreadSetHighestPriority(s.load.WorkerThread);
        ThreadResume(s.load.WorkerThread);
    }
    if (!s.settings.SynthesisChosen) s.routing.MmxPresent = uint8_t(ProbeMmx());
    return 1;
}

int LibraryDetach() {
    SharedState& s = Decoder.shared;
    if (s.load.AttachCount <= 0) return 1;
    if (--s.load.AttachCount != 0) return 1;
    // End the worker rather than leave it waiting on a closed event.
    PlaybackShutdown();
    if (s.load.WorkerThread) {
        s.load.WorkerExit = 1;
        EventSet(s.load.WorkerWakeEvent);
        if (!ThreadIsCurrent(s.load.WorkerThread)) ThreadJoin(s.load.WorkerThread);
        ThreadClose(s.load.WorkerThread);
        s.load.WorkerThread = nullptr;
    }
    if (s.load.WorkerWakeEvent) EventClose(s.load.WorkerWakeEvent);
    s.load.WorkerWakeEvent = nullptr;
    if (s.load.ReadGateEvent) EventClose(s.load.ReadGateEvent);
    s.load.ReadGateEvent = nullptr;
    if (s.load.RingLock) LockClose(s.load.RingLock);
    s.load.RingLock = nullptr;
    return 1;
}

}  // namespace qvr
