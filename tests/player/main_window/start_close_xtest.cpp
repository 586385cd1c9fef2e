// The real player, closed at once at each moment of its start: started without a file or on a file
// its stored list (short or long, still read or still filling when the close comes) does not hold,
// and with a second start's file handed over. Whenever the close comes, PlayList.info keeps every
// stored record and gets the files the player was given, the last one as its current file.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/windows/winuser.h"
#include "player/main_window/main_wnd.h"
#include "support/clips.h"
#include "support/player_process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_windows.h"

namespace fs = std::filesystem;
using testsupport::WaitFor;

namespace {

class StartCloseX : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips_ = new testsupport::TempDir();
        fs::create_directories(*clips_ / "new");
        fs::create_directories(*clips_ / "old");
        fs::create_directories(*clips_ / "other");
        testsupport::ClipOptions o;
        o.seconds = 10.0;
        o.audioTracks = 0;
        o.colour = "red";
        testsupport::MakeClip(*clips_ / "new/red.mp4", o);
        o.colour = "blue";
        testsupport::MakeClip(*clips_ / "old/blue.mp4", o);
        o.colour = "lime";
        testsupport::MakeClip(*clips_ / "other/green.mp4", o);
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(platform::HasDisplay());
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
        testsupport::RunProgram({"xdotool", "mousemove", "1500", "950"});
    }
    void TearDown() override {
        if (dpy_) XCloseDisplay(dpy_);
    }

    static std::wstring Red() { return platform::WideFromUtf8((*clips_ / "new/red.mp4").string()); }
    static std::wstring Green() { return platform::WideFromUtf8((*clips_ / "other/green.mp4").string()); }
    static std::wstring Blue() { return platform::WideFromUtf8((*clips_ / "old/blue.mp4").string()); }

    // A stored list of `count` records, missing files but for the blue clip in the middle, which
    // is [CurPlay]; the paths in order.
    std::vector<std::wstring> StoreList(int count) {
        std::vector<std::wstring> paths;
        std::string out;
        out.reserve(static_cast<size_t>(count) * 150);
        for (int n = 1; n <= count; ++n) {
            const std::string path =
                n == count / 2 ? (*clips_ / "old/blue.mp4").string() : (env_.dir() / ("missing/e" + std::to_string(n) + ".mkv")).string();
            paths.push_back(platform::WideFromUtf8(path));
            out += "[file" + std::to_string(n) + "]\nstrFilePath=" + path +
                   "\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=0\nstrGroup=\nbPlayed=0\n";
        }
        out += "[CurPlay]\nstrFilePath=" + (*clips_ / "old/blue.mp4").string() + "\n";
        env_.dir().write("prog/PlayList.info", out);
        return paths;
    }

    // The player's main window on the X server and in the window station (where it takes
    // hand-overs only once it is ready).
    ::Window MainXWindow() {
        const std::vector<::Window> found = testsupport::TopLevelsNamed(dpy_, "Morvane");
        return found.empty() ? 0 : found.front();
    }
    HWND MainWindow() { return FindWindowW(nullptr, kMainWndTitle); }
    bool ShowsRed() {
        for (::Window xw : testsupport::TopLevelsNamed(dpy_, "Morvane")) {
            auto isRed = [](unsigned long rgb) { return (rgb >> 16) > 0xC0 && ((rgb >> 8) & 0xFF) < 0x40 && (rgb & 0xFF) < 0x40; };
            if (testsupport::ShareOfPixels(dpy_, testsupport::ScreenRect(dpy_, xw), isRed) > 0.3) return true;
        }
        return false;
    }
    // Waits for the end of a player that was asked to close.
    static void ExpectEnds(testsupport::Child& player) {
        int status = -1;
        ASSERT_TRUE(player.waitFor(&status, std::chrono::seconds(60)));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    static inline testsupport::TempDir* clips_ = nullptr;
    // Before any window call of this process: it shares the window station with the player.
    testsupport::PlayerProcessEnv env_;
    Display* dpy_ = nullptr;
};

TEST_F(StartCloseX, ClosedAtOnceItKeepsTheStoredListAndListsItsFilesTheLastAsCurrent) {
    enum Close {
        kAsSoonAsItsWindowIsOnTheScreen,  // the window manager's close, as early as a user can
        kWhenThePictureShows,
        kAfterTheHandOver,
        kWhileTheSecondStartRuns,
    };
    const char* const closeNames[] = {"as soon as its window is on the screen", "when the picture shows",
                                      "after the hand-over", "while the second start runs"};
    struct Case {
        const char* what;
        bool startFile, handOver;
        Close close;
    } cases[] = {
        {"no file", false, false, kAsSoonAsItsWindowIsOnTheScreen},
        {"a file", true, false, kAsSoonAsItsWindowIsOnTheScreen},
        {"a file", true, false, kWhenThePictureShows},
        {"a file handed over", true, true, kAfterTheHandOver},
        {"a file handed over", true, true, kWhileTheSecondStartRuns},
    };
    for (int count : {20, 50000})
        for (const Case& c : cases)
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(std::to_string(count) + " records, " + c.what + ", closed " + closeNames[c.close] +
                             ", round " + std::to_string(round));
                env_.dir().write("prog/user.cfg", "[Global]\nbSavePlayInfo=1\nnTopMostMode=2\n");
                const std::vector<std::wstring> stored = StoreList(count);
                std::unique_ptr<testsupport::Child> player =
                    testsupport::PlayerProcessEnv::Start(c.startFile ? std::vector<std::string>{(*clips_ / "new/red.mp4").string()}
                                                                     : std::vector<std::string>{});
                if (c.close == kAsSoonAsItsWindowIsOnTheScreen) {
                    ::Window xw = 0;
                    ASSERT_TRUE(WaitFor([&] { return (xw = MainXWindow()) != 0; }, std::chrono::seconds(60)));
                    testsupport::AskToClose(dpy_, xw);
                    ExpectEnds(*player);
                } else if (c.close == kWhenThePictureShows) {
                    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); }, std::chrono::seconds(60)));
                    PostMessageW(MainWindow(), WM_CLOSE, 0, 0);
                    ExpectEnds(*player);
                } else {
                    HWND main = nullptr;
                    ASSERT_TRUE(WaitFor([&] { return (main = FindRunningInstanceWindow()) != nullptr; }, std::chrono::seconds(60)));
                    std::unique_ptr<testsupport::Child> second =
                        testsupport::PlayerProcessEnv::Start({(*clips_ / "other/green.mp4").string()});
                    if (c.close == kAfterTheHandOver) ExpectEnds(*second);
                    PostMessageW(main, WM_CLOSE, 0, 0);
                    ExpectEnds(*player);
                    if (c.close == kWhileTheSecondStartRuns) {
                        // It hands its file over, or finds the player gone and runs one of its own,
                        // which is closed at once too.
                        int status = -1;
                        HWND own = nullptr;
                        ASSERT_TRUE(WaitFor([&] {
                            return second->waitFor(&status, std::chrono::milliseconds(0)) ||
                                   ((own = FindRunningInstanceWindow()) != nullptr && own != main);
                        }, std::chrono::seconds(60)));
                        if (own) {
                            PostMessageW(own, WM_CLOSE, 0, 0);
                            ExpectEnds(*second);
                        } else {
                            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                        }
                    }
                }
                // The stored records in their order, then the files given (the start file after the
                // handed-over one when the hand-over came before its own step).
                std::vector<std::wstring> saved = env_.SavedPaths();
                std::vector<std::wstring> given;
                if (c.startFile) given.push_back(Red());
                if (c.handOver) given.push_back(Green());
                ASSERT_EQ(saved.size(), stored.size() + given.size());
                std::vector<std::wstring> added(saved.begin() + count, saved.end());
                saved.resize(static_cast<size_t>(count));
                EXPECT_TRUE(saved == stored);
                EXPECT_EQ(env_.SavedCurPlay(), given.empty() ? Blue() : given.back());
                std::sort(added.begin(), added.end());
                std::sort(given.begin(), given.end());
                EXPECT_EQ(added, given);
            }
}

}  // namespace
