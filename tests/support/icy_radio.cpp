// SPDX-License-Identifier: MIT
// The test radio: icy_server.py started on a free loopback port, stopped
// with the object.
#include "support/icy_radio.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace qvrtest {

// Runs the test radio as a child process whose standard output is a pipe; the constructor blocks
// until the first line, the port number, arrives or the pipe closes.
Radio::Radio(const std::string& file) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const std::string script = QVR_SOURCE_DIR "/tests/support/icy_server.py";
        execlp("python3", "python3", script.c_str(), file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without this the parent would hold a write end itself and never see end of file if the child
    // died silently.
    close(out[1]);
    char line[32] = {};
    FILE* f = fdopen(out[0], "r");
    if (f && std::fgets(line, sizeof line, f)) port_ = std::atoi(line);
    if (f) std::fclose(f);
}

Radio::~Radio() {
    // Also keeps kill from getting -1, which would signal every process it may.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string Radio::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

}  // namespace qvrtest
