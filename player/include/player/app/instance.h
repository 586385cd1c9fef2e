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
enum class HandOverResult {
    Done,        // taken (or nothing to hand over)
    WindowGone,  // surely not taken: the window went away before it could
    Failed,      // refused, or not answered in time (it may still be taken): said on stderr
};
// Restores and raises the running window and, with a file argument, hands it the whole command
// line by WM_COPYDATA (synchronous).
HandOverResult HandOverToRunningInstance(HWND hwnd, const wchar_t* fileArg, const wchar_t* commandLine);

// How long a start waits for the window of the start that took the instance marker first.
inline constexpr DWORD kStartWaitMs = 20000;

enum class StartRole { Instance, HandedOver, Failed };
// Decides, for a start that holds a handle of the instance marker (the semaphore "Morvane"), who
// plays: the start that takes the marker's unit runs the player, every other one waits for that
// one's window and hands its command line over. A start waiting takes the unit itself when its
// holder ends without a window (closed, or crashed), and runs on its own, after saying so, when
// no window came within `waitMs`. A null marker (no runtime folder) runs on its own.
StartRole TakeInstanceOrHandOver(HANDLE marker, const wchar_t* fileArg, const wchar_t* commandLine,
                                 DWORD waitMs = kStartWaitMs);
// The file of a WM_COPYDATA hand-over: read within cbData, dwData 0 only; empty otherwise.
std::wstring CommandLineFromCopyData(const COPYDATASTRUCT* data);
