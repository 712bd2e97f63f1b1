// The ALSA backend: a named PCM ("default" or any other) played with blocking
// writes from the device thread.
#include "platform/wave_out_backend.h"

#if 1

namespace qvr {
const WaveBackend* const kAlsaBackend = nullptr;
int AlsaSelect(const char*) { return 0; }
const char* AlsaSelectedName() { return ""; }
}  // namespace qvr

#else
#error not yet
#endif
