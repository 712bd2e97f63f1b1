// SPDX-License-Identifier: MIT
// The ordinal table: what qvraudio_ordinal() hands a host for 61..83.
#include "interface/entry_points.h"

#include "qvraudio.h"

namespace qvr {
namespace {

// Each slot takes its entry point as the header's type for that ordinal, so
// an entry point whose signature differs from the header's cast does not
// compile.
template <typename HeaderFn, HeaderFn Entry>
void* OrdinalSlot() {
    // A function address converts to HeaderFn only when the signatures agree, so the check is over
    // by this point and the type can be dropped. The caller must cast back to the same header type
    // before calling.
    return reinterpret_cast<void*>(Entry);
}

// Position is the only link to the ordinal: 61 sits at index 0, 70 at index 9 and 83 at index 22.
// The type check does not catch a swap of two entry points with equal signatures, such as
// AudioStop and AudioClose, so keep the order when editing.
void* const kOrdinalTable[23] = {
    OrdinalSlot<::QvrAudioSetChannelModeFn, &AudioSetChannelMode>(),          // 61
    OrdinalSlot<::QvrAudioInitialiseFn, &AudioInitialise>(),                  // 62
    OrdinalSlot<::QvrAudioStopFn, &AudioStop>(),                              // 63
    OrdinalSlot<::QvrAudioPlayFn, &AudioPlay>(),                              // 64
    OrdinalSlot<::QvrAudioStreamCommandFn, &AudioStreamCommand>(),            // 65
    OrdinalSlot<::QvrAudioGetPositionFn, &AudioGetPosition>(),                // 66
    OrdinalSlot<::QvrAudioOpenStreamFn, &AudioOpenStream>(),                  // 67
    OrdinalSlot<::QvrAudioCloseFn, &AudioClose>(),                            // 68
    OrdinalSlot<::QvrAudioResetStreamFn, &AudioResetStream>(),                // 69
    OrdinalSlot<::QvrAudioAttachSystemStreamFn, &AudioAttachSystemStream>(),  // 70
    OrdinalSlot<::QvrAudioFlushFn, &AudioFlush>(),                            // 71
    OrdinalSlot<::QvrAudioHaltFn, &AudioHalt>(),                              // 72
    OrdinalSlot<::QvrAudioCheckDeviceFn, &AudioCheckDevice>(),                // 73
    OrdinalSlot<::QvrAudioPauseFn, &AudioPause>(),                            // 74
    OrdinalSlot<::QvrAudioGetVolumeFn, &AudioGetVolume>(),                    // 75
    OrdinalSlot<::QvrAudioSetVolumeFn, &AudioSetVolume>(),                    // 76
    OrdinalSlot<::QvrAudioWaitForDecoderFn, &AudioWaitForDecoder>(),          // 77
    OrdinalSlot<::QvrAudioScheduleBufferFn, &AudioScheduleBuffer>(),          // 78
    OrdinalSlot<::QvrAudioSetRateModeFn, &AudioSetRateMode>(),                // 79
    OrdinalSlot<::QvrAudioSetFlagFn, &AudioSetFlag>(),                        // 80
    OrdinalSlot<::QvrAudioGetBitRateFn, &AudioGetBitRate>(),                  // 81
    OrdinalSlot<::QvrAudioControlFn, &AudioControl>(),                        // 82
    OrdinalSlot<::QvrAudioGetSnapshotFn, &AudioGetSnapshot>(),                // 83
};

}  // namespace
}  // namespace qvr

// The pointer comes back untyped, so the host picks the function type that belongs to the ordinal
// it asked for.
extern "C" QVRAUDIO_API void* qvraudio_ordinal(int ordinal) {
    // Both ends are tested before the subtraction, since 60 would index -1 and 84 would index 23,
    // one past the last slot. A host gets null for these.
    if (ordinal < 61 || ordinal > 83) return nullptr;
    return qvr::kOrdinalTable[ordinal - 61];
}
