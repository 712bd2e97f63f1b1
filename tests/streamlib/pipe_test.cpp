// SPDX-License-Identifier: MIT
// Pipes and FIFOs: read once, in order. Classify and open of the same pipe
// deliver exactly what the file would; seeking is refused.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "qvrsys.h"
#include "streamlib_fixtures.h"
#include "support/case_names.h"

namespace {

using slt::Lib;

const QvrsysFacts* Facts() { return reinterpret_cast<const QvrsysFacts*>(Lib().Query(QVRSYS_QUERY_FACTS, 0)); }

// Writes bytes into a pipe from its own thread: into a FIFO, opened once a
// reader has it, or into a descriptor it then closes. Ending the feeder
// stops the writing, so that a failed test never waits on a full pipe.
// With `stall`, it keeps the pipe open after the bytes, sending no more,
// until it is ended.
class Feeder {
public:
    Feeder(const std::string& fifo, std::vector<uint8_t> bytes, bool stall = false)
        : stall_(stall), thread_([this, fifo, bytes = std::move(bytes)] {
              int fd = -1;
              while (fd < 0 && !stop_) {
                  fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // fails until a reader has it
                  if (fd < 0) Wait(-1);
              }
              WriteAll(fd, bytes);
          }) {}
    Feeder(int fd, std::vector<uint8_t> bytes)
        : thread_([this, fd, bytes = std::move(bytes)] { WriteAll(fd, bytes); }) {}
    ~Feeder() {
        stop_ = true;
        thread_.join();
    }
    // True once every byte is in the pipe.
    bool Written() const { return written_; }

private:
    // Waits until fd takes more bytes, or a little while when there is no fd yet.
    void Wait(int fd) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, fd < 0 ? 0 : 1, 20);
    }
    void WriteAll(int fd, const std::vector<uint8_t>& bytes) {
        if (fd < 0) return;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        // Small writes, so that the reader meets a pipe that is filled bit by bit.
        for (size_t at = 0; at < bytes.size() && !stop_;) {
            ssize_t n = write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 3001));
            if (n > 0) {
                at += size_t(n);
            } else if (n < 0 && errno == EAGAIN) {
                Wait(fd);
            } else {
                break;  // the reader left
            }
        }
        written_ = true;
        while (stall_ && !stop_) Wait(-1);
        close(fd);
    }
    const bool stall_ = false;
    std::atomic<bool> stop_{false}, written_{false};
    std::thread thread_;
};

std::string MakeFifo(const std::string& name) {
    signal(SIGPIPE, SIG_IGN);  // a reader that leaves early must not end the test
    const std::string path = slt::ScratchDir() + "/" + name;
    unlink(path.c_str());
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
    return path;
}

// Reads the open stream to its end in odd blocks.
std::vector<uint8_t> ReadAll() {
    std::vector<uint8_t> out, buf(7919);
    for (;;) {
        int32_t n = Lib().Read(buf.data(), int32_t(buf.size()));
        if (n <= 0) break;
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

struct PipeCase {
    const char* name;
    std::function<std::string()> make;  // a file; "" skips
    const char* title;
    int32_t frames_source;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

std::string MediaOrEmpty(const char* name) {
    std::string tool;
    return slt::Media(name, &tool);
}

// A Xing frame (flags 1: frames, 3: and bytes) before 40 synthetic frames.
std::string XingThenFrames(const char* name, uint32_t flags, uint32_t frames) {
    auto meta = slt::SyntheticFrames(1, 0x00);
    std::memcpy(&meta[36], "Xing", 4);
    const uint32_t bytes = 41 * slt::kSyntheticFrameBytes;
    const uint32_t fields[3] = {flags, frames, bytes};
    for (size_t k = 0; k < (flags & 2 ? 3u : 2u); ++k)
        for (int i = 0; i < 4; ++i) meta[40 + 4 * k + size_t(i)] = uint8_t(fields[k] >> (24 - 8 * i));
    return slt::WriteScratch(name, slt::Concat({meta, slt::SyntheticFrames(40)}));
}

const PipeCase kPipeCases[] = {
    {"lame_cbr", [] { return MediaOrEmpty("plain.mp3"); }, "", QVRSYS_FRAMES_UNKNOWN},
    {"lame_300kB_picture_and_id3v1", [] { return MediaOrEmpty("tagged.mp3"); }, "Title", QVRSYS_FRAMES_XING},
    {"lame_vbr_with_xing", [] { return MediaOrEmpty("vbr.mp3"); }, "", QVRSYS_FRAMES_XING},
    {"twolame_layer2", [] { return MediaOrEmpty("l2.mp2"); }, "", QVRSYS_FRAMES_UNKNOWN},
    {"wave_holding_mp3", [] { return MediaOrEmpty("mp3.wav"); }, "", QVRSYS_FRAMES_UNKNOWN},
    {"wave_holding_mp3_with_info", [] { return MediaOrEmpty("tagged-mp3.wav"); }, "T\xc3\xaftle \xe2\x9c\x93",
     QVRSYS_FRAMES_UNKNOWN},
    {"frames_ape_lyrics_id3v1",
     [] {
         return slt::WriteScratch("pipe-tails",
                                  slt::Concat({slt::Id3v2Tag(3, 3000, false, false), slt::SyntheticFrames(600),
                                               slt::ApeTag(true), slt::Id3v1Tag()}));
     },
     "", QVRSYS_FRAMES_UNKNOWN},
    // Shorter than a transport stream packet: looking for the next 0x47 passes the end of the pipe.
    {"short_stream_starting_with_0x47",
     [] {
         std::vector<uint8_t> bytes = {0x47};
         for (int i = 0; i < 3; ++i) {  // MPEG-2 Layer III, 8 kbit/s, 24 kHz, mono: 24 bytes
             std::vector<uint8_t> frame(24, 0x33);
             frame[0] = 0xFF, frame[1] = 0xF3, frame[2] = 0x14, frame[3] = 0xC0;
             bytes.insert(bytes.end(), frame.begin(), frame.end());
         }
         return slt::WriteScratch("pipe-47", bytes);
     },
     "", QVRSYS_FRAMES_UNKNOWN},
    {"one_frame_and_id3v1",
     [] {
         return slt::WriteScratch("pipe-one", slt::Concat({slt::SyntheticFrames(1), slt::Id3v1Tag()}));
     },
     "", QVRSYS_FRAMES_UNKNOWN},
    {"xing_believed", [] { return XingThenFrames("pipe-xing-ok", 3, 40); }, "", QVRSYS_FRAMES_XING},
    // A count a pipe cannot check, or one its frames cannot average: unknown, never absurd.
    {"xing_count_without_bytes", [] { return XingThenFrames("pipe-xing-nobytes", 1, 0xFFFFFFFF); }, "",
     QVRSYS_FRAMES_UNKNOWN},
    {"xing_count_implausible", [] { return XingThenFrames("pipe-xing-many", 3, 400); }, "", QVRSYS_FRAMES_UNKNOWN},
};

class PipeDelivery : public ::testing::TestWithParam<PipeCase> {};

void ExpectLikeTheFile(const std::string& name, const std::string& file, const PipeCase& c, bool classify) {
    std::vector<uint8_t> want;
    ASSERT_TRUE(slt::Deliver(file, &want)) << c.name;
    if (classify) {
        ASSERT_EQ(Lib().Classify(name.c_str(), 0), 0) << c.name << ": " << slt::LastError();
        ASSERT_EQ(Lib().Classify(name.c_str(), 0), 0) << c.name << ": asked twice";
    }
    ASSERT_GE(Lib().Open(name.c_str(), 0), 1) << c.name << ": " << slt::LastError();
    const QvrsysFacts* f = Facts();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->seekable, 0) << c.name;
    EXPECT_EQ(f->audio_bytes, -1) << c.name;
    EXPECT_EQ(f->frames_source, c.frames_source) << c.name;
    EXPECT_GT(f->sample_rate, 0) << c.name;
    EXPECT_STREQ(f->title, c.title) << c.name;
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_FRAME_OFFSET, 0), -1) << c.name;
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_SEEK, 0), 0) << c.name;
    EXPECT_NE(slt::LastError().find("pipe"), std::string::npos) << slt::LastError();
    const std::vector<uint8_t> got = ReadAll();
    EXPECT_EQ(slt::FirstDifference(got, want), "") << c.name;
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_TOTAL_BYTES, 0), intptr_t(want.size()))
        << c.name << ": the total once the end is read";
    EXPECT_EQ(Lib().Command(QVRSYS_CMD_BYTES_READ, 0), intptr_t(want.size())) << c.name;
    Lib().Close();
}

TEST_P(PipeDelivery, FifoGivesTheFilesBytes) {
    const PipeCase& c = GetParam();
    const std::string file = c.make();
    if (file.empty()) GTEST_SKIP() << c.name << ": lame or twolame is not installed or failed";
    for (bool classify : {true, false}) {
        const std::string fifo = MakeFifo(std::string("fifo-") + c.name);
        Feeder feed(fifo, qvrtest::ReadFile(file));
        ExpectLikeTheFile(fifo, file, c, classify);
    }
}

INSTANTIATE_TEST_SUITE_P(Pipes, PipeDelivery, ::testing::ValuesIn(kPipeCases), qvrtest::NameField());

// Standard input as a host names it: /dev/stdin on a pipe or a socket.
TEST(StandardInput, PipeOrSocketThroughDevStdin) {
    SLT_MEDIA(file, "tagged.mp3");
    for (bool socket : {false, true}) {
        int ends[2];
        ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : pipe(ends), 0);
        const int reader = socket ? ends[1] : ends[0], writer = socket ? ends[0] : ends[1];
        const int saved = dup(0);
        ASSERT_GE(saved, 0);
        ASSERT_EQ(dup2(reader, 0), 0);
        close(reader);
        {
            Feeder feed(writer, qvrtest::ReadFile(file));
            ExpectLikeTheFile("/dev/stdin", file, kPipeCases[1], true);
        }
        dup2(saved, 0);
        close(saved);
    }
}

// A pipe that holds the whole file before it is read, named by /dev/fd/N:
// the first read fills the library's buffer, the tag ends just short of the
// buffer's end, and the audio starts in what must be read next.
TEST(Pipes, TagEndingAtTheBufferEdge) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    if (fcntl(ends[1], F_SETPIPE_SZ, 1 << 20) < (1 << 20)) {
        close(ends[0]), close(ends[1]);
        GTEST_SKIP() << "the pipe cannot hold 1 MiB";
    }
    const auto frames = slt::SyntheticFrames(200);
    const auto bytes = slt::Concat({slt::Id3v2Tag(3, 256 * 1024 - 100 - 10, false, false), frames});
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(ends[1]);
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    EXPECT_EQ(Lib().Classify(name.c_str(), 0), 0) << slt::LastError();
    ASSERT_GE(Lib().Open(name.c_str(), 0), 1) << slt::LastError();
    EXPECT_EQ(slt::FirstDifference(ReadAll(), frames), "");
    Lib().Close();
    close(ends[0]);
}

// What a pipe cannot do is refused with a reason, and what it holds that is
// not audio is still named.
TEST(Pipes, RefusedKinds) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> bytes;
        int32_t kind;
        const char* reason;
    } cases[] = {
        {"system_stream", [] { return qvrtest::ReadFile(MediaOrEmpty("ps1.mpg")); }, -1, "pipe"},
        {"wave", [] { return qvrtest::ReadFile(MediaOrEmpty("sine.wav")); }, 3, "RIFF"},
        {"id3_claims_more_than_sent",
         [] {
             const uint8_t size[4] = {0x01, 0x00, 0x00, 0x00};
             return slt::Concat({slt::Id3v2Header(3, 0, size), slt::SyntheticFrames(20)});
         },
         3, "not an MPEG audio stream"},
        {"empty", [] { return std::vector<uint8_t>(); }, 3, "empty"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = c.bytes();
        if (bytes.empty() && std::string(c.name) != "empty") continue;  // its tool is missing
        const std::string fifo = MakeFifo(std::string("refused-") + c.name);
        Feeder feed(fifo, bytes);
        EXPECT_EQ(Lib().Classify(fifo.c_str(), 0), c.kind) << c.name;
        EXPECT_NE(slt::LastError().find(c.reason), std::string::npos) << c.name << ": " << slt::LastError();
        EXPECT_EQ(Lib().Open(fifo.c_str(), 0), -1) << c.name;
        EXPECT_EQ(Facts(), nullptr) << c.name;
    }
}

// A terminal or other device stays refused, never waited on.
TEST(Pipes, DevicesStayRefused) {
    EXPECT_EQ(Lib().Classify("/dev/zero", 0), -1);
    EXPECT_EQ(slt::LastError(), "not a regular file");
}

}  // namespace

namespace {

// A stalled pipe: the writer sent some bytes, or none, and keeps it open.
// Command 5 ends the wait of a read or a classify on it, asked from another
// thread or from a signal handler (how a player ends a run on SIGINT), and
// the stream ends with what the pipe gave.
struct StallCase {
    const char* name;
    size_t bytes;   // sent before the stall
    bool classify;  // the wait is in classify; otherwise in reads after open
    bool from_signal_handler;
};

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

void InterruptFromHandler(int) { Lib().Command(QVRSYS_CMD_INTERRUPT, 1); }

class StalledPipe : public ::testing::TestWithParam<StallCase> {};

TEST_P(StalledPipe, InterruptEndsTheWait) {
    const StallCase& c = GetParam();
    const auto frames = slt::SyntheticFrames(400);
    const std::vector<uint8_t> sent(frames.begin(), frames.begin() + long(c.bytes));
    const std::string fifo = MakeFifo(std::string("stall-") + c.name);
    auto feed = std::make_unique<Feeder>(fifo, sent, true);
    std::atomic<bool> done{false};
    int32_t kind = 0;
    std::vector<uint8_t> got;
    std::thread reader([&] {
        if (c.classify) {
            kind = Lib().Classify(fifo.c_str(), 0);
        } else if (Lib().Open(fifo.c_str(), 0) >= 1) {
            got = ReadAll();
            Lib().Close();
        }
        done = true;
    });
    // The reader waits once every byte is in the pipe and it has taken them
    // (or, with none sent, from the start); the interrupt also holds when it
    // comes first, so the order does not matter.
    for (int i = 0; i < 500 && !feed->Written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(feed->Written()) << c.name << ": the pipe was never opened";
    std::atomic<bool> asked{false};
    std::thread interrupter([&] {
        if (c.from_signal_handler) {
            struct sigaction sa {};
            sa.sa_handler = InterruptFromHandler;
            sigaction(SIGUSR1, &sa, nullptr);
            pthread_kill(pthread_self(), SIGUSR1);
            signal(SIGUSR1, SIG_DFL);
        } else {
            Lib().Command(QVRSYS_CMD_INTERRUPT, 1);
        }
        asked = true;
    });
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done) << c.name << ": still waiting on the pipe 5 s after the interrupt";
    feed.reset();  // ends the stall, so that a reader still waiting sees the end
    reader.join();
    interrupter.join();
    EXPECT_TRUE(asked) << c.name;
    Lib().Command(QVRSYS_CMD_INTERRUPT, 0);
    if (c.classify) {
        EXPECT_EQ(kind, QVRSYS_KIND_UNREADABLE) << c.name;
        EXPECT_NE(slt::LastError().find("interrupted"), std::string::npos) << c.name << ": " << slt::LastError();
    } else {
        EXPECT_EQ(slt::FirstDifference(got, sent), "") << c.name << ": what the pipe gave, delivered";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, StalledPipe,
                         ::testing::Values(StallCase{"read_after_100_kB", 100000, false, false},
                                           StallCase{"read_after_100_kB_from_a_signal_handler", 100000, false, true},
                                           StallCase{"classify_with_nothing_sent", 0, true, false},
                                           StallCase{"classify_with_nothing_sent_from_a_signal_handler", 0, true,
                                                     true}),
                         qvrtest::NameField());

// Cleared, a pipe is waited on again as ever.
TEST(StalledPipe, ClearedInterruptWaitsAgain) {
    Lib().Command(QVRSYS_CMD_INTERRUPT, 1);
    Lib().Command(QVRSYS_CMD_INTERRUPT, 0);
    const auto frames = slt::SyntheticFrames(300);
    const std::string fifo = MakeFifo("stall-cleared");
    Feeder feed(fifo, frames);
    ASSERT_GE(Lib().Open(fifo.c_str(), 0), 1) << slt::LastError();
    EXPECT_EQ(slt::FirstDifference(ReadAll(), frames), "");
    Lib().Close();
}

}  // namespace
