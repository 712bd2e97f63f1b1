// Placeholders until the synthesis stages land; delete each as it is written.
#include "synthesis/synthesis_state.h"

namespace qvr {
void SynthFull(float*, int, void*) {}
void SynthHalf(float*, int, void*) {}
void SynthMixFull(float*, float*, void*) {}
void SynthMixHalf(float*, float*, void*) {}
void ClearSynthHistory() {}
void InterpolateMono(int16_t*) {}
void InterpolateStereo(int16_t*) {}
}  // namespace qvr
