// SPDX-License-Identifier: MIT
// Unloading the library or leaving the process, while it plays or idles,
// ends the worker cleanly: no crash, no hang.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "interface/entry_points.h"
#include "platform/system.h"
#include "platform/wave_out.h"
#include "support/playback_streams.h"

namespace {

const std::string kLibrary = std::string(QVR_BUILD_DIR) + "/libqvraudio.so";

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// One loaded copy of the library, driven through its ordinals.
struct LoadedLibrary {
    void* handle = nullptr;
    void* (*ordinal)(int) = nullptr;
    int (*set_output_device)(const char*) = nullptr;

    bool Load() {
        handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        ordinal = reinterpret_cast<void* (*)(int)>(dlsym(handle, "qvraudio_ordinal"));
        set_output_device = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "qvraudio_set_output_device"));
        return ordinal && set_output_device;
    }
    template <typename Fn>
    Fn At(int n) {
        return reinterpret_cast<Fn>(ordinal(n));
    }
    bool StartPlaying(const std::string& stream) {
        if (!set_output_device("virtual")) return false;  // paced: still playing when unloaded
        if (At<int32_t (*)(const char*)>(67)(stream.c_str()) <= 0) return false;
        if (At<int32_t (*)(int32_t)>(62)(0) != 1) return false;
        return At<int32_t (*)()>(64)() == 1;
    }
    int Unload() { return dlclose(handle); }
};

TEST(PlaybackUnload, UnloadingWhilePlayingOrIdleEndsTheWorker) {
    if (!Exists(kLibrary)) GTEST_SKIP() << kLibrary << " is not built";
    const qvrtest::PlaybackStreams& streams = qvrtest::PlaybackStreamFiles();
    if (!streams.ok) GTEST_SKIP() << "sox, twolame or lame is not installed";
    for (int round = 0; round < 3; ++round) {
        LoadedLibrary lib;
        ASSERT_TRUE(lib.Load()) << dlerror();
        ASSERT_TRUE(lib.StartPlaying(streams.l2_long)) << "round " << round;
        qvr::SleepMs(20);
        if (round == 1) lib.At<int32_t (*)(int32_t)>(74)(1);  // paused when unloaded
        EXPECT_EQ(lib.Unload(), 0) << "round " << round;
        EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "round " << round << ": still loaded";
    }
    LoadedLibrary idle;
    ASSERT_TRUE(idle.Load()) << dlerror();
    EXPECT_EQ(idle.Unload(), 0);
}

int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Every load cycle gives back what it took: the stream a close before
// initialising leaves open, and what playing on the virtual device set up.
// The bytes are checked by the leak check of the sanitizer builds.
TEST(PlaybackUnload, FiftyLoadCyclesLeaveNoDescriptorBehind) {
    if (!Exists(kLibrary)) GTEST_SKIP() << kLibrary << " is not built";
    const qvrtest::PlaybackStreams& streams = qvrtest::PlaybackStreamFiles();
    if (!streams.ok) GTEST_SKIP() << "sox, twolame or lame is not installed";
    const int before = OpenDescriptors();
    for (int round = 0; round < 50; ++round) {
        LoadedLibrary lib;
        ASSERT_TRUE(lib.Load()) << dlerror();
        if (round % 2 == 0) {
            // Closing before initialising leaves the stream open, as designed.
            ASSERT_GT(lib.At<int32_t (*)(const char*)>(67)(streams.l2.c_str()), 0) << "round " << round;
            lib.At<void (*)()>(68)();
        } else {
            ASSERT_TRUE(lib.StartPlaying(streams.l2)) << "round " << round;
            lib.At<void (*)()>(63)();
            lib.At<void (*)()>(68)();
        }
        ASSERT_EQ(lib.Unload(), 0) << "round " << round;
    }
    EXPECT_EQ(OpenDescriptors(), before) << "descriptors left behind by 50 load cycles";
}

TEST(PlaybackUnloadDeathTest, LeavingTheProcessWhilePlayingEndsCleanly) {
    const qvrtest::PlaybackStreams& streams = qvrtest::PlaybackStreamFiles();
    if (!streams.ok) GTEST_SKIP() << "sox, twolame or lame is not installed";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string stream = streams.l2_long;
    EXPECT_EXIT(
        {
            qvr::WaveOutSelect("virtual");
            if (qvr::AudioOpenStream(stream.c_str()) <= 0 || qvr::AudioInitialise(0) != 1 || qvr::AudioPlay() != 1)
                std::exit(3);
            qvr::SleepMs(20);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "") << "idle";
}

}  // namespace
