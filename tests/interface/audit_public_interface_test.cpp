// SPDX-License-Identifier: MIT
// Through the public interface only, as a host sees the library: every
// conformance stream opened by the real stream library, initialised, and
// asked for its layer, rate, mode and bit rate; and the synthesis setting,
// honoured only before the first stream entry point, on a fresh copy of the
// shared library.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvraudio.h"
#include "support/test_support.h"
#include "support/conformance_streams.h"
#include "support/case_names.h"

#if defined(__SANITIZE_ADDRESS__)
#define QVR_AUDIT_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVR_AUDIT_LSAN 1
#endif
#endif
#ifdef QVR_AUDIT_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class AuditPublicStreams : public ::testing::TestWithParam<qvrtest::ConformanceStream> {};

TEST_P(AuditPublicStreams, AnswerLayerRateModeAndBitRate) {
    QVR_REQUIRE_SHARED();
    const qvrtest::ConformanceStream& c = GetParam();
    const std::string path = qvrtest::VectorPath(std::string(c.name) + ".bit");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) GTEST_SKIP() << path << " not found";
    ASSERT_EQ(qvraudio_set_output_device("virtual-fast"), 1);
    ASSERT_NE(AudioOpenStream(path.c_str()), -1) << c.name;
    ASSERT_EQ(AudioInitialise(0), 1) << c.name;
    int32_t hz = -1;
    EXPECT_EQ(AudioControl(QVR_CMD_LAYER, 0), c.layer) << c.name << ": layer";
    EXPECT_EQ(AudioControl(QVR_CMD_SAMPLING_FREQUENCY, reinterpret_cast<intptr_t>(&hz)),
              qvrtest::SamplingFrequencyIndex(c))
        << c.name;
    EXPECT_EQ(hz, c.rate_hz) << c.name << ": rate";
    EXPECT_EQ(AudioControl(QVR_CMD_MODE, 0), c.mode) << c.name << ": mode";
    EXPECT_EQ(AudioGetBitRate(), c.kbps << 10) << c.name << ": bit rate";
    AudioClose();
}

INSTANTIATE_TEST_SUITE_P(Vectors, AuditPublicStreams, ::testing::ValuesIn(qvrtest::ConformanceStreams()),
                         qvrtest::NameField());

// A fresh copy of the shared library: its settings start as at process start.
struct FreshLibrary {
    void* handle = nullptr;
    void* (*ordinal)(int) = nullptr;
    int (*set_output_device)(const char*) = nullptr;
    int (*set_synthesis)(int) = nullptr;

    bool Load() {
#ifdef QVR_AUDIT_LSAN
        __lsan::ScopedDisabler keep;  // the device layer keeps its globals on purpose
#endif
        handle = dlopen((std::string(QVR_BUILD_DIR) + "/libqvraudio.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        ordinal = reinterpret_cast<void* (*)(int)>(dlsym(handle, "qvraudio_ordinal"));
        set_output_device = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "qvraudio_set_output_device"));
        set_synthesis = reinterpret_cast<int (*)(int)>(dlsym(handle, "qvraudio_set_synthesis"));
        return ordinal && set_output_device && set_synthesis;
    }
    template <typename Fn>
    Fn At(int n) {
        return reinterpret_cast<Fn>(ordinal(n));
    }
    // The first decode-only buffer of the stream (command 4).
    std::vector<int16_t> FirstBuffer(const std::string& path) {
#ifdef QVR_AUDIT_LSAN
        __lsan::ScopedDisabler keep;
#endif
        std::vector<int16_t> pcm;
        if (set_output_device("virtual-fast") != 1) return pcm;
        if (At<int32_t (*)(const char*)>(67)(path.c_str()) == -1) return pcm;
        if (At<int32_t (*)(int32_t)>(62)(0) != 1) return pcm;
        int32_t bytes = 0;
        const auto* area = reinterpret_cast<const int16_t*>(
            At<intptr_t (*)(int32_t, intptr_t)>(82)(4, reinterpret_cast<intptr_t>(&bytes)));
        if (area && bytes > 0) pcm.assign(area, area + bytes / 2);
        At<void (*)()>(68)();
        return pcm;
    }
    ~FreshLibrary() {
        if (handle) dlclose(handle);
    }
};

// Before any stream the header is that of index 0 with ID 0: 22050 Hz; and
// with no device the position is 0 ms.
TEST(AuditFreshLibrary, CommandFifteenBeforeAnyStreamGivesTheRateOfIndexZero) {
    FreshLibrary lib;
    ASSERT_TRUE(lib.Load()) << dlerror();
    int32_t hz = -7;
    EXPECT_EQ(lib.At<intptr_t (*)(int32_t, intptr_t)>(82)(QVR_CMD_SAMPLING_FREQUENCY, reinterpret_cast<intptr_t>(&hz)),
              0);
    EXPECT_EQ(hz, 22050);
    EXPECT_EQ(lib.At<int32_t (*)()>(66)(), 0);
}

TEST(AuditSynthesisSetting, TakenOnlyBeforeTheFirstStreamEntryPoint) {
    {
        FreshLibrary lib;
        ASSERT_TRUE(lib.Load()) << dlerror();
        EXPECT_EQ(lib.set_synthesis(3), 0) << "only 0, 1 and 2 name a form";
        EXPECT_EQ(lib.set_synthesis(2), 1) << "the precise form";
        EXPECT_EQ(lib.set_synthesis(-1), 0) << "only 0, 1 and 2 name a form";
        EXPECT_EQ(lib.set_synthesis(0), 1);
        EXPECT_EQ(lib.set_synthesis(1), 1) << "may be changed again before any stream";
        lib.At<void (*)(int32_t)>(69)(0);  // AudioResetStream
        EXPECT_EQ(lib.set_synthesis(0), 0) << "taken after a stream entry point";
    }
    {
        FreshLibrary lib;
        ASSERT_TRUE(lib.Load()) << dlerror();
        lib.At<void (*)()>(70)();  // AudioAttachSystemStream
        EXPECT_EQ(lib.set_synthesis(0), 0) << "taken after AudioAttachSystemStream";
    }
}

// The setting decides the form the decoder uses; without it the processor's
// form (MMX on x86) is used.
TEST(AuditSynthesisSetting, ChoosesTheFormThatDecodes) {
    QVR_REQUIRE_SHARED();
    const std::string path = qvrtest::VectorPath("l2-fl11.bit");
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) GTEST_SKIP() << path << " not found";
    auto decode = [&](int form) {
        FreshLibrary lib;
        EXPECT_TRUE(lib.Load()) << dlerror();
        if (!lib.handle) return std::vector<int16_t>();
        if (form >= 0) { EXPECT_EQ(lib.set_synthesis(form), 1); }
        return lib.FirstBuffer(path);
    };
    const std::vector<int16_t> flt = decode(0), mmx = decode(1), unset = decode(-1);
    ASSERT_FALSE(flt.empty());
    ASSERT_EQ(flt.size(), mmx.size());
    EXPECT_NE(flt, mmx) << "the two forms gave the same samples: the setting was not honoured";
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(unset, mmx) << "the default on x86 is the MMX form";
#else
    EXPECT_EQ(unset, flt) << "the default without MMX is the floating-point form";
#endif
}

}  // namespace
