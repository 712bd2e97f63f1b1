/*
 * Plays one stream on the wave device from opening to closing, with keys and a status line served
 * by one polling loop. PlayFile opens the stream, starts the device and then waits inside
 * TerminalReadKey on each turn, so key handling, the test for the end and the redraw follow one
 * another. Stream time is kept as base plus the device position, so a step that resets the device
 * has to move base to match. NoteVirtualFallback only sets a flag, which the next successful start
 * turns into a single message.
 */
#include "play.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qvraudio.h"
#include "status.h"
#include "stream_open.h"
#include "terminal.h"

namespace qvrplay {
namespace {

constexpr int kRefreshMs = 100;
// With no status line and no keys only the end is waited for: fewer
// wake-ups, the end noticed a quarter second late at most.
constexpr int kIdleMs = 250;
constexpr double kSeekSeconds = 10;
constexpr int kMeterPairs = 256;

const char* ChannelName(int mode) {
    switch (mode) {
        case 0: return "left";
        case 1: return "right";
        case 3: return "mix";
        default: return "stereo";
    }
}

int NextChannelMode(int mode) {  // stereo -> left -> right -> mix -> stereo
    switch (mode) {
        case 2: return 0;
        case 0: return 1;
        case 1: return 3;
        default: return 2;
    }
}

int VolumePercent() { return int(std::lround((AudioGetVolume() & 0xFFFF) * 100.0 / 0xFFFF)); }

// The percentage is scaled to 16 bits and the same value goes into both halves of the word. 50
// gives 32767, so 0x7FFF7FFF is set, and VolumePercent rounds that back to 50.
void SetVolumePercent(int percent) {
    const uint32_t v = uint32_t(std::clamp(percent, 0, 100) * 0xFFFF / 100);
    AudioSetVolume(v | (v << 16));
}

// Peak of the samples sounding now, per channel, 0..1.
void Levels(double& left, double& right) {
    static int32_t pairs[2 * kMeterPairs];
    AudioGetSnapshot(pairs, kMeterPairs);
    int32_t l = 0, r = 0;
    for (int i = 0; i < kMeterPairs; ++i) {
        l = std::max(l, std::abs(pairs[2 * i]));
        r = std::max(r, std::abs(pairs[2 * i + 1]));
    }
    // Dividing by 32768 maps the lowest 16-bit sample, -32768, to exactly 1.
    left = l / 32768.0;
    right = r / 32768.0;
}

bool fallback_untold = false;

// The device position counts from its last reset or open, in milliseconds.
double DeviceSeconds() { return AudioGetPosition() / 1000.0; }

}  // namespace

void NoteVirtualFallback(bool tell) { fallback_untold = tell; }

PlayEnd PlayFile(const std::string& path, const Options& o, bool keys, bool status, std::string& reason) {
    StreamFacts facts;
    if (!StreamOpen(path, o, true, true, facts, reason)) return PlayEnd::Failed;
    if (o.eq_given) AudioControl(28, reinterpret_cast<intptr_t>(o.eq));
    AudioControl(23, o.echo);

    const double per_byte = SecondsPerByte(facts);
    double base = facts.start_seconds;  // stream time at the device's last reset
    // base takes the position StreamSeek returns, not the one asked for, so the clock stays right
    // when a jump is held at either end.
    auto seek_to = [&](double target) { base = StreamSeek(facts, target); };

    if (!AudioPlay()) {
        AudioClose();
        reason = "the wave device cannot be started";
        return PlayEnd::Failed;
    }
    if (fallback_untold) {
        std::fprintf(stderr, "qvrplay: no sound device could be opened; playing to the virtual device\n");
        fallback_untold = false;
    }
    if (o.volume_percent >= 0) SetVolumePercent(o.volume_percent);
    if (!status && o.verbosity >= 1)
        std::fprintf(stderr, "%s: %s, %s\n", path.c_str(), FormatFacts(facts).c_str(),
                     FormatTime(facts.total_seconds).c_str());

    int channel_mode = o.channel_mode;
    bool paused = false;
    PlayEnd end = PlayEnd::Finished;
    // Read back after the optional change above, so Up and Down step from the current volume even
    // when none was given.
    int volume = VolumePercent();
    for (;;) {
        // This call is also the loop's timer, so it is made without keys too and its result
        // dropped.
        const Key key = keys ? TerminalReadKey(kRefreshMs) : (TerminalReadKey(status ? kRefreshMs : kIdleMs), Key::None);
        if (Interrupted) {
            end = PlayEnd::Quit;
            break;
        }
        const double elapsed = paused ? base : base + DeviceSeconds();
        if (key == Key::Quit) {
            end = PlayEnd::Quit;
            break;
        }
        if (key == Key::Next) {
            end = PlayEnd::Next;
            break;
        }
        if (key == Key::Space) {
            paused = !paused;
            if (paused) {
                // The elapsed time is frozen into base first, because base alone is the clock
                // while paused.
                base = elapsed;
                AudioPause(1);
            } else {
                // Resuming restarts from the current input position.
                AudioPause(0);
            }
        } else if (key == Key::Left || key == Key::Right) {
            const double target = elapsed + (key == Key::Right ? kSeekSeconds : -kSeekSeconds);
            if (paused) {
                // While paused only the input position moves, without the halt and flush of
                // StreamSeek. At 128 kbit/s a base of 100 seconds becomes byte 1,600,000.
                if (per_byte > 0) {
                    base = std::clamp(target, 0.0, std::max(0.0, facts.total_seconds - 1));
                    AudioStreamCommand(1, intptr_t(base / per_byte));
                }
            } else {
                seek_to(target);
            }
        } else if (key == Key::Up || key == Key::Down) {
            volume = std::clamp(volume + (key == Key::Up ? 5 : -5), 0, 100);
            SetVolumePercent(volume);
        } else if (key == Key::Channels && facts.mode != 3) {
            channel_mode = NextChannelMode(channel_mode);
            base = elapsed;
            AudioSetChannelMode(channel_mode);
        }
        // A paused stream is not tested for its end; leaving here keeps the initial Finished.
        if (!paused && AudioControl(1, 0) && AudioControl(24, 0)) break;
        if (status) {
            double left = 0, right = 0;
            if (!paused) Levels(left, right);
            // With a single channel sounding, or both mixed, the right meter repeats the left.
            if (channel_mode != 2 || facts.mode == 3) right = left;
            const std::string line = FormatStatusLine(facts, paused ? base : base + DeviceSeconds(), paused,
                                                      ChannelName(channel_mode), volume, left, right,
                                                      TerminalColumns());
            std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
            std::fflush(stderr);
        }
    }
    if (status) std::fprintf(stderr, "\r\x1b[K");
    AudioStop();
    AudioClose();
    return end;
}

}  // namespace qvrplay
