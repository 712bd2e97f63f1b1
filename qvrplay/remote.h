// SPDX-License-Identifier: MIT
// -R: commands on standard input and answers on standard output in the
// generic remote-control protocol that front ends speak to console players.
#pragma once

#include <string>

#include "options.h"

namespace qvrplay {

// Runs until QUIT or the end of standard input; the exit status.
int RunRemote(const Options& options);

// One command line, for the remote loop and its tests: the verb (upper
// case, long form: "LOAD", "JUMP", ...) and the rest of the line.
struct RemoteCommand {
    std::string verb;
    std::string argument;
};
RemoteCommand ParseRemoteCommand(const std::string& line);

// A JUMP argument: "+N"/"-N" frames from here, "N" frame N, with an "s"
// seconds instead. False when it is none of these.
bool ParseJump(const std::string& text, bool& relative, bool& seconds, double& amount);

}  // namespace qvrplay
