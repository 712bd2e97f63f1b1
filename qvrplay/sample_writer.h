// SPDX-License-Identifier: MIT
// What a conversion writes: the sample format (-e), the container the output
// name or --format picks, WAV headers of each format, and the containers
// written through libsndfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvrplay {

// mpg123's letters. Samples wider than 16 bits come from the 16-bit PCM the
// library gives, widened exactly; a form that delivers float samples hands
// them to PackFloat and SoundFileWriteFloat instead.
enum class SampleFormat { S16, S24, S32, F32 };
bool SampleFormatFromName(const std::string& name, SampleFormat& format);
const char* SampleFormatName(SampleFormat format);
int SampleBytes(SampleFormat format);

enum class Container { Wav, Raw, Flac, Aiff, Au, Caf, Ogg };
const char* ContainerName(Container c);
// The list a refusal names: "wav, flac, aiff (aif), au, caf, ogg, raw".
const char* ContainerNames();
bool ContainerFromName(const std::string& name, Container& c);  // --format, or an extension without its dot
// The container of -w: --format when given, else the extension (WAV for "-"
// and for names without one). false with a one-line reason when it is
// unknown, not built in, or cannot hold the samples or go to a pipe.
bool ChooseContainer(const std::string& out_path, const std::string& format_name, SampleFormat samples, Container& c,
                     std::string& reason);
// The extension a container's files get (batch names).
const char* ContainerExtension(Container c);
// Written by qvrplay itself (else by libsndfile).
inline bool ContainerIsOwn(Container c) { return c == Container::Wav || c == Container::Raw; }

// Little-endian samples into out (samples * SampleBytes bytes). From 16 bits
// the wider integers are shifted and float is divided by 32768, exactly;
// from float (full scale 1.0) the integers are rounded and clipped, and f32
// keeps what lies beyond full scale.
void Pack16(SampleFormat format, const int16_t* in, size_t samples, unsigned char* out);
void PackFloat(SampleFormat format, const float* in, size_t samples, unsigned char* out);

// A WAV header for data_bytes of samples: 44 bytes of PCM for s16 (as
// always), WAVE_FORMAT_EXTENSIBLE for s24 and s32, IEEE float with its fact
// chunk for f32. Returns its size (at most kWavHeaderMost).
constexpr size_t kWavHeaderMost = 80;
// The bytes of the header WavHeader writes for the format: where the data starts.
size_t WavHeaderSize(SampleFormat format);
size_t WavHeader(unsigned char* h, SampleFormat format, int channels, int rate, long long data_bytes);
// The most data bytes a WAV file of this format can describe.
long long WavDataLimit(SampleFormat format);

// A file written through libsndfile.
struct SoundTags {
    std::string title, artist, album, year, track;
};
struct SoundFile;
// Whether the build has libsndfile (else only WAV and raw are written).
bool SoundFileAvailable();
SoundFile* SoundFileOpen(const std::string& path, Container c, SampleFormat format, int channels, int rate,
                         const SoundTags& tags, std::string& reason);
bool SoundFileWrite16(SoundFile* f, const int16_t* frames, size_t count, std::string& reason);
bool SoundFileWriteFloat(SoundFile* f, const float* frames, size_t count, std::string& reason);
// Closes and frees f; false when finishing the file failed.
bool SoundFileClose(SoundFile* f, std::string& reason);

}  // namespace qvrplay
