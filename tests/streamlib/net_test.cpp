// SPDX-License-Identifier: MIT
// Internet streams, against a server on the loopback that the test starts:
// the audio comes through exactly, ICY titles are taken out of it, and a
// server that fails or goes quiet ends the stream with one clear reason.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net_source.h"
#include "qvrsys.h"
#include "streamlib_fixtures.h"
#include "support/case_names.h"
#include "support/icy_radio.h"

namespace {

using qvrtest::Radio;
using slt::Lib;

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string Text(intptr_t p) { return p ? reinterpret_cast<const char*>(p) : ""; }

class NetStream : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qvrtest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
        // The library refuses URLs when it has no HTTP client, and says so.
        Lib().Close();
        if (Lib().Classify("http://127.0.0.1:1/", 0) == QVRSYS_KIND_UNREADABLE &&
            slt::LastError().find("not supported") != std::string::npos)
            GTEST_SKIP() << slt::LastError();
        qvr::sys::NetSetTimeouts(3000, 1000);
    }
    void TearDown() override {
        Lib().Close();
        qvr::sys::NetSetTimeouts(15000, 20000);
    }
};

struct PathCase {
    const char* name;
    const char* path;
};

class NetDelivery : public NetStream, public ::testing::WithParamInterface<PathCase> {};

// Plain, with ICY blocks between the audio, and behind a redirect: the same
// bytes as the file, read from the one connection that classify made.
TEST_P(NetDelivery, GivesTheFilesAudioBytes) {
    SLT_MEDIA(file, "cbr-raw.mp3");
    Radio radio(file);
    ASSERT_GT(radio.port(), 0);
    const std::string url = radio.Url(GetParam().path);
    ASSERT_EQ(Lib().Classify(url.c_str(), 0), QVRSYS_KIND_AUDIO) << slt::LastError();
    std::vector<uint8_t> got;
    std::string why;
    ASSERT_TRUE(slt::Deliver(url, &got, 2048, &why)) << why;
    EXPECT_EQ(slt::FirstDifference(got, FileBytes(file)), "");
    EXPECT_EQ(Text(Lib().Query(QVRSYS_QUERY_END_REASON, 0)), "");
}

INSTANTIATE_TEST_SUITE_P(Paths, NetDelivery,
                         ::testing::Values(PathCase{"plain", "plain"}, PathCase{"icy", "radio"},
                                           PathCase{"redirect", "moved"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetStream, IcyTitlesAreTakenOutOfTheAudioAndTold) {
    SLT_MEDIA(file, "cbr-raw.mp3");
    Radio radio(file);
    ASSERT_GT(radio.port(), 0);
    EXPECT_EQ(Text(Lib().Query(QVRSYS_QUERY_STREAM_TITLE, 0)), "");
    const std::string url = radio.Url("radio");
    ASSERT_GT(Lib().Open(url.c_str(), 0), 0) << slt::LastError();
    std::vector<uint8_t> block(4096);
    size_t total = 0;
    for (int32_t n; (n = Lib().Read(block.data(), int32_t(block.size()))) > 0;) total += size_t(n);
    EXPECT_EQ(total, FileBytes(file).size());
    // The server names part k+1 after block 3k of 4000 bytes: the newest is
    // that of the last whole block whose number divides by 3.
    const size_t last_block = (total / 4000 - 1) / 3 * 3;
    EXPECT_EQ(Text(Lib().Query(QVRSYS_QUERY_STREAM_TITLE, 0)), "Part " + std::to_string(last_block / 3 + 1));
}

struct FailureCase {
    const char* name;
    const char* path;  // "" for a port nobody listens on
    const char* reason;
};

class NetRefusal : public NetStream, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(NetRefusal, SaysWhyInOneLine) {
    SLT_MEDIA(file, "cbr-raw.mp3");
    Radio radio(file);
    ASSERT_GT(radio.port(), 0);
    const std::string url = *GetParam().path ? radio.Url(GetParam().path) : "http://127.0.0.1:1/x.mp3";
    EXPECT_EQ(Lib().Open(url.c_str(), 0), -1);
    EXPECT_EQ(slt::LastError(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Failures, NetRefusal,
                         ::testing::Values(FailureCase{"missing", "missing",
                                                       "the server has no such stream (HTTP 404)"},
                                           FailureCase{"nobody_listens", "", "the server cannot be reached"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that stops sending mid-stream: the stream ends after the stall
// limit with what came, and query 10 says why.
TEST_F(NetStream, AServerGoneQuietEndsTheStreamWithAReason) {
    SLT_MEDIA(file, "cbr-raw.mp3");
    Radio radio(file);
    ASSERT_GT(radio.port(), 0);
    const std::string url = radio.Url("stall");
    ASSERT_GT(Lib().Open(url.c_str(), 0), 0) << slt::LastError();
    std::vector<uint8_t> block(4096);
    size_t total = 0;
    for (int32_t n; (n = Lib().Read(block.data(), int32_t(block.size()))) > 0;) total += size_t(n);
    EXPECT_GT(total, 10000u);
    EXPECT_LE(total, 20000u);
    EXPECT_EQ(Text(Lib().Query(QVRSYS_QUERY_END_REASON, 0)), "the server stopped sending (timed out)");
}

}  // namespace
