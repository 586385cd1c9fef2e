// The window core without a display: queues, sends across threads, timers, properties,
// placement state, the modal loop and painting into an off-screen surface.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/message_pump.h"
#include "platform/windows/wincairo.h"
#include "platform/windows/winuser.h"
#include "support/test_window.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::TestWindow;

// environ is the process's own environment; ReachesAWindowOfAnotherProcess copies it into the
// child's environment after the receiver flag, so the spawned run inherits everything else.
extern char** environ;

namespace {
// The first number above WM_USER, so it names no system message; tests count and answer it by this
// value, and SubclassingChainsToTheOldProcedure also uses kPing + 1.
constexpr UINT kPing = WM_USER + 1;

// Started as a second process by the cross-process test: one titled window with a property
// that answers WM_COPYDATA and ends on WM_CLOSE.
LRESULT CALLBACK ReceiverProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // The answer encodes both the payload length and its first byte, so the sender can check that
    // the bytes crossed over: a 14-byte buffer starting with 'S' gives 14 * 1000 + 'S'. cbData
    // must be at least one, since the first byte is read.
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        return static_cast<LRESULT>(cds->cbData * 1000 + static_cast<const unsigned char*>(cds->lpData)[0]);
    }
    // Ending the loop on WM_DESTROY lets a WM_CLOSE posted by the parent go through
    // DefWindowProcW, destroy the window and make GetMessageW return zero.
    if (msg == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(h, msg, wp, lp);
}

// Without the environment variable this returns at once, so ReceiverProcess passes as a no-op in
// an ordinary run; only the spawned copy builds the window.
void RunReceiverIfAsked() {
    if (!getenv("MORVANE_WIN_RECEIVER")) return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ReceiverProc;
    wc.lpszClassName = L"ReceiverClass";
    // The class must be registered before CreateWindowExW can name it; the parent later reads this
    // class name back with GetClassNameW.
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, L"ReceiverClass", L"ReceiverWnd", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                             nullptr, nullptr);
    // The property is set only after creation, so a window already found by title may lack it; the
    // parent polls until GetPropW returns it and then checks the value 7.
    SetPropW(h, L"Morvane", reinterpret_cast<HANDLE>(7));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    // _exit skips atexit handlers and the rest of the test run, so the child ends as soon as its
    // loop does and waitpid in the parent sees a normal exit.
    _exit(0);
}

}  // namespace

// The second process of ReachesAWindowOfAnotherProcess; does nothing when run on its own.
TEST(WindowCore, ReceiverProcess) { RunReceiverIfAsked(); }

// With no X display, HasDisplay must report false and the window must have no X11 id (0), yet a
// handle is still created.
TEST(WindowCore, RunsWithoutDisplay) {
    TestWindow w;
    ASSERT_NE(w.hwnd(), nullptr);
    EXPECT_FALSE(platform::HasDisplay());
    EXPECT_EQ(platform::GetX11WindowId(w.hwnd()), 0u);
}

// Posts go into the UI thread's queue; each of the 2000 is checked by index, the ith carrying
// wParam i and lParam -i and handled on the UI thread, so any loss, reordering or handling off
// that thread fails.
TEST(WindowCore, PostsFromWorkerArriveInOrderOnTheUiThread) {
    TestWindow w;
    const DWORD ui = GetCurrentThreadId();
    constexpr int kCount = 2000;
    std::thread worker([&] {
        // A failing ASSERT_TRUE here only returns from the lambda, ending the posting early; the
        // pump then times out and the count assertion reports how many arrived.
        for (int i = 0; i < kCount; ++i) ASSERT_TRUE(PostMessageW(w.hwnd(), kPing, i, -i));
    });
    // The order is what counts, not the speed: a sanitized build on a busy machine takes its time.
    const bool all = PumpUntil([&] { return w.count(kPing) == kCount; }, 60000);
    // The worker is joined before any assertion can return from the test, since destroying a
    // joinable std::thread calls std::terminate.
    worker.join();
    ASSERT_TRUE(all) << w.count(kPing) << " of " << kCount;
    auto got = w.received(kPing);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(got[i].wParam, static_cast<WPARAM>(i));
        ASSERT_EQ(got[i].lParam, -i);
        ASSERT_EQ(got[i].thread, ui);
    }
}

// The test expects the handle to be dead once the TestWindow's scope ends: posting must fail with
// ERROR_INVALID_WINDOW_HANDLE and sending must yield 0.
TEST(WindowCore, PostToGoneWindowFails) {
    HWND gone;
    {
        TestWindow w;
        gone = w.hwnd();
    }
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(PostMessageW(gone, kPing, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(SendMessageW(gone, kPing, 0, 0), 0);
}

// The handler sleeps 30 ms before answering, so a send that returned without waiting would leave
// result at 0 instead of 14 * 3 = 42.
TEST(WindowCore, CrossThreadSendWaitsForTheAnswer) {
    const DWORD ui = GetCurrentThreadId();
    std::atomic<DWORD> ranOn{0};
    TestWindow w(WS_POPUP, 0, nullptr, {0, 0, 10, 10}, [&](HWND, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (msg != kPing) return std::nullopt;
        // Records where the handler ran; it must be the UI thread, not the worker that sent.
        ranOn = GetCurrentThreadId();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return static_cast<LRESULT>(wp * 3);
    });
    std::atomic<bool> done{false};
    // result is written by the worker and read only after join, so a plain variable serves; done
    // is atomic because PumpUntil polls it while the worker runs.
    LRESULT result = 0;
    std::thread worker([&] {
        result = SendMessageW(w.hwnd(), kPing, 14, 0);
        done = true;
    });
    // The UI thread has to pump: a cross-thread send is delivered to the procedure only while its
    // thread retrieves messages, so without this the worker stays blocked.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(ranOn.load(), ui);
    // On its own thread a send is a direct call.
    EXPECT_EQ(SendMessageW(w.hwnd(), kPing, 2, 0), 6);
}

// The UI thread sleeps and never pumps, so the send is never delivered; destroying the window must
// release the waiting sender with 0 while the handler count stays 0.
TEST(WindowCore, SendToWindowDestroyedWhileWaitingReturnsAtOnce) {
    TestWindow w;
    std::atomic<bool> started{false};
    auto pending = std::async(std::launch::async, [&] {
        started = true;
        return SendMessageW(w.hwnd(), kPing, 1, 0);
    });
    while (!started) std::this_thread::yield();
    // The UI thread does not pump: the send can only end because the window goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    DestroyWindow(w.hwnd());
    // The send must finish within five seconds of the destroy.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pending.get(), 0);
    EXPECT_EQ(w.count(kPing), 0u);
}

// ShowWindow and SetWindowPos called from the worker are carried out on the window's own thread,
// so the UI thread pumps until the worker finishes and WM_SHOWWINDOW is recorded with the UI
// thread's id.
TEST(WindowCore, CallsFromOtherThreadsRunOnTheWindowsThread) {
    TestWindow w;
    const DWORD ui = GetCurrentThreadId();
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ShowWindow(w.hwnd(), SW_SHOWNA);
        SetWindowPos(w.hwnd(), nullptr, 5, 6, 70, 80, SWP_NOZORDER | SWP_NOACTIVATE);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(w.count(WM_SHOWWINDOW), 1u);
    EXPECT_EQ(w.received(WM_SHOWWINDOW)[0].thread, ui);
    RECT r;
    GetWindowRect(w.hwnd(), &r);
    EXPECT_EQ(r.left, 5);
    // Top 6 plus height 80 gives a bottom of 86.
    EXPECT_EQ(r.bottom, 86);
}

// A window timer returns the id asked for, 7. After the first KillTimer a second must fail because
// the id is gone, and 120 ms of pumping must add no WM_TIMER, so no tick already queued is
// delivered after the kill.
TEST(WindowCore, TimersFireUntilKilled) {
    TestWindow w;
    ASSERT_EQ(SetTimer(w.hwnd(), 7, 15, nullptr), 7u);
    ASSERT_TRUE(PumpUntil([&] { return w.count(WM_TIMER) >= 3; }));
    for (auto& r : w.received(WM_TIMER)) EXPECT_EQ(r.wParam, 7u);
    EXPECT_TRUE(KillTimer(w.hwnd(), 7));
    EXPECT_FALSE(KillTimer(w.hwnd(), 7));
    size_t seen = w.count(WM_TIMER);
    PumpFor(120);
    EXPECT_EQ(w.count(WM_TIMER), seen);
}

namespace {
// Atomic because the timer procedure and the PumpUntil predicate both touch it; it is never reset,
// so a repeated run in one process starts above zero.
std::atomic<int> g_procTicks{0};
// Called for the thread timer, which has no window; only WM_TIMER is counted.
void CALLBACK CountTick(HWND, UINT msg, UINT_PTR, DWORD) {
    if (msg == WM_TIMER) ++g_procTicks;
}
}  // namespace

TEST(WindowCore, ThreadTimerCallsItsProcedure) {
    // With no window the id argument 0 leaves the choice of id to SetTimer; the nonzero id
    // returned is the one KillTimer must get.
    UINT_PTR id = SetTimer(nullptr, 0, 10, CountTick);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PumpUntil([] { return g_procTicks >= 2; }));
    KillTimer(nullptr, id);
}

// The timer is still set when the window is destroyed; the test has no assertion and passes as
// long as pumping 60 ms afterwards calls nothing on the freed TestWindow.
TEST(WindowCore, TimersDieWithTheirWindow) {
    auto w = std::make_unique<TestWindow>();
    SetTimer(w->hwnd(), 1, 10, nullptr);
    w.reset();
    PumpFor(60);  // nothing may reach the destroyed window's procedure
}

TEST(WindowCore, PropertiesAndTitle) {
    TestWindow w(WS_POPUP, 0, nullptr, {0, 0, 10, 10}, nullptr, L"Morvane");
    HANDLE one = reinterpret_cast<HANDLE>(1), two = reinterpret_cast<HANDLE>(2);
    EXPECT_EQ(GetPropW(w.hwnd(), L"Morvane"), nullptr);
    EXPECT_TRUE(SetPropW(w.hwnd(), L"Morvane", one));
    EXPECT_EQ(GetPropW(w.hwnd(), L"MORVANE"), one);  // names are atoms: case does not count
    // A name differing only in case replaces the same entry rather than adding one, so the later
    // value 2 is what Get and Remove return, and a second remove finds nothing.
    EXPECT_TRUE(SetPropW(w.hwnd(), L"morvane", two));
    EXPECT_EQ(GetPropW(w.hwnd(), L"Morvane"), two);
    EXPECT_EQ(RemovePropW(w.hwnd(), L"Morvane"), two);
    EXPECT_EQ(GetPropW(w.hwnd(), L"Morvane"), nullptr);
    EXPECT_EQ(RemovePropW(w.hwnd(), L"Morvane"), nullptr);

    wchar_t buf[16];
    // The count excludes the terminator: "Morvane" is 7 characters in a 16-wide buffer; with a
    // buffer of 4 only 3 fit before the terminator; with 0 nothing is written and 0 returned.
    EXPECT_EQ(GetWindowTextW(w.hwnd(), buf, 16), 7);
    EXPECT_STREQ(buf, L"Morvane");
    EXPECT_EQ(GetWindowTextW(w.hwnd(), buf, 4), 3);  // cut to the buffer, terminated
    EXPECT_STREQ(buf, L"Mor");
    EXPECT_EQ(GetWindowTextW(w.hwnd(), buf, 0), 0);
    // The new title is three UTF-16 units, which GetWindowTextLengthW reports; setting it sends
    // one WM_SETTEXT, and FindWindowW can then match the new title.
    EXPECT_TRUE(SetWindowTextW(w.hwnd(), L"播放器"));
    EXPECT_EQ(w.count(WM_SETTEXT), 1u);
    EXPECT_EQ(GetWindowTextLengthW(w.hwnd()), 3);
    EXPECT_EQ(FindWindowW(nullptr, L"播放器"), w.hwnd());
    // Either argument of FindWindowW may be null; here the class name alone finds the window.
    EXPECT_EQ(FindWindowW(L"testwindow8", nullptr), w.hwnd());
    EXPECT_EQ(FindWindowW(nullptr, L"nobody"), nullptr);
    DWORD pid = 0;
    // The return value is the creating thread's id, and pid receives the process id, which must
    // equal getpid().
    EXPECT_EQ(GetWindowThreadProcessId(w.hwnd(), &pid), GetCurrentThreadId());
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
    std::pair<HWND, bool> seek{w.hwnd(), false};
    // The callback returns TRUE for every window so enumeration goes through all of them;
    // seek.second turns true only if the test window is among them.
    EnumWindows([](HWND h, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<std::pair<HWND, bool>*>(p);
        if (h == s->first) s->second = true;
        return TRUE;
    }, reinterpret_cast<LPARAM>(&seek));
    EXPECT_TRUE(seek.second);
}

// All three windows record only WM_DESTROY and WM_NCDESTROY into order; the parent's full message
// list is read separately to check that creation begins with WM_NCCREATE, then WM_CREATE.
TEST(WindowCore, CreationAndDestructionOrder) {
    std::vector<std::pair<HWND, UINT>> order;
    auto rec = [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_DESTROY || msg == WM_NCDESTROY) order.emplace_back(h, msg);
        return std::nullopt;
    };
    auto parent = std::make_unique<TestWindow>(WS_POPUP, 0, nullptr, RECT{0, 0, 100, 100}, rec);
    TestWindow child(WS_CHILD | WS_VISIBLE, 0, parent->hwnd(), {1, 2, 11, 12}, rec);
    TestWindow owned(WS_POPUP, 0, parent->hwnd(), {0, 0, 10, 10}, rec);
    auto first = parent->received();
    ASSERT_GE(first.size(), 4u);
    EXPECT_EQ(first[0].msg, static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(first[1].msg, static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(GetParent(child.hwnd()), parent->hwnd());
    EXPECT_EQ(GetWindow(owned.hwnd(), GW_OWNER), parent->hwnd());
    EXPECT_EQ(GetWindow(parent->hwnd(), GW_CHILD), child.hwnd());
    HWND p = parent->hwnd();
    // Destroying the parent alone must take its child and its owned popup with it; the local child
    // and owned objects keep their now dead handles, which the test only compares.
    parent.reset();
    EXPECT_FALSE(IsWindow(child.hwnd()));
    EXPECT_FALSE(IsWindow(owned.hwnd()));
    // Owned windows go first; WM_DESTROY runs parent first, WM_NCDESTROY child first.
    std::vector<std::pair<HWND, UINT>> want = {{owned.hwnd(), WM_DESTROY}, {owned.hwnd(), WM_NCDESTROY},
                                               {p, WM_DESTROY},            {child.hwnd(), WM_DESTROY},
                                               {child.hwnd(), WM_NCDESTROY}, {p, WM_NCDESTROY}};
    EXPECT_EQ(order, want);
}

// A WM_CREATE answer of -1 makes creation fail, leaving the TestWindow with a null handle; an
// unknown class fails with ERROR_CANNOT_FIND_WND_CLASS, and a WS_CHILD window with no parent is
// refused too.
TEST(WindowCore, CreateFailsCleanly) {
    TestWindow refused(WS_POPUP, 0, nullptr, {0, 0, 10, 10}, [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_CREATE) return -1;
        return std::nullopt;
    });
    EXPECT_EQ(refused.hwnd(), nullptr);
    EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    EXPECT_EQ(CreateWindowExW(0, platform::kNativeWindowClass, L"", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr),
              nullptr);
}

namespace {
// Holds the procedure that Subclass replaced so it can pass on everything but kPing; a plain
// WNDPROC cannot capture state, hence a global.
WNDPROC g_before = nullptr;
LRESULT CALLBACK Subclass(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kPing) return 99;
    return CallWindowProcW(g_before, h, msg, wp, lp);
}
}  // namespace

// After subclassing, kPing is answered 99 by Subclass itself, while kPing + 1 passes through
// CallWindowProcW to TestWindow::Proc and the test's handler, which answers 5; the original
// procedure is put back before the window is destroyed.
TEST(WindowCore, SubclassingChainsToTheOldProcedure) {
    TestWindow w(WS_POPUP, 0, nullptr, {0, 0, 10, 10}, [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == kPing + 1) return 5;
        return std::nullopt;
    });
    // SetWindowLongPtrW returns the previous procedure, which must be TestWindow::Proc.
    g_before = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
    EXPECT_EQ(g_before, &TestWindow::Proc);
    EXPECT_EQ(SendMessageW(w.hwnd(), kPing, 0, 0), 99);
    EXPECT_EQ(SendMessageW(w.hwnd(), kPing + 1, 0, 0), 5);
    SetWindowLongPtrW(w.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_before));
}

// The window moves to negative coordinates, so WM_MOVE's packed lParam must be read with the
// signed GET_X_LPARAM and GET_Y_LPARAM; an unsigned 16-bit read of -40 would give 65496.
TEST(WindowCore, MovesReportSignedPackedCoordinates) {
    TestWindow w;
    w.clear();
    MoveWindow(w.hwnd(), -40, -30, 300, 200, TRUE);
    ASSERT_EQ(w.count(WM_MOVE), 1u);
    ASSERT_EQ(w.count(WM_SIZE), 1u);
    LPARAM mv = w.received(WM_MOVE)[0].lParam;
    EXPECT_EQ(GET_X_LPARAM(mv), -40);
    EXPECT_EQ(GET_Y_LPARAM(mv), -30);
    EXPECT_EQ(LOWORD(w.received(WM_SIZE)[0].lParam), 300);
    EXPECT_EQ(w.received(WM_SIZE)[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    RECT r, c;
    GetWindowRect(w.hwnd(), &r);
    GetClientRect(w.hwnd(), &c);
    // The window's right edge is -40 + 300 = 260, while the client rectangle starts at 0 and is
    // 300 wide, so this popup has no frame; ClientToScreen turns x 5 into -40 + 5 = -35, and
    // ScreenToClient brings it back.
    EXPECT_EQ(r.right, 260);
    EXPECT_EQ(c.right, 300);
    POINT pt{5, 5};
    ClientToScreen(w.hwnd(), &pt);
    EXPECT_EQ(pt.x, -35);
    ScreenToClient(w.hwnd(), &pt);
    EXPECT_EQ(pt.x, 5);
    w.clear();
    SetWindowPos(w.hwnd(), nullptr, -40, -30, 300, 200, SWP_NOZORDER);  // unchanged: no messages
    EXPECT_EQ(w.count(WM_MOVE), 0u);
}

// ShowWindow returns the earlier visibility: false before the first show, true before the hide,
// false for the repeated hide, which sends no WM_SHOWWINDOW, hence a count of 2. Showing also
// activates and focuses the window; hiding leaves none active.
TEST(WindowCore, ShowHideAndState) {
    TestWindow w;
    EXPECT_FALSE(IsWindowVisible(w.hwnd()));
    EXPECT_FALSE(ShowWindow(w.hwnd(), SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(w.hwnd()));
    EXPECT_TRUE(GetWindowLongPtrW(w.hwnd(), GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(GetActiveWindow(), w.hwnd());
    EXPECT_EQ(GetFocus(), w.hwnd());
    EXPECT_TRUE(ShowWindow(w.hwnd(), SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(w.hwnd()));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_FALSE(ShowWindow(w.hwnd(), SW_HIDE));
    EXPECT_EQ(w.count(WM_SHOWWINDOW), 2u);
}

// Maximising sizes the owner to the width of the primary monitor's work area, while
// GetWindowPlacement must keep the earlier 100,100 to 500,400 as rcNormalPosition.
TEST(WindowCore, MaximiseMinimiseRestoreAndPlacement) {
    TestWindow owner(WS_POPUP | WS_VISIBLE | WS_MAXIMIZEBOX, 0, nullptr, {100, 100, 500, 400});
    TestWindow popup(WS_POPUP | WS_VISIBLE, 0, owner.hwnd(), {0, 0, 50, 50});
    ShowWindow(owner.hwnd(), SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(owner.hwnd()));
    // cbSize, the first member, is set to the struct size, as GetMonitorInfoW requires.
    MONITORINFO mi{sizeof(mi), {}, {}, 0};
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(owner.hwnd(), MONITOR_DEFAULTTONEAREST), &mi));
    EXPECT_TRUE(mi.dwFlags & MONITORINFOF_PRIMARY);
    RECT r;
    GetWindowRect(owner.hwnd(), &r);
    EXPECT_EQ(r.right - r.left, mi.rcWork.right - mi.rcWork.left);
    EXPECT_EQ(owner.received(WM_SIZE).back().wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    WINDOWPLACEMENT wp{};
    wp.length = sizeof(wp);
    ASSERT_TRUE(GetWindowPlacement(owner.hwnd(), &wp));
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    EXPECT_EQ(wp.rcNormalPosition.left, 100);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 400);

    ShowWindow(owner.hwnd(), SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(owner.hwnd()));
    EXPECT_FALSE(IsWindowVisible(popup.hwnd()));  // owned pop-ups leave with the owner
    ShowWindow(owner.hwnd(), SW_RESTORE);
    EXPECT_FALSE(IsIconic(owner.hwnd()));
    EXPECT_TRUE(IsZoomed(owner.hwnd()));  // minimised from maximised comes back maximised
    EXPECT_TRUE(IsWindowVisible(popup.hwnd()));
    // Minimised from maximised, the first restore came back maximised; this second restore returns
    // to the normal rectangle 100 to 500.
    ShowWindow(owner.hwnd(), SW_RESTORE);
    GetWindowRect(owner.hwnd(), &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 500);

    // Full screen the way the player does it: a placement over the primary screen.
    WINDOWPLACEMENT full{sizeof(full), 0, SW_SHOWNORMAL, {}, {},
                         {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
    // The full-screen placement uses SW_SHOWNORMAL with the whole screen as its normal rectangle,
    // so the window takes exactly the screen size; applying the saved wp, whose showCmd is
    // SW_SHOWMAXIMIZED, maximises it again.
    ASSERT_TRUE(SetWindowPlacement(owner.hwnd(), &full));
    GetWindowRect(owner.hwnd(), &r);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    SetWindowPlacement(owner.hwnd(), &wp);
    EXPECT_TRUE(IsZoomed(owner.hwnd()));
    // Maximised again from full screen, it is restored to the placement's normal rectangle.
    ShowWindow(owner.hwnd(), SW_RESTORE);
    GetWindowRect(owner.hwnd(), &r);
    // The restore must use wp's normal rectangle, 100,100 to 500,400, not the full-screen
    // rectangle that was current before maximising.
    EXPECT_TRUE(r.left == 100 && r.top == 100 && r.right == 500 && r.bottom == 400)
        << r.left << "," << r.top << " to " << r.right << "," << r.bottom;
}

TEST(WindowCore, ZOrderAndTopMost) {
    TestWindow a(WS_POPUP | WS_VISIBLE), b(WS_POPUP | WS_VISIBLE), c(WS_POPUP | WS_VISIBLE);
    // Walks the desktop's children from the top with GW_HWNDNEXT and reports which of x and y
    // comes first; c, made last, starts above a.
    auto above = [](HWND x, HWND y) {
        for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
            if (h == x) return true;
            if (h == y) return false;
        }
        return false;
    };
    EXPECT_TRUE(above(c.hwnd(), a.hwnd()));
    // HWND_TOPMOST sets WS_EX_TOPMOST and lifts a into the top-most band above c; SWP_NOACTIVATE
    // leaves activation as it was.
    SetWindowPos(a.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(GetWindowLongPtrW(a.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(above(a.hwnd(), c.hwnd()));
    // Activating another window does not lift it over a top-most one.
    SetForegroundWindow(b.hwnd());
    EXPECT_EQ(GetForegroundWindow(), b.hwnd());
    EXPECT_TRUE(above(a.hwnd(), b.hwnd()));
    EXPECT_TRUE(above(b.hwnd(), c.hwnd()));
    // HWND_NOTOPMOST clears the flag, after which HWND_TOP can bring b above a.
    SetWindowPos(a.hwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(GetWindowLongPtrW(a.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    SetWindowPos(b.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(above(b.hwnd(), a.hwnd()));
    // An owned window stays above its owner, and follows it into the top-most band.
    TestWindow owned(WS_POPUP | WS_VISIBLE, 0, c.hwnd());
    SetWindowPos(c.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(above(owned.hwnd(), c.hwnd()));
    EXPECT_TRUE(GetWindowLongPtrW(owned.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    // c, now top-most, must lie above b, which is not.
    EXPECT_TRUE(above(c.hwnd(), b.hwnd()));
}

TEST(WindowCore, ActivationAndFocusMessages) {
    TestWindow a(WS_POPUP | WS_VISIBLE), b(WS_POPUP | WS_VISIBLE);
    SetActiveWindow(a.hwnd());
    a.clear();
    b.clear();
    // SetActiveWindow returns the window active before, a; a gets one WM_ACTIVATE with WA_INACTIVE
    // and one WM_KILLFOCUS, b one WM_ACTIVATE with WA_ACTIVE and one WM_SETFOCUS.
    EXPECT_EQ(SetActiveWindow(b.hwnd()), a.hwnd());
    ASSERT_EQ(a.count(WM_ACTIVATE), 1u);
    EXPECT_EQ(LOWORD(a.received(WM_ACTIVATE)[0].wParam), WA_INACTIVE);
    ASSERT_EQ(b.count(WM_ACTIVATE), 1u);
    EXPECT_EQ(LOWORD(b.received(WM_ACTIVATE)[0].wParam), WA_ACTIVE);
    EXPECT_EQ(a.count(WM_KILLFOCUS), 1u);
    EXPECT_EQ(b.count(WM_SETFOCUS), 1u);
    TestWindow child(WS_CHILD | WS_VISIBLE, 0, b.hwnd(), {0, 0, 5, 5});
    // SetFocus returns the earlier focus, b, which took the focus when it was activated.
    EXPECT_EQ(SetFocus(child.hwnd()), b.hwnd());
    EXPECT_EQ(GetFocus(), child.hwnd());
    // Disabling the focused window's parent takes the focus away.
    EnableWindow(b.hwnd(), FALSE);
    EXPECT_FALSE(IsWindowEnabled(b.hwnd()));
    EXPECT_TRUE(GetWindowLongPtrW(b.hwnd(), GWL_STYLE) & WS_DISABLED);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(EnableWindow(b.hwnd(), TRUE));  // it was disabled
}

// The dialog's timer fires inside the modal loop; the owner must be disabled meanwhile, and
// EndModalLoop(h, 42) makes RunModalLoop return 42, after which the owner is enabled again and the
// dialog still exists.
TEST(WindowCore, ModalLoopEndsWithItsResult) {
    TestWindow owner(WS_POPUP | WS_VISIBLE);
    TestWindow dialog(WS_POPUP | WS_VISIBLE, 0, owner.hwnd(), {0, 0, 10, 10},
                      [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                          if (msg == WM_TIMER) {
                              EXPECT_FALSE(IsWindowEnabled(owner.hwnd()));
                              platform::EndModalLoop(h, 42);
                              return 0;
                          }
                          return std::nullopt;
                      });
    SetTimer(dialog.hwnd(), 1, 20, nullptr);
    EXPECT_EQ(platform::RunModalLoop(dialog.hwnd()), 42u);
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
    EXPECT_TRUE(IsWindow(dialog.hwnd()));
}

// The dialog is destroyed from another thread 30 ms in; RunModalLoop must return 0 within five
// seconds and leave the owner enabled.
TEST(WindowCore, ModalLoopEndsWhenItsWindowIsDestroyedFromAnotherThread) {
    TestWindow owner(WS_POPUP | WS_VISIBLE);
    TestWindow dialog(WS_POPUP | WS_VISIBLE, 0, owner.hwnd());
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        DestroyWindow(dialog.hwnd());
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::RunModalLoop(dialog.hwnd()), 0u);
    closer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(IsWindowEnabled(owner.hwnd()));
}

// A quit posted before the loop starts ends RunModalLoop with 0, and the WM_QUIT must stay queued
// for the outer loop: GetMessageW then returns false with wParam 3.
TEST(WindowCore, QuitInsideModalLoopReachesTheOuterLoop) {
    TestWindow dialog(WS_POPUP | WS_VISIBLE);
    PostQuitMessage(3);
    EXPECT_EQ(platform::RunModalLoop(dialog.hwnd()), 0u);
    MSG msg;
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

// The handler paints red through the cairo context DcCairo finds for the paint DC and records the
// update area; after EndPaint the same DC must map to no context.
TEST(WindowCore, PaintsIntoAnOffscreenSurfaceWithoutDisplay) {
    cairo_t* seen = nullptr;
    RECT area{};
    TestWindow w(WS_POPUP, 0, nullptr, {0, 0, 40, 30}, [&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_PAINT) return std::nullopt;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        seen = platform::DcCairo(dc);
        area = ps.rcPaint;
        if (seen) {
            cairo_set_source_rgb(seen, 1, 0, 0);
            cairo_paint(seen);
        }
        EndPaint(h, &ps);
        EXPECT_EQ(platform::DcCairo(dc), nullptr);
        return 0;
    });
    // Invalidating a hidden window paints nothing; after SW_SHOWNA exactly one WM_PAINT must come,
    // covering the whole 40 by 30 client area, and more pumping brings none because EndPaint
    // validated it.
    InvalidateRect(w.hwnd(), nullptr, TRUE);
    PumpFor(30);
    EXPECT_EQ(w.count(WM_PAINT), 0u);  // hidden windows are not painted
    ShowWindow(w.hwnd(), SW_SHOWNA);
    ASSERT_TRUE(PumpUntil([&] { return w.count(WM_PAINT) == 1; }));
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(area.right, 40);
    EXPECT_EQ(area.bottom, 30);
    PumpFor(30);
    EXPECT_EQ(w.count(WM_PAINT), 1u);  // painted once, then valid
    // A pointer that is not a DC must make DcCairo return null.
    EXPECT_EQ(platform::DcCairo(reinterpret_cast<HDC>(&area)), nullptr);
}

TEST(WindowCore, KeyNamesAndScanCodes) {
    struct Case {
        UINT vk;
        bool ext;
        const wchar_t* name;
    };
    const Case cases[] = {{VK_SPACE, false, L"Space"}, {VK_RETURN, false, L"Enter"}, {VK_LEFT, true, L"Left"},
                          {VK_LEFT, false, L"Num 4"},  {'A', false, L"A"},           {VK_F5, false, L"F5"},
                          {VK_NEXT, true, L"Page Down"}, {VK_OEM_2, false, L"/"},    {VK_NUMLOCK, true, L"Num Lock"}};
    for (const Case& c : cases) {
        UINT scan = MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC);
        ASSERT_NE(scan, 0u) << c.vk;
        wchar_t buf[259];
        // Built like a key message's lParam: scan code from bit 16 and the extended flag at bit
        // 24, so VK_LEFT names "Left" with the flag and "Num 4" without it.
        LONG lp = static_cast<LONG>((scan << 16) | (c.ext ? (1u << 24) : 0));
        GetKeyNameTextW(lp, buf, 259);
        EXPECT_STREQ(buf, c.name) << c.vk;
    }
    wchar_t small[3];
    // A buffer of 3 holds 2 characters plus the terminator, so "Space" becomes "Sp" and the count
    // 2 excludes the terminator.
    EXPECT_EQ(GetKeyNameTextW(static_cast<LONG>(MapVirtualKeyW(VK_SPACE, 0) << 16), small, 3), 2);
    EXPECT_STREQ(small, L"Sp");
    EXPECT_EQ(MapVirtualKeyW(0x1E, MAPVK_VSC_TO_VK), static_cast<UINT>('A'));
    EXPECT_EQ(MapVirtualKeyW(VK_OEM_COMMA, MAPVK_VK_TO_CHAR), static_cast<UINT>(','));
}

TEST(WindowCore, BadDropHandlesAreRefused) {
    wchar_t buf[8] = L"x";
    HDROP bogus = reinterpret_cast<HDROP>(buf);
    // buf is not a drop handle; DragQueryFileW must return 0 both for the count query 0xFFFFFFFF
    // and for a file copy, and DragFinish must return for it and for null.
    EXPECT_EQ(DragQueryFileW(bogus, 0xFFFFFFFF, nullptr, 0), 0u);
    EXPECT_EQ(DragQueryFileW(bogus, 0, buf, 8), 0u);
    DragFinish(bogus);
    DragFinish(nullptr);
}

// The child is this same test binary run again through /proc/self/exe, filtered to
// ReceiverProcess, with MORVANE_WIN_RECEIVER set so that run builds the receiver window.
TEST(WindowCore, ReachesAWindowOfAnotherProcess) {
    std::vector<std::string> env = {"MORVANE_WIN_RECEIVER=1"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    // Each string's data() gives the writable char* that posix_spawn's envp takes; env must
    // outlive the spawn, and the list ends with nullptr.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=WindowCore.ReceiverProcess";
    char* argv[] = {self, filter, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, envp.data()), 0);
    // The window is announced once made, and again when its property is set.
    HWND h = nullptr;
    // Up to 1000 tries 10 ms apart, about ten seconds; the loop stops only once the window found
    // by title also has the property, since the title appears before the child's SetPropW. The
    // lowercase name matches because case does not count.
    for (int i = 0; i < 1000 && !(h && GetPropW(h, L"morvane")); ++i) {
        h = FindWindowW(nullptr, L"ReceiverWnd");
        if (!h || !GetPropW(h, L"morvane")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(h, nullptr);
    // Both WindowHandlePid of the found handle and the pid from GetWindowThreadProcessId must
    // equal the spawned child's pid.
    EXPECT_EQ(WindowHandlePid(h), static_cast<std::uint32_t>(child));
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(GetPropW(h, L"morvane"), reinterpret_cast<HANDLE>(7));
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    EXPECT_EQ(pid, static_cast<DWORD>(child));
    wchar_t cls[32];
    GetClassNameW(h, cls, 32);
    EXPECT_STREQ(cls, L"ReceiverClass");
    // The text has 13 characters, so with its terminator cbData is 14, and the receiver answers 14
    // * 1000 + 'S'.
    char text[] = "S-mp4-MP4.ico";
    COPYDATASTRUCT cds{0, static_cast<DWORD>(std::strlen(text) + 1), text};
    EXPECT_EQ(SendMessageA(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 14 * 1000 + 'S');
    // The posted WM_CLOSE ends the child's loop through WM_DESTROY and PostQuitMessage; once
    // waitpid sees a normal exit, the handle must be dead and the title no longer found.
    EXPECT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(FindWindowW(nullptr, L"ReceiverWnd"), nullptr);
}
