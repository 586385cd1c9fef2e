// The main window as a user at the desktop meets it, under Xvfb with and without a window
// manager, driven by xdotool and by second starts of the real program, and read back from the X
// server and from the stored files: a maximised window stays so when a video comes, an address
// is fitted to its video as a file is, seeking by keys while paused moves the panel's time, the
// next file's subtitles can be hidden, a stored placement of any values opens where the user
// reaches it, and a name of any length leaves the player answering.
#include <gtest/gtest.h>
#include <vlc/vlc.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

// Before the X headers, which name None.
#include "player/main_window/overlay_logic.h"

#include "main_wnd_x.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "platform/windows/winuser.h"
#include "player/app/instance.h"
#include "player/main_window/caption_wnd.h"
#include "player/main_window/play_panel_wnd.h"
#include "player/main_window/rbutton_menu.h"
#include "player/play_list/play_list_ui.h"
#include "player/play_list/play_list_wnd.h"
#include "skinui/controls.h"
#include "skinui/tooltip.h"
#include "support/child.h"
#include "support/clips.h"
#include "support/dialog_answer.h"
#include "support/message_pump.h"
#include "support/modal_script.h"
#include "support/wait_for.h"
#include "support/x_windows.h"

namespace fs = std::filesystem;
using skinx::At;
using skinx::Xdo;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Show(const RECT& r) {
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + " at " + std::to_string(r.left) +
           "," + std::to_string(r.top);
}
// Width by height within a few pixels of the proportion w:h.
bool Proportioned(const RECT& r, int w, int h) {
    return std::abs((r.right - r.left) * h - (r.bottom - r.top) * w) <= 3 * std::max(w, h);
}

class DeskX : public skinx::MainWndX {
protected:
    static void SetUpTestSuite() {
        MainWndX::SetUpTestSuite();
        clips_ = new testsupport::TempDir();
        testsupport::ClipOptions wide;
        wide.width = 320;
        wide.height = 180;
        wide.seconds = 30;
        testsupport::MakeClip(*clips_ / "wide.mp4", wide);
        testsupport::ClipOptions square = wide;
        square.height = 240;
        testsupport::MakeClip(*clips_ / "four-three.mp4", square);
        fs::create_directories(*clips_ / "subs");
        for (const char* name : {"A.mp4", "B.mp4"}) {
            testsupport::MakeClip(*clips_ / "subs" / name, wide);
            testsupport::WriteSubtitleBeside(*clips_ / "subs" / name, {"One", "Two", "Three"});
        }
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
        MainWndX::TearDownTestSuite();
    }

    static fs::path Clip(const std::string& name) { return *clips_ / name; }
    HWND Main() { return w_->GetHWND(); }
    // Where the X server shows the window.
    RECT OnServer(HWND h) { return testsupport::ScreenRect(dpy_, testsupport::XWindowOf(h)); }
    RECT WorkArea() {
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi);
        return mi.rcWork;
    }
    // A double click on the logo: the window maximises, or is restored.
    void DoubleClickMain() {
        RECT rc = OnServer(Main());
        DoubleClickAt(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    }
    void DoubleClickAt(POINT pt) {
        Xdo("mousemove " + At(pt));
        PumpFor(300);
        // Clicked while this thread takes the first click's messages, as the program's own loop
        // does: a press on the logo may start a move of the window.
        const pid_t xdo = testsupport::StartProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
        ASSERT_GT(xdo, 0);
        int status = 0;
        ASSERT_TRUE(PumpUntil([&] { return ::waitpid(xdo, &status, WNOHANG) == xdo; }));
    }
    void OpenPlaying(const std::string& settings, const fs::path& clip) {
        MainWndX::OpenPlaying("[Global]\nbSavePlayInfo=0\nbUseDefWindowInfo=1\nnTopMostMode=2\nbAddSimilarFile=0\n" + settings,
                              clip.wstring());
    }
    // A second start of the program with a file, as a file manager or a terminal makes it: it
    // hands the file to this process's window and ends. True when it ended well within `bound`.
    bool SecondStart(const std::string& file, std::chrono::milliseconds bound = std::chrono::seconds(30)) {
        // The first start's marker, its unit taken as the running instance holds it.
        HANDLE running = ::CreateSemaphoreW(nullptr, 1, 1, kInstanceSemaphore);
        if (!running || ::WaitForSingleObject(running, 0) != WAIT_OBJECT_0) return false;
        testsupport::Child second({std::string(MORVANE_BIN_DIR) + "/morvane", file});
        int status = -1;
        const bool ended = PumpUntil([&] { return second.waitFor(&status, std::chrono::milliseconds(0)); },
                                     static_cast<int>(bound.count()));
        if (running) ::CloseHandle(running);
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    libvlc_media_player_t* Player() { return w_->playerCtrl.mediaPlayer.GetPlayer(); }
    int ShownSubtitle() { return Player() ? libvlc_video_get_spu(Player()) : -1; }

    static inline testsupport::TempDir* clips_ = nullptr;
};

// Maximised, the window covers the screen; a video handed over then does not shrink it to its
// shape, which would leave part of the screen uncovered behind a window that still says it is
// maximised.
TEST_F(DeskX, AMaximisedWindowStaysSoWhenAVideoIsHandedOver) {
    UseProgramFolder("[Global]\nbSavePlayInfo=0\nbUseDefWindowInfo=1\nbScalePlayWnd=1\nnTopMostMode=2\nbAddSimilarFile=0\n");
    OpenMain();
    DoubleClickMain();
    ASSERT_TRUE(PumpUntil([&] { return ::IsZoomed(Main()) && SameRect(OnServer(Main()), WorkArea()); }))
        << Show(OnServer(Main()));
    const RECT maximised = OnServer(Main());

    ASSERT_TRUE(SecondStart(Clip("four-three.mp4").string()));
    ASSERT_TRUE(PumpUntil([&] { return w_->bPlayingSeen && w_->playerCtrl.GetVideoWidth() > 0; }, 20000));
    // The fit would come with the first picture: long enough for it to land.
    PumpFor(1500);
    EXPECT_TRUE(SameRect(OnServer(Main()), maximised)) << Show(OnServer(Main()));
    EXPECT_TRUE(::IsZoomed(Main()));
    EXPECT_TRUE(w_->pCaption->GetPaintManager()->FindControl(L"Restorebtn")->IsVisible());
}

// A press on the caption bar beside its buttons moves the window wherever the pointer goes
// afterwards, with a clip playing and at the logo: pulled straight up, the first step lands in the
// window's size edge or above the window, and the window follows it and every step after, in
// every direction and out of where the window was. Only a press on the size edge sizes.
TEST_F(DeskX, APressOnTheCaptionBarMovesTheWindowWhereverThePointerGoes) {
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "at the logo");
        if (playing) {
            OpenPlaying("bScalePlayWnd=0\n", Clip("wide.mp4"));
        } else {
            UseProgramFolder("[Global]\nbSavePlayInfo=0\nbUseDefWindowInfo=1\nbScalePlayWnd=0\nnTopMostMode=2\n");
            OpenMain();
        }
        HWND caption = w_->pCaption->GetHWND();
        auto follows = [&](const RECT& start, POINT by) {
            const RECT m = OnServer(Main()), c = OnServer(caption);
            return m.left == start.left + by.x && m.top == start.top + by.y && m.right - m.left == start.right - start.left &&
                   c.left == m.left && c.top == m.top;
        };
        // How far below the window's top the press lands, and how long each step up is.
        const struct {
            int below, step;
        } grips[] = {{8, 5}, {10, 12}, {13, 20}};
        for (const auto& g : grips) {
            SCOPED_TRACE("pressed " + std::to_string(g.below) + " px below the top, steps of " + std::to_string(g.step));
            const RECT start = OnServer(Main());
            const POINT grip{start.left + 150, start.top + g.below};
            Xdo("mousemove " + At(grip));
            ASSERT_TRUE(PumpUntil([&] { return Viewable(caption) && OnServer(caption).top == start.top; }))
                << "the caption bar does not show under the pointer";
            Xdo("mousedown 1");
            const POINT path[] = {{0, -g.step}, {0, -2 * g.step}, {-40, -2 * g.step - 30}, {30, 25}, {-10, 10}, {0, 0}};
            for (const POINT by : path) {
                Xdo("mousemove " + At(POINT{grip.x + by.x, grip.y + by.y}));
                EXPECT_TRUE(PumpUntil([&] { return follows(start, by); }, 5000))
                    << "pointer moved by " << by.x << "," << by.y << ": window " << Show(OnServer(Main())) << ", caption bar "
                    << Show(OnServer(caption));
            }
            Xdo("mouseup 1");
            // Released, the pointer moves on alone.
            Xdo("mousemove " + At(POINT{grip.x + 60, grip.y + 80}));
            EXPECT_FALSE(PumpUntil([&] { return !follows(start, POINT{0, 0}); }, 1000)) << Show(OnServer(Main()));
        }
        // The size edge along the top, pulled up: the top follows, the bottom stays.
        const RECT start = OnServer(Main());
        const POINT edge{start.left + 150, start.top + 2};
        Xdo("mousemove " + At(edge));
        ASSERT_TRUE(PumpUntil([&] { return Viewable(caption); }));
        Xdo("mousedown 1");
        // A window manager sizes from the moves after it took the pointer: the pointer goes on
        // moving, a pixel to and fro, until the window follows it.
        bool sized = false;
        for (int i = 0; i < 40 && !sized; ++i) {
            const int up = 30 + i % 2;
            Xdo("mousemove " + At(POINT{edge.x, edge.y - up}));
            sized = PumpUntil([&] {
                const RECT m = OnServer(Main());
                return m.top == start.top - up && m.bottom == start.bottom && m.left == start.left;
            }, 250);
        }
        EXPECT_TRUE(sized) << Show(OnServer(Main()));
        Xdo("mouseup 1");
        CloseMain();
    }
}

// With the fit on, a window back from covering the screen takes the shape of the video it shows:
// maximised or full screen while a 16:9 clip plays, handed a 4:3 clip, then restored by the
// caption bar's button, a double click or a key, it comes back 4:3. Back to maximised from full
// screen it still covers the screen. Without a new clip, or with the fit off, it comes back as it
// was. The place saved is where it shows.
TEST_F(DeskX, AWindowBackFromCoveringTheScreenFitsTheVideoItShows) {
    enum Step { MaxByButton, MaxByDoubleClick, FullByKey, FullByDoubleClick, HandOver, RestoreByButton, LeaveByKey,
                LeaveByDoubleClick };
    const struct {
        const char* what;
        bool fit;
        bool storedPlace;  // a restore takes the window to its stored place ([Window])
        std::vector<Step> steps;
        int w, h;  // the shape it comes back in
    } cases[] = {
        {"maximised, restored by the button", true, false, {MaxByButton, HandOver, RestoreByButton}, 4, 3},
        {"maximised, restored by the button to the stored place", true, true, {MaxByButton, HandOver, RestoreByButton}, 4, 3},
        {"maximised by a double click, restored by Esc", true, true, {MaxByDoubleClick, HandOver, LeaveByKey}, 4, 3},
        {"maximised, restored by a double click", true, false, {MaxByButton, HandOver, LeaveByDoubleClick}, 4, 3},
        {"full screen by Enter, left by Esc", true, false, {FullByKey, HandOver, LeaveByKey}, 4, 3},
        {"full screen by a double click, left by one", true, true, {FullByDoubleClick, HandOver, LeaveByDoubleClick}, 4, 3},
        {"full screen over maximised, left to maximised, restored", true, false,
         {MaxByButton, FullByKey, HandOver, LeaveByKey, LeaveByKey}, 4, 3},
        {"maximised and restored with the same clip", true, true, {MaxByButton, RestoreByButton}, 16, 9},
        {"the fit off", false, true, {MaxByButton, HandOver, RestoreByButton}, 16, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainWndX::OpenPlaying(std::string("[Global]\nbSavePlayInfo=0\nnTopMostMode=2\nbAddSimilarFile=0\nbScalePlayWnd=") +
                                  (c.fit ? "1" : "0") +
                                  (c.storedPlace ? "\nbUseDefWindowInfo=0\n[Window]\nbIsZoomed=0\nx0=300\ny0=250\ncx=576\ncy=324\n"
                                                 : "\nbUseDefWindowInfo=1\n"),
                              Clip("wide.mp4").wstring());
        ASSERT_TRUE(PumpUntil([&] { return Proportioned(OnServer(Main()), 16, 9); })) << Show(OnServer(Main()));
        const RECT before = OnServer(Main());
        HWND caption = w_->pCaption->GetHWND();
        auto captionButton = [&](const wchar_t* name) {
            const RECT rc = OnServer(Main());
            Xdo("mousemove " + At(POINT{(rc.left + rc.right) / 2, rc.top + 10}));
            skinui::CControlUI* button = w_->pCaption->GetPaintManager()->FindControl(name);
            // Shown where the window is now, on the server too, with the button to click laid out.
            EXPECT_TRUE(PumpUntil([&] {
                const RECT m = OnServer(Main()), bar = OnServer(caption);
                return Viewable(caption) && bar.left == m.left && bar.top == m.top && bar.right == m.right && button &&
                       button->IsVisible() && button->GetPos().right > button->GetPos().left;
            })) << "no " << platform::Utf8FromWide(name) << " to click";
            Click(caption, button);
        };
        auto key = [&](const char* name) {
            ASSERT_TRUE(PumpUntil([&] { return HasKeyboard(Main()); }));
            Xdo(std::string("key ") + name);
        };
        auto covers = [&](const RECT& area) { return SameRect(OnServer(Main()), area); };
        MONITORINFO mi{};
        mi.cbSize = sizeof mi;
        ::GetMonitorInfoW(::MonitorFromWindow(Main(), MONITOR_DEFAULTTONEAREST), &mi);
        bool full = false;
        for (const Step step : c.steps) {
            const RECT rc = OnServer(Main());
            switch (step) {
            case MaxByButton: captionButton(L"Maxbtn"); break;
            case MaxByDoubleClick: DoubleClickAt(POINT{(rc.left + rc.right) / 2, rc.top + 10}); break;
            case FullByKey: key("Return"); break;
            case FullByDoubleClick: DoubleClickAt(POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}); break;
            case HandOver:
                ASSERT_TRUE(SecondStart(Clip("four-three.mp4").string()));
                ASSERT_TRUE(PumpUntil([&] {
                    return w_->strCurrentPath == Clip("four-three.mp4").wstring() && w_->bPlayingSeen &&
                           w_->playerCtrl.GetVideoHeight() == 240;
                }, 20000));
                break;
            case RestoreByButton: captionButton(L"Restorebtn"); break;
            case LeaveByKey: key("Escape"); break;
            case LeaveByDoubleClick:
                DoubleClickAt(full ? POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}
                                   : POINT{(rc.left + rc.right) / 2, rc.top + 10});
                break;
            }
            // Each step lands before the next.
            switch (step) {
            case MaxByButton:
            case MaxByDoubleClick:
                ASSERT_TRUE(PumpUntil([&] { return ::IsZoomed(Main()) && covers(WorkArea()); })) << Show(OnServer(Main()));
                break;
            case FullByKey:
            case FullByDoubleClick:
                ASSERT_TRUE(PumpUntil([&] { return w_->playerCtrl.bFullScreen && covers(mi.rcMonitor); }))
                    << Show(OnServer(Main()));
                full = true;
                break;
            case HandOver: break;
            default:
                if (full) {
                    ASSERT_TRUE(PumpUntil([&] { return !w_->playerCtrl.bFullScreen; }));
                    full = false;
                } else {
                    ASSERT_TRUE(PumpUntil([&] { return !::IsZoomed(Main()); }));
                }
                break;
            }
        }
        ASSERT_FALSE(::IsZoomed(Main()));
        // As wide as before, the height the shape asks for.
        EXPECT_TRUE(PumpUntil([&] {
            const RECT r = OnServer(Main());
            return Proportioned(r, c.w, c.h) && r.right - r.left == before.right - before.left;
        }, 5000)) << Show(OnServer(Main())) << ", before " << Show(before);
        // It stays in that shape.
        EXPECT_FALSE(PumpUntil([&] { return !Proportioned(OnServer(Main()), c.w, c.h); }, 1000)) << Show(OnServer(Main()));
        const RECT shown = OnServer(Main());
        const std::wstring cfg = (prog_->path() / "user.cfg").wstring();
        auto stored = [&](const wchar_t* k) { return static_cast<LONG>(::GetPrivateProfileIntW(L"Window", k, -1, cfg.c_str())); };
        EXPECT_TRUE(PumpUntil([&] {
            return stored(L"bIsZoomed") == 0 &&
                   SameRect(RECT{stored(L"x0"), stored(L"y0"), stored(L"x0") + stored(L"cx"), stored(L"y0") + stored(L"cy")},
                            shown);
        }, 5000)) << "saved " << stored(L"cx") << "x" << stored(L"cy") << " at " << stored(L"x0") << "," << stored(L"y0")
                  << ", shown " << Show(shown);
        CloseMain();
    }
}

// Paused, the picture moves with the arrow keys, and so do the panel's time and slider: libVLC
// reports no position while paused.
TEST_F(DeskX, SeekingByKeysWhilePausedMovesThePanelsTime) {
    OpenPlaying("bScalePlayWnd=0\n", Clip("wide.mp4"));
    ASSERT_TRUE(PumpUntil([&] { return w_->playerCtrl.GetLength() > 0; }));
    ASSERT_TRUE(PumpUntil([&] { return HasKeyboard(Main()); }));
    Xdo("key space");
    ASSERT_TRUE(PumpUntil([&] { return w_->playerCtrl.GetState() == 104; }));
    PumpFor(300);
    auto* label = static_cast<skinui::CLabelUI*>(w_->pPlayPanel->GetPaintManager()->FindControl(L"labelPlayTime"));
    auto* slider = static_cast<skinui::CSliderUI*>(w_->pPlayPanel->GetPaintManager()->FindControl(L"sliderPlay"));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(slider, nullptr);
    // What the panel should show for the place the engine is at.
    auto showsEngine = [&] {
        const std::wstring want = overlay::PlayTimeLabel(w_->playerCtrl.GetTime() / 1000, w_->playerCtrl.GetLength() / 1000);
        return std::wstring(label->GetText()) == want && std::abs(slider->GetValue() - w_->playerCtrl.GetPosition()) <= 1;
    };
    for (const char* key : {"Right", "Right", "Left"}) {
        SCOPED_TRACE(key);
        const std::int64_t before = w_->playerCtrl.GetTime();
        Xdo(std::string("key ") + key);
        ASSERT_TRUE(PumpUntil([&] { return std::llabs(w_->playerCtrl.GetTime() - before) >= 4000; }));
        EXPECT_TRUE(PumpUntil(showsEngine, 3000))
            << platform::Utf8FromWide(label->GetText()) << " at " << w_->playerCtrl.GetTime() << " ms, slider "
            << slider->GetValue() << " of " << w_->playerCtrl.GetPosition();
        EXPECT_EQ(w_->playerCtrl.GetState(), 104);
    }
}

// After a 16:9 video, a 4:3 one reshapes the window the same whether it comes from a file (the
// open dialog) or from an address (the open-address dialog, typed).
TEST_F(DeskX, AnAddressIsFittedToItsVideoAsAFileIs) {
    const std::string clip = testsupport::ReadFile(Clip("four-three.mp4"));
    testsupport::HttpServer server;
    server.Handle("/four-three.mp4", [&](const testsupport::HttpRequest& r) { return testsupport::RangedReply(r, clip); });
    for (const bool address : {false, true}) {
        SCOPED_TRACE(address ? "by address" : "from a file");
        OpenPlaying("bScalePlayWnd=1\n", Clip("wide.mp4"));
        ASSERT_TRUE(PumpUntil([&] { return Proportioned(OnServer(Main()), 16, 9); })) << Show(OnServer(Main()));
        ASSERT_TRUE(PumpUntil([&] { return HasKeyboard(Main()); }));
        if (address) {
            const std::string url = server.url("/four-three.mp4");
            HWND dlg = nullptr;
            auto typed = [&] {
                auto* base = dynamic_cast<skinui::WindowImplBase*>(
                    reinterpret_cast<skinui::CWindowWnd*>(::GetWindowLongPtrW(dlg, GWLP_USERDATA)));
                skinui::CControlUI* edit = base ? base->GetPaintManager()->FindControl(L"accountedit") : nullptr;
                return edit ? platform::Utf8FromWide(edit->GetText()) : std::string();
            };
            testsupport::ModalScript script({
                [&] { return testsupport::Xdo("key ctrl+u"); },
                [&] { return (dlg = testsupport::FindDialog(L"WZOpenURL")) != nullptr; },
                [&] { return HasKeyboard(dlg); },
                [&] { return testsupport::Xdo("type --delay 5 '" + url + "'"); },
                [&] { return typed() == url; },
                [&] { return testsupport::Xdo("key Return"); },
            }, L"WZOpenURL");
            ASSERT_TRUE(PumpUntil([&] { return script.finished() || script.stuckAt() >= 0; }, 60000));
            ASSERT_TRUE(script.finished()) << "stuck at step " << script.stuckAt() << " with \"" << typed() << "\"";
        } else {
            testsupport::ScopedDialogAnswer answer(Clip("four-three.mp4").string());
            Xdo("key ctrl+o");
            ASSERT_TRUE(PumpUntil([&] { return w_->strCurrentPath == Clip("four-three.mp4").wstring(); }));
        }
        EXPECT_TRUE(PumpUntil([&] { return Proportioned(OnServer(Main()), 4, 3); }, 20000)) << Show(OnServer(Main()));
        CloseMain();
    }
}

// Subtitles hidden in one file are the user's choice for that file: the next one shows its own
// subtitles (a file beside it), and they can be hidden again from the context menu.
TEST_F(DeskX, TheNextFilesSubtitlesShowAndCanBeHidden) {
    OpenPlaying("bScalePlayWnd=0\n", Clip("subs/A.mp4"));
    ASSERT_TRUE(PumpUntil([&] { return ShownSubtitle() != -1; })) << "A's subtitle file was not loaded";
    auto hide = [&] {
        CRButtonMenu menu(kRButtonMenuLayout);
        menu.Init(Main());
        skinui::CMenuUI* subtitle = menu.FindMenuByName(L"subtitle");
        EXPECT_TRUE(subtitle && subtitle->IsItemEnabled(2)) << "\"隐藏字幕\" is disabled";
        if (!subtitle || !subtitle->IsItemEnabled(2)) return;
        skinx::Step step(ChooseByPath(menu, {7, 2}, Main()));
        RECT rc = OnServer(Main());
        EXPECT_EQ(menu.Track(rc.left + 40, rc.top + 40), L"hide_subtitle");
    };
    hide();
    ASSERT_TRUE(PumpUntil([&] { return ShownSubtitle() == -1; }));

    ASSERT_TRUE(SecondStart(Clip("subs/B.mp4").string()));
    ASSERT_TRUE(PumpUntil([&] { return w_->strCurrentPath == Clip("subs/B.mp4").wstring() && w_->bPlayingSeen; }, 20000));
    ASSERT_TRUE(PumpUntil([&] { return ShownSubtitle() != -1; })) << "B's subtitle file was not shown";
    hide();
    EXPECT_TRUE(PumpUntil([&] { return ShownSubtitle() == -1; })) << "B's subtitles could not be hidden";
}

// [Window] values of any kind (damaged, edited by hand, saved on a larger monitor) open a window
// of a usable size that the user can reach, and those are the values saved back. A window placed
// partly off the screen by the user, still reachable, stays where it was.
TEST_F(DeskX, StoredPlacementsOpenWhereTheUserReachesThem) {
    const RECT work = WorkArea();
    const int ww = work.right - work.left, wh = work.bottom - work.top;
    struct Case {
        const char* what;
        std::string window;
        bool zoomed;
        RECT want;  // {0,0,0,0}: the whole window on the work area, at most its size
    } cases[] = {
        {"larger than X allows", "x0=0\ny0=0\ncx=65536\ncy=65536\n", false, work},
        {"one pixel", "x0=100\ny0=100\ncx=1\ncy=1\n", false, RECT{100, 100, 100 + kMainWndMinWidth, 100 + kMainWndMinHeight}},
        {"far outside", "x0=100000\ny0=-90000\ncx=576\ncy=324\n", false, RECT{}},
        {"from a larger monitor", "x0=" + std::to_string(work.right + 100) + "\ny0=" + std::to_string(work.bottom - 100) +
                                      "\ncx=" + std::to_string(ww + 300) + "\ncy=" + std::to_string(wh + 200) + "\n",
         false, RECT{}},
        {"partly off, reachable",
         "x0=" + std::to_string(work.right - 200) + "\ny0=" + std::to_string(work.top + 100) + "\ncx=576\ncy=324\n", false,
         RECT{work.right - 200, work.top + 100, work.right - 200 + 576, work.top + 100 + 324}},
        {"maximised, restored far outside", "x0=100000\ny0=-90000\ncx=65536\ncy=65536\n", true, RECT{}},
    };
    auto usable = [&](const RECT& r) {
        return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom &&
               r.right - r.left >= kMainWndMinWidth && r.bottom - r.top >= kMainWndMinHeight;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseProgramFolder(std::string("[Global]\nbSavePlayInfo=0\nbUseDefWindowInfo=0\nnTopMostMode=2\n[Window]\nbIsZoomed=") +
                         (c.zoomed ? "1\n" : "0\n") + c.window);
        OpenMain();
        if (c.zoomed) {
            ASSERT_TRUE(PumpUntil([&] { return ::IsZoomed(Main()) && SameRect(OnServer(Main()), work); }))
                << Show(OnServer(Main()));
            DoubleClickMain();
            ASSERT_TRUE(PumpUntil([&] { return !::IsZoomed(Main()); }));
        }
        // A window manager may bring a window partly off the screen onto it as it maps it (openbox
        // does): the player follows where it put it.
        const bool wmPlaced = !SameRect(c.want, RECT{}) && !usable(c.want) && testsupport::HasWindowManager(dpy_);
        const bool anywhere = SameRect(c.want, RECT{}) || wmPlaced;
        EXPECT_TRUE(PumpUntil([&] {
            const RECT r = OnServer(Main());
            return anywhere ? usable(r) : SameRect(r, c.want);
        }, 10000)) << Show(OnServer(Main()));
        // The caption bar lies along the window's top edge, where the window shows.
        EXPECT_TRUE(PumpUntil([&] {
            const RECT main = OnServer(Main()), bar = OnServer(w_->pCaption->GetHWND());
            return bar.left == main.left && bar.top == main.top && bar.right == main.right;
        }, 10000)) << "window " << Show(OnServer(Main())) << ", caption bar " << Show(OnServer(w_->pCaption->GetHWND()));
        // What is saved is where it is.
        const RECT shown = OnServer(Main());
        const std::wstring cfg = (prog_->path() / "user.cfg").wstring();
        auto stored = [&](const wchar_t* key) { return static_cast<LONG>(::GetPrivateProfileIntW(L"Window", key, -1, cfg.c_str())); };
        EXPECT_TRUE(PumpUntil([&] {
            return SameRect(RECT{stored(L"x0"), stored(L"y0"), stored(L"x0") + stored(L"cx"), stored(L"y0") + stored(L"cy")},
                            shown);
        }, 5000)) << "saved " << stored(L"cx") << "x" << stored(L"cy") << " at " << stored(L"x0") << "," << stored(L"y0")
                  << ", shown " << Show(shown);
        CloseMain();
    }
}

// The hint names a handed-over file whole only as far as it can show it: a name of 100,000
// characters is cut before it is laid out, so the running player takes the hand-over at once and
// closes when asked.
TEST_F(DeskX, AHandOverOfAVeryLongNameLeavesThePlayerAnswering) {
    UseProgramFolder("[Global]\nbSavePlayInfo=0\nnTopMostMode=2\nbAddSimilarFile=0\n");
    testsupport::Child player({std::string(MORVANE_BIN_DIR) + "/morvane"});
    HWND running = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (running = FindRunningInstanceWindow()) != nullptr; }));
    const std::string name = (prog_->path() / std::string(100000, 'n')).string() + ".mp4";
    // Bounds far above what the player needs, far below what the whole name took to lay out.
    testsupport::Child second({std::string(MORVANE_BIN_DIR) + "/morvane", name});
    int status = -1;
    ASSERT_TRUE(second.waitFor(&status, std::chrono::seconds(5))) << "the running player held the hand-over";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The hint came, and went for the one that says the file is missing.
    PumpFor(500);
    ::PostMessageW(running, WM_CLOSE, 0, 0);
    EXPECT_TRUE(player.waitFor(&status, std::chrono::seconds(5))) << "the player did not close in time";
}

// The same name in the play list: its row draws it cut, and the row's tip shows as much of it as
// the screen holds.
TEST_F(DeskX, TheListRowOfAVeryLongNameTipsItWithinTheScreen) {
    UseProgramFolder("[Global]\nbSavePlayInfo=1\nbUseDefWindowInfo=1\nnTopMostMode=2\nbAddSimilarFile=0\n"
                     "bClickedListHandler=0\n");
    OpenMain();
    ASSERT_TRUE(PumpUntil([&] { return w_->PlayListHwnd() && Viewable(w_->PlayListHwnd()); }));
    const fs::path name = prog_->path() / (std::string(100000, 'n') + ".mp4");
    ASSERT_TRUE(SecondStart(name.string(), std::chrono::seconds(5))) << "the player held the hand-over";
    CPlayListItemUI* row = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        row = w_->pPlayList->GetList()->FindItemUIByPath(name.wstring());
        return row && row->IsVisible() && row->GetPos().right > row->GetPos().left;
    }));
    PumpFor(300);
    Xdo("mousemove " + At(skinx::CentreOf(w_->PlayListHwnd(), row)));
    skinui::CWzToolTip* tip = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        tip = skinui::GetControlToolTip();
        return tip && tip->IsShown() && Viewable(tip->GetHWND());
    }, 10000));
    const RECT shown = OnServer(tip->GetHWND()), work = WorkArea();
    EXPECT_LE(shown.right - shown.left, work.right - work.left) << Show(shown);
    const std::wstring text = tip->GetText();
    EXPECT_LT(text.size(), 100000u);
    EXPECT_EQ(text.substr(0, 3), L"nnn");
    EXPECT_EQ(text.back(), L'…');
}

}  // namespace
