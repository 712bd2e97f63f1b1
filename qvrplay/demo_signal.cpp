// SPDX-License-Identifier: MIT
// Writes the demo tune as a 44.1 kHz stereo WAV file: a short arpeggio of
// plucked tones over a soft bass, panned across the channels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979;

// Appends the four bytes lowest first, the order RIFF fields have on any machine: 44100 (0xAC44)
// goes out as 44 AC 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Equal temperament: twelve semitones double the frequency, so -9 gives about 261.6 Hz and -33
// about 65.4 Hz.
double Note(int semitones_from_a4) { return 440.0 * std::pow(2.0, semitones_from_a4 / 12.0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.wav\n", argv[0]);
        return 2;
    }
    const int melody[] = {-9, -5, -2, 3, 7,  3, -2, -5, -7, -3, 0,  5, 8, 5,  0,  -3,
                          -4, 0,  3,  8, 12, 8, 3,  0,  -9, -5, -2, 3, 7, 10, 15, 19};
    const int bass[] = {-33, -31, -28, -33};
    const double step = 0.25;  // seconds per note
    const int steps = int(sizeof melody / sizeof melody[0]);
    // 32 notes of 0.25 s and one second for the last to ring out: 9 s, or 396900 frames.
    const size_t frames = size_t((steps * step + 1.0) * kRate);
    std::vector<double> left(frames), right(frames);
    for (int n = 0; n < steps; ++n) {
        const double f = Note(melody[n]);
        // Stays between 0.1 and 0.9, so a note is heard in both channels.
        const double pan = 0.5 + 0.4 * std::sin(n * 0.7);
        const size_t start = size_t(n * step * kRate);
        // A note rings for 1.2 s but the next starts after 0.25 s, so up to five overlap; that is
        // why samples are added, not assigned.
        for (size_t i = 0; i < size_t(1.2 * kRate) && start + i < frames; ++i) {
            const double t = double(i) / kRate;
            // The 5 ms rise keeps the start of a note from clicking.
            const double env = std::exp(-4.0 * t) * std::min(1.0, t * 200);
            const double v =
                env * (std::sin(2 * kPi * f * t) + 0.3 * std::sin(4 * kPi * f * t) + 0.1 * std::sin(6 * kPi * f * t));
            left[start + i] += 0.25 * v * (1 - pan);
            right[start + i] += 0.25 * v * pan;
        }
    }
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        // A bass note lasts eight steps, 2 s; from 8 s on the index is 4 and wraps to the first.
        const double f = Note(bass[size_t(t / (step * 8)) % 4]);
        const double b = 0.12 * std::sin(2 * kPi * f * t) * (0.6 + 0.4 * std::sin(2 * kPi * t / (step * 8)));
        left[i] += b;
        right[i] += b;
    }
    std::vector<uint8_t> out;
    const uint32_t data = uint32_t(frames * 4);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36.
    Put32(out, data + 36);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, 2);
    Put32(out, kRate);
    Put32(out, kRate * 4);
    Put16(out, 4);
    Put16(out, 16);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    Put32(out, data);
    for (size_t i = 0; i < frames; ++i) {
        // Overlapping notes may add up past 1, so the clamp comes before the conversion: 32000
        // fits in 16 bits.
        Put16(out, uint16_t(int16_t(std::lround(std::clamp(left[i], -1.0, 1.0) * 32000))));
        Put16(out, uint16_t(int16_t(std::lround(std::clamp(right[i], -1.0, 1.0) * 32000))));
    }
    FILE* f = std::fopen(argv[1], "wb");
    // Buffered bytes may fail to reach the disk until the close, so its result counts too.
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
