// SPDX-License-Identifier: MIT
// The test programs' shared helpers: shared data, tools, files, PCM
// comparison, the bit writer.
#include "support/test_support.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qvrtest {

// Finds the shared data, runs shell commands, makes scratch directories, reads and writes files,
// compares 16-bit PCM and packs bits. Absent things show as empty results, not exceptions: no
// shared data gives an empty path and an unreadable file an empty vector. The aligned comparison
// runs the plain one once for each lag and again for the winner.
std::string SharedDir() {
    std::string dir = QVR_SHARED_DIR;
    std::error_code error;
    if (std::filesystem::is_directory(dir + "/vectors", error)) return dir;
    return "";
}

// Without the shared data this gives a path from the root, so callers check SharedDir first.
std::string VectorPath(const std::string& name) { return SharedDir() + "/vectors/" + name; }
std::string IsoTablePath(const std::string& name) { return SharedDir() + "/iso-tables/" + name; }

#if defined(_WIN32)
bool HaveTool(const std::string&) { return false; }

int Run(const std::string& command) { return std::system(command.c_str()); }

int ProcessId() { return _getpid(); }
#else
bool HaveTool(const std::string& name) { return Run("command -v " + name + " >/dev/null 2>&1") == 0; }

int Run(const std::string& command) {
    int status = std::system(command.c_str());
    if (status == -1) return -1;
    // system returns a wait status, not an exit code. A shell that was itself killed by a signal
    // gives -1, like one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ProcessId() { return int(getpid()); }
#endif

void RemoveDir(const std::string& dir) {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

void MakeFreshDir(const std::string& dir) {
    RemoveDir(dir);
    std::error_code error;
    std::filesystem::create_directories(dir, error);
}

std::string TempDir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char& c : name)
        if (c == '/') c = '_';
    // The process number separates parallel programs and the counter separates calls: the first
    // call in test A.B of process 4321 gives A.B-4321-0.
    std::string dir = std::string(QVR_BUILD_DIR) + "/test-tmp/" + name + "-" + std::to_string(ProcessId()) + "-" +
                      std::to_string(counter++);
    MakeFreshDir(dir);
    return dir;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<int16_t> ReadPcm16(const std::string& path) {
    std::vector<uint8_t> bytes = ReadFile(path);
    std::vector<int16_t> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return pcm;
}

PcmDiff ComparePcm(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag, size_t count) {
    PcmDiff d;
    d.lag = lag;
    // A positive lag skips the start of b, a negative one the start of a. With 10 samples in a, 8
    // in b and lag 3, a[0] meets b[3] and 5 pairs are compared.
    size_t start_a = lag < 0 ? static_cast<size_t>(-lag) : 0;
    size_t start_b = lag > 0 ? static_cast<size_t>(lag) : 0;
    size_t n = 0;
    if (a.size() > start_a && b.size() > start_b) n = std::min(a.size() - start_a, b.size() - start_b);
    if (count && count < n) n = count;
    double sum = 0;
    d.first_index = n;
    for (size_t i = 0; i < n; ++i) {
        int diff = std::abs(int(a[start_a + i]) - int(b[start_b + i]));
        if (diff && d.first_index == n) d.first_index = start_a + i;
        d.max = std::max(d.max, diff);
        // Squared as a double, because a difference can reach 65535 and its square does not fit in
        // an int.
        sum += double(diff) * diff;
    }
    d.samples = n;
    d.rms = n ? std::sqrt(sum / double(n)) : 0;
    if (d.first_index == n) d.first_index = a.size();
    return d;
}

PcmDiff ComparePcmAligned(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long max_lag, int step) {
    PcmDiff best;
    bool have = false;
    // Lags start at -max_lag, so max_lag has to be a multiple of step for channels to stay paired:
    // 4 and 2 try -4, -2, 0, 2 and 4.
    for (long lag = -max_lag; lag <= max_lag; lag += step) {
        // Rank lags on a prefix, then measure the winner over everything.
        PcmDiff d = ComparePcm(a, b, lag, 200000);
        // Without overlap the rms is 0, which would win as a perfect match.
        if (d.samples == 0) continue;
        // On a tie the earlier, more negative lag stays.
        if (!have || d.rms < best.rms) {
            best = d;
            have = true;
        }
    }
    return have ? ComparePcm(a, b, best.lag) : PcmDiff{};
}

// Takes the lowest bits of value, highest first, and starts a new byte when the last is full.
// Put(5, 3) on an empty writer leaves the byte 0xA0 and a count of 3.
void BitWriter::Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        if (bits_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1u) bytes_.back() |= uint8_t(0x80u >> (bits_ % 8));
        ++bits_;
    }
}

void BitWriter::AlignByte() {
    while (bits_ % 8) Put(0, 1);
}

void BitWriter::PutBytes(const std::vector<uint8_t>& bytes) {
    // Going through Put lets the bytes start in the middle of a byte.
    for (uint8_t b : bytes) Put(b, 8);
}

}  // namespace qvrtest
