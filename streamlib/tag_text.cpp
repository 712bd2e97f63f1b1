// SPDX-License-Identifier: MIT
// Tag text. Every size comes from the file, so each is checked against the
// tag that holds it, and text is rebuilt as valid UTF-8 whatever it held.
#include "tag_text.h"

#include "replay_gain.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qvr::sys {
namespace {

// Fills the text fields of a QvrsysFacts from ID3v2 frames, the 128-byte ID3v1 block and RIFF INFO
// items. Stored bytes, read through Id3Read or passed in by the caller, go through TagDecodeText,
// which turns them into code points, and Utf8Put, which writes them as UTF-8; TagSet then closes
// the field. Sources share the same fields and in general leave one that already holds text alone,
// so the order of calls decides which source wins. That test looks at a field's first byte, so the
// fields must be empty strings before the first call. TXXX and RVA2 frames go to the replay gain
// parsers instead.
constexpr size_t kId3HeaderBytes = 10;
// Bytes of one frame read for its text; the rest of a longer frame is passed over.
constexpr size_t kFrameTextMax = 4096;

// The genres of ID3v1, by number (also used by ID3v2's "(n)" references).
constexpr const char* kGenres[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
};
constexpr size_t kGenreCount = sizeof kGenres / sizeof kGenres[0];
// The position in the list is the genre number, so an entry added or dropped would shift the names
// after it. This catches a changed count, but not two entries that have swapped places.
static_assert(kGenreCount == 80);

enum TagField { kTitle, kArtist, kAlbum, kYear, kTrack, kGenre, kComment, kNoField };

struct TagFrameId {
    const char* v3;  // ID3v2.3 and 2.4
    const char* v2;  // ID3v2.2
    TagField field;
};
// TYER and TDRC both feed the year, and whichever gives text first keeps it. The "---" cannot
// match a 2.2 frame, because TagIdValid turns down an id with a dash before the table is searched.
constexpr TagFrameId kFrameIds[] = {
    {"TIT2", "TT2", kTitle}, {"TPE1", "TP1", kArtist}, {"TALB", "TAL", kAlbum}, {"TYER", "TYE", kYear},
    {"TDRC", "---", kYear},  {"TRCK", "TRK", kTrack},  {"TCON", "TCO", kGenre}, {"COMM", "COM", kComment},
};

// A borrowed view of one text field; the capacity includes the closing NUL.
struct TagSlot {
    char* text;
    size_t cap;
};

// Anything not named here, kNoField included, lands on the comment field, so callers must rule out
// kNoField first.
TagSlot TagSlotOf(QvrsysFacts* f, TagField field) {
    switch (field) {
        case kTitle: return {f->title, sizeof f->title};
        case kArtist: return {f->artist, sizeof f->artist};
        case kAlbum: return {f->album, sizeof f->album};
        case kYear: return {f->year, sizeof f->year};
        case kTrack: return {f->track, sizeof f->track};
        case kGenre: return {f->genre, sizeof f->genre};
        default: return {f->comment, sizeof f->comment};
    }
}

uint32_t TagBig32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
// Seven bits count in each byte: 00 00 02 01 is 2 * 128 + 1 = 257. Top bits are not masked off, so
// callers test for them before relying on the result.
uint32_t TagSyncSafe(const uint8_t* p) {
    return uint32_t(p[0]) << 21 | uint32_t(p[1]) << 14 | uint32_t(p[2]) << 7 | p[3];
}

// UTF-8 written into a fixed field: controls, and the characters that
// reorder or break a line, become spaces (the text ends up on terminals),
// outer spaces are dropped, and a character that does not
// fit whole ends the text.
struct Utf8Out {
    char* dst;
    size_t cap;
    size_t n = 0;
    size_t kept = 0;  // length without trailing spaces
    bool full = false;
};

// Appends one code point, or nothing once the field is full. Invariant: n stays below cap, and
// kept never exceeds n, so writing a NUL at kept is within the field.
void Utf8Put(Utf8Out& o, uint32_t c) {
    if (o.full) return;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = ' ';
    if (c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069))
        c = ' ';
    // A byte-order mark in the middle of text has no visible form, so it is dropped rather than
    // turned into a space.
    if (c == 0xFEFF) return;
    // Surrogates and values past U+10FFFF have no valid UTF-8 form. Lone UTF-16 surrogates from
    // TagDecodeText end up here.
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
    if (c == ' ' && o.n == 0) return;
    char b[4];
    size_t k;
    if (c < 0x80) {
        b[0] = char(c), k = 1;
    } else if (c < 0x800) {
        b[0] = char(0xC0 | c >> 6), b[1] = char(0x80 | (c & 0x3F)), k = 2;
    } else if (c < 0x10000) {
        b[0] = char(0xE0 | c >> 12), b[1] = char(0x80 | ((c >> 6) & 0x3F)), b[2] = char(0x80 | (c & 0x3F)), k = 3;
    } else {
        b[0] = char(0xF0 | c >> 18), b[1] = char(0x80 | ((c >> 12) & 0x3F)), b[2] = char(0x80 | ((c >> 6) & 0x3F));
        b[3] = char(0x80 | (c & 0x3F)), k = 4;
    }
    // The >= keeps one byte for the NUL: with cap 8 and n 6, a one-byte character still fits, a
    // two-byte one does not. Setting full stops a later, shorter character from being added after
    // the one left out.
    if (o.n + k >= o.cap) {
        o.full = true;
        return;
    }
    std::memcpy(o.dst + o.n, b, k);
    o.n += k;
    if (c != ' ') o.kept = o.n;
}

void Utf8PutAscii(Utf8Out& o, const char* s) {
    while (*s) Utf8Put(o, uint8_t(*s++));
}

// One UTF-8 character from p[0, n): its code point (U+FFFD for a bad
// sequence) and its length.
uint32_t Utf8Decode(const uint8_t* p, size_t n, size_t* len) {
    *len = 1;
    const uint8_t b = p[0];
    if (b < 0x80) return b;
    size_t k = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (k == 0 || k > n) return 0xFFFD;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four.
    uint32_t c = b & (0x7F >> k);
    for (size_t i = 1; i < k; ++i) {
        // The length is still 1 on this path, so the caller resumes at the very next byte and a
        // good character after a broken one is not lost.
        if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (p[i] & 0x3F);
    }
    // The smallest code point for each length. A smaller one is an overlong form: E0 80 80 would
    // decode to 0, which needs no three bytes, and is refused.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[k]) return 0xFFFD;
    *len = k;
    return c;
}

// Text of encoding `enc` (0 Latin-1, 1 UTF-16 with byte-order mark, 2
// UTF-16BE, 3 UTF-8). The strings of a list, separated by NUL, are joined
// with " / ".
void TagDecodeText(int enc, const uint8_t* p, size_t n, Utf8Out& o) {
    // A NUL only notes that a separator is due; it is written when another character follows.
    // Closing NULs therefore add nothing, a run of them gives one separator, and leading ones are
    // ignored.
    bool separate = false;
    auto put = [&](uint32_t c) {
        if (c == 0) {
            separate = o.n > 0;
            return;
        }
        if (separate) Utf8PutAscii(o, " / ");
        separate = false;
        Utf8Put(o, c);
    };
    if (enc == 0) {
        for (size_t i = 0; i < n; ++i) put(p[i]);
        return;
    }
    if (enc == 3) {
        for (size_t i = 0, len = 0; i < n; i += len) put(Utf8Decode(p + i, n - i, &len));
        return;
    }
    // UTF-16 with no byte-order mark is read as little-endian, unless the encoding is 2.
    bool big = enc == 2;
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint32_t u = big ? uint32_t(p[i]) << 8 | p[i + 1] : uint32_t(p[i + 1]) << 8 | p[i];
        if (u == 0xFEFF) continue;
        // A mark that reads as FFFE means the byte order is the other one. This is tested
        // throughout the text, since each string of a list may carry its own mark.
        if (u == 0xFFFE) {
            big = !big;
            continue;
        }
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
            uint32_t l = big ? uint32_t(p[i + 2]) << 8 | p[i + 3] : uint32_t(p[i + 3]) << 8 | p[i + 2];
            if (l >= 0xDC00 && l < 0xE000) {
                // D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5. The extra step of 2
                // passes over the low half; the loop adds its own for the high half.
                put(0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
                i += 2;
                continue;
            }
        }
        put(u);
    }
}

}  // namespace

// Returns the offset just past the first string's terminator, or n when there is none. For the
// UTF-16 encodings the NUL must be a whole aligned pair: in 41 00 00 42, the two zero bytes in the
// middle belong to different characters.
size_t TagStringEnd(int enc, const uint8_t* p, size_t n) {
    if (enc == 0 || enc == 3) {
        const void* z = std::memchr(p, 0, n);
        return z ? size_t(static_cast<const uint8_t*>(z) - p) + 1 : n;
    }
    for (size_t i = 0; i + 1 < n; i += 2)
        if (p[i] == 0 && p[i + 1] == 0) return i + 2;
    return n;
}

namespace {

// Replaces whatever the slot held. Ending the text at kept rather than n is what drops trailing
// spaces; text with nothing to keep leaves an empty string.
void TagSet(TagSlot slot, int enc, const uint8_t* p, size_t n) {
    Utf8Out o{slot.text, slot.cap};
    TagDecodeText(enc, p, n, o);
    slot.text[o.kept] = 0;
}

// A number of one to three digits, or -1.
long TagGenreNumber(std::string_view s) {
    if (s.empty() || s.size() > 3) return -1;
    long v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return -1;
        v = v * 10 + (ch - '0');
    }
    return v;
}

// A genre as written: a name, a number, or a "(n)" reference with an
// optional name after it; numbers become ID3v1 names.
void TagSetGenre(TagSlot slot, int enc, const uint8_t* p, size_t n) {
    char raw[64];
    // Decoded to UTF-8 first, so the parsing below works on plain characters whatever the tag's
    // encoding was.
    TagSet({raw, sizeof raw}, enc, p, n);
    const char* name = raw;
    long number = -1;
    // A second parenthesis right after the first means the text is not a reference.
    const char* close = raw[0] == '(' && raw[1] != '(' ? std::strchr(raw, ')') : nullptr;
    // "(17)Hard" takes the written name "Hard"; "(17)" alone goes on to the number and becomes
    // "Rock", as does a bare "17".
    if (close && close[1]) {
        name = close + 1;
    } else if (close) {
        const std::string_view ref(raw + 1, size_t(close - raw - 1));
        if (ref == "RX")
            name = "Remix";
        else if (ref == "CR")
            name = "Cover";
        else
            number = TagGenreNumber(ref);
    } else {
        number = TagGenreNumber(raw);
    }
    // A number outside the table leaves name on the raw text, so "(200)" is shown as written.
    if (number >= 0 && size_t(number) < kGenreCount) name = kGenres[number];
    TagSet(slot, 3, reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

// A forward reader over the bytes of a tag, undoing unsynchronisation
// (FF 00 read as FF) when asked.
struct Id3Reader {
    // Positions are file offsets of stored bytes. The after_ff flag lives in the reader because an
    // FF may end one read and its 00 begin the next.
    FileSource* f;
    uint64_t at, end;
    bool unsync;
    bool after_ff = false;
};

// Up to n bytes as the tag means them (dst may be null to pass over them).
uint64_t Id3Read(Id3Reader& r, uint8_t* dst, uint64_t n) {
    uint64_t done = 0;
    while (done < n && r.at < r.end) {
        // Without unsynchronisation, stored and meant bytes are the same, so skipping is
        // arithmetic. Otherwise even a skip must look at the bytes to know how many are stuffing.
        if (!r.unsync && !dst) {
            uint64_t step = std::min(n - done, r.end - r.at);
            r.at += step;
            done += step;
            break;
        }
        size_t got = 0;
        const uint8_t* p = FilePeek(*r.f, r.at, size_t(std::min<uint64_t>(r.end - r.at, kFileBufferBytes)), &got);
        // A failed read moves the reader to its end, so later calls return 0 and the frame loop
        // stops.
        if (got == 0) {
            r.at = r.end;
            break;
        }
        size_t i = 0;
        for (; i < got && done < n; ++i) {
            const uint8_t b = p[i];
            // Clearing the flag drops just one zero: FF 00 00 is read as FF 00. The dropped byte
            // advances the file position but does not count towards n.
            if (r.unsync && r.after_ff && b == 0) {
                r.after_ff = false;
                continue;
            }
            r.after_ff = b == 0xFF;
            if (dst) dst[done] = b;
            ++done;
        }
        r.at += i;
    }
    return done;
}

bool TagIdValid(const uint8_t* id, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9'))) return false;
    return true;
}

TagField TagFieldOf(const uint8_t* id, int version) {
    for (const TagFrameId& t : kFrameIds)
        if (version == 2 ? std::memcmp(id, t.v2, 3) == 0 : std::memcmp(id, t.v3, 4) == 0) return t.field;
    return kNoField;
}

}  // namespace

// Reads the tag of `bytes` total bytes at `at`, header and any footer included. It stops at the
// first thing it cannot parse and keeps the text gathered until then.
void TagTextId3v2(FileSource& f, uint64_t at, uint64_t bytes, QvrsysFacts* facts) {
    uint8_t h[kId3HeaderBytes];
    if (bytes < kId3HeaderBytes || FileReadAt(f, at, h, sizeof h) != sizeof h) return;
    const int version = h[3];
    const uint8_t flags = h[5];
    uint64_t body = bytes - kId3HeaderBytes;
    if (version == 4 && (flags & 0x10)) body = body >= kId3HeaderBytes ? body - kId3HeaderBytes : 0;
    if (version < 2 || version > 4 || (version == 2 && (flags & 0x40))) return;  // 2.2 compression: unreadable
    // Up to 2.3 the flag covers the whole tag, frame headers included, so this reader undoes it.
    // In 2.4 it is undone frame by frame further down.
    Id3Reader r{&f, at + kId3HeaderBytes, at + kId3HeaderBytes + body, version < 4 && (flags & 0x80)};
    if (version >= 3 && (flags & 0x40)) {
        uint8_t e[4];
        if (Id3Read(r, e, 4) != 4) return;
        if (version == 3) {
            Id3Read(r, nullptr, TagBig32(e));  // the size leaves out its own four bytes
        } else {
            if ((e[0] | e[1] | e[2] | e[3]) & 0x80) return;
            // In 2.4 the size includes its own four bytes, already read, hence the subtraction
            // below; the minimum of 6 keeps that from wrapping.
            const uint32_t size = TagSyncSafe(e);
            if (size < 6) return;
            Id3Read(r, nullptr, size - 4);
        }
    }
    // A comment without a description wins over a described one.
    int comment_rank = facts->comment[0] ? 3 : 0;
    const size_t header_bytes = version == 2 ? 6 : 10, id_bytes = version == 2 ? 3 : 4;
    for (;;) {
        uint8_t fh[10];
        if (Id3Read(r, fh, header_bytes) != header_bytes || fh[0] == 0) return;  // the end, or padding
        if (!TagIdValid(fh, id_bytes)) return;
        uint64_t size;
        if (version == 2)
            size = uint32_t(fh[3]) << 16 | uint32_t(fh[4]) << 8 | fh[5];
        else if (version == 3 || ((fh[4] | fh[5] | fh[6] | fh[7]) & 0x80))
            size = TagBig32(fh + 4);  // some 2.4 writers store plain sizes
        else
            size = TagSyncSafe(fh + 4);
        if (size > r.end - r.at) return;  // runs past the tag: nothing more here can be trusted
        const TagField field = TagFieldOf(fh, version);
        const uint8_t format = version >= 3 ? fh[9] : 0;
        // The bits for compression and encryption, which sit in different places in 2.3 and 2.4;
        // 2.2 frames have no flags.
        const bool unreadable = version == 3 ? (format & 0xC0) : version == 4 ? (format & 0x0C) : false;
        const bool txxx = std::memcmp(fh, version == 2 ? "TXX" : "TXXX", id_bytes) == 0;
        const bool rva2 = version >= 3 && std::memcmp(fh, "RVA2", 4) == 0;
        // A field takes the first frame that gives it text. A comment is still wanted while only a
        // described one, rank 1, has been found.
        const bool text_wanted =
            field != kNoField && (field == kComment ? comment_rank < 2 : TagSlotOf(facts, field).text[0] == 0);
        const bool wanted = !unreadable && (text_wanted || txxx || rva2);
        if (!wanted) {
            Id3Read(r, nullptr, size);
            continue;
        }
        uint8_t buf[kFrameTextMax];
        const uint64_t want = std::min<uint64_t>(size, sizeof buf);
        size_t n;
        if (version == 4) {  // sizes count stored bytes; each frame says whether it is unsynchronised
            // A separate reader, bounded by the frame, undoes the stuffing. The main reader then
            // moves by the stored size, so the next header is found however many zeros were
            // dropped.
            Id3Reader c{&f, r.at, r.at + size, (format & 0x02) || (flags & 0x80)};
            n = size_t(Id3Read(c, buf, want));
            Id3Read(r, nullptr, size);
        } else {
            n = size_t(Id3Read(r, buf, want));
            // Here the size counts meant bytes, so only what was not copied remains: a 5000-byte
            // frame gives 4096 to the buffer and 904 to pass over.
            Id3Read(r, nullptr, size - n);
        }
        size_t o = 0;
        if (version == 3 && (format & 0x20)) o += 1;                                   // group id
        if (version == 4) o += ((format & 0x40) ? 1 : 0) + ((format & 0x01) ? 4 : 0);  // group id, data length
        // Covers an empty frame too, so the encoding byte below is present when it is read.
        if (o >= n) continue;
        if (txxx || rva2) {
            (txxx ? ReplayGainFromTxxx : ReplayGainFromRva2)(buf + o, n - o, facts);
            continue;
        }
        if (buf[o] > 3) continue;
        const int enc = buf[o++];
        const TagSlot slot = TagSlotOf(facts, field);
        if (field == kGenre) {
            TagSetGenre(slot, enc, buf + o, n - o);
        } else if (field == kComment) {
            if (o + 3 > n) continue;
            o += 3;  // language
            const size_t text = o + TagStringEnd(enc, buf + o, n - o);
            // An empty description still takes up its terminator: one byte in Latin-1 or UTF-8,
            // and in UTF-16 up to four with a byte-order mark.
            const bool described = text - o > (enc == 1 || enc == 2 ? 4u : 1u);
            char desc[8];
            TagSet({desc, sizeof desc}, enc, buf + o, text - o);
            if (std::strncmp(desc, "iTun", 4) == 0) continue;  // players' machine data, not a comment
            const int rank = described ? 1 : 2;
            // At equal rank the earlier comment stays. Rank 3, given to a comment found before
            // this tag, is beaten by neither.
            if (rank <= comment_rank) continue;
            TagSet(slot, enc, buf + text, n - text);
            if (slot.text[0]) comment_rank = rank;
        } else {
            TagSet(slot, enc, buf + o, n - o);
        }
    }
}

// `tag` must point to 128 readable bytes. Only empty fields are filled, so text from a source read
// earlier stays.
void TagTextId3v1(const uint8_t* tag, QvrsysFacts* facts) {
    if (std::memcmp(tag, "TAG", 3) != 0) return;
    auto set = [&](TagField field, size_t at, size_t n) {
        TagSlot slot = TagSlotOf(facts, field);
        if (slot.text[0]) return;
        const void* z = std::memchr(tag + at, 0, n);
        // A value that fills its field has no NUL, and then the whole width is used.
        if (z) n = size_t(static_cast<const uint8_t*>(z) - (tag + at));
        TagSet(slot, 0, tag + at, n);
    };
    set(kTitle, 3, 30);
    set(kArtist, 33, 30);
    set(kAlbum, 63, 30);
    set(kYear, 93, 4);
    // ID3v1.1 puts a track number in the last comment byte, marked by a zero before it. The
    // comment then ends at byte 124, 28 bytes from 97, and the number is not taken for text.
    const bool v11 = tag[125] == 0 && tag[126] != 0;
    set(kComment, 97, v11 ? 28 : 30);
    if (v11 && !facts->track[0]) std::snprintf(facts->track, sizeof facts->track, "%u", tag[126]);
    // Numbers past the table, such as 255, leave the genre empty.
    if (tag[127] < kGenreCount && !facts->genre[0])
        TagSet(TagSlotOf(facts, kGenre), 3, reinterpret_cast<const uint8_t*>(kGenres[tag[127]]),
               std::strlen(kGenres[tag[127]]));
}

void TagTextRiffInfo(const uint8_t* id, const uint8_t* text, size_t n, QvrsysFacts* facts) {
    struct InfoId {
        const char* id;
        TagField field;
    };
    static constexpr InfoId kInfoIds[] = {{"INAM", kTitle}, {"IART", kArtist}, {"IPRD", kAlbum}, {"ICRD", kYear},
                                          {"IPRT", kTrack}, {"ITRK", kTrack},  {"IGNR", kGenre}, {"ICMT", kComment}};
    TagField field = kNoField;
    for (const InfoId& i : kInfoIds)
        if (std::memcmp(id, i.id, 4) == 0) field = i.field;
    if (field == kNoField) return;
    const TagSlot slot = TagSlotOf(facts, field);
    if (slot.text[0]) return;
    // Cutting at the first NUL keeps padding out, and means TagDecodeText has no list to join
    // here.
    if (const void* z = std::memchr(text, 0, n)) n = size_t(static_cast<const uint8_t*>(z) - text);
    // INFO text does not state its encoding, so it is taken as UTF-8 only if all of it decodes.
    // "Caf" followed by E9 fails, as E9 needs two more bytes, and is read as Latin-1 instead.
    bool utf8 = true;
    // A U+FFFD really present in the text is the three bytes EF BF BD, so its length of 3 tells it
    // from a decoding failure, which reports 1.
    for (size_t i = 0, len = 0; i < n && utf8; i += len)
        utf8 = Utf8Decode(text + i, n - i, &len) != 0xFFFD || (len == 3 && text[i] == 0xEF);
    TagSet(slot, utf8 ? 3 : 0, text, n);
}

}  // namespace qvr::sys
