// The real player under Xvfb with a stored list of 200,000 records, acted on right after its
// windows appear, while the list still fills its rows (or not, the result is the same): Ctrl+A
// and Delete empty the whole list, and a dropped folder whose group is still to come joins that
// group where it stands. What counts is what the player leaves in PlayList.info.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/windows/winuser.h"
#include "player/main_window/main_wnd.h"
#include "support/child.h"
#include "support/clips.h"
#include "support/modal_script.h"
#include "support/player_process.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_windows.h"
#include "support/xdnd.h"

namespace fs = std::filesystem;
using testsupport::WaitFor;

namespace {

constexpr int kRecords = 200000;

class LongListPlayerX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::HasDisplay());
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
        dir_.write("prog/user.cfg", "[Global]\nnTopMostMode=2\n");
        testsupport::RunProgram({"xdotool", "mousemove", "1500", "950"});
    }
    void TearDown() override {
        player_.reset();
        if (dpy_) XCloseDisplay(dpy_);
    }

    // PlayList.info of the records (path, group) in order.
    void StoreList(const std::vector<std::pair<std::string, std::string>>& records) {
        std::string out;
        out.reserve(records.size() * 150);
        for (size_t n = 0; n < records.size(); ++n)
            out += "[file" + std::to_string(n + 1) + "]\nstrFilePath=" + records[n].first +
                   "\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=0\nstrGroup=" + records[n].second + "\nbPlayed=0\n";
        dir_.write("prog/PlayList.info", out);
    }
    std::string Missing(int n) const { return (dir_ / ("missing/e" + std::to_string(n) + ".mkv")).string(); }

    // Starts the player and waits for its main window and its list on the screen, the list docked
    // at the main window's right edge.
    void Start() {
        player_ = testsupport::PlayerProcessEnv::Start();
        ASSERT_TRUE(WaitFor([&] { return (main_ = FindRunningInstanceWindow()) != nullptr; }));
        ASSERT_TRUE(WaitFor([&] {
            std::vector<::Window> lists = testsupport::TopLevelsNamed(dpy_, "WzPlayList");
            std::vector<::Window> mains = testsupport::TopLevelsNamed(dpy_, "Morvane");
            list_ = lists.empty() ? 0 : lists.front();
            if (!list_ || mains.empty() || !testsupport::OnScreen(dpy_, list_) || !testsupport::OnScreen(dpy_, mains.front()))
                return false;
            const RECT l = testsupport::ScreenRect(dpy_, list_), m = testsupport::ScreenRect(dpy_, mains.front());
            return l.right == m.right && l.top == m.top + 30;
        }));
    }
    // The rows of the list begin to show (their titles are drawn in white), the rest to come.
    bool FirstRowsShown() {
        const RECT l = testsupport::ScreenRect(dpy_, list_);
        const RECT rows{l.left + 20, l.top + 31, l.right - 20, l.top + 31 + 60};
        return testsupport::ShareOfPixels(dpy_, rows, [](unsigned long rgb) { return (rgb & 0xE0E0E0) == 0xE0E0E0; }) > 0;
    }
    // Closes the player and reads what it left: the paths of the records in order.
    std::vector<std::wstring> CloseAndRead() {
        PostMessageW(main_, WM_CLOSE, 0, 0);
        int status = -1;
        EXPECT_TRUE(player_->waitFor(&status, std::chrono::seconds(60)));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return env_.SavedPaths();
    }
    // How many records PlayList.info holds now (its sections counted as they stand).
    size_t RecordsOnDisk() const {
        const std::string text = testsupport::ReadFile(dir_ / "prog" / "PlayList.info");
        size_t n = 0;
        for (size_t at = text.find("[file"); at != std::string::npos; at = text.find("[file", at + 1)) ++n;
        return n;
    }

    // Before any window call of this process: it shares the window station with the player.
    testsupport::PlayerProcessEnv env_;
    const testsupport::TempDir& dir_ = env_.dir();
    Display* dpy_ = nullptr;
    std::unique_ptr<testsupport::Child> player_;
    HWND main_ = nullptr;
    ::Window list_ = 0;
};

TEST_F(LongListPlayerX, CtrlAAndDeleteRightAfterTheStartEmptyTheWholeList) {
    std::vector<std::pair<std::string, std::string>> records;
    records.reserve(kRecords);
    for (int n = 1; n <= kRecords; ++n) records.emplace_back(Missing(n), "S" + std::to_string((n - 1) / 50));
    StoreList(records);
    Start();
    // A click on the first row as soon as it shows, then the two keys.
    ASSERT_TRUE(WaitFor([&] { return FirstRowsShown(); }, std::chrono::seconds(60)));
    const RECT rc = testsupport::ScreenRect(dpy_, list_);
    const std::string row = std::to_string((rc.left + rc.right) / 2) + " " + std::to_string(rc.top + 31 + 15);
    bool keys = false;
    for (int click = 0; click < 3 && !keys; ++click) {
        EXPECT_TRUE(testsupport::Xdo("mousemove --sync " + row + " click 1"));
        keys = WaitFor([&] { return testsupport::FocusWithin(dpy_, list_); }, std::chrono::seconds(5));
    }
    ASSERT_TRUE(keys) << "the click gave the list no keys";
    EXPECT_TRUE(testsupport::Xdo("key ctrl+a Delete"));
    // The delete is saved before the close comes.
    EXPECT_TRUE(WaitFor([&] { return RecordsOnDisk() == 0; }, std::chrono::seconds(60)))
        << RecordsOnDisk() << " records are still stored";
    EXPECT_EQ(CloseAndRead().size(), 0u);
}

TEST_F(LongListPlayerX, AFolderDroppedRightAfterTheStartJoinsItsGroupStillToCome) {
    // t1 .. t199998, then the group "Season" with a.mkv, then the last top-level record; the
    // folder Season holds a.mkv and b.mkv.
    const fs::path season = dir_ / "Season";
    fs::create_directories(season);
    const std::string a = dir_.write("Season/a.mkv", "a").string();
    dir_.write("Season/b.mkv", "b");
    std::vector<std::pair<std::string, std::string>> records;
    records.reserve(kRecords);
    for (int n = 1; n <= kRecords - 2; ++n) records.emplace_back(Missing(n), "");
    records.emplace_back(a, "Season");
    records.emplace_back(Missing(kRecords), "");
    StoreList(records);
    Start();
    ASSERT_TRUE(WaitFor([&] { return FirstRowsShown(); }, std::chrono::seconds(60)));
    const RECT rc = testsupport::ScreenRect(dpy_, list_);
    ASSERT_TRUE(testsupport::XdndDrop(list_, (rc.left + rc.right) / 2, rc.top + 200, "file://" + season.string() + "\r\n"));
    const std::wstring b = platform::WideFromUtf8((season / "b.mkv").string());
    ASSERT_TRUE(WaitFor([&] { return testsupport::ReadFile(dir_ / "prog" / "PlayList.info").find("b.mkv") != std::string::npos; },
                        std::chrono::seconds(60)));
    const std::vector<std::wstring> saved = CloseAndRead();
    ASSERT_EQ(saved.size(), static_cast<size_t>(kRecords + 1));
    // The group stands where it stood, its new file after its old one, the last record last.
    EXPECT_EQ(saved[kRecords - 3], platform::WideFromUtf8(Missing(kRecords - 2)));
    EXPECT_EQ(saved[kRecords - 2], platform::WideFromUtf8(a));
    EXPECT_EQ(saved[kRecords - 1], b);
    EXPECT_EQ(saved[kRecords], platform::WideFromUtf8(Missing(kRecords)));
}

}  // namespace
