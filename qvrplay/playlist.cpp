// SPDX-License-Identifier: MIT
// The files of a run: the names from the command line, with playlists read and expanded.
#include "playlist.h"
#include "stream_open.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "small_file.h"
#include "status.h"
#include "system.h"

namespace qvrplay {
namespace {

// Room for tens of thousands of entries; a larger "playlist" is something else.
constexpr size_t kPlaylistLimit = 4 * 1024 * 1024;
constexpr int kNestingLimit = 8;
// Lists that name other lists many times over multiply: past this many
// files in a run the rest is left out, and told once.
constexpr size_t kMostFiles = 200000;
bool told_too_many = false;

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t = tail;
    if (s.size() < t.size()) return false;
    return std::equal(t.begin(), t.end(), s.end() - long(t.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The file named on one line, "" for a line that names none.
std::string EntryOf(const std::string& raw, bool pls) {
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') return "";
    if (!pls) return line;
    // File1=name; the other keys (Title1, Length1, NumberOfEntries) name nothing.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line.compare(0, 4, "File") != 0) return "";
    return Trim(line.substr(eq + 1));
}

// The lists being expanded, outermost first, by file identity: a list that
// names one of them (itself, or one that names it) would expand for ever.
struct ListId {
    uint64_t dev;
    uint64_t ino;
    bool operator==(const ListId& o) const { return dev == o.dev && ino == o.ino; }
};
std::vector<ListId> expanding;
std::vector<ListId> told_cycles;  // each such list is told once per run

void Tell(const std::string& list, int line, const std::string& text) {
    std::fprintf(stderr, "qvrplay: %s: line %d: %s\n", TerminalSafe(list).c_str(), line, TerminalSafe(text).c_str());
}

int ExpandEntries(const std::string& list, std::string& text, std::vector<std::string>& files, int depth);

}  // namespace

bool IsPlaylistName(const std::string& path) {
    return EndsWith(path, ".m3u") || EndsWith(path, ".m3u8") || EndsWith(path, ".pls");
}

int ExpandPlaylist(const std::string& list, std::vector<std::string>& files, int depth) {
    std::string text, error;
    if (!ReadSmallFile(list, kPlaylistLimit, text, error)) {
        std::fprintf(stderr, "qvrplay: %s: %s\n", TerminalSafe(list).c_str(), TerminalSafe(error).c_str());
        return 1;
    }
    const FileInfo self = FileStatus(list);
    expanding.push_back({self.device, self.inode});
    const int problems = ExpandEntries(list, text, files, depth);
    expanding.pop_back();
    return problems;
}

namespace {

int ExpandEntries(const std::string& list, std::string& text, std::vector<std::string>& files, int depth) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    const std::string folder = list.substr(0, FileNameStart(list));
    const bool pls = EndsWith(list, ".pls");
    int problems = 0, number = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string entry = EntryOf(text.substr(at, end - at), pls);
        at = end + 1;
        ++number;
        if (entry.empty()) continue;
        if (IsUrl(entry)) {
            files.push_back(entry);
            continue;
        }
        if (entry.find("://") != std::string::npos) {
            Tell(list, number, entry + ": only files and http:// or https:// URLs can be played");
            ++problems;
            continue;
        }
        const std::string path = IsAbsolutePath(entry) ? entry : folder + entry;
        const FileInfo st = FileStatus(path);
        if (st.kind == FileKind::Missing) {
            Tell(list, number, entry + ": no such file");
            ++problems;
        } else if (IsPlaylistName(path) && st.kind == FileKind::Regular) {
            const ListId id{st.device, st.inode};
            if (std::find(expanding.begin(), expanding.end(), id) != expanding.end()) {
                if (std::find(told_cycles.begin(), told_cycles.end(), id) == told_cycles.end()) {
                    Tell(list, number, entry + ": a playlist that is already being played from; skipped");
                    told_cycles.push_back(id);
                    ++problems;
                }
            } else if (depth >= kNestingLimit) {
                Tell(list, number, entry + ": playlists nested too deep");
                ++problems;
            } else {
                problems += ExpandPlaylist(path, files, depth + 1);
            }
        } else if (files.size() >= kMostFiles) {
            if (!told_too_many)
                Tell(list, number, "more than " + std::to_string(kMostFiles) + " files; the rest is left out");
            told_too_many = true;
            ++problems;
            break;
        } else {
            files.push_back(path);
        }
    }
    return problems;
}

}  // namespace

}  // namespace qvrplay
