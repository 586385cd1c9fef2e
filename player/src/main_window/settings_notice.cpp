/*
 * Reports only once that settings and the play list cannot be saved. The first
 * TellSettingsAreNotKept records the reason and prints it to stderr. A message box then follows on
 * the main window's UI thread, whether that window is registered before or after the report.
 * ShowSettingsNoticeLeft shows the box without an owner, and the atomic shown flag keeps all paths
 * to one box at most.
 */
#include "player/main_window/settings_notice.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/kernel/folders.h"
#include "platform/text/codepage.h"
#include "player/main_window/main_wnd.h"
#include "skinui/msgbox.h"

namespace {

struct Notice {
    std::mutex mutex;
    CMorvaneWnd* wnd = nullptr;
    bool told = false, noPlace = false, fromNowOn = false;
    // Read and set by Show outside the mutex; exchange lets only the first caller through.
    std::atomic<bool> shown{false};
};
Notice g_notice;

// Once told: the flags it reads are set before.
void Show(HWND owner) {
    if (g_notice.shown.exchange(true)) return;
    const std::wstring userFolder = platform::WideFromUtf8(platform::UserConfigHome() + "/morvane");
    const std::wstring lost = g_notice.fromNowOn ? L"，此后对设置和播放列表的更改不会保存"
                                                 : L"，本次的设置和播放列表在关闭后不会保存";
    // noPlace widens the text to name the program folder too; fromNowOn chooses between losing
    // later changes and losing this session's.
    const std::wstring text =
        (g_notice.noPlace ? L"程序所在的文件夹和 " + userFolder + L" 都无法写入" : userFolder + L" 无法写入") + lost;
    skinui::WzMessageBox(owner, text.c_str(), kMessageBoxTitle, MB_OK | MB_ICONEXCLAMATION);
}

// Under the notice's lock.
void ShowOn(CMorvaneWnd& wnd) {
    wnd.RunOnUi([&wnd] { Show(wnd.GetHWND()); });
}

}  // namespace

void TellSettingsAreNotKept(bool noPlace, bool fromNowOn) {
    std::lock_guard lock(g_notice.mutex);
    if (g_notice.told) return;
    g_notice.told = true;
    g_notice.noPlace = noPlace;
    g_notice.fromNowOn = fromNowOn;
    std::fprintf(stderr, "morvane: %s%s %s be written: %s\n", noPlace ? "neither the program folder nor " : "",
                 (platform::UserConfigHome() + "/morvane").c_str(), noPlace ? "can" : "cannot",
                 fromNowOn ? "changes to the settings and the play list from now on will not be kept"
                           : "settings and the play list will not be kept");
    if (g_notice.wnd) ShowOn(*g_notice.wnd);
}

void ShowSettingsNoticeOn(CMorvaneWnd* wnd) {
    std::lock_guard lock(g_notice.mutex);
    g_notice.wnd = wnd;
    if (wnd && g_notice.told) ShowOn(*wnd);
}

void ShowSettingsNoticeLeft() {
    {
        std::lock_guard lock(g_notice.mutex);
        if (!g_notice.told) return;
    }
    Show(nullptr);
}
