// The ordinal table: what qvraudio_ordinal() hands a host for 61..83.
#include "interface/entry_points.h"

#include "qvraudio.h"

namespace qvr {
namespace {

void* const kOrdinalTable[23] = {
    reinterpret_cast<void*>(&AudioSetChannelMode),      // 61
    reinterpret_cast<void*>(&AudioInitialise),          // 62
    reinterpret_cast<void*>(&AudioStop),                // 63
    reinterpret_cast<void*>(&AudioPlay),                // 64
    reinterpret_cast<void*>(&AudioStreamCommand),       // 65
    reinterpret_cast<void*>(&AudioGetPosition),         // 66
    reinterpret_cast<void*>(&AudioOpenStream),          // 67
    reinterpret_cast<void*>(&AudioClose),               // 68
    reinterpret_cast<void*>(&AudioResetStream),         // 69
    reinterpret_cast<void*>(&AudioAttachSystemStream),  // 70
    reinterpret_cast<void*>(&AudioFlush),               // 71
    reinterpret_cast<void*>(&AudioHalt),                // 72
    reinterpret_cast<void*>(&AudioCheckDevice),         // 73
    reinterpret_cast<void*>(&AudioPause),               // 74
    reinterpret_cast<void*>(&AudioGetVolume),           // 75
    reinterpret_cast<void*>(&AudioSetVolume),           // 76
    reinterpret_cast<void*>(&AudioWaitForDecoder),      // 77
    reinterpret_cast<void*>(&AudioScheduleBuffer),      // 78
    reinterpret_cast<void*>(&AudioSetRateMode),         // 79
    reinterpret_cast<void*>(&AudioSetFlag),             // 80
    reinterpret_cast<void*>(&AudioGetBitRate),          // 81
    reinterpret_cast<void*>(&AudioControl),             // 82
    reinterpret_cast<void*>(&AudioGetSnapshot),         // 83
};

}  // namespace
}  // namespace qvr

extern "C" QVRAUDIO_API void* qvraudio_ordinal(int ordinal) {
    if (ordinal < 61 || ordinal > 83) return nullptr;
    return qvr::kOrdinalTable[ordinal - 61];
}
