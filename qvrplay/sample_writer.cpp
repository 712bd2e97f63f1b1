// SPDX-License-Identifier: MIT
// Sample formats, WAV headers and the libsndfile containers of conversions.
#include "sample_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>

#if QVRPLAY_HAVE_SNDFILE
#include <sndfile.h>
#endif

namespace qvrplay {
namespace {

// Turns 16-bit or float sample buffers into sound file data and settles which kind of file that
// is. ChooseContainer comes first: it picks the container from a format name or the output path
// and refuses combinations that cannot be written. For wav and raw, Pack16 or PackFloat lays
// samples out as little-endian bytes, and WavHeader builds the header from the sizes and limits of
// WavHeaderSize and WavDataLimit. The other containers take unpacked frames through SoundFileOpen,
// the two write calls and SoundFileClose, with a SoundFile carrying the state between them.
// Failures come back as a one-line reason.
struct ContainerEntry {
    const char* name;  // --format and the extension
    Container container;
};
// Names are lower case because ContainerFromName folds its input before comparing. Order matters
// for AIFF: ContainerName returns the first match, so "aiff" must stand before its alias "aif".
constexpr ContainerEntry kContainers[] = {
    {"wav", Container::Wav}, {"flac", Container::Flac}, {"aiff", Container::Aiff}, {"aif", Container::Aiff},
    {"au", Container::Au},   {"caf", Container::Caf},   {"ogg", Container::Ogg},   {"raw", Container::Raw},
};

// Stores the low 16 bits, low byte first, and drops the rest. Going byte by byte makes the result
// independent of the host's byte order and lets it land on odd addresses, as the 24-bit packing
// needs.
void Put16(unsigned char* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void Put32(unsigned char* at, uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
}

std::string Lower(std::string s) {
    // The cast keeps bytes above 0x7F from reaching tolower as negative values, for which its
    // behaviour is undefined.
    for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

// Compares with the spellings of SampleFormatName, so the two cannot drift apart. Case counts
// here, unlike in ContainerFromName: "S16" is refused. On false, format is left as it was.
bool SampleFormatFromName(const std::string& name, SampleFormat& format) {
    const SampleFormat all[] = {SampleFormat::S16, SampleFormat::S24, SampleFormat::S32, SampleFormat::F32};
    for (SampleFormat f : all)
        if (name == SampleFormatName(f)) {
            format = f;
            return true;
        }
    return false;
}

const char* SampleFormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::S16: return "s16";
        case SampleFormat::S24: return "s24";
        case SampleFormat::S32: return "s32";
        case SampleFormat::F32: return "f32";
    }
    // Reached only by a value outside the enumerators.
    return "s16";
}

int SampleBytes(SampleFormat format) {
    switch (format) {
        case SampleFormat::S16: return 2;
        case SampleFormat::S24: return 3;
        default: return 4;
    }
}

const char* ContainerName(Container c) {
    for (const ContainerEntry& e : kContainers)
        if (e.container == c) return e.name;
    return "wav";
}

const char* ContainerExtension(Container c) { return ContainerName(c); }

const char* ContainerNames() { return "wav, flac, aiff (aif), au, caf, ogg and raw"; }

bool ContainerFromName(const std::string& name, Container& c) {
    const std::string lower = Lower(name);
    for (const ContainerEntry& e : kContainers)
        if (lower == e.name) {
            c = e.container;
            return true;
        }
    return false;
}

// A non-empty format_name wins over the extension, so "take.flac" with "wav" gives WAV. The later
// checks apply to the container however it was chosen. On false, c may already have been changed,
// so only the result tells whether it counts.
bool ChooseContainer(const std::string& out_path, const std::string& format_name, SampleFormat samples, Container& c,
                     std::string& reason) {
    c = Container::Wav;
    if (!format_name.empty()) {
        if (!ContainerFromName(format_name, c)) {
            reason = "--format takes " + std::string(ContainerNames()) + ", not '" + format_name + "'";
            return false;
        }
    } else if (out_path != "-") {
        const size_t slash = out_path.rfind('/');
        const size_t dot = out_path.rfind('.');
        // A dot counts only inside the last path component, not as its first character after a
        // slash, and with something behind it. "dir.d/take", "out/.flac" and "take." therefore
        // have no extension and stay WAV, while "a.b.flac" gives "flac".
        const bool has_extension =
            dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) && dot + 1 < out_path.size();
        if (has_extension && !ContainerFromName(out_path.substr(dot + 1), c)) {
            reason = "qvrplay writes " + std::string(ContainerNames()) + " files, not ." + out_path.substr(dot + 1) +
                     " (--format chooses one for any name)";
            return false;
        }
    }
    std::string upper = ContainerName(c);
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (!ContainerIsOwn(c) && !SoundFileAvailable()) {
        reason = "this qvrplay is built without libsndfile: it writes WAV and raw only, not " + upper;
        return false;
    }
    if (!ContainerIsOwn(c) && out_path == "-") {
        reason = upper + " is written to a file; standard output takes wav or raw";
        return false;
    }
    // Only FLAC is checked against the sample format here; other pairings are left to
    // sf_format_check in SoundFileOpen.
    if (c == Container::Flac && (samples == SampleFormat::S32 || samples == SampleFormat::F32)) {
        reason = std::string("FLAC holds samples of at most 24 bits, not ") + SampleFormatName(samples);
        return false;
    }
    return true;
}

void Pack16(SampleFormat format, const int16_t* in, size_t samples, unsigned char* out) {
    switch (format) {
        case SampleFormat::S16:
            for (size_t i = 0; i < samples; ++i) Put16(out + 2 * i, uint16_t(in[i]));
            break;
        case SampleFormat::S24:
            for (size_t i = 0; i < samples; ++i) {
                // The sample becomes the upper two of three bytes, which multiplies it by 256: -2
                // (0xFFFE) is stored as 00 FE FF, which is -512 in 24 bits.
                out[3 * i] = 0;
                Put16(out + 3 * i + 1, uint16_t(in[i]));
            }
            break;
        case SampleFormat::S32:
            // A multiplication rather than a shift, since left-shifting a negative value was
            // undefined before C++20. The extreme, -32768 * 65536, is -2147483648 and just fits.
            for (size_t i = 0; i < samples; ++i) Put32(out + 4 * i, uint32_t(int32_t(in[i]) * 65536));
            break;
        case SampleFormat::F32:
            for (size_t i = 0; i < samples; ++i) {
                // Dividing by a power of two loses nothing in a float: 16384 gives 0.5 and -32768
                // gives -1.0.
                const float v = float(in[i]) / 32768.0f;
                uint32_t bits;
                std::memcpy(&bits, &v, sizeof bits);
                Put32(out + 4 * i, bits);
            }
            break;
    }
}

void PackFloat(SampleFormat format, const float* in, size_t samples, unsigned char* out) {
    // Works in double because the 32-bit upper bound, 2147483647, has no exact float. The positive
    // side ends one step short of full scale: for s16, 1.0 scales to 32768 and is clipped to
    // 32767, while -1.0 gives -32768. NaN becomes silence, as clamp would pass it on and
    // converting it to an integer is undefined.
    auto scaled = [](float v, double full) {
        const double s = std::nearbyint(double(v) * full);
        return std::isnan(s) ? 0.0 : std::clamp(s, -full, full - 1);
    };
    for (size_t i = 0; i < samples; ++i) switch (format) {
            case SampleFormat::S16: Put16(out + 2 * i, uint16_t(int16_t(scaled(in[i], 32768.0)))); break;
            case SampleFormat::S24: {
                const uint32_t v = uint32_t(int32_t(scaled(in[i], 8388608.0)));
                out[3 * i] = uint8_t(v);
                // Shifting by 8 leaves the middle and top bytes in the low 16 bits; the sign
                // copies above them are dropped by Put16. For 0.5 the value is 0x400000, stored as
                // 00 00 40.
                Put16(out + 3 * i + 1, uint16_t(v >> 8));
                break;
            }
            case SampleFormat::S32: Put32(out + 4 * i, uint32_t(int32_t(scaled(in[i], 2147483648.0)))); break;
            case SampleFormat::F32: {
                uint32_t bits;
                std::memcpy(&bits, &in[i], sizeof bits);
                Put32(out + 4 * i, bits);
                break;
            }
        }
}

// Each size is 12 bytes of RIFF and WAVE, 8 plus the fmt body, and 8 for the data chunk's own
// header: 12 + 24 + 8 = 44 for s16. f32 adds a 12-byte fact chunk. WavHeader's layout must add up
// to the same numbers.
size_t WavHeaderSize(SampleFormat f) {
    switch (f) {
        case SampleFormat::S16: return 44;
        case SampleFormat::F32: return 58;  // fmt of 18 bytes, then a fact chunk
        default: return 68;                 // fmt of 40 bytes: WAVE_FORMAT_EXTENSIBLE
    }
}

long long WavDataLimit(SampleFormat format) {
    // The RIFF size field is 32 bits and counts everything after its own first 8 bytes, so the
    // rest of the header comes off the maximum: for s16, 4294967295 - 36 = 4294967259.
    const long long riff_most = 0xFFFFFFFFLL - (static_cast<long long>(WavHeaderSize(format)) - 8);
    // Formats whose data may be odd keep room for the pad byte.
    return format == SampleFormat::S16 ? riff_most : riff_most - 1;
}

// Fills h from the start and needs room for WavHeaderSize(format) bytes. Fields shared by the
// formats are written first, then the switch adds the fmt size, the format tag and any extra
// fields, and moves the data chunk to its place.
size_t WavHeader(unsigned char* h, SampleFormat format, int channels, int rate, long long data_bytes) {
    const size_t size = WavHeaderSize(format);
    const int bytes = SampleBytes(format);
    // Beyond what RIFF can say, the most whole sample frames it can.
    const long long block = std::max(1LL, 1LL * channels * bytes);
    // A negative length becomes 0. For s24 stereo the block is 6 bytes, so the limit 4294967234 is
    // cut to 4294967232 and the size never ends inside a frame.
    const uint32_t data = uint32_t(std::clamp(data_bytes, 0LL, WavDataLimit(format) / block * block));
    std::memcpy(h, "RIFF\0\0\0\0WAVEfmt ", 16);
    // RIFF pads chunks to even length, and the pad byte counts here but not in the data chunk's
    // own size. One mono s24 frame has 3 data bytes, giving 60 + 3 + 1 = 64.
    Put32(h + 4, uint32_t(size - 8) + data + (data & 1));
    Put16(h + 22, uint32_t(channels));
    Put32(h + 24, uint32_t(rate));
    Put32(h + 28, uint32_t(rate * channels * bytes));
    Put16(h + 32, uint32_t(channels * bytes));
    Put16(h + 34, uint32_t(8 * bytes));
    unsigned char* at = h + 36;
    switch (format) {
        case SampleFormat::S16:
            Put32(h + 16, 16);
            Put16(h + 20, 1);  // WAVE_FORMAT_PCM
            break;
        case SampleFormat::F32:
            Put32(h + 16, 18);
            Put16(h + 20, 3);  // WAVE_FORMAT_IEEE_FLOAT
            // The length of the fmt extension: none. These two bytes are what makes the fmt body
            // 18 bytes instead of 16.
            Put16(h + 36, 0);
            std::memcpy(h + 38, "fact", 4);
            Put32(h + 42, 4);
            // The fact chunk holds sample frames, not bytes: 800 bytes of stereo f32 are 800 / 8 =
            // 100.
            Put32(h + 46, data / uint32_t(channels * bytes));
            at = h + 50;
            break;
        default: {
            // WAVE_FORMAT_EXTENSIBLE, the PCM subformat, every bit valid, the speakers of mono and stereo.
            static const unsigned char kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            Put32(h + 16, 40);
            Put16(h + 20, 0xFFFE);
            // The extension's length: 2 bytes of valid bits, 4 of speaker mask and 16 of GUID.
            Put16(h + 36, 22);
            Put16(h + 38, uint32_t(8 * bytes));
            Put32(h + 40, channels == 1 ? 0x4 : 0x3);
            std::memcpy(h + 44, kPcmGuid, sizeof kPcmGuid);
            at = h + 60;
            break;
        }
    }
    std::memcpy(at, "data", 4);
    Put32(at + 4, data);
    return size;
}

#if QVRPLAY_HAVE_SNDFILE

// Owned by the caller from a successful SoundFileOpen until SoundFileClose. The path is kept only
// for error messages.
struct SoundFile {
    SNDFILE* file = nullptr;
    std::string path;
};

bool SoundFileAvailable() { return true; }

SoundFile* SoundFileOpen(const std::string& path, Container c, SampleFormat format, int channels, int rate,
                         const SoundTags& tags, std::string& reason) {
    // FLAC has no case below and relies on this start value. Wav and Raw would fall through to it
    // as well, so they must not be passed here.
    int major = SF_FORMAT_FLAC;
    switch (c) {
        case Container::Aiff: major = SF_FORMAT_AIFF; break;
        case Container::Au: major = SF_FORMAT_AU; break;
        case Container::Caf: major = SF_FORMAT_CAF; break;
        case Container::Ogg: major = SF_FORMAT_OGG; break;
        default: break;
    }
    // Ogg is encoded as Vorbis whatever the sample format, so format only matters for the other
    // containers.
    const int sub = c == Container::Ogg           ? SF_FORMAT_VORBIS
                    : format == SampleFormat::S24 ? SF_FORMAT_PCM_24
                    : format == SampleFormat::S32 ? SF_FORMAT_PCM_32
                    : format == SampleFormat::F32 ? SF_FORMAT_FLOAT
                                                  : SF_FORMAT_PCM_16;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = major | sub;
    // Asked before the file is opened, because O_TRUNC would empty an existing file even when the
    // combination is then refused.
    if (!sf_format_check(&info)) {
        reason = std::string("libsndfile does not write ") + ContainerName(c) + " with " + SampleFormatName(format) +
                 " samples at " + std::to_string(rate) + " Hz";
        return nullptr;
    }
    // Opened here, so that a refusal reads as every other output's.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        reason = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    // SF_TRUE hands the descriptor over: sf_close closes it too, which is why SoundFile keeps
    // none.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file) {
        // Without a handle, libsndfile reports its last open error through a null argument.
        reason = "cannot write " + path + ": " + sf_strerror(nullptr);
        close(fd);
        return nullptr;
    }
    // Integer files clip what lies beyond full scale instead of wrapping it.
    if (sub != SF_FORMAT_FLOAT && sub != SF_FORMAT_VORBIS) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Tags go in before the first samples (FLAC and Ogg write them in their headers); formats without a
    // place for one refuse it, which is no failure.
    const std::pair<int, const std::string*> strings[] = {{SF_STR_TITLE, &tags.title},
                                                          {SF_STR_ARTIST, &tags.artist},
                                                          {SF_STR_ALBUM, &tags.album},
                                                          {SF_STR_DATE, &tags.year},
                                                          {SF_STR_TRACKNUMBER, &tags.track}};
    for (const auto& [type, text] : strings)
        if (!text->empty()) sf_set_string(file, type, text->c_str());
    return new SoundFile{file, path};
}

bool SoundFileWrite16(SoundFile* f, const int16_t* frames, size_t count, std::string& reason) {
    // The count is in frames, each with one value per channel: 1000 stereo frames read 2000
    // values. A short write counts as a failure.
    if (sf_writef_short(f->file, frames, sf_count_t(count)) == sf_count_t(count)) return true;
    reason = "cannot write " + f->path + ": " + sf_strerror(f->file);
    return false;
}

bool SoundFileWriteFloat(SoundFile* f, const float* frames, size_t count, std::string& reason) {
    if (sf_writef_float(f->file, frames, sf_count_t(count)) == sf_count_t(count)) return true;
    reason = "cannot write " + f->path + ": " + sf_strerror(f->file);
    return false;
}

// Null is accepted and succeeds, so a failed open needs no special case. Otherwise f is gone
// afterwards whatever the result. The result matters even when all writes succeeded, since closing
// can still write buffered data and header fields.
bool SoundFileClose(SoundFile* f, std::string& reason) {
    if (!f) return true;
    const int error = sf_close(f->file);
    // The handle no longer exists after sf_close, so the text comes from the returned code and not
    // from sf_strerror on the file.
    if (error) reason = "cannot write " + f->path + ": " + sf_error_number(error);
    delete f;
    return error == 0;
}

#else

struct SoundFile {};

// ChooseContainer reads this to refuse such containers before anything is opened.
bool SoundFileAvailable() { return false; }

SoundFile* SoundFileOpen(const std::string&, Container, SampleFormat, int, int, const SoundTags&, std::string& reason) {
    reason = "this qvrplay is built without libsndfile";
    return nullptr;
}
bool SoundFileWrite16(SoundFile*, const int16_t*, size_t, std::string&) { return false; }
bool SoundFileWriteFloat(SoundFile*, const float*, size_t, std::string&) { return false; }
// True, matching what the libsndfile build returns for a null file.
bool SoundFileClose(SoundFile*, std::string&) { return true; }

#endif

}  // namespace qvrplay
