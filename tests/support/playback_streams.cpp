// SPDX-License-Identifier: MIT
// The real streams of the playback tests, made once per build by the encoders.
#include "support/playback_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.h"

namespace qvrtest {
namespace {

// Makes a set of encoded audio files once, in a directory that several test programs share, and
// hands out their paths. The first call of PlaybackStreamFiles runs Make, which fills in the
// paths, encodes only when the ready2 marker is absent, and then decides from the files on disk,
// not from the commands' exit statuses, whether the set is usable.
bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A shell redirection creates its target even when the command fails, so a file has to hold data
// to count.
bool NonEmpty(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

PlaybackStreams Make() {
    PlaybackStreams s;
    const std::string d = std::string(QVR_BUILD_DIR) + "/test-tmp/playback-streams";
    s.l2 = d + "/l2.mp2";
    s.l2_mono24 = d + "/l2-mono24.mp2";
    s.l3 = d + "/l3.mp3";
    s.l3_22 = d + "/l3-22.mp3";
    s.l2_long = d + "/l2-long.mp2";
    if (!SharedDir().empty()) s.l1 = VectorPath("l1-fl2.bit");
    if (!Exists(d + "/ready2")) {
        if (!HaveTool("sox") || !HaveTool("twolame") || !HaveTool("lame")) return s;
        // Several test programs may get here at once: each builds in its own
        // directory, which is moved in place whole.
        const std::string tmp = d + ".build." + std::to_string(::getpid());
        Run("rm -rf '" + tmp + "' && mkdir -p '" + tmp + "'");
        const std::string t = tmp;
        Run("sox -R -n -r 44100 -c 2 -b 16 '" + t +
            "/tune.wav' synth 1.5 sine 220-880 sine 330 remix 1 2 gain -6 2>/dev/null");
        Run("sox -R '" + t + "/tune.wav' -r 24000 -c 1 '" + t + "/tune24.wav' 2>/dev/null");
        Run("twolame --quiet -b 192 '" + t + "/tune.wav' '" + t + "/l2.mp2'");
        Run("twolame --quiet -m m -b 64 '" + t + "/tune24.wav' '" + t + "/l2-mono24.mp2'");
        Run("lame --quiet -b 128 '" + t + "/tune.wav' '" + t + "/l3.mp3'");
        Run("lame --quiet --resample 22.05 -b 64 '" + t + "/tune.wav' '" + t + "/l3-22.mp3'");
        if (HaveTool("ffmpeg"))
            Run("ffmpeg -loglevel error -y -i '" + t + "/tune.wav' -c:a mp2 -b:a 192k -f mpeg '" + t + "/system.mpg'");
        Run("for i in $(seq 20); do cat '" + t + "/l2.mp2'; done > '" + t + "/l2-long.mp2'");
        // Made after the encoding commands and before the move, so a directory with this marker
        // under the final name has been through all of them.
        Run("touch '" + t + "/ready2'");
        // With -T a non-empty target makes the move fail instead of nesting the directory inside
        // it. If the target has the marker, another program came first and this copy is dropped;
        // without the marker it is a leftover and is replaced.
        Run("mv -T '" + t + "' '" + d + "' 2>/dev/null || { test -f '" + d + "/ready2' || { rm -rf '" + d +
            "' && mv -T '" + t + "' '" + d + "'; }; }; rm -rf '" + t + "'");
    }
    if (NonEmpty(d + "/system.mpg")) s.system = d + "/system.mpg";
    s.ok = NonEmpty(s.l2) && NonEmpty(s.l2_mono24) && NonEmpty(s.l3) && NonEmpty(s.l3_22) && NonEmpty(s.l2_long);
    return s;
}

}  // namespace

const PlaybackStreams& PlaybackStreamFiles() {
    static const PlaybackStreams streams = Make();
    return streams;
}

}  // namespace qvrtest
