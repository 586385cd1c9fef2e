// The single-instance hand-over: a second start finds the running window by its property and
// gives it its command line.
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>

#include "common/convert.h"
#include "platform/kernel/runtime_dir.h"
#include "platform/kernel/sync.h"
#include "platform/windows/station.h"
#include "platform/windows/winuser.h"
#include "player/app/instance.h"

namespace {

// The running instance takes hand-overs one at a time and plays each, so ours may wait behind
// many; the bound only ends the wait on an instance that hangs.
constexpr DWORD kHandOverWaitMs = 120000;
// How often a start that waits for the first one's window looks for it.
constexpr DWORD kLookEveryMs = 25;

std::string HandOverFailure(DWORD error) {
    switch (error) {
    case ERROR_TIMEOUT: return "it did not answer within " + std::to_string(kHandOverWaitMs / 1000) + " s";
    case ERROR_ACCESS_DENIED: return "it refused the message";
    case ERROR_INVALID_WINDOW_HANDLE: return "its window is gone";
    default: return "error " + std::to_string(error);
    }
}

}  // namespace

HWND FindRunningInstanceWindow() {
    for (HWND h = ::GetWindow(::GetDesktopWindow(), GW_CHILD); h && ::IsWindow(h); h = ::GetWindow(h, GW_HWNDNEXT))
        if (::GetPropW(h, kMainWndProp)) return h;
    return nullptr;
}

void BringWindowToFront(HWND hwnd, int showCmd) {
    DWORD foreground = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    DWORD self = ::GetCurrentThreadId();
    ::AttachThreadInput(self, foreground, TRUE);
    if (showCmd) ::ShowWindow(hwnd, showCmd);
    ::SetForegroundWindow(hwnd);
    ::BringWindowToTop(hwnd);
    ::AttachThreadInput(self, foreground, FALSE);
}

HandOverResult HandOverToRunningInstance(HWND hwnd, const wchar_t* fileArg, const wchar_t* commandLine) {
    if (::IsIconic(hwnd)) ::ShowWindow(hwnd, SW_RESTORE);
    BringWindowToFront(hwnd, SW_SHOW);
    if (!fileArg || !fileArg[0] || !commandLine) return HandOverResult::Done;
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = static_cast<DWORD>((std::wcslen(commandLine) + 1) * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(commandLine);
    LRESULT answer = 0;
    if (platform::station::SendCopyData(hwnd, nullptr, data, kHandOverWaitMs, &answer))
        return answer == kHandOverClosing ? HandOverResult::Closing : HandOverResult::Done;
    const DWORD error = GetLastError();
    // Only a hand-over that surely was not taken may go to another window; one whose wait ran
    // out may still be handled.
    if (error == ERROR_INVALID_WINDOW_HANDLE) return HandOverResult::WindowGone;
    std::fprintf(stderr, "morvane: \"%s\" was not handed to the running instance: %s\n",
                 WideToUtf8(fileArg).c_str(), HandOverFailure(error).c_str());
    return HandOverResult::Failed;
}

StartRole TakeInstanceOrHandOver(HANDLE* marker, const wchar_t* fileArg, const wchar_t* commandLine, DWORD waitMs) {
    *marker = nullptr;
    // What keeps this start from holding the marker, for the user once it runs on its own. One
    // whose window no other start could find must not hold it: they would wait for that window in
    // vain.
    auto markerProblem = [] {
        return "the instance marker cannot be used (" + platform::LastSyncProblem() +
               "); starts made at the same instant may each run a player";
    };
    std::string unusable;
    if (std::string why = platform::RuntimeDirProblem("station"); !why.empty())
        unusable = why + "; other starts will not find this one";
    else if (!(*marker = ::CreateSemaphoreW(nullptr, 1, 1, kInstanceSemaphore)))
        unusable = markerProblem();
    DWORD marked = *marker ? ::WaitForSingleObject(*marker, 0) : WAIT_FAILED;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool closingSeen = false;
    for (;;) {
        // The first start marks its window once the window can take a hand-over. A start that has
        // the marker, or cannot use it, looks as well: a player may run all the same, one whose
        // lock file was replaced under it, or that could not use the marker either.
        if (HWND running = FindRunningInstanceWindow()) {
            switch (HandOverToRunningInstance(running, fileArg, commandLine)) {
            case HandOverResult::Done: return StartRole::HandedOver;
            case HandOverResult::Failed: return StartRole::Failed;
            case HandOverResult::WindowGone: break;  // it closed meanwhile: look again
            case HandOverResult::Closing: closingSeen = true; break;
            }
        }
        if (marked == WAIT_OBJECT_0) return StartRole::Instance;
        if (marked == WAIT_FAILED) {
            if (unusable.empty()) unusable = markerProblem();  // its unit can be neither made nor opened
            std::fprintf(stderr, "morvane: %s\n", unusable.c_str());
            return StartRole::Instance;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        // The marker's holder ended (closed, or crashed before its window came): this start is
        // the instance now, and among several waiting starts only one becomes it.
        marked = ::WaitForSingleObject(*marker, kLookEveryMs);
    }
    std::fprintf(stderr, "morvane: the instance started first %s within %u s; this start runs on its own\n",
                 closingSeen ? "was closing and had not ended" : "showed no window", static_cast<unsigned>(waitMs / 1000));
    return StartRole::Instance;
}
