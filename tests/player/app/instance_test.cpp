// The real program as a start that finds the instance marker taken: it hands its file to the
// running instance (test peers whose window carries the property "Morvane"), looks again when
// that window went away before taking it, becomes the instance itself once the marker's holder
// ended (closed, or crashed before its window came), and runs on its own, saying so, when no
// window came within the bound. No display: the player's windows are made without one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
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
#include "support/small_fs.h"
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
    // The lines the player itself wrote to stderr (libVLC's own go there too).
    static std::string OwnLines(const std::string& said) {
        std::string own;
        for (size_t at = 0; at < said.size();) {
            const size_t end = std::min(said.find('\n', at), said.size() - 1) + 1;
            if (said.compare(at, 8, "morvane:") == 0) own += said.substr(at, end - at);
            at = end;
        }
        return own;
    }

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

// The running player answers that it closes (its close was asked for before the file came): the
// start looks again rather than taking the file for played, and plays it in an instance of its
// own once that player has gone; one that does not go within the bound is named for what it is.
TEST_F(SecondStart, AFileHandedToAPlayerThatClosesPlaysInTheNextOne) {
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the closing player ends" : "the closing player stays");
        const auto log = tmp_.path() / (ends ? "ends.log" : "stays.log");
        auto closing = Instance({"--answer-copydata", std::to_string(kHandOverClosing), "--log", log.string()});
        auto start = Start();
        // It keeps asking while that window is there.
        auto handOvers = [&] {
            const std::string taken = "\n" + testsupport::ReadFile(log);
            const std::string line = "\n" + std::to_string(WM_COPYDATA) + " ";
            int n = 0;
            for (size_t at = taken.find(line); at != std::string::npos; at = taken.find(line, at + 1)) ++n;
            return n;
        };
        ASSERT_TRUE(testsupport::WaitFor([&] { return handOvers() >= 2; })) << testsupport::ReadFile(errors_);
        int status = 0;
        EXPECT_FALSE(start->waitFor(&status, std::chrono::milliseconds(0))) << testsupport::ReadFile(errors_);
        if (!ends) {
            ASSERT_TRUE(testsupport::WaitFor([&] {
                return testsupport::ReadFile(errors_).find("this start runs on its own") != std::string::npos;
            }, std::chrono::seconds(60)));
        }
        // Gone, with the marker (or out of the way of the window that the start shows).
        closing->kill(SIGKILL);
        closing->wait();
        if (ends) ReleaseMarker();
        ExpectRunsAndKeepsTheClip(*start);
        const std::string said = OwnLines(testsupport::ReadFile(errors_));
        EXPECT_EQ(said.find("was not handed"), std::string::npos) << said;
        EXPECT_EQ(said.find("the instance started first showed no window"), std::string::npos) << said;
        EXPECT_EQ(said.find("the instance started first was closing and had not ended within 20 s; "
                            "this start runs on its own\n") != std::string::npos,
                  !ends)
            << said;
        if (ends) {
            // The next round's marker, held again.
            std::filesystem::remove(errors_);
            SetUp();
        }
    }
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

// A lock file of the marker replaced by a folder under a running instance: a start still hands
// its file over to it; with none running, a start becomes the instance at once, and says nothing
// of an instance that showed no window.
TEST_F(SecondStart, AFolderInALockFilesPlaceStillMakesOnePlayer) {
    const auto sync = tmp_.path() / "run" / "sync";
    for (const char* place : {".guard", "sem-Morvane.lock", "sem-Morvane#0.lock"}) {
        SCOPED_TRACE(place);
        const auto log = tmp_.path() / (std::string("taken-") + place);
        auto instance = Instance({"--log", log.string()});
        std::filesystem::remove(sync / place);
        std::filesystem::create_directory(sync / place);
        auto start = Start();
        int status = 0;
        ASSERT_TRUE(start->waitFor(&status, std::chrono::seconds(60))) << testsupport::ReadFile(errors_);
        EXPECT_EQ(ExitCode(status), 0);
        EXPECT_NE(testsupport::ReadFile(log).find(std::to_string(WM_COPYDATA) + " "), std::string::npos);

        instance.reset();
        ReleaseMarker();
        auto alone = Start();
        ExpectRunsAndKeepsTheClip(*alone);
        EXPECT_EQ(testsupport::ReadFile(errors_).find("morvane: the instance"), std::string::npos)
            << testsupport::ReadFile(errors_);

        std::filesystem::remove(sync / place);
        SetUp();
    }
}

// A runtime folder in which the marker's lock files cannot be made (its "sync" folder read-only),
// or in which no window can be announced (the whole folder read-only): no start waits for a
// window. One hands its file to the player that runs; with none, it runs on its own and says why.
TEST_F(SecondStart, AMarkerThatCannotBeMadeCostsNoWait) {
    ReleaseMarker();
    // A runtime folder that holds no lock file yet.
    const auto run = tmp_.path() / "fresh";
    testsupport::ScopedEnv runtime("MORVANE_RUNTIME_DIR", run.string());
    for (const auto& folder : {run, run / "station", run / "sync"}) {
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    struct Case {
        std::filesystem::path readOnly;
        std::string said;
    } cases[] = {
        {run / "sync", "morvane: the instance marker cannot be used (the lock file " + (run / "sync" / ".guard").string() +
                           " cannot be made: Read-only file system); starts made at the same instant may each run a "
                           "player\n"},
        {run, "morvane: the runtime folder " + (run / "station").string() +
                  " cannot be written: Read-only file system; other starts will not find this one\n"},
    };
    const std::vector<std::string> argv{std::string(MORVANE_BIN_DIR) + "/morvane", clip_.string()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readOnly.string());
        const auto log = tmp_.path() / ("taken-" + c.readOnly.filename().string());
        auto instance = Instance({"--log", log.string()});
        {
            Child start(testsupport::WithReadOnlyFolders({c.readOnly}, argv), errors_.string());
            int status = 0;
            ASSERT_TRUE(start.waitFor(&status, std::chrono::seconds(60))) << testsupport::ReadFile(errors_);
            EXPECT_EQ(ExitCode(status), 0);
            EXPECT_NE(testsupport::ReadFile(log).find(std::to_string(WM_COPYDATA) + " "), std::string::npos);
        }
        instance.reset();
        // Alone, it plays; what it says is all there is to say.
        Child alone(testsupport::WithReadOnlyFolders({c.readOnly}, argv), errors_.string());
        ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::ReadFile(errors_).find(c.said) != std::string::npos; },
                                         std::chrono::seconds(60)))
            << testsupport::ReadFile(errors_);
        EXPECT_EQ(OwnLines(testsupport::ReadFile(errors_)), c.said);
        int status = 0;
        EXPECT_FALSE(alone.waitFor(&status, std::chrono::milliseconds(0))) << "it did not run";
    }
}

}  // namespace
