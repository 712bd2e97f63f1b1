// SPDX-License-Identifier: MIT
// False syncs: a lame file, 16 MiB of 0xFF 0xF0 and the file again, against
// the two copies with nothing between. qvrplay --info and a seek near the
// end (--start 47 -w), and the library's facts, frame start and seek alone.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_decode.h"
#include "qvrsys.h"

extern char** environ;

namespace {

struct Splice {
    std::string dir, clean, junk;  // "" when lame or sox is missing
};

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t b[65536];
        for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) bytes.insert(bytes.end(), b, b + n);
        std::fclose(f);
    }
    return bytes;
}

const Splice& Files() {
    static const Splice s = [] {
        Splice r;
        r.dir = qvrbench::BenchTempDir("junk_splice_bench");
        if (r.dir.empty()) return r;
        // 24 s of two tones, without the Info frame: the scan counts the frames.
        const std::string cmd = "cd '" + r.dir +
                                "' && sox -n -r 44100 -c 2 s.wav synth 24 sine 440 sine 660 2>/dev/null && "
                                "lame --quiet -t -b 128 s.wav p.mp3";
        if (std::system(cmd.c_str()) != 0) return Splice{};
        const std::vector<uint8_t> p = ReadBytes(r.dir + "/p.mp3");
        if (p.empty()) return Splice{};
        std::vector<uint8_t> clean = p, junk = p;
        clean.insert(clean.end(), p.begin(), p.end());
        for (size_t i = 0; i < (size_t(1) << 23); ++i) junk.push_back(0xFF), junk.push_back(0xF0);
        junk.insert(junk.end(), p.begin(), p.end());
        r.clean = r.dir + "/clean.mp3";
        r.junk = r.dir + "/junk16.mp3";
        if (!WriteBytes(r.clean, clean) || !WriteBytes(r.junk, junk)) return Splice{};
        return r;
    }();
    return s;
}

// Runs qvrplay with the arguments, its output to /dev/null; seconds taken.
double RunPlayer(const std::vector<std::string>& args) {
    std::vector<std::string> all = {std::string(QVR_BUILD_DIR) + "/qvrplay"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &io, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&io);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::chrono::duration<double>(t1 - t0).count() : -1;
}

// What the player does, on each file in turn; the counters give the time on
// the junk splice over the time on the clean file.
void BM_PlayerOnJunkSplice(benchmark::State& state) {
    const Splice& s = Files();
    if (s.clean.empty()) return state.SkipWithError("sox or lame is missing, or the files cannot be written");
    const bool seek = state.range(0) == 1;
    const std::string out = s.dir + "/out.wav";
    double clean = 0, junk = 0;
    for (auto _ : state) {
        for (int which = 0; which < 2; ++which) {
            const std::string& file = which ? s.junk : s.clean;
            const double t = seek ? RunPlayer({"--start", "47", "-w", out, file}) : RunPlayer({"--info", file});
            if (t < 0) return state.SkipWithError("qvrplay failed");
            (which ? junk : clean) += t;
        }
    }
    state.counters["clean_ms"] = 1000 * clean / double(state.iterations());
    state.counters["junk_ms"] = 1000 * junk / double(state.iterations());
    state.counters["junk_over_clean"] = junk / clean;
}
BENCHMARK(BM_PlayerOnJunkSplice)->ArgName("seek")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The library alone: open, facts (the scan), the start of a frame past the
// junk, a seek there and a read, close.
void BM_LibraryOnJunkSplice(benchmark::State& state) {
    const Splice& s = Files();
    if (s.clean.empty()) return state.SkipWithError("sox or lame is missing, or the files cannot be written");
    const std::string& file = state.range(0) ? s.junk : s.clean;
    const auto open = reinterpret_cast<int32_t (*)(const char*, uint32_t)>(qvrsys_ordinal(38));
    const auto query = reinterpret_cast<intptr_t (*)(int32_t, int32_t)>(qvrsys_ordinal(51));
    const auto command = reinterpret_cast<intptr_t (*)(intptr_t, intptr_t)>(qvrsys_ordinal(41));
    const auto read = reinterpret_cast<int32_t (*)(void*, int32_t)>(qvrsys_ordinal(39));
    const auto close = reinterpret_cast<int32_t (*)()>(qvrsys_ordinal(31));
    uint8_t buffer[4096];
    for (auto _ : state) {
        if (open(file.c_str(), 0) < 1) return state.SkipWithError("open refused the file");
        const auto* f = reinterpret_cast<const QvrsysFacts*>(query(QVRSYS_QUERY_FACTS, 0));
        const intptr_t at = command(QVRSYS_CMD_FRAME_OFFSET, f ? intptr_t(f->frames - 40) : 0);
        if (at < 0 || command(QVRSYS_CMD_SEEK, at) != 1 || read(buffer, sizeof buffer) <= 0)
            return state.SkipWithError("no frame start past the junk");
        close();
    }
}
BENCHMARK(BM_LibraryOnJunkSplice)->ArgName("junk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
