// The real program as a start that finds the instance marker taken: it hands its file to the
// running instance (test peers whose window carries the property "Morvane"), looks again when
// that window went away before taking it, becomes the instance itself once the marker's holder
// ended (closed, or crashed before its window came), and runs on its own, saying so, when no
// window came within the bound. No display: the player's windows are made without one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/sync.h"
#include "platform/profile/profile.h"
#include "platform/windows/station.h"
#include "platform/windows/winuser.h"
#include "player/main_window/main_wnd.h"
#include "support/child.h"
#include "support/program_dir.h"
#include "support/registry_db.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

using testsupport::Child;

namespace {

class SecondStart : public ::testing::Test {
protected:
    void SetUp() override {
        // The first instance's marker, with its unit taken as the running instance holds it.
        semaphore_ = CreateSemaphoreW(nullptr, 1, 1, kInstanceSemaphore);
        ASSERT_NE(semaphore_, nullptr);
        ASSERT_EQ(WaitForSingleObject(semaphore_, 0), WAIT_OBJECT_0);
    }
    void TearDown() override {
        if (semaphore_) CloseHandle(semaphore_);
    }
    void ReleaseMarker() {
        CloseHandle(semaphore_);
        semaphore_ = nullptr;
    }

    // A stand-in for the running instance; its window is the station's first with the mark.
    std::unique_ptr<Child> Instance(std::vector<std::string> options) {
        std::vector<std::string> argv{testsupport::PeerProgram(), "window", "WZBaseGui", "Morvane", "Morvane=1"};
        argv.insert(argv.end(), options.begin(), options.end());
        auto peer = std::make_unique<Child>(argv);
        HWND h = MakeWindowHandle(static_cast<std::uint32_t>(peer->pid()), 1);
        EXPECT_TRUE(testsupport::WaitFor([&] { return platform::station::IsAlive(h); }));
        return peer;
    }
    std::unique_ptr<Child> Start() {
        return std::make_unique<Child>(std::vector<std::string>{std::string(MORVANE_BIN_DIR) + "/morvane", clip_.string()},
                                       errors_.string());
    }
    static int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

    // The start has become the running instance: its window carries the mark. It is closed, and
    // its list holds the clip.
    void ExpectRunsAndKeepsTheClip(Child& start) {
        HWND running = nullptr;
        ASSERT_TRUE(testsupport::WaitFor([&] {
            running = FindRunningInstanceWindow();
            DWORD owner = 0;
            return running && GetWindowThreadProcessId(running, &owner) && owner == static_cast<DWORD>(start.pid());
        }, std::chrono::seconds(60))) << testsupport::ReadFile(errors_);
        PostMessageW(running, WM_CLOSE, 0, 0);
        int status = 0;
        ASSERT_TRUE(start.waitFor(&status, std::chrono::seconds(30)));
        EXPECT_EQ(ExitCode(status), 0);
        const platform::ProfileSnapshot list((program_.path() / "PlayList.info").wstring());
        EXPECT_EQ(list.ReadString(L"file1", L"strFilePath", L""), clip_.wstring());
    }

    testsupport::TempDir tmp_;
    testsupport::ScopedEnv runtime_{"MORVANE_RUNTIME_DIR", (tmp_.path() / "run").string()};
    testsupport::ScopedEnv display_{"DISPLAY", ""};
    testsupport::ProgramDir program_;
    testsupport::TempRegistry registry_;
    std::filesystem::path errors_ = tmp_.path() / "stderr.txt";
    std::filesystem::path clip_ = tmp_.write("clip.mkv", "");
    HANDLE semaphore_ = nullptr;
};

TEST_F(SecondStart, AHandOverThatDidNotArriveGoesToTheNextWindow) {
    const auto log = tmp_.path() / "taken.log";
    // The first instance ends while it takes the hand-over; the next one in the walk gets it.
    auto dying = Instance({"--exit-on-copydata"});
    auto living = Instance({"--log", log.string()});
    auto start = Start();
    int status = 0;
    ASSERT_TRUE(start->waitFor(&status, std::chrono::seconds(60)));
    EXPECT_EQ(ExitCode(status), 0) << testsupport::ReadFile(errors_);
    EXPECT_TRUE(dying->waitFor(&status));
    const std::string taken = testsupport::ReadFile(log);
    EXPECT_NE(taken.find(std::to_string(WM_COPYDATA) + " "), std::string::npos) << taken;
}

// The instance closes while a start hands its file over: the start waits for the marker and
// plays the file in an instance of its own.
TEST_F(SecondStart, AStartWhoseInstanceClosedBecomesTheInstance) {
    auto dying = Instance({"--exit-on-copydata"});
    auto start = Start();
    int status = 0;
    ASSERT_TRUE(dying->waitFor(&status, std::chrono::seconds(60)));
    ReleaseMarker();
    ExpectRunsAndKeepsTheClip(*start);
    EXPECT_EQ(testsupport::ReadFile(errors_).find("morvane: the instance started first"), std::string::npos);
}

// The first start holds the marker and dies before its window comes: the start that waits for
// that window takes the marker over, without waiting out the bound.
TEST_F(SecondStart, AFirstStartThatCrashedBeforeItsWindowNeverBlocksTheNext) {
    ReleaseMarker();
    const auto said = tmp_.path() / "first.txt";
    Child first({testsupport::PeerProgram(), "sem", "Morvane", said.string(), "--take"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(said); }));
    auto start = Start();
    // It waits for the first start's window meanwhile.
    int status = 0;
    EXPECT_FALSE(start->waitFor(&status, std::chrono::milliseconds(300)));
    first.kill(SIGKILL);
    first.wait();
    ExpectRunsAndKeepsTheClip(*start);
    EXPECT_EQ(testsupport::ReadFile(errors_).find("morvane: the instance started first"), std::string::npos);
}

// A marker held by a start that shows no window: after the bound the start runs on its own and
// says why; its file is not lost.
TEST_F(SecondStart, AStartThatFindsNoWindowWithinTheBoundRunsOnItsOwn) {
    auto dying = Instance({"--exit-on-copydata"});
    auto start = Start();
    ExpectRunsAndKeepsTheClip(*start);
    EXPECT_NE(testsupport::ReadFile(errors_).find("morvane: the instance started first showed no window within 20 s; "
                                                  "this start runs on its own\n"),
              std::string::npos);
}

}  // namespace
