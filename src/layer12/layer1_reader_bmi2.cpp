// SPDX-License-Identifier: MIT
// The Layer I code reader built for BMI2: its shifts by a variable count
// take no fixed register, which this loop of shifts is made of.
#include "layer12/layer12_readers.h"

namespace qvr {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("bmi2"))) void Layer1ReadCodesBmi2(BitReader& in, Layer12State& l, const Layer1BlockPlan& p,
                                                         int nch, int bound) {
    Layer1ReadCodesBody(in, l, p, nch, bound);
}
#else
void Layer1ReadCodesBmi2(BitReader& in, Layer12State& l, const Layer1BlockPlan& p, int nch, int bound) {
    Layer1ReadCodesPlain(in, l, p, nch, bound);
}
#endif

}  // namespace qvr
