// The single instance: the names a start takes, and the hand-over of a second start to the
// window of the running one (instance.cpp).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

// The window property that marks the running instance, and the single-instance names.
inline constexpr const wchar_t* kMainWndProp = L"Morvane";
inline constexpr const wchar_t* kInstanceSemaphore = L"Morvane";
inline constexpr const wchar_t* kInstanceMutex = L"MorvaneApp";

// The first top-level window, in z order, that carries the property "Morvane"; null when none.
HWND FindRunningInstanceWindow();
void BringWindowToFront(HWND hwnd, int showCmd);
// What a running window answers to a hand-over it does not take because it closes (the close
// was asked for before the hand-over came): the start looks again, and runs on its own once the
// closing player has gone. A hand-over taken is answered 0, so a sender that reads no answer
// loses nothing it had before.
inline constexpr LRESULT kHandOverClosing = 1;
enum class HandOverResult {
    Done,        // taken (or nothing to hand over)
    WindowGone,  // surely not taken: the window went away before it could
    Closing,     // not taken: the player closes (it answered kHandOverClosing)
    Failed,      // refused, or not answered in time (it may still be taken): said on stderr
};
// Restores and raises the running window and, with a file argument, hands it the whole command
// line by WM_COPYDATA (synchronous).
HandOverResult HandOverToRunningInstance(HWND hwnd, const wchar_t* fileArg, const wchar_t* commandLine);

// How long a start waits for the window of the start that took the instance marker first.
inline constexpr DWORD kStartWaitMs = 20000;

enum class StartRole { Instance, HandedOver, Failed };
// Decides who plays of the starts made at once: the start that takes the instance marker's unit
// (the semaphore "Morvane", its handle left in *marker until the process ends) runs the player,
// every other one waits for that one's window and hands its command line over. A start waiting
// takes the unit itself when its holder ends without a window (closed, or crashed), and runs on
// its own, after saying so, when no window came within `waitMs`. A marker that cannot be used (its
// lock files can be neither made nor opened, or the runtime folder cannot take the window
// announcements that others look for) costs no wait: the start hands over to a window that runs,
// else runs on its own and says why.
StartRole TakeInstanceOrHandOver(HANDLE* marker, const wchar_t* fileArg, const wchar_t* commandLine,
                                 DWORD waitMs = kStartWaitMs);
// The file of a WM_COPYDATA hand-over: read within cbData, dwData 0 only; empty otherwise.
std::wstring CommandLineFromCopyData(const COPYDATASTRUCT* data);
