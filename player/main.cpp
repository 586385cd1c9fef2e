// The player's entry: one instance per user, the settings, and the main window's message loop.
#include <unistd.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "download/process_finder.h"
#include "platform/shell/com.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/module.h"
#include "platform/kernel/sync.h"
#include "platform/text/codepage.h"
#include "player/app/crash_handler.h"
#include "player/app/instance.h"
#include "player/settings/file_assoc_client.h"
#include "player/main_window/main_wnd.h"
#include "player/main_window/settings_notice.h"
#include "player/engine/media_player.h"
#include "player/settings/sys_config.h"
#include "player/app/user_data.h"
#include "player/app/utils.h"

int wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    std::wstring file;
    ParseCmdLineFile(GetCommandLineW(), file);

    // Of starts made at the same instant (a file manager opens each chosen file with a start of
    // its own) one runs the player; the others hand their files to its window.
    HANDLE semaphore = nullptr;
    switch (TakeInstanceOrHandOver(&semaphore, file.c_str(), GetCommandLineW())) {
    case StartRole::HandedOver: return 0;
    case StartRole::Failed: return 1;
    case StartRole::Instance: break;
    }

    InstallCrashHandler();

    // Where the program folder cannot be written the settings files live in the user's own
    // folder, also when it stops taking writes while the player runs; where nothing can be
    // written, the user learns once that nothing will be kept.
    platform::OnSettingsNotKept([](bool noPlace) { TellSettingsAreNotKept(noPlace, true); });
    const std::wstring folder = platform::ModuleFolder();
    bool noPlace = false, copyUnwritable = false;
    auto note = [&](const platform::SettingsFilePlace& p) {
        if (!p.writable) (p.userCopy ? copyUnwritable : noPlace) = true;
    };
    note(g_UserData.ConfigPlace());
    auto place = [&](const wchar_t* name) {
        const platform::SettingsFilePlace p = platform::PlaceSettingsFile(folder + name);
        note(p);
        return p.path;
    };
    g_SysConfig.SetConfigPath(place(L"user.cfg"));
    g_SysConfig.SetPlayListPath(place(L"PlayList.info"));
    g_SysConfig.strUrlHistoryPath = place(L"PlayUrl.info");
    // A long play list is read while the window is made and shown.
    g_SysConfig.Load(true, file);

    CoInitialize(nullptr);
    if (FAILED(CoInitialize(nullptr))) return 0;

    const std::wstring startPath = file;
    CreateMutexW(nullptr, FALSE, kInstanceMutex);

    auto* mainWnd = new CMorvaneWnd(startPath);
    mainWnd->Create(nullptr, kMainWndTitle, WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
    mainWnd->ApplyStartZOrder();
    if (noPlace || copyUnwritable) TellSettingsAreNotKept(noPlace, false);
    ShowSettingsNoticeOn(mainWnd);
    mainWnd->ShowModal();
    ShowSettingsNoticeOn(nullptr);

    delete mainWnd;
    CoUninitialize();
    CloseHandle(semaphore);
    CProcessFinder finder(FinderVariant::Player);
    CloseElevatedHelper(finder);
    finder.Free();
    g_SysConfig.FlushPlayList();
    ShowSettingsNoticeLeft();
    // A report still waiting for its server runs inside the request library: the exit destructors
    // must not take the library's state from under it, and nothing is left for them to save.
    if (CUserData::RequestsUnderWay()) ::_exit(0);
    return 0;
}

int main(int argc, char** argv) {
    // Before anything opens the display.
    InitVideoThreads();
    // A file named from a terminal is relative to the caller's folder: made absolute here, it is
    // the same file to a running instance that gets it handed over and in the play list.
    std::vector<std::string> args(argv, argv + argc);
    std::error_code ec;
    if (const size_t file = FileArgumentIndex(args))
        args[file] = AbsoluteFileArgument(args[file], std::filesystem::current_path(ec).string());
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    SetCommandLineFromArgv(argc, pointers.data());
    return wWinMain(nullptr, nullptr, GetCommandLineW(), SW_SHOWNORMAL);
}
