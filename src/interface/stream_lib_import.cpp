// The stream library's operations through its ordinal resolver.
#include "interface/stream_lib.h"

namespace qvr {

void* StreamLibImport(int ordinal) { return qvrsys_ordinal(ordinal); }

}  // namespace qvr
