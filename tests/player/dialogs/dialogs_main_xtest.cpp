// The dialogs as the running main window opens them over a playing clip: the open-address hot
// key with queued addresses served from 127.0.0.1 and the queue beside the play list (the play
// order after its last address, its playing row deleted, the queue left for another row), the
// file information of the current clip, and the about dialog asked for by the menus' message to
// the caption bar. Where the keyboard goes when a dialog ends, with and without a window manager,
// and back to the main window with a press on the video.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "platform/windows/winuser.h"
#include "player/dialogs/dialogs.h"
#include "player/main_window/caption_wnd.h"
#include "player/main_window/main_wnd.h"
#include "player/dialogs/open_url.h"
#include "player/play_list/play_list_menus.h"
#include "player/play_list/play_list_ui.h"
#include "player/play_list/play_list_wnd.h"
#include "player/settings/sys_config.h"
#include "skinui/skinui.h"
#include "support/clips.h"
#include "support/early_program_dir.h"
#include "support/http_server.h"
#include "support/libvlc_loaded.h"
#include "support/message_pump.h"
#include "support/modal_script.h"
#include "support/temp_dir.h"
#include "support/x_windows.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

testsupport::EarlyProgramDir g_programDir __attribute__((init_priority(101)));

skinui::CPaintManagerUI* PaintManagerOf(HWND hwnd) {
    auto* base = dynamic_cast<skinui::WindowImplBase*>(reinterpret_cast<skinui::CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    return base ? base->GetPaintManager() : nullptr;
}

std::string LabelText(HWND dialog, const wchar_t* name) {
    skinui::CPaintManagerUI* pm = PaintManagerOf(dialog);
    skinui::CControlUI* c = pm ? pm->FindControl(name) : nullptr;
    return c ? platform::Utf8FromWide(c->GetText()) : "<missing>";
}

enum class Close { Button, Enter, Esc, WindowManager, AltF4 };

const char* NameOf(Close c) {
    switch (c) {
    case Close::Button: return "button";
    case Close::Enter: return "Enter";
    case Close::Esc: return "Esc";
    case Close::WindowManager: return "window manager";
    case Close::AltF4: return "Alt+F4";
    }
    return "";
}

class DialogsMainX : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(InitVideoThreads());
        ASSERT_TRUE(KeepLibvlcLoaded());
        setenv("MORVANE_VLC_OPTIONS", "--aout=alsa --alsa-audio-device=null --no-volume-save", 1);
        media_ = new TempDir();
        // Long enough to play on through every test of the suite.
        MakeVideoClip(*media_ / "clip.mp4", 120.0);
        MakeVideoClip(*media_ / "one.mp4", 1.0);
        MakeVideoClip(*media_ / "two.mp4", 3.0);
        // Plays on while the user acts on its row.
        MakeVideoClip(*media_ / "eight.mp4", 8.0);
    }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(platform::HasDisplay());
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr);
        ASSERT_FALSE(g_programDir.path.empty());
        const fs::path folder = g_programDir.path;
        for (const char* f : {"user.cfg", "PlayList.info", "PlayUrl.info"}) fs::remove(folder / f);
        g_SysConfig = CSysConfig();
        g_SysConfig.SetConfigPath((folder / "user.cfg").wstring());
        g_SysConfig.SetPlayListPath((folder / "PlayList.info").wstring());
        g_SysConfig.strUrlHistoryPath = (folder / "PlayUrl.info").wstring();
        g_SysConfig.Load();
        wnd_ = std::make_unique<CMorvaneWnd>((*media_ / "clip.mp4").wstring());
        wnd_->Create(nullptr, kMainWndTitle, WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES);
        ASSERT_TRUE(PumpUntil([&] { return wnd_->bPlayingSeen != 0; }, 30000));
    }
    void TearDown() override {
        wnd_.reset();
        PumpFor(50);
        if (dpy_) XCloseDisplay(dpy_);
    }

    HWND Main() const { return wnd_->GetHWND(); }
    // What the X server says: the keyboard is on the window (nobody asks for it here).
    bool Keyboard(HWND hwnd) { return FocusWithin(dpy_, XWindowOf(hwnd)); }
    // The dialog on the screen with that title (a skin window of ours or a toolkit's box), or 0.
    ::Window Shown(const wchar_t* title) {
        if (HWND h = FindDialog(title)) return OnScreen(dpy_, XWindowOf(h)) ? XWindowOf(h) : 0;
        const std::string want = platform::Utf8FromWide(title);
        for (::Window w : ClientWindows(dpy_))
            if (OnScreen(dpy_, w) && TitleOf(dpy_, w) == want) return w;
        return 0;
    }
    // The hot key for a louder sound acts: the main window takes the key and stores the volume.
    void ExpectHotKeysAct() {
        wnd_->SetVolume(50);
        Xdo("key Up");
        EXPECT_TRUE(PumpUntil([&] {
            return GetPrivateProfileIntW(L"Volume", L"nVolume", -1, g_SysConfig.strConfigPath.c_str()) == 55;
        })) << "the Up hot key did nothing";
    }

    // Opens the address dialog by its hot key (the main window takes no input meanwhile), types
    // the input into the address field (clicked first, or at once) and confirms it.
    void OpenAddress(const std::string& input, bool clickField) {
        HWND dlg = nullptr;
        HWND main = wnd_->GetHWND();
        ModalScript script({
            [&] { return HasKeyboard(main) && Xdo("key ctrl+u"); },
            [&] { return (dlg = FindDialog(L"WZOpenURL")) != nullptr; },
            [&] {
                EXPECT_FALSE(IsWindowEnabled(main));
                return HasKeyboard(dlg);
            },
            [&] {  // into the address field: the history combo has the focus at first
                if (!clickField) return true;
                auto* base = dynamic_cast<skinui::WindowImplBase*>(
                    reinterpret_cast<skinui::CWindowWnd*>(GetWindowLongPtrW(dlg, GWLP_USERDATA)));
                if (!base || base->GetPaintManager()->IsUpdateNeeded()) return false;
                RECT r = base->GetPaintManager()->FindControl(L"accountedit")->GetPos();
                return ClickAt(dlg, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
            },
            [&] { return Xdo("type --delay 5 '" + input + "'"); },
            [&] { return LabelText(dlg, L"accountedit") == input; },
            [&] { return Xdo("key Return"); },
        }, L"WZOpenURL");
        ASSERT_TRUE(PumpUntil([&] { return script.finished() || script.stuckAt() >= 0; }, 60000));
        ASSERT_TRUE(script.finished()) << "stuck at step " << script.stuckAt();
        ASSERT_TRUE(PumpUntil([&] { return !FindDialog(L"WZOpenURL"); }));
        EXPECT_TRUE(IsWindowEnabled(main));
    }
    // Serves a clip of the media folder at the path; its address.
    static std::wstring Serve(HttpServer& server, const std::string& path, const char* clip) {
        server.Handle(path, [content = ReadFile(*media_ / clip)](const HttpRequest& r) { return RangedReply(r, content); });
        return platform::WideFromUtf8(server.url(path));
    }
    // The list's row of a path, with its record.
    CPlayListItemUI* Row(const std::wstring& path) { return wnd_->pPlayList->GetList()->FindItemUIByPath(path); }

    static TempDir* media_;
    Display* dpy_ = nullptr;
    std::unique_ptr<CMorvaneWnd> wnd_;
};

TempDir* DialogsMainX::media_ = nullptr;

TEST_F(DialogsMainX, OpenUrlHotKeyPlaysTwoQueuedAddresses) {
    const std::string one = ReadFile(*media_ / "one.mp4"), two = ReadFile(*media_ / "two.mp4");
    HttpServer server;
    server.Handle("/one.mp4", [&](const HttpRequest& r) { return RangedReply(r, one); });
    server.Handle("/two.mp4", [&](const HttpRequest& r) { return RangedReply(r, two); });
    // An empty piece and blanks around a separator: what is kept and played is the two addresses.
    const std::string input = "|" + server.url("/one.mp4") + " | " + server.url("/two.mp4");
    const std::string kept = server.url("/one.mp4") + "|" + server.url("/two.mp4");

    OpenAddress(input, true);
    const std::wstring wkept = platform::WideFromUtf8(kept);
    const std::wstring first = platform::WideFromUtf8(server.url("/one.mp4")), second = platform::WideFromUtf8(server.url("/two.mp4"));
    EXPECT_EQ(wnd_->strCurrentPath, first);
    EXPECT_EQ(g_UrlQueue.size(), 2u);
    // The first address plays, and at its end the second follows; each is in the list as it plays.
    EXPECT_TRUE(PumpUntil([&] { return server.count("/one.mp4") > 0; }, 30000));
    EXPECT_NE(Row(first), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return server.count("/two.mp4") > 0 && g_nNextUrl == 2; }, 60000));
    EXPECT_TRUE(PumpUntil([&] { return wnd_->pPlayList->GetCurrentPath() == second; }, 30000));
    EXPECT_EQ(Row(wkept), nullptr);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().path, "/one.mp4");  // in order
    EXPECT_EQ(g_SysConfig.g_UrlHistory, std::vector<std::wstring>{wkept});
    EXPECT_EQ(ReadFile(fs::path(g_programDir.path) / "PlayUrl.info"), kept + "\n");
}

// Addresses opened one after another each get their row in the list, as a file does, and the
// row of the one that plays is marked as playing; none of them counts as a missing file.
TEST_F(DialogsMainX, AddressesOpenedOneAfterAnotherEachPlayInARowOfTheList) {
    const std::string clip = ReadFile(*media_ / "two.mp4");
    HttpServer server;
    for (const char* name : {"/a.mp4", "/b.mp4", "/c.mp4"})
        server.Handle(name, [&](const HttpRequest& r) { return RangedReply(r, clip); });
    const std::wstring local = (*media_ / "clip.mp4").wstring();
    std::vector<std::wstring> opened;
    for (const char* name : {"/a.mp4", "/b.mp4", "/c.mp4"}) {
        SCOPED_TRACE(name);
        const std::wstring address = platform::WideFromUtf8(server.url(name));
        opened.push_back(address);
        OpenAddress(server.url(name), false);
        ASSERT_TRUE(PumpUntil([&] { return server.count(name) > 0 && wnd_->playerCtrl.IsPlaying(); }, 30000));
        EXPECT_EQ(wnd_->strCurrentPath, address);
        CPlayListItemUI* row = Row(address);
        ASSERT_NE(row, nullptr) << "the address has no row";
        EXPECT_EQ(wnd_->pPlayList->GetCurrentRecord(), row->GetItemData());
        EXPECT_TRUE(row->GetLook().stateIcon);
    }
    // The addresses before stand played and stopped, with no mark of a missing file.
    for (size_t i = 0; i + 1 < opened.size(); ++i) {
        CPlayListItemUI* row = Row(opened[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->GetLook().stateIcon);
        EXPECT_TRUE(row->GetItemData()->bPlayed);
        EXPECT_FALSE(row->GetLook().invalidMarker);
    }
    EXPECT_NE(Row(local), nullptr);
    // "Remove invalid files" keeps them, and the list is stored with every one.
    wnd_->pPlayList->RemoveInvalidItems();
    ASSERT_TRUE(g_SysConfig.FlushPlayList());
    const std::string saved = ReadFile(fs::path(g_programDir.path) / "PlayList.info");
    for (const std::wstring& address : opened) {
        EXPECT_NE(Row(address), nullptr);
        EXPECT_NE(saved.find("strFilePath=" + platform::Utf8FromWide(address) + "\n"), std::string::npos);
    }
}

// The queue of the dialog plays first; at the end of its last address the play order goes on
// from that address's row, here one the list held before, which no second row joins.
TEST_F(DialogsMainX, AfterTheLastQueuedAddressThePlayOrderGoesOnFromItsRow) {
    HttpServer server;
    const std::wstring a = Serve(server, "/a.mp4", "one.mp4"), b = Serve(server, "/b.mp4", "one.mp4");
    const std::wstring after = (*media_ / "two.mp4").wstring();
    wnd_->pPlayList->AddFile(b);
    wnd_->pPlayList->AddFile(after);
    const int rows = wnd_->pPlayList->GetList()->GetCount();

    OpenAddress(server.url("/a.mp4") + "|" + server.url("/b.mp4"), false);
    ASSERT_TRUE(PumpUntil([&] { return wnd_->strCurrentPath == after; }, 60000)) << platform::Utf8FromWide(wnd_->strCurrentPath);
    EXPECT_EQ(wnd_->pPlayList->GetCurrentPath(), after);
    EXPECT_GT(server.count("/b.mp4"), 0u);
    EXPECT_EQ(wnd_->pPlayList->GetList()->GetCount(), rows + 1);  // a's row alone is new
    EXPECT_NE(Row(a), nullptr);
}

// The playing address's row deleted by the user (a click on it, then Delete) leaves the queue of
// the dialog as it was: the next queued address follows at its end.
TEST_F(DialogsMainX, TheQueueGoesOnPastAPlayingAddressWhoseRowTheUserDeleted) {
    HttpServer server;
    const std::wstring a = Serve(server, "/a.mp4", "eight.mp4"), b = Serve(server, "/b.mp4", "one.mp4");

    OpenAddress(server.url("/a.mp4") + "|" + server.url("/b.mp4"), false);
    ASSERT_TRUE(PumpUntil([&] { return wnd_->bPlayingSeen && wnd_->strCurrentPath == a; }, 30000));
    HWND list = wnd_->pPlayList->GetHWND();
    ASSERT_TRUE(IsWindowVisible(list));
    // A click on its row once the list has laid it out.
    ASSERT_TRUE(PumpUntil([&] {
        skinui::CPaintManagerUI* pm = PaintManagerOf(list);
        CPlayListItemUI* row = Row(a);
        if (!pm || pm->IsUpdateNeeded() || !row) return false;
        const RECT r = row->GetPos();
        return r.bottom > r.top && ClickAt(list, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }));
    ASSERT_TRUE(PumpUntil([&] { return Row(a) && Row(a)->IsSelected() && HasKeyboard(list); }));
    ASSERT_TRUE(Xdo("key Delete"));
    ASSERT_TRUE(PumpUntil([&] { return Row(a) == nullptr; }));
    ASSERT_EQ(server.count("/b.mp4"), 0u) << "a ended before its row was deleted";
    EXPECT_TRUE(wnd_->playerCtrl.IsPlaying());
    ASSERT_TRUE(PumpUntil([&] { return wnd_->strCurrentPath == b; }, 30000)) << platform::Utf8FromWide(wnd_->strCurrentPath);
    EXPECT_EQ(wnd_->pPlayList->GetCurrentPath(), b);
    EXPECT_EQ(Row(a), nullptr);
}

// A queue that the user left for another row (Page Up, the previous one) does not come back
// when that row, an address too, ends: the play order goes on.
TEST_F(DialogsMainX, AQueueLeftForAnotherRowDoesNotComeBackAtItsEnd) {
    HttpServer server;
    const std::wstring x = Serve(server, "/x.mp4", "one.mp4"), a = Serve(server, "/a.mp4", "clip.mp4");
    Serve(server, "/b.mp4", "one.mp4");
    wnd_->pPlayList->AddFile(x);

    OpenAddress(server.url("/a.mp4") + "|" + server.url("/b.mp4"), false);
    ASSERT_TRUE(PumpUntil([&] { return wnd_->bPlayingSeen && wnd_->strCurrentPath == a; }, 30000));
    ASSERT_TRUE(HasKeyboard(Main()) && Xdo("key Prior"));
    ASSERT_TRUE(PumpUntil([&] { return wnd_->strCurrentPath == x; }));
    // x ends: the row after it, a, plays again, and b is never asked for.
    ASSERT_TRUE(PumpUntil([&] { return wnd_->strCurrentPath != x; }, 30000));
    EXPECT_EQ(wnd_->strCurrentPath, a);
    EXPECT_EQ(server.count("/b.mp4"), 0u);
}

// The history combo has the focus when the dialog opens, and what is typed at once, without a
// click, lands in the address field: opened by the hot key and by the caption bar's menu.
TEST_F(DialogsMainX, AnAddressTypedAtOnceIntoTheOpenedDialogPlays) {
    const std::string one = ReadFile(*media_ / "one.mp4");
    HttpServer server;
    server.Handle("/one.mp4", [&](const HttpRequest& r) { return RangedReply(r, one); });
    HWND main = wnd_->GetHWND();
    ASSERT_NE(wnd_->pCaption, nullptr);
    HWND caption = wnd_->pCaption->GetHWND();
    const std::vector<std::pair<const char*, std::vector<ModalScript::Step>>> ways = {
        {"hot-key", {[&] { return HasKeyboard(main) && Xdo("key ctrl+u"); }}},
        {"caption-menu",
         {[&] {
              RECT rc{};
              GetWindowRect(main, &rc);
              return Xdo("mousemove " + std::to_string((rc.left + rc.right) / 2) + " " + std::to_string(rc.top + 10));
          },
          // Onto the menu button once the bar is up, again while no menu shows (a click made
          // as the bar maps is lost), until the menu has the keys: "打开", then its "打开URL".
          [&, tries = 0]() mutable {
              HWND popup = FindWindowW(L"WzMenuWnd", nullptr);
              if (popup && IsWindowVisible(popup)) return HasKeyboard(popup);
              if (!IsWindowVisible(caption) || tries++ % 20) return false;
              auto* base = dynamic_cast<skinui::WindowImplBase*>(
                  reinterpret_cast<skinui::CWindowWnd*>(GetWindowLongPtrW(caption, GWLP_USERDATA)));
              skinui::CControlUI* button = base ? base->GetPaintManager()->FindControl(L"btnMenu") : nullptr;
              if (!button) return false;
              RECT r = button->GetPos();
              POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
              ClientToScreen(caption, &at);
              // Straight onto the button: leaving the bar would hide it again.
              Xdo("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
              return false;
          },
          [&] { return Xdo("key Down Return Down Return"); }}},
    };
    for (const auto& [way, open] : ways) {
        SCOPED_TRACE(way);
        const std::string address = server.url("/one.mp4") + "?" + way;
        HWND dlg = nullptr;
        std::vector<ModalScript::Step> steps = open;
        steps.push_back([&] { return (dlg = FindDialog(L"WZOpenURL")) != nullptr; });
        steps.push_back([&] { return HasKeyboard(dlg); });
        steps.push_back([&] { return Xdo("type --delay 5 '" + address + "'"); });
        steps.push_back([&] { return LabelText(dlg, L"accountedit") == address; });
        steps.push_back([&] { return Xdo("key Return"); });
        ModalScript script(steps, L"WZOpenURL");
        ASSERT_TRUE(PumpUntil([&] { return script.finished() || script.stuckAt() >= 0; }, 60000));
        ASSERT_TRUE(script.finished()) << "stuck at step " << script.stuckAt() << ", the address field holds \""
                                       << (dlg ? LabelText(dlg, L"accountedit") : "") << "\"";
        ASSERT_TRUE(PumpUntil([&] { return !FindDialog(L"WZOpenURL"); }));
        EXPECT_EQ(wnd_->strCurrentPath, platform::WideFromUtf8(address));
        EXPECT_TRUE(PumpUntil([&] {
            for (const auto& r : server.requests())
                if (r.target == "/one.mp4?" + std::string(way)) return true;
            return false;
        }, 30000));
    }
}

TEST_F(DialogsMainX, FileInfoOfTheCurrentClipAndTheAboutDialog) {
    HWND dlg = nullptr;
    ModalScript info({
        [&] { return (dlg = FindDialog(L"FileInfo")) != nullptr; },
        [&] {
            EXPECT_EQ(LabelText(dlg, L"Resolution"), "分辨率：320x240");
            EXPECT_EQ(LabelText(dlg, L"FileDuration"), "文件时长：00:02:00");
            EXPECT_FALSE(IsWindowEnabled(wnd_->GetHWND()));
            return HasKeyboard(dlg);
        },
        [&] { return Xdo("key Escape"); },
    }, L"FileInfo");
    wnd_->ShowFileInfo(wnd_->strCurrentPath);
    EXPECT_TRUE(info.finished()) << "stuck at step " << info.stuckAt();
    EXPECT_TRUE(IsWindowEnabled(wnd_->GetHWND()));
    EXPECT_TRUE(wnd_->playerCtrl.IsPlaying());

    ModalScript about({
        [&] { return (dlg = FindDialog(L"WZAboutWnd")) != nullptr; },
        [&] {
            EXPECT_EQ(LabelText(dlg, L"version"), "Oskery播放器   V0.9.1.8");
            return HasKeyboard(dlg);
        },
        [&] { return Xdo("key Escape"); },
    }, L"WZAboutWnd");
    ASSERT_NE(wnd_->pCaption, nullptr);
    PostMessageW(wnd_->pCaption->GetHWND(), WM_PLAYER_SHOW_ABOUT, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return about.finished() || about.stuckAt() >= 0; }, 60000));
    EXPECT_TRUE(about.finished()) << "stuck at step " << about.stuckAt();
    EXPECT_TRUE(PumpUntil([&] { return !FindDialog(L"WZAboutWnd"); }));
}

// Each dialog and message box, closed by its button, Enter, Esc or the window manager's close,
// leaves the keyboard on the main window, whose hot keys then act.
TEST_F(DialogsMainX, EveryDialogGivesTheKeyboardBackToTheMainWindow) {
    struct Case {
        const char* what;
        const wchar_t* title;
        std::function<void()> open;  // returns at once, or runs the dialog's modal loop
        const wchar_t* button;
        std::vector<Close> ways;
    };
    const std::wstring clip = wnd_->strCurrentPath;
    // The snapshot dialog asks before each snapshot; the snapshots go to a folder of the test.
    const fs::path shots = *media_ / "shots";
    fs::create_directories(shots);
    auto askBeforeSnapshots = [&] {
        g_SysConfig.bTipSnapShot = 1;
        g_SysConfig.strSnapShotPath = shots.wstring();
    };
    askBeforeSnapshots();
    const std::vector<Case> cases = {
        {"file information", L"FileInfo", [&] { wnd_->ShowFileInfo(clip); }, L"BtnOK",
         {Close::Button, Close::Enter, Close::Esc, Close::WindowManager, Close::AltF4}},
        {"snapshot", L"截图", [&] { Xdo("key ctrl+a"); }, L"cancel",
         {Close::Button, Close::Enter, Close::Esc, Close::WindowManager, Close::AltF4}},
        {"about", L"WZAboutWnd", [&] { PostMessageW(wnd_->pCaption->GetHWND(), WM_PLAYER_SHOW_ABOUT, 0, 0); }, L"Closebtn",
         {Close::Button, Close::Esc, Close::WindowManager, Close::AltF4}},
        {"open address", L"WZOpenURL", [&] { Xdo("key ctrl+u"); }, L"cancel",
         {Close::Button, Close::Esc, Close::WindowManager, Close::AltF4}},
        {"settings", L"SettingWnd", [&] { Xdo("key F5"); }, L"Closebtn", {Close::Button, Close::Esc, Close::WindowManager, Close::AltF4}},
        {"clear-list confirmation", L"清空播放记录", [&] { DispatchPlayListMenu(*wnd_->pPlayList, L"clearplaylist"); }, nullptr,
         {Close::Esc, Close::WindowManager, Close::AltF4}},
        {"message box",
         L"Oskery提示",
         [&] {
             g_SysConfig.bTipSnapShot = 0;
             g_SysConfig.strSnapShotPath = (*media_ / "no such folder").wstring();
             Xdo("key ctrl+a");
         },
         L"msg_ok",
         {Close::Button, Close::Enter, Close::Esc, Close::WindowManager, Close::AltF4}},
    };
    for (const Case& c : cases) {
        for (Close way : c.ways) {
            SCOPED_TRACE(std::string(c.what) + ", closed by " + NameOf(way));
            // Each case starts from the main window with the keyboard, whatever the last one left.
            SetFocus(Main());
            ASSERT_TRUE(PumpUntil([&] { return HasKeyboard(Main()); })) << "the main window never had the keyboard";
            ::Window dlg = 0;
            bool gaveUp = false;
            ModalScript script(
                {
                    [&] { return (dlg = Shown(c.title)) != 0; },
                    [&, tries = 0]() mutable {  // a dialog that opens takes the keyboard, and lays out its controls
                        skinui::CPaintManagerUI* pm = c.button ? PaintManagerOf(FindDialog(c.title)) : nullptr;
                        if (FocusWithin(dpy_, dlg) && (!c.button || (pm && !pm->IsUpdateNeeded()))) return true;
                        // The script's own end closes only a window of ours by its title, not a
                        // toolkit's box: this one is closed here.
                        if (++tries < 200) return false;
                        ADD_FAILURE() << "the dialog does not take the keyboard";
                        gaveUp = true;
                        AskToClose(dpy_, dlg);
                        return true;
                    },
                    [&] {
                        if (gaveUp) return true;
                        switch (way) {
                        case Close::Button: {
                            HWND h = FindDialog(c.title);
                            RECT r = PaintManagerOf(h)->FindControl(c.button)->GetPos();
                            return ClickAt(h, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
                        }
                        case Close::Enter: return Xdo("key Return");
                        case Close::Esc: return Xdo("key Escape");
                        case Close::WindowManager: AskToClose(dpy_, dlg); return true;
                        // Taken by the window manager where one runs, by the dialog itself where none does.
                        case Close::AltF4: return Xdo("key alt+F4");
                        }
                        return true;
                    },
                },
                c.title);
            c.open();
            ASSERT_TRUE(PumpUntil([&] { return script.finished() || script.stuckAt() >= 0; }, 40000));
            ASSERT_TRUE(script.finished()) << "stuck at step " << script.stuckAt();
            ASSERT_TRUE(PumpUntil([&] { return !Shown(c.title); })) << "the dialog stays";
            EXPECT_TRUE(PumpUntil([&] { return Keyboard(Main()); })) << "the keyboard is not back on the main window";
            ExpectHotKeysAct();
            askBeforeSnapshots();
        }
    }
}

// The window manager's close of the snapshot dialog is its cancel: the snapshot is not taken.
TEST_F(DialogsMainX, TheWindowManagersCloseOfTheSnapshotDialogIsItsCancel) {
    ModalScript script({
        [&] { return Shown(L"截图") != 0; },
        [&] {
            AskToClose(dpy_, Shown(L"截图"));
            return true;
        },
    }, L"截图");
    EXPECT_EQ(ShowSnapShotDialog(wnd_->PlayerNotifyWnd()), static_cast<UINT>(IDCANCEL));
    EXPECT_TRUE(script.finished()) << "stuck at step " << script.stuckAt();
}

// A press on the video takes the keyboard back for the main window: from the play list, which
// keeps the arrows for itself, and from another program's window.
TEST_F(DialogsMainX, APressOnTheVideoGivesTheMainWindowTheKeyboard) {
    HWND list = wnd_->PlayListHwnd();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(list); }));
    RECT video{}, lr{};
    GetWindowRect(wnd_->hVideoSurface, &video);
    GetWindowRect(list, &lr);
    const POINT onVideo{60, (video.bottom - video.top) / 2};

    struct Row {
        const char* what;
        std::function<bool()> takeKeyboard;
        std::function<bool()> tookIt;
    };
    ::Window other = 0;
    const std::vector<Row> rows = {
        {"the play list",
         [&] { return ClickAt(list, POINT{60, (lr.bottom - lr.top) - 40}); },
         [&] { return Keyboard(list); }},
        {"another program",
         [&] {
             XSetWindowAttributes a{};
             a.override_redirect = True;
             other = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 40, 40, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &a);
             XMapRaised(dpy_, other);
             XSync(dpy_, False);
             return true;
         },
         [&] {
             XSetInputFocus(dpy_, other, RevertToParent, CurrentTime);
             XSync(dpy_, False);
             ::Window focus = 0;
             int revert = 0;
             XGetInputFocus(dpy_, &focus, &revert);
             return focus == other;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.takeKeyboard());
        ASSERT_TRUE(PumpUntil([&] { return row.tookIt(); }));
        ASSERT_TRUE(ClickAt(wnd_->hVideoSurface, onVideo));
        EXPECT_TRUE(PumpUntil([&] { return Keyboard(Main()); })) << "the keyboard is not back on the main window";
        ExpectHotKeysAct();
    }
    if (other) XDestroyWindow(dpy_, other);
}

}  // namespace
