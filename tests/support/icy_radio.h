// SPDX-License-Identifier: MIT
// The test radio (tests/support/icy_server.py) over one file, on the
// loopback, for as long as the object lives.
#pragma once

#include <sys/types.h>

#include <string>

namespace qvrtest {

class Radio {
public:
    explicit Radio(const std::string& file);
    ~Radio();
    Radio(const Radio&) = delete;
    Radio& operator=(const Radio&) = delete;
    int port() const { return port_; }  // 0 when the server did not start
    // http://127.0.0.1:PORT/path: radio (ICY titles), plain, moved, stall, missing.
    std::string Url(const std::string& path) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qvrtest
