// The real program under Xvfb with a temporary program folder: it opens its window, plays the
// clip it is given into the video surface, hands a second start's file over to the running
// instance, saves the play list when it closes and resumes the position on the next start; it
// ends at once when closed, also while its statistics server does not answer. As a desktop user
// meets it, with and without a window manager: the main window has the keyboard at every start, a
// close asked of any of its windows closes it whole while Alt+F4 on an open menu ends only the
// menu, and its caption bar moves it with what is docked at it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/profile/profile.h"
#include "platform/windows/winuser.h"
#include "player/main_window/main_wnd.h"
#include "support/child.h"
#include "support/clips.h"
#include "support/hostile_client.h"
#include "support/http_server.h"
#include "support/runtime_folders.h"
#include "support/small_fs.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "support/x_windows.h"
#include "support/xdnd.h"

namespace fs = std::filesystem;
using testsupport::Child;
using testsupport::WaitFor;

namespace {

// The current folder of this process, and so of the players it starts, for one scope.
class ScopedCwd {
public:
    explicit ScopedCwd(const fs::path& folder) : old_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedCwd() { fs::current_path(old_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    fs::path old_;
};

// The request library beside the program, and a statistics server that takes every request and
// never answers.
struct SilentStatsServer {
    explicit SilentStatsServer(const testsupport::TempDir& program) {
        fs::copy_file(fs::path(MORVANE_BIN_DIR) / "WZUpdate.so", program.path() / "WZUpdate.so");
        program.write("config.ini", "[Global Options]\nProxyType=0\n");
        server.Fallback([](const testsupport::HttpRequest&) {
            testsupport::HttpReply r;
            r.silent = true;
            return r;
        });
    }
    testsupport::HttpServer server;
    testsupport::ScopedEnv env{"MORVANE_STATS_SERVER", server.url("")};
};

std::string Program() { return std::string(MORVANE_BIN_DIR) + "/morvane"; }

// A clip of one flat colour: what the video surface shows tells which clip plays.
fs::path MakeColourClip(const fs::path& path, const char* colour, double seconds) {
    testsupport::ClipOptions o;
    o.colour = colour;
    o.seconds = seconds;
    o.audioTracks = 0;
    return testsupport::MakeClip(path, o);
}

struct Pixels {
    int width = 0, height = 0;
    std::vector<unsigned long> px;
    size_t Distinct() const { return std::set<unsigned long>(px.begin(), px.end()).size(); }
    // Share of pixels close to the colour 0xRRGGBB.
    double ShareNear(unsigned long rgb) const {
        if (px.empty()) return 0;
        size_t n = 0;
        for (unsigned long p : px) {
            int dr = static_cast<int>((p >> 16) & 0xFF) - static_cast<int>((rgb >> 16) & 0xFF);
            int dg = static_cast<int>((p >> 8) & 0xFF) - static_cast<int>((rgb >> 8) & 0xFF);
            int db = static_cast<int>(p & 0xFF) - static_cast<int>(rgb & 0xFF);
            if (std::abs(dr) < 60 && std::abs(dg) < 60 && std::abs(db) < 60) ++n;
        }
        return static_cast<double>(n) / static_cast<double>(px.size());
    }
};

class MorvaneX : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        base_ = new testsupport::TempDir();
        fs::create_directories(*base_ / "rt");
        ::chmod((*base_ / "rt").c_str(), 0700);
        // This process and the players share the window station, so set before any window call.
        env_.push_back(std::make_unique<testsupport::ScopedEnv>("MORVANE_RUNTIME_DIR", (*base_ / "rt").string()));
        env_.push_back(std::make_unique<testsupport::ScopedEnv>("MORVANE_REGISTRY_DB", (*base_ / "reg.db").string()));
        env_.push_back(std::make_unique<testsupport::ScopedEnv>(
            "MORVANE_VLC_OPTIONS", "--aout=alsa --alsa-audio-device=null --no-volume-save"));
        testsupport::MakeVideoClip(*base_ / "pattern.mp4", 10.0);
        MakeColourClip(*base_ / "red.mp4", "red", 10.0);
        // Plays on while a test works the windows.
        testsupport::MakeVideoClip(*base_ / "long.mp4", 60.0);
    }
    static void TearDownTestSuite() {
        env_.clear();
        delete base_;
        base_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(platform::HasDisplay());
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
        prog_ = std::make_unique<testsupport::TempDir>();
        progEnv_ = std::make_unique<testsupport::ScopedEnv>("MORVANE_PROGRAM_DIR", prog_->path().string());
        prog_->write("user.cfg", "[Global]\nbSavePlayInfo=1\nbScalePlayWnd=0\nnTopMostMode=2\n");
        // A pointer left over the player by an earlier test brings its bars over the video.
        testsupport::RunProgram({"xdotool", "mousemove", "1500", "950"});
    }
    void TearDown() override {
        players_.clear();
        if (dpy_) XCloseDisplay(dpy_);
    }

    Child& Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{Program()};
        argv.insert(argv.end(), args.begin(), args.end());
        players_.push_back(std::make_unique<Child>(argv));
        return *players_.back();
    }
    static int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

    // The running instance's window, as a second start finds it.
    HWND WaitForInstance() {
        HWND found = nullptr;
        WaitFor([&] { return (found = FindRunningInstanceWindow()) != nullptr; });
        return found;
    }
    int CountInstances() {
        int n = 0;
        for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h && IsWindow(h); h = GetWindow(h, GW_HWNDNEXT))
            if (GetPropW(h, kMainWndProp)) ++n;
        return n;
    }

    ::Window MainXWindow() {
        std::vector<::Window> main = testsupport::TopLevelsNamed(dpy_, "Morvane");
        return main.empty() ? 0 : main.front();
    }

    // The video surface: the largest mapped child of an X window titled "Morvane".
    ::Window VideoSurface() {
        ::Window best = 0;
        long bestArea = 0;
        for (::Window main : testsupport::TopLevelsNamed(dpy_, "Morvane")) {
            ::Window r2, p2, *kids = nullptr;
            unsigned k = 0;
            XQueryTree(dpy_, main, &r2, &p2, &kids, &k);
            for (unsigned j = 0; j < k; ++j) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(dpy_, kids[j], &a) || a.map_state != IsViewable) continue;
                if (static_cast<long>(a.width) * a.height > bestArea) {
                    bestArea = static_cast<long>(a.width) * a.height;
                    best = kids[j];
                }
            }
            if (kids) XFree(kids);
        }
        return bestArea > 100 * 100 ? best : 0;
    }
    Pixels Grab(::Window w) {
        Pixels out;
        XWindowAttributes a;
        if (!w || !XGetWindowAttributes(dpy_, w, &a) || a.map_state != IsViewable) return out;
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XImage* img = XGetImage(dpy_, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                                ZPixmap);
        XSync(dpy_, False);
        XSetErrorHandler(old);
        if (!img) return out;
        out.width = a.width;
        out.height = a.height;
        for (int y = 0; y < a.height; y += 4)
            for (int x = 0; x < a.width; x += 4) out.px.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
        XDestroyImage(img);
        return out;
    }
    // Where the top-level X window stands on the screen.
    std::pair<int, int> XPosition(::Window w) {
        int x = -1, y = -1;
        ::Window child = 0;
        if (w) XTranslateCoordinates(dpy_, w, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
        return {x, y};
    }
    bool ShowsPattern() { return Grab(VideoSurface()).Distinct() > 20; }
    bool ShowsRed() { return Grab(VideoSurface()).ShareNear(0xFF0000) > 0.5; }

    std::wstring PlayListValue(const std::wstring& section, const std::wstring& key) {
        wchar_t buf[1024] = {};
        std::wstring file = (prog_->path() / "PlayList.info").wstring();
        GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buf, 1024, file.c_str());
        return buf;
    }
    // The files of PlayList.info's records, in their order.
    // The paths of PlayList.info (the program folder's, unless another is named), in list order.
    std::vector<std::wstring> ListedPaths(const fs::path& file = {}) {
        const platform::ProfileSnapshot list((file.empty() ? prog_->path() / "PlayList.info" : file).wstring());
        std::vector<std::wstring> out;
        std::wstring path;
        while (list.ReadString(L"file" + std::to_wstring(out.size() + 1), L"strFilePath", path)) out.push_back(path);
        return out;
    }
    // The PlayList.info section whose file is `clip`, empty when none.
    std::wstring SectionOf(const fs::path& clip) { return SectionOf(clip.wstring()); }
    std::wstring SectionOf(const std::wstring& clip) {
        for (int n = 1; n < 20; ++n) {
            std::wstring s = L"file" + std::to_wstring(n);
            if (PlayListValue(s, L"strFilePath") == clip) return s;
        }
        return L"";
    }

    // The player's window of that title on the screen, the first one found while none is.
    ::Window Named(const std::string& title) {
        const std::vector<::Window> all = testsupport::TopLevelsNamed(dpy_, title);
        for (::Window w : all)
            if (testsupport::OnScreen(dpy_, w)) return w;
        return all.empty() ? 0 : all.front();
    }
    RECT Rect(const std::string& title) { return testsupport::ScreenRect(dpy_, Named(title)); }
    bool HasKeyboard(const std::string& title) { return testsupport::FocusWithin(dpy_, Named(title)); }
    // Frames follow each other in the video surface: it plays.
    bool Moving() {
        const Pixels before = Grab(VideoSurface());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return !before.px.empty() && Grab(VideoSurface()).px != before.px;
    }
    // The clip's position as the player keeps it, 0 while none is written.
    int StoredPosition(const fs::path& clip) {
        const std::wstring section = SectionOf(clip);
        const std::wstring pos = section.empty() ? L"" : PlayListValue(section, L"nPlayPos");
        return pos.empty() ? 0 : std::stoi(pos);
    }
    // The player ended by itself with status 0 within the bound.
    static bool EndedWell(Child& player, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        int status = -1;
        return player.waitFor(&status, bound) && ExitCode(status) == 0;
    }
    std::string Places() {
        std::string out;
        for (const char* t : {"Morvane", "CaptionWnd", "PlayPanel", "WzPlayList"}) {
            const RECT r = Rect(t);
            out += std::string(t) + " " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
                   "," + std::to_string(r.bottom) + (testsupport::OnScreen(dpy_, Named(t)) ? "; " : " (hidden); ");
        }
        return out;
    }

    static testsupport::TempDir* base_;
    static std::vector<std::unique_ptr<testsupport::ScopedEnv>> env_;
    Display* dpy_ = nullptr;
    std::unique_ptr<testsupport::TempDir> prog_;
    std::unique_ptr<testsupport::ScopedEnv> progEnv_;
    std::vector<std::unique_ptr<Child>> players_;
};

testsupport::TempDir* MorvaneX::base_ = nullptr;
std::vector<std::unique_ptr<testsupport::ScopedEnv>> MorvaneX::env_;

TEST_F(MorvaneX, PlaysHandsOverSavesAndResumes) {
    const fs::path pattern = *base_ / "pattern.mp4", red = *base_ / "red.mp4";
    Child& first = Start({pattern.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    wchar_t title[64] = {};
    GetWindowTextW(wnd, title, 64);
    EXPECT_STREQ(title, L"Morvane");
    EXPECT_EQ(GetPropW(wnd, kMainWndProp), reinterpret_cast<HANDLE>(1));
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); })) << "the clip never showed in the video surface";

    // A second start hands its file over and ends.
    Child& second = Start({red.string()});
    EXPECT_EQ(ExitCode(second.wait()), 0);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the first instance did not play the handed-over file";
    EXPECT_EQ(CountInstances(), 1);

    // Let the red clip get into its length, then close.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);

    EXPECT_FALSE(SectionOf(pattern).empty());
    std::wstring redSection = SectionOf(red);
    ASSERT_FALSE(redSection.empty());
    EXPECT_EQ(PlayListValue(L"CurPlay", L"strFilePath"), red.wstring());
    const int saved = std::stoi(PlayListValue(redSection, L"nPlayPos"));
    EXPECT_GT(saved, 0);

    // The next start resumes there: closed as soon as it shows, it has moved on from the stored point.
    Child& again = Start({red.string()});
    HWND wnd2 = WaitForInstance();
    ASSERT_NE(wnd2, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    PostMessageW(wnd2, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(again.wait()), 0);
    EXPECT_GE(std::stoi(PlayListValue(SectionOf(red), L"nPlayPos")), saved);
}

// A long stored list is read while the window shows: a second start's file and the close that
// come meanwhile meet the whole list (the file's own record is found, nothing is lost).
TEST_F(MorvaneX, AHandOverAndACloseWhileALongListIsReadMeetTheWholeList) {
    constexpr int kRecords = 100000, kRed = 60000;
    const fs::path red = *base_ / "red.mp4";
    std::string list;
    for (int n = 1; n <= kRecords; ++n) {
        const std::string path = n == kRed ? red.string() : (*base_ / ("missing/e" + std::to_string(n) + ".mkv")).string();
        list += "[file" + std::to_string(n) + "]\nstrFilePath=" + path +
                "\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=" + std::to_string(n == kRed ? 1 : 0) +
                "\nstrGroup=\nbPlayed=0\n";
    }
    prog_->write("PlayList.info", list);
    Child& first = Start({});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    Child& second = Start({red.string()});
    EXPECT_EQ(ExitCode(second.wait()), 0);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the handed-over file did not play";
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);

    const platform::ProfileSnapshot saved((prog_->path() / "PlayList.info").wstring());
    size_t records = 0, reds = 0;
    for (int n = 1;; ++n) {
        std::wstring path;
        if (!saved.ReadString(L"file" + std::to_wstring(n), L"strFilePath", path)) break;
        ++records;
        reds += path == red.wstring();
    }
    EXPECT_EQ(records, static_cast<size_t>(kRecords));
    EXPECT_EQ(reds, 1u);
    EXPECT_EQ(saved.ReadString(L"file" + std::to_wstring(kRed), L"strFilePath", L""), red.wstring());
    EXPECT_EQ(saved.ReadString(L"CurPlay", L"strFilePath", L""), red.wstring());
}

TEST_F(MorvaneX, SecondStartWithoutFileOnlyRaises) {
    const fs::path pattern = *base_ / "pattern.mp4";
    Child& first = Start({pattern.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); }));

    Child& second = Start({});
    EXPECT_EQ(ExitCode(second.wait()), 0);
    EXPECT_EQ(CountInstances(), 1);
    EXPECT_TRUE(ShowsPattern());
    EXPECT_EQ(PlayListValue(L"file2", L"strFilePath"), L"");

    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);
}

TEST_F(MorvaneX, ClosingAppliesTheClearOption) {
    const fs::path pattern = *base_ / "pattern.mp4", gone = *base_ / "gone.mp4";
    prog_->write("user.cfg", "[Global]\nbSavePlayInfo=1\nnTopMostMode=2\nbClearInvalidFile=1\n");
    prog_->write("PlayList.info", "[file1]\nstrFilePath=" + gone.string() + "\n[file2]\nstrFilePath=" +
                                      pattern.string() + "\n");
    Child& first = Start({pattern.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); }));
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);
    EXPECT_EQ(SectionOf(pattern), L"file1");
    EXPECT_TRUE(SectionOf(gone).empty());
}

// Closing at once, while the medium or libVLC itself still starts (without a file libVLC starts
// beside the running window), and a libVLC that cannot start at all: the window is there and
// closes as ever.
TEST_F(MorvaneX, ClosingDuringStartUpAndALibvlcThatCannotStart) {
    const std::string pattern = (*base_ / "pattern.mp4").string();
    struct Case {
        std::vector<std::string> args;
        const char* options;
    } cases[] = {
        {{pattern}, "--aout=alsa --alsa-audio-device=null"},
        {{}, "--aout=alsa --alsa-audio-device=null"},
        {{pattern}, "--morvane-no-such-option"},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.args.empty() ? "no file, " : "a file, ") + c.options;
        testsupport::ScopedEnv vlc("MORVANE_VLC_OPTIONS", c.options);
        Child& player = Start(c.args);
        HWND wnd = WaitForInstance();
        ASSERT_NE(wnd, nullptr) << what;
        PostMessageW(wnd, WM_CLOSE, 0, 0);
        int status = -1;
        ASSERT_TRUE(player.waitFor(&status, std::chrono::seconds(10))) << what;
        EXPECT_EQ(ExitCode(status), 0) << what;
        EXPECT_EQ(CountInstances(), 0) << what;
    }
}

TEST_F(MorvaneX, DroppedFilePlays) {
    const fs::path pattern = *base_ / "pattern.mp4", red = *base_ / "red.mp4";
    Child& first = Start({pattern.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); }));
    ASSERT_TRUE(testsupport::XdndDrop(MainXWindow(), 40, 40, "file://" + red.string() + "\r\n"));
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the dropped file did not play";
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);
    EXPECT_FALSE(SectionOf(red).empty());
}

TEST_F(MorvaneX, ClosingEndsAtOnceWhileTheStatisticsServerHangs) {
    SilentStatsServer stats(*prog_);

    const fs::path pattern = *base_ / "pattern.mp4", red = *base_ / "red.mp4";
    Child& first = Start({pattern.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); }));
    ASSERT_TRUE(stats.server.WaitForRequests(1, "/morvane/register.php"));

    PostMessageW(wnd, WM_CLOSE, 0, 0);
    // A second start right behind the close plays its file in an instance of its own, also when
    // its hand-over comes before the closing player has taken up the close.
    Child& second = Start({red.string()});
    int status = 0;
    ASSERT_TRUE(first.waitFor(&status, std::chrono::seconds(5))) << "the closed player hangs on its report";
    EXPECT_EQ(ExitCode(status), 0);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the second start's file never played";
    HWND running = WaitForInstance();
    ASSERT_NE(running, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(running, &owner);
    EXPECT_EQ(owner, static_cast<DWORD>(second.pid()));

    ASSERT_TRUE(stats.server.WaitForRequests(2, "/morvane/register.php"));
    PostMessageW(running, WM_CLOSE, 0, 0);
    ASSERT_TRUE(second.waitFor(&status, std::chrono::seconds(5)));
    EXPECT_EQ(ExitCode(status), 0);
    EXPECT_FALSE(SectionOf(red).empty());
}

TEST_F(MorvaneX, FilesNamedRelativeToTheCallersFolderPlayAndAreKeptAbsolute) {
    // Each start from a folder of its own; neither file can be found from the other folder.
    const fs::path a = *base_ / "from-a", b = *base_ / "from-b";
    fs::create_directories(a);
    fs::create_directories(b);
    fs::copy_file(*base_ / "pattern.mp4", a / "p.mp4", fs::copy_options::overwrite_existing);
    fs::copy_file(*base_ / "red.mp4", b / "r.mp4", fs::copy_options::overwrite_existing);

    Child* first = nullptr;
    {
        ScopedCwd cwd(a);
        first = &Start({"p.mp4"});
    }
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); }));
    {
        ScopedCwd cwd(b);
        Child& second = Start({"r.mp4"});
        EXPECT_EQ(ExitCode(second.wait()), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the running instance did not find the handed-over file";
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first->wait()), 0);
    EXPECT_FALSE(SectionOf(a / "p.mp4").empty());
    EXPECT_FALSE(SectionOf(b / "r.mp4").empty());
    EXPECT_EQ(PlayListValue(L"CurPlay", L"strFilePath"), (b / "r.mp4").wstring());
}

// Names Linux allows that the command line must carry whole: a quote, a backslash before a
// quote, blanks, Chinese, and a path longer than 260 characters.
TEST_F(MorvaneX, NamesWithQuotesAndLongPathsPlayFromTheTerminalAndThroughAHandOver) {
    const fs::path names = *base_ / "names";
    const fs::path deep = names / std::string(150, 'd') / std::string(150, 'e');
    fs::create_directories(deep);
    const fs::path pattern = names / "q\"t \\\"片 名.mp4", red = deep / "r\\\"e d\".mp4";
    fs::copy_file(*base_ / "pattern.mp4", pattern, fs::copy_options::overwrite_existing);
    fs::copy_file(*base_ / "red.mp4", red, fs::copy_options::overwrite_existing);
    ASSERT_GT(red.string().size(), 300u);

    Child& first = Start({pattern.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); })) << "the file named from the terminal did not play";
    Child& second = Start({red.string()});
    EXPECT_EQ(ExitCode(second.wait()), 0);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the handed-over file did not play";
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);
    EXPECT_FALSE(SectionOf(platform::WideFromUtf8(pattern.string())).empty());
    EXPECT_FALSE(SectionOf(platform::WideFromUtf8(red.string())).empty());
    EXPECT_EQ(PlayListValue(L"CurPlay", L"strFilePath"), platform::WideFromUtf8(red.string()));
}

TEST_F(MorvaneX, EndingTheLoopOtherwiseWhileTheStatisticsServerHangsAlsoEndsAtOnce) {
    SilentStatsServer stats(*prog_);
    Child& player = Start({(*base_ / "pattern.mp4").string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(stats.server.WaitForRequests(1, "/morvane/register.php"));
    // The loop ends without a close: the window goes, the tail runs, the report is given up.
    PostMessageW(wnd, WM_QUIT, 0, 0);
    int status = 0;
    ASSERT_TRUE(player.waitFor(&status, std::chrono::seconds(5))) << "the player waits for its report";
    EXPECT_EQ(ExitCode(status), 0);
    EXPECT_FALSE(fs::exists(prog_->path() / "crash.report"));
    EXPECT_FALSE(SectionOf(*base_ / "pattern.mp4").empty());
}

TEST_F(MorvaneX, FiftySecondStartsAtOnceAllReachThePlayList) {
    const fs::path pattern = *base_ / "pattern.mp4";
    Child& first = Start({pattern.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);

    constexpr int kStarts = 50;
    std::vector<fs::path> files;
    std::vector<Child*> seconds;
    for (int i = 0; i < kStarts; ++i) {
        files.push_back(prog_->path() / ("start" + std::to_string(i) + ".mp4"));
        fs::create_hard_link(pattern, files.back());
    }
    for (const fs::path& f : files) seconds.push_back(&Start({f.string()}));
    // Each waits its turn behind the others; the bound only catches one that never ends.
    for (int i = 0; i < kStarts; ++i) {
        int status = 0;
        ASSERT_TRUE(seconds[i]->waitFor(&status, std::chrono::minutes(5))) << files[i];
        EXPECT_EQ(ExitCode(status), 0) << files[i];
    }
    EXPECT_EQ(CountInstances(), 1);

    PostMessageW(wnd, WM_CLOSE, 0, 0);
    int status = 0;
    ASSERT_TRUE(first.waitFor(&status, std::chrono::minutes(2)));
    EXPECT_EQ(ExitCode(status), 0);
    const std::string list = testsupport::ReadFile(prog_->path() / "PlayList.info");
    for (const fs::path& f : files) EXPECT_NE(list.find("strFilePath=" + f.string() + "\n"), std::string::npos) << f;
}

// A file manager opens the files chosen together with a start each, all at the same instant: one
// of them runs the player, the others wait for its window and hand their files over; every
// file reaches the list, none twice.
TEST_F(MorvaneX, StartsAtTheSameInstantMakeOnePlayerThatGetsEveryFile) {
    // No series adds: each file reaches the list by its own start only.
    prog_->write("user.cfg", "[Global]\nbSavePlayInfo=1\nbScalePlayWnd=0\nnTopMostMode=2\nbAddSimilarFile=0\n");
    constexpr int kRounds = 10, kStarts = 8, kStored = 50000;
    const char* names[kStarts] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    std::string storedList;
    for (int n = 1; n <= kStored; ++n)
        storedList += "[file" + std::to_string(n) + "]\nstrFilePath=" + (*base_ / ("missing/s" + std::to_string(n) + ".mkv")).string() +
                      "\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=0\nstrGroup=\nbPlayed=0\n";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::error_code ec;
        fs::remove(prog_->path() / "PlayList.info", ec);
        // Every other round the player is still reading a long list when the files come.
        const int stored = round % 2 ? kStored : 0;
        if (stored) prog_->write("PlayList.info", storedList);
        players_.clear();
        std::vector<fs::path> files;
        for (const char* name : names) {
            files.push_back(prog_->path() / (std::string(name) + "-" + std::string(1, static_cast<char>('a' + round)) + ".mp4"));
            fs::create_hard_link(*base_ / "pattern.mp4", files.back(), ec);
        }
        for (const fs::path& f : files) Start({f.string()});

        // Every start but one ends, having handed its file over; the one left is the player.
        std::vector<bool> ended(kStarts, false);
        auto countEnded = [&] {
            for (int i = 0; i < kStarts; ++i) {
                int status = 0;
                if (!ended[i] && players_[i]->waitFor(&status, std::chrono::milliseconds(0))) {
                    ended[i] = true;
                    EXPECT_EQ(ExitCode(status), 0) << files[i];
                }
            }
            return std::count(ended.begin(), ended.end(), true);
        };
        ASSERT_TRUE(WaitFor([&] { return countEnded() == kStarts - 1; }, std::chrono::seconds(60)))
            << countEnded() << " starts ended";
        HWND wnd = WaitForInstance();
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(CountInstances(), 1);
        DWORD owner = 0;
        GetWindowThreadProcessId(wnd, &owner);
        const auto player = std::find_if(players_.begin(), players_.end(), [&](const auto& c) {
            return static_cast<DWORD>(c->pid()) == owner;
        });
        ASSERT_NE(player, players_.end());
        EXPECT_FALSE(ended[static_cast<size_t>(player - players_.begin())]);

        PostMessageW(wnd, WM_CLOSE, 0, 0);
        int status = 0;
        ASSERT_TRUE((*player)->waitFor(&status, std::chrono::seconds(30)));
        EXPECT_EQ(ExitCode(status), 0);
        // Each file once, after the records the list held.
        const std::vector<std::wstring> listed = ListedPaths();
        ASSERT_EQ(listed.size(), static_cast<size_t>(stored + kStarts));
        for (const fs::path& f : files) {
            const auto at = std::find(listed.begin(), listed.end(), f.wstring());
            EXPECT_GE(at - listed.begin(), stored) << f;
            EXPECT_EQ(std::count(listed.begin(), listed.end(), f.wstring()), 1) << f;
        }
    }
}

// A shortcut starts the player with its start source ("-s desktop"): that is no file, neither
// for a first start nor for a second one handing a file over, and the reports name it.
TEST_F(MorvaneX, AShortcutsStartSourceIsNoFile) {
    fs::copy_file(fs::path(MORVANE_BIN_DIR) / "WZUpdate.so", prog_->path() / "WZUpdate.so");
    prog_->write("config.ini", "[Global Options]\nProxyType=0\n");
    testsupport::HttpServer stats;
    stats.Fallback([](const testsupport::HttpRequest&) {
        testsupport::HttpReply r;
        r.body = "ok";
        return r;
    });
    testsupport::ScopedEnv server("MORVANE_STATS_SERVER", stats.url(""));
    const fs::path red = *base_ / "red.mp4";

    Child& first = Start({"-s", "desktop"});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(stats.WaitForRequests(1, "/morvane/init.php"));
    EXPECT_NE(stats.requests("/morvane/init.php").front().query.find("&start_method=desktop"), std::string::npos);

    Child& second = Start({red.string(), "-s", "desktop"});
    EXPECT_EQ(ExitCode(second.wait()), 0);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the handed-over file did not play";
    ASSERT_TRUE(stats.WaitForRequests(1, "/morvane/commonlog.wz"));
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);

    for (const auto& r : stats.requests("/morvane/commonlog.wz"))
        EXPECT_NE(r.query.find("&media_type=mp4&state=1&source=desktop&"), std::string::npos) << r.query;
    EXPECT_EQ(SectionOf(std::wstring(L"-s")), L"");
    EXPECT_EQ(SectionOf(std::wstring(L"desktop")), L"");
    EXPECT_FALSE(SectionOf(red).empty());
    EXPECT_EQ(PlayListValue(L"CurPlay", L"strFilePath"), red.wstring());
}

// A program folder the user cannot write (installed for all users, a read-only medium): the
// settings files live in the user's own folder, made from the program folder's, and every later
// start reads them from there, also once the program folder can be written again (remounted, its
// owner changed): nothing kept meanwhile is dropped, and the program folder stays as it was.
TEST_F(MorvaneX, AProgramFolderItCannotWriteKeepsTheSettingsInTheUsersFolder) {
    testsupport::TempDir home;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "config").string());
    const fs::path mine = home.path() / "config" / "morvane";
    prog_->write("config.ini", "[General]\nchannel=abc\n");
    const std::string installed = testsupport::ReadFile(prog_->path() / "user.cfg");
    const fs::path red = *base_ / "red.mp4", pattern = *base_ / "pattern.mp4";
    auto start = [&](const fs::path& clip, bool readOnly) -> Child& {
        const std::vector<std::string> argv{Program(), clip.string()};
        players_.push_back(std::make_unique<Child>(readOnly ? testsupport::WithReadOnlyFolders({prog_->path()}, argv)
                                                            : argv));
        return *players_.back();
    };
    const std::wstring cfg = (mine / "user.cfg").wstring(), list = (mine / "PlayList.info").wstring();
    // One start: it plays the clip where the last one left the window, and moves the window.
    auto run = [&](const fs::path& clip, bool readOnly, std::pair<int, int> from, std::pair<int, int> to) {
        Child& player = start(clip, readOnly);
        HWND wnd = WaitForInstance();
        ASSERT_NE(wnd, nullptr);
        ASSERT_TRUE(WaitFor([&] { return clip == red ? ShowsRed() : ShowsPattern(); }));
        if (from.first >= 0) {
            EXPECT_EQ(XPosition(MainXWindow()), from) << "the place kept before was not read";
        }
        testsupport::RunProgram(
            {"xdotool", "windowmove", std::to_string(MainXWindow()), std::to_string(to.first), std::to_string(to.second)});
        ASSERT_TRUE(WaitFor([&] { return GetPrivateProfileIntW(L"Window", L"x0", -1, cfg.c_str()) == UINT(to.first); }))
            << "the moved window's place was not kept";
        PostMessageW(wnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(ExitCode(player.wait()), 0);
    };
    // Really not writable for the player, root as it is.
    Child probe(testsupport::WithReadOnlyFolders({prog_->path()}, {"/usr/bin/touch", (prog_->path() / "probe").string()}));
    ASSERT_NE(ExitCode(probe.wait()), 0);
    ASSERT_FALSE(fs::exists(prog_->path() / "probe"));

    run(red, true, {-1, -1}, {123, 77});
    EXPECT_EQ(GetPrivateProfileIntW(L"Global", L"nTopMostMode", -1, cfg.c_str()), 2u) << "not made from the installed one";
    EXPECT_EQ(ListedPaths(list), std::vector<std::wstring>{red.wstring()});
    const std::wstring ini = (mine / "config.ini").wstring();
    EXPECT_EQ(platform::ProfileSnapshot(ini).ReadString(L"General", L"channel", L""), L"abc");
    EXPECT_EQ(platform::ProfileSnapshot(ini).ReadString(L"General", L"product", L""), L"Morvane");
    const std::string iniInstalled = testsupport::ReadFile(prog_->path() / "config.ini");

    // The program folder takes writes again, and is read-only once more: each start goes on from
    // what the last one kept.
    run(pattern, false, {123, 77}, {150, 90});
    EXPECT_EQ(ListedPaths(list), (std::vector<std::wstring>{red.wstring(), pattern.wstring()}));
    run(red, true, {150, 90}, {161, 99});
    run(pattern, false, {161, 99}, {123, 77});
    EXPECT_EQ(ListedPaths(list), (std::vector<std::wstring>{red.wstring(), pattern.wstring()}));
    EXPECT_EQ(platform::ProfileSnapshot(list).ReadString(L"CurPlay", L"strFilePath", L""), pattern.wstring());

    EXPECT_EQ(testsupport::ReadFile(prog_->path() / "user.cfg"), installed);
    EXPECT_EQ(testsupport::ReadFile(prog_->path() / "config.ini"), iniInstalled);
    EXPECT_FALSE(fs::exists(prog_->path() / "PlayList.info"));
}

// A settings file whose place holds a folder: that file lives in the user's folder too.
TEST_F(MorvaneX, SettingsFilesWhosePlaceHoldsAFolderLiveInTheUsersFolder) {
    testsupport::TempDir home;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "config").string());
    const fs::path mine = home.path() / "config" / "morvane";
    fs::remove(prog_->path() / "user.cfg");
    fs::create_directory(prog_->path() / "user.cfg");
    fs::create_directory(prog_->path() / "PlayList.info");
    const fs::path red = *base_ / "red.mp4";
    Child& first = Start({red.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); }));
    const std::wstring cfg = (mine / "user.cfg").wstring();
    testsupport::RunProgram({"xdotool", "windowmove", std::to_string(MainXWindow()), "150", "90"});
    ASSERT_TRUE(WaitFor([&] { return GetPrivateProfileIntW(L"Window", L"x0", -1, cfg.c_str()) == 150u; }))
        << "the moved window's place was not kept";
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);
    EXPECT_EQ(platform::ProfileSnapshot((mine / "PlayList.info").wstring()).ReadString(L"file1", L"strFilePath", L""),
              red.wstring());
    // What the program folder can take stays there.
    EXPECT_FALSE(fs::exists(mine / "config.ini"));
    EXPECT_TRUE(fs::is_regular_file(prog_->path() / "config.ini"));
}

// The program folder stops taking writes while the player runs (remounted read-only): what the
// user changes after that (the window's place, a file handed over, what the close saves) is kept
// in the user's folder, in copies made then from the program folder's files, and the player goes
// on there also once the program folder takes writes again. The next start reads it all.
TEST_F(MorvaneX, AProgramFolderThatStopsTakingWritesWhileThePlayerRunsDropsNothing) {
    testsupport::TempDir home;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", (home.path() / "config").string());
    const fs::path mine = home.path() / "config" / "morvane", errors = home.path() / "stderr.txt";
    const fs::path red = *base_ / "red.mp4", pattern = *base_ / "pattern.mp4";
    const std::wstring programCfg = (prog_->path() / "user.cfg").wstring(), cfg = (mine / "user.cfg").wstring();
    players_.push_back(std::make_unique<Child>(
        testsupport::WithRemountableFolders({prog_->path()}, {Program(), red.string()}), errors.string()));
    Child& player = *players_.back();
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); }));
    auto moveTo = [&](int x, int y, const std::wstring& file) {
        testsupport::RunProgram(
            {"xdotool", "windowmove", std::to_string(MainXWindow()), std::to_string(x), std::to_string(y)});
        return WaitFor([&] { return GetPrivateProfileIntW(L"Window", L"x0", -1, file.c_str()) == UINT(x); });
    };
    ASSERT_TRUE(moveTo(123, 77, programCfg));
    ASSERT_TRUE(WaitFor([&] { return ListedPaths() == std::vector<std::wstring>{red.wstring()}; }));

    ASSERT_TRUE(testsupport::RemountFolder(player.pid(), prog_->path(), true));
    ASSERT_NE(testsupport::RunProgram(
                  testsupport::InMountNamespaceOf(player.pid(), {"touch", (prog_->path() / "probe").string()})),
              0);
    const std::string before = testsupport::ReadFile(prog_->path() / "user.cfg"),
                      listBefore = testsupport::ReadFile(prog_->path() / "PlayList.info");
    EXPECT_TRUE(moveTo(150, 90, cfg)) << "the moved window's place was not kept";
    Child second(testsupport::InMountNamespaceOf(player.pid(), {Program(), pattern.string()}));
    EXPECT_EQ(ExitCode(second.wait()), 0);
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); }));
    EXPECT_TRUE(WaitFor([&] {
        return ListedPaths(mine / "PlayList.info") == std::vector<std::wstring>{red.wstring(), pattern.wstring()};
    })) << "the handed-over file was not kept";

    ASSERT_TRUE(testsupport::RemountFolder(player.pid(), prog_->path(), false));
    EXPECT_TRUE(moveTo(161, 99, cfg));
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(player.wait()), 0);

    EXPECT_EQ(testsupport::ReadFile(prog_->path() / "user.cfg"), before);
    EXPECT_EQ(testsupport::ReadFile(prog_->path() / "PlayList.info"), listBefore);
    EXPECT_EQ(GetPrivateProfileIntW(L"Global", L"nTopMostMode", -1, cfg.c_str()), 2u) << "not made from the program folder's";
    EXPECT_EQ(ListedPaths(mine / "PlayList.info"), (std::vector<std::wstring>{red.wstring(), pattern.wstring()}));
    EXPECT_EQ(platform::ProfileSnapshot((mine / "PlayList.info").wstring()).ReadString(L"CurPlay", L"strFilePath", L""),
              pattern.wstring());
    EXPECT_EQ(testsupport::ReadFile(errors).find("will not be kept"), std::string::npos) << testsupport::ReadFile(errors);

    // The next start, the program folder writable, goes on from the user's copies.
    Child& next = Start({pattern.string()});
    HWND wnd2 = WaitForInstance();
    ASSERT_NE(wnd2, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ShowsPattern(); }));
    EXPECT_EQ(XPosition(MainXWindow()), (std::pair<int, int>(161, 99))) << "the place kept meanwhile was not read";
    PostMessageW(wnd2, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(next.wait()), 0);
    EXPECT_EQ(ListedPaths(mine / "PlayList.info"), (std::vector<std::wstring>{red.wstring(), pattern.wstring()}));
    EXPECT_EQ(testsupport::ReadFile(prog_->path() / "user.cfg"), before);
}

// Neither the program folder nor the user's folder takes writes any more: the player plays on and
// tells the user once, at the first write that finds no place, also when that is the save at the
// close (the window is gone by then).
TEST_F(MorvaneX, WritesThatFindNoPlaceAnyMoreAreToldOnce) {
    const fs::path red = *base_ / "red.mp4";
    for (const bool atClose : {false, true}) {
        SCOPED_TRACE(atClose ? "the close's save" : "a window moved");
        testsupport::TempDir home;
        testsupport::ScopedEnv config("XDG_CONFIG_HOME", home.path().string());
        const fs::path errors = home.path() / "stderr.txt";
        // Without positions written as it plays, the close writes first.
        prog_->write("user.cfg", std::string("[Global]\nbSavePlayInfo=") + (atClose ? "0" : "1") +
                                     "\nbScalePlayWnd=0\nnTopMostMode=2\n");
        fs::remove(prog_->path() / "PlayList.info");
        players_.push_back(std::make_unique<Child>(
            testsupport::WithRemountableFolders({prog_->path(), home.path()}, {Program(), red.string()}),
            errors.string()));
        Child& player = *players_.back();
        HWND wnd = WaitForInstance();
        ASSERT_NE(wnd, nullptr);
        ASSERT_TRUE(WaitFor([&] { return ShowsRed(); }));
        ASSERT_TRUE(WaitFor([&] { return ListedPaths() == std::vector<std::wstring>{red.wstring()}; }));
        for (const fs::path& folder : {prog_->path(), home.path()})
            ASSERT_TRUE(testsupport::RemountFolder(player.pid(), folder, true)) << folder;
        const std::string before = testsupport::ReadFile(prog_->path() / "user.cfg"),
                          listBefore = testsupport::ReadFile(prog_->path() / "PlayList.info");
        auto closeTheBox = [&] {
            HWND box = nullptr;
            EXPECT_TRUE(WaitFor([&] { return (box = FindWindowW(nullptr, kMessageBoxTitle)) != nullptr; }));
            PostMessageW(box, WM_CLOSE, 0, 0);
            EXPECT_TRUE(WaitFor([&] { return FindWindowW(nullptr, kMessageBoxTitle) == nullptr; }));
        };
        if (!atClose) {
            for (const int x : {123, 150}) {
                testsupport::RunProgram({"xdotool", "windowmove", std::to_string(MainXWindow()), std::to_string(x), "80"});
                if (x == 123) closeTheBox();
            }
            EXPECT_TRUE(WaitFor([&] { return ShowsRed(); }));
        }
        PostMessageW(wnd, WM_CLOSE, 0, 0);
        if (atClose) closeTheBox();
        EXPECT_EQ(ExitCode(player.wait()), 0);
        EXPECT_EQ(testsupport::ReadFile(prog_->path() / "user.cfg"), before);
        EXPECT_EQ(testsupport::ReadFile(prog_->path() / "PlayList.info"), listBefore);
        EXPECT_FALSE(fs::exists(home.path() / "morvane"));
        const std::string said = testsupport::ReadFile(errors);
        const std::string line = "morvane: neither the program folder nor " + (home.path() / "morvane").string() +
                                 " can be written: changes to the settings and the play list from now on will not "
                                 "be kept\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << said;
        players_.clear();
        if (HasFailure()) break;
    }
}

// Nothing can be written at all, or the user's copies, which are read first, cannot be written:
// the player still plays, and tells the user once, in its own message box, that nothing will be
// kept, and why.
TEST_F(MorvaneX, NothingWritableIsToldOnce) {
    for (const bool programWritable : {false, true}) {
        SCOPED_TRACE(programWritable ? "the user's copy cannot be written" : "nothing can be written");
        testsupport::TempDir home;
        testsupport::ScopedEnv config("XDG_CONFIG_HOME", home.path().string());
        const fs::path errors = home.path() / "stderr.txt";
        fs::create_directory(home.path() / "morvane");
        if (programWritable) home.write("morvane/user.cfg", "[Global]\nnTopMostMode=2\n[Window]\nx0=140\ny0=60\n");
        std::vector<fs::path> readOnly{home.path()};
        if (!programWritable) readOnly.push_back(prog_->path());
        players_.push_back(std::make_unique<Child>(
            testsupport::WithReadOnlyFolders(readOnly, {Program(), (*base_ / "red.mp4").string()}), errors.string()));
        Child& player = *players_.back();
        HWND wnd = WaitForInstance();
        ASSERT_NE(wnd, nullptr);
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = FindWindowW(nullptr, kMessageBoxTitle)) != nullptr; }));
        PostMessageW(box, WM_CLOSE, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return FindWindowW(nullptr, kMessageBoxTitle) == nullptr; }));
        EXPECT_TRUE(WaitFor([&] { return ShowsRed(); }));
        if (programWritable) {
            EXPECT_EQ(XPosition(MainXWindow()), (std::pair<int, int>(140, 60))) << "the user's copy was not read";
        }
        PostMessageW(wnd, WM_CLOSE, 0, 0);
        EXPECT_EQ(ExitCode(player.wait()), 0);
        const std::string said = testsupport::ReadFile(errors);
        const std::string line = "morvane: " + std::string(programWritable ? "" : "neither the program folder nor ") +
                                 (home.path() / "morvane").string() + (programWritable ? " cannot" : " can") +
                                 " be written: settings and the play list will not be kept\n";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << said;
    }
}

// Two players on one list: a start that holds the instance marker shows no window, so the starts
// behind it run on their own after the bound. Neither one's save drops what the other added.
TEST_F(MorvaneX, TwoPlayersOnOneListKeepEachOthersRecords) {
    prog_->write("user.cfg", "[Global]\nbSavePlayInfo=1\nbScalePlayWnd=0\nnTopMostMode=2\nbAddSimilarFile=0\n");
    const fs::path said = prog_->path() / "marker.txt", red = *base_ / "red.mp4", pattern = *base_ / "pattern.mp4";
    Child marker({testsupport::PeerProgram(), "sem", "Morvane", said.string(), "--take"});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(said); }));
    Child& a = Start({red.string()});
    Child& b = Start({pattern.string()});
    ASSERT_TRUE(WaitFor([&] { return CountInstances() == 2; }, std::chrono::seconds(60)));
    auto windowOf = [&](const Child& c) -> HWND {
        for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h && IsWindow(h); h = GetWindow(h, GW_HWNDNEXT)) {
            DWORD owner = 0;
            if (GetPropW(h, kMainWndProp) && GetWindowThreadProcessId(h, &owner) && owner == static_cast<DWORD>(c.pid()))
                return h;
        }
        return nullptr;
    };
    for (Child* c : {&a, &b}) {
        HWND h = windowOf(*c);
        ASSERT_NE(h, nullptr);
        PostMessageW(h, WM_CLOSE, 0, 0);
        EXPECT_EQ(ExitCode(c->wait()), 0);
    }
    const std::vector<std::wstring> listed = ListedPaths();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), red.wstring()), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), pattern.wstring()), 1);
}

TEST_F(MorvaneX, PointerMessagesOfAnotherProcessLeaveThePlayerUp) {
    const fs::path pattern = *base_ / "pattern.mp4", red = *base_ / "red.mp4";
    Child& first = Start({pattern.string()});
    HWND wnd = WaitForInstance();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(testsupport::SendRawFromAnotherProcess(wnd, testsupport::PointerMessages()), 0);
    // Its own message for work of its threads passes as a number, and runs only its own work.
    EXPECT_EQ(testsupport::SendRawFromAnotherProcess(wnd, {{"run on UI", WM_PLAYER_RUN_ON_UI, 0x4141414141, 0}}), 2);

    // Still up, and still taking a hand-over.
    Child& second = Start({red.string()});
    EXPECT_EQ(ExitCode(second.wait()), 0);
    ASSERT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the player did not play the handed-over file";
    PostMessageW(wnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(first.wait()), 0);
}

TEST_F(MorvaneX, ARuntimeFolderItCannotTrustIsNamedAndThePlayerStillPlays) {
    const fs::path pattern = *base_ / "pattern.mp4";
    testsupport::TempDir folders;
    for (const auto& folder : testsupport::MakeUntrustedRuntimeFolders(folders.path())) {
        SCOPED_TRACE(folder.what);
        testsupport::ScopedEnv runtime("MORVANE_RUNTIME_DIR", folder.path.string());
        const fs::path errors = folders.path() / "stderr.txt";
        players_.push_back(std::make_unique<Child>(std::vector<std::string>{Program(), pattern.string()}, errors.string()));
        // Unseen by the station, it is found on the screen.
        EXPECT_TRUE(WaitFor([&] { return ShowsPattern(); }));
        const std::string said = testsupport::ReadFile(errors);
        EXPECT_EQ(said.rfind("morvane: the runtime folder ", 0), 0u) << said;
        EXPECT_NE(said.find(folder.why), std::string::npos) << said;
        players_.clear();
        WaitFor([&] { return VideoSurface() == 0; });
    }
}

// The play list shows beside the clip at start without taking the keyboard: Space pauses the
// clip rather than playing the list's selected row.
TEST_F(MorvaneX, EveryStartGivesTheMainWindowTheKeyboard) {
    const fs::path clip = *base_ / "long.mp4", red = *base_ / "red.mp4";
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE("start " + std::to_string(n));
        prog_->write("PlayList.info", "[file1]\nstrFilePath=" + red.string() + "\nbVisible=1\n[CurPlay]\nstrFilePath=" +
                                          red.string() + "\n");
        Child& player = Start({clip.string()});
        HWND wnd = WaitForInstance();
        ASSERT_NE(wnd, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Moving(); })) << "the clip does not play";
        EXPECT_TRUE(WaitFor([&] { return HasKeyboard("Morvane"); }, std::chrono::seconds(5)))
            << "the keyboard is not on the main window";
        testsupport::RunProgram({"xdotool", "key", "space"});
        EXPECT_TRUE(WaitFor([&] { return !Moving(); }, std::chrono::seconds(5))) << "Space did not pause the clip";
        EXPECT_FALSE(ShowsRed()) << "Space played the list's row";
        PostMessageW(wnd, WM_CLOSE, 0, 0);
        ASSERT_TRUE(EndedWell(player));
        EXPECT_EQ(PlayListValue(L"CurPlay", L"strFilePath"), clip.wstring());
        players_.clear();
        if (HasFailure()) break;
    }
}

// A close asked of any window of the player (the window manager's close, Alt+F4) closes the whole
// player by the main window's road, which keeps the list and the position; no window of it stays.
TEST_F(MorvaneX, ACloseAskedOfAnyWindowClosesThePlayerWhole) {
    const fs::path clip = *base_ / "long.mp4";
    for (const char* title : {"Morvane", "WzPlayList", "CaptionWnd", "PlayPanel", "PlayListHandler"}) {
        SCOPED_TRACE(title);
        fs::remove(prog_->path() / "PlayList.info");
        Child& player = Start({clip.string()});
        ASSERT_NE(WaitForInstance(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return StoredPosition(clip) > 0; })) << "the clip does not play";
        const ::Window target = Named(title);
        ASSERT_NE(target, 0u);
        testsupport::AskToClose(dpy_, target);
        EXPECT_TRUE(EndedWell(player)) << "the player did not end";
        EXPECT_EQ(PlayListValue(L"CurPlay", L"strFilePath"), clip.wstring());
        EXPECT_GT(StoredPosition(clip), 0);
        players_.clear();
    }
}

TEST_F(MorvaneX, AltF4OnTheFocusedPlayListClosesThePlayerWhole) {
    const fs::path clip = *base_ / "long.mp4";
    Child& player = Start({clip.string()});
    ASSERT_NE(WaitForInstance(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return StoredPosition(clip) > 0; })) << "the clip does not play";
    const RECT list = Rect("WzPlayList");
    testsupport::RunProgram({"xdotool", "mousemove", std::to_string(list.left + 60), std::to_string(list.bottom - 40), "click", "1"});
    ASSERT_TRUE(WaitFor([&] { return HasKeyboard("WzPlayList"); })) << "a click into the list does not give it the keyboard";
    testsupport::RunProgram({"xdotool", "key", "alt+F4"});
    EXPECT_TRUE(EndedWell(player)) << "the player did not end";
    EXPECT_EQ(PlayListValue(L"CurPlay", L"strFilePath"), clip.wstring());
}

// Alt+F4 while a menu of the player is up closes what is in front, the menu with its open
// submenus, and nothing else: the player plays on and takes a hand-over.
TEST_F(MorvaneX, AltF4OnAnOpenMenuEndsTheMenuOnly) {
    const fs::path clip = *base_ / "long.mp4", red = *base_ / "red.mp4";
    pid_t pid = 0;
    // The menus on the screen: tool windows of the player that it gives no title (the toolkit
    // names them after the program).
    auto menus = [&] {
        std::vector<::Window> out;
        for (::Window w : testsupport::ClientWindows(dpy_))
            if (testsupport::OnScreen(dpy_, w) && testsupport::ProcessOf(dpy_, w) == static_cast<unsigned long>(pid) &&
                testsupport::TitleOf(dpy_, w) == "morvane" && testsupport::HasWindowType(dpy_, w, "_NET_WM_WINDOW_TYPE_UTILITY"))
                out.push_back(w);
        return out;
    };
    auto menuHasKeyboard = [&] {
        const std::vector<::Window> shown = menus();
        return std::any_of(shown.begin(), shown.end(), [&](::Window w) { return testsupport::FocusWithin(dpy_, w); });
    };
    auto xdo = [](const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; };
    auto at = [](LONG x, LONG y) { return std::to_string(x) + " " + std::to_string(y); };
    // A spot of the video beside the list docked over the main window's right part.
    auto video = [&] {
        const RECT m = Rect("Morvane"), l = Rect("WzPlayList");
        return at(m.left + (std::min(l.left, m.right) - m.left) / 2, (m.top + m.bottom) / 2);
    };
    struct Way {
        const char* name;
        size_t depth;  // menu windows open
        std::function<void()> open;
    };
    const std::vector<Way> ways = {
        {"the video's context menu", 1, [&] { xdo("mousemove " + video() + " click 3"); }},
        {"a submenu of the video's context menu", 2,
         [&] {
             xdo("mousemove " + video() + " click 3");
             if (WaitFor(menuHasKeyboard)) xdo("key Down Right");  // "打开" and its submenu
         }},
        {"the caption bar's main menu", 1,
         [&] {
             const RECT m = Rect("Morvane");
             xdo("mousemove " + at((m.left + m.right) / 2, m.top + 10));
             // Its menu button leads the four buttons at the bar's right end (140 wide, 4 from the
             // edge), 3 below its top; a click made as the bar maps may be lost.
             for (int i = 0; i < 10 && menus().empty(); ++i) {
                 if (!WaitFor([&] { return testsupport::OnScreen(dpy_, Named("CaptionWnd")); })) return;
                 const RECT c = Rect("CaptionWnd");
                 xdo("mousemove --sync " + at(c.right - 4 - 140 + 14, c.top + 3 + 12) + " click 1");
                 WaitFor([&] { return !menus().empty(); }, std::chrono::seconds(2));
             }
         }},
        {"the play list's context menu", 1,
         [&] {
             const RECT l = Rect("WzPlayList");
             xdo("mousemove " + at(l.left + 60, l.bottom - 40) + " click 3");
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        fs::remove(prog_->path() / "PlayList.info");
        Child& player = Start({clip.string()});
        pid = player.pid();
        ASSERT_NE(WaitForInstance(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return StoredPosition(clip) > 0; })) << "the clip does not play";
        way.open();
        ASSERT_TRUE(WaitFor([&] { return menus().size() == way.depth && menuHasKeyboard(); }))
            << menus().size() << " menu windows shown";
        xdo("key alt+F4");
        EXPECT_TRUE(WaitFor([&] { return menus().empty(); })) << "the menu stays";
        // What the keys asked for is done before the hand-over is taken; the bars go with the
        // pointer, which leaves the video whole.
        xdo("mousemove 1500 950");
        int status = 0;
        EXPECT_TRUE(Start({red.string()}).waitFor(&status) && ExitCode(status) == 0) << "the hand-over did not end well";
        EXPECT_TRUE(WaitFor([&] { return ShowsRed(); })) << "the player did not play the handed-over file";
        EXPECT_FALSE(player.waitFor(&status, std::chrono::milliseconds(0))) << "the player ended";
        players_.clear();
        WaitFor([&] { return VideoSurface() == 0; });
    }
}

// While a dialog runs, the windows it holds take no close from the window manager: the player
// stays whole, and once the dialog ends the main window has the keyboard again.
TEST_F(MorvaneX, WhileADialogRunsItsOwnersTakeNoClose) {
    Child& player = Start({(*base_ / "long.mp4").string()});
    ASSERT_NE(WaitForInstance(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Moving(); })) << "the clip does not play";
    ASSERT_TRUE(WaitFor([&] { return HasKeyboard("Morvane"); }));
    testsupport::RunProgram({"xdotool", "key", "ctrl+u"});
    ASSERT_TRUE(WaitFor([&] { return HasKeyboard("WZOpenURL"); })) << "no open-address dialog";
    for (const char* title : {"Morvane", "WzPlayList", "CaptionWnd", "PlayPanel"}) testsupport::AskToClose(dpy_, Named(title));
    int status = 0;
    EXPECT_FALSE(player.waitFor(&status, std::chrono::milliseconds(1500))) << "the player ended";
    EXPECT_TRUE(testsupport::OnScreen(dpy_, Named("WZOpenURL")));
    testsupport::RunProgram({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return !testsupport::OnScreen(dpy_, Named("WZOpenURL")); }));
    EXPECT_TRUE(WaitFor([&] { return HasKeyboard("Morvane"); }, std::chrono::seconds(5)));
    for (const char* title : {"Morvane", "WzPlayList"}) EXPECT_TRUE(testsupport::OnScreen(dpy_, Named(title))) << title;
}

// The caption bar passes a press beside its buttons to the main window, which moves: the bars
// and the list follow at each step, not at the release, and the move ends with the release,
// made here over a window of another program that lies over the player.
TEST_F(MorvaneX, DraggingTheCaptionBarMovesTheWindowAndItsSatellitesStepByStep) {
    auto xdo = [](std::initializer_list<std::string> args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args);
        return testsupport::RunProgram(argv);
    };
    auto at = [](LONG v) { return std::to_string(v); };
    Start({(*base_ / "long.mp4").string()});
    ASSERT_NE(WaitForInstance(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return Moving(); })) << "the clip does not play";
    const RECT start = Rect("Morvane");
    const POINT grip{start.left + 120, start.top + 12};
    xdo({"mousemove", at(grip.x), at(grip.y)});
    ASSERT_TRUE(WaitFor([&] { return testsupport::OnScreen(dpy_, Named("CaptionWnd")); }))
        << "the caption bar does not show under the pointer";
    ASSERT_EQ(Rect("CaptionWnd").top, start.top);

    // Another program's window, above everything, where the drag ends.
    const POINT end{grip.x + 160, grip.y + 120};
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(dpy_, DefaultScreen(dpy_));
    ::Window other = XCreateWindow(dpy_, DefaultRootWindow(dpy_), end.x - 20, end.y - 20, 40, 40, 0, CopyFromParent,
                                   InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(dpy_, other);
    XSync(dpy_, False);

    xdo({"mousedown", "1"});
    for (LONG step = 1; step <= 4; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const LONG dx = 40 * step, dy = 30 * step;
        xdo({"mousemove", at(grip.x + dx), at(grip.y + dy)});
        EXPECT_TRUE(WaitFor(
            [&] {
                RECT m = Rect("Morvane"), c = Rect("CaptionWnd"), l = Rect("WzPlayList");
                return m.left == start.left + dx && m.top == start.top + dy && c.left == m.left && c.top == m.top &&
                       l.right == m.right && l.top == m.top + 30;
            },
            std::chrono::seconds(5)))
            << "the window and what is docked at it did not follow the pointer: " << Places();
    }
    xdo({"mousemove", at(end.x), at(end.y)});
    ASSERT_TRUE(WaitFor([&] { return Rect("Morvane").left == start.left + end.x - grip.x; }));
    xdo({"mouseup", "1"});
    const RECT dropped = Rect("Morvane");
    // After the release the pointer moves on alone.
    xdo({"mousemove", at(end.x + 200), at(end.y + 100)});
    EXPECT_FALSE(WaitFor([&] { return Rect("Morvane").left != dropped.left; }, std::chrono::milliseconds(1500)))
        << "the window follows the pointer";
    XDestroyWindow(dpy_, other);
    XSync(dpy_, False);
}

}  // namespace
