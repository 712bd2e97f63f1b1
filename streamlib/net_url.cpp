// SPDX-License-Identifier: MIT
// Which names are internet streams, whatever the build fetches them with.
#include <cctype>

#include "net_source.h"

namespace qvr::sys {

bool NetHasPrefix(const char* s, const char* prefix) {
    for (; *prefix; ++s, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*s)) != *prefix) return false;
    return true;
}

bool NetIsUrl(const char* name) { return name && (NetHasPrefix(name, "http://") || NetHasPrefix(name, "https://")); }

}  // namespace qvr::sys
