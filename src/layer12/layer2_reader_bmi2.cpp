// SPDX-License-Identifier: MIT
// The Layer II code reader built for BMI2: its shifts by a variable count
// take no fixed register, which this loop of shifts is made of.
#include "layer12/layer12_readers.h"

namespace qvr {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("bmi2"))) void Layer2ReadCodesBmi2(BitReader& in, Layer12State& l, const Layer2GranulePlan& p,
                                                         const Layer12Shape& f) {
    Layer2ReadCodesBody(in, l, p, f);
}
#else
void Layer2ReadCodesBmi2(BitReader& in, Layer12State& l, const Layer2GranulePlan& p, const Layer12Shape& f) {
    Layer2ReadCodesPlain(in, l, p, f);
}
#endif

}  // namespace qvr
