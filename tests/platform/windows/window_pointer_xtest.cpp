// Pointer handling of real windows under Xvfb: sizing by a frame edge that WM_NCHITTEST names,
// hover and leave tracking, hit tests that pass a point on, and a capture that holds the pointer
// wherever it goes until a move of the window, a disable or the release takes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/windows/winuser.h"
#include "support/message_pump.h"
#include "support/test_window.h"
#include "support/x_windows.h"

using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::TestWindow;

namespace {

void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }

POINT ClientPoint(HWND h, LPARAM screen) {
    POINT pt{GET_X_LPARAM(screen), GET_Y_LPARAM(screen)};
    ScreenToClient(h, &pt);
    return pt;
}

class PointerX : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::HasDisplay()); }
};

}  // namespace

TEST_F(PointerX, BottomRightEdgeDragSizesTheWindow) {
    TestWindow w(WS_POPUP | WS_VISIBLE, 0, nullptr, {300, 200, 600, 400},
                 [](HWND h, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
                     if (msg != WM_NCHITTEST) return std::nullopt;
                     RECT rc;
                     GetClientRect(h, &rc);
                     POINT pt = ClientPoint(h, lp);
                     return pt.x >= rc.right - 10 && pt.y >= rc.bottom - 10 ? HTBOTTOMRIGHT : HTCLIENT;
                 });
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.hwnd()); }));
    PumpFor(100);
    Xdo("mousemove 595 395");
    PumpFor(50);
    Xdo("mousedown 1");
    PumpFor(100);
    Xdo("mousemove 615 410");
    PumpFor(100);
    Xdo("mousemove 635 425");
    PumpFor(100);
    Xdo("mouseup 1");
    ASSERT_TRUE(PumpUntil([&] {
        RECT r;
        GetWindowRect(w.hwnd(), &r);
        return r.left == 300 && r.top == 200 && r.right == 640 && r.bottom == 430;
    }));
    EXPECT_GE(w.count(WM_SIZE), 1u);
}

TEST_F(PointerX, HoverThenLeaveArriveOnceEach) {
    TestWindow w(WS_POPUP | WS_VISIBLE, 0, nullptr, {100, 100, 300, 250});
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.hwnd()); }));
    PumpFor(100);
    Xdo("mousemove 150 150");
    ASSERT_TRUE(PumpUntil([&] { return w.count(WM_MOUSEMOVE) > 0; }));
    TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, w.hwnd(), 100};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    ASSERT_TRUE(PumpUntil([&] { return w.count(WM_MOUSEHOVER) == 1; }));
    auto hover = w.received(WM_MOUSEHOVER)[0];
    EXPECT_EQ(GET_X_LPARAM(hover.lParam), 50);  // client coordinates
    EXPECT_EQ(GET_Y_LPARAM(hover.lParam), 50);
    EXPECT_EQ(w.count(WM_MOUSELEAVE), 0u);
    Xdo("mousemove 500 500");
    ASSERT_TRUE(PumpUntil([&] { return w.count(WM_MOUSELEAVE) == 1; }));
    // Tracking ends with the leave: coming back and going again sends nothing more.
    Xdo("mousemove 150 150");
    PumpFor(150);
    Xdo("mousemove 500 500");
    PumpFor(150);
    EXPECT_EQ(w.count(WM_MOUSELEAVE), 1u);
    EXPECT_EQ(w.count(WM_MOUSEHOVER), 1u);
}

TEST_F(PointerX, ATransparentChildPassesClicksToItsParent) {
    TestWindow parent(WS_POPUP | WS_VISIBLE, 0, nullptr, {400, 300, 700, 500});
    TestWindow glass(WS_CHILD | WS_VISIBLE, 0, parent.hwnd(), {50, 50, 250, 150},
                     [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                         if (msg == WM_NCHITTEST) return HTTRANSPARENT;
                         return std::nullopt;
                     });
    TestWindow solid(WS_CHILD | WS_VISIBLE, 0, parent.hwnd(), {260, 50, 290, 150});
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(parent.hwnd()); }));
    PumpFor(100);
    Xdo("mousemove 500 400 click 1");
    ASSERT_TRUE(PumpUntil([&] { return parent.count(WM_LBUTTONUP) == 1; }));
    auto down = parent.received(WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 100);  // the parent's client coordinates
    EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 100);
    EXPECT_EQ(glass.count(WM_LBUTTONDOWN), 0u);
    // A child that answers for itself gets its own clicks.
    Xdo("mousemove 670 400 click 1");
    ASSERT_TRUE(PumpUntil([&] { return solid.count(WM_LBUTTONUP) == 1; }));
    EXPECT_EQ(parent.count(WM_LBUTTONDOWN), 1u);
}

// The watch that lets a poller sleep: told once per arming, by a move of the pointer over our
// window or a window shown; the watched cursor position follows the pointer over our windows.
TEST_F(PointerX, PointerWatchIsToldOnceAtTheNextChange) {
    constexpr UINT kWatch = WM_APP + 7;
    TestWindow w(WS_POPUP | WS_VISIBLE, 0, nullptr, {300, 200, 600, 400});
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.hwnd()); }));
    Xdo("mousemove 10 10");
    PumpFor(200);

    ASSERT_TRUE(platform::WatchPointerOnce(w.hwnd(), kWatch));
    PumpFor(200);
    EXPECT_EQ(w.count(kWatch), 0u);  // nothing changed
    Xdo("mousemove 400 300");
    ASSERT_TRUE(PumpUntil([&] { return w.count(kWatch) == 1; }));
    POINT pt{};
    ASSERT_TRUE(platform::GetWatchedCursorPos(&pt));
    EXPECT_EQ(pt.x, 400);
    EXPECT_EQ(pt.y, 300);
    // Not armed again: further moves tell nothing.
    Xdo("mousemove 450 320");
    PumpFor(200);
    EXPECT_EQ(w.count(kWatch), 1u);
    ASSERT_TRUE(platform::GetWatchedCursorPos(&pt));
    EXPECT_EQ(pt.x, 450);

    // Armed again, a window of ours shown is a change too.
    ASSERT_TRUE(platform::WatchPointerOnce(w.hwnd(), kWatch));
    TestWindow other(WS_POPUP, 0, nullptr, {700, 200, 800, 300});
    ShowWindow(other.hwnd(), SW_SHOWNOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] { return w.count(kWatch) == 2; }));
}

// A window moves itself by its caption: a move asked for once the press is already over (a
// request posted by a quick click, handled after its release) does not begin, and one whose grab
// is lost (the window hidden meanwhile) ends; the window then stays where it is while the
// pointer goes on.
TEST_F(PointerX, AMoveEndsWithoutItsPressAndWithoutItsGrab) {
    TestWindow w(WS_POPUP | WS_VISIBLE, 0, nullptr, {300, 200, 600, 400},
                 [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                     if (msg == WM_NCHITTEST) return HTCAPTION;
                     return std::nullopt;
                 });
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.hwnd()); }));
    PumpFor(100);
    auto left = [&] {
        RECT r;
        GetWindowRect(w.hwnd(), &r);
        return r.left;
    };

    Xdo("mousemove 400 300 click 1");
    ASSERT_TRUE(PumpUntil([&] { return w.count(WM_NCLBUTTONUP) == 1; }));
    PostMessageW(w.hwnd(), WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(400, 300));
    PumpFor(200);
    Xdo("mousemove 500 380");
    EXPECT_FALSE(PumpUntil([&] { return left() != 300; }, 1500)) << "a move began after its release";

    // A real drag moves the window until its grab goes with the hidden window.
    Xdo("mousemove 400 300 mousedown 1");
    PumpFor(100);
    Xdo("mousemove 430 320");
    ASSERT_TRUE(PumpUntil([&] { return left() == 330; })) << "the drag does not move the window";
    ShowWindow(w.hwnd(), SW_HIDE);
    PumpFor(100);
    ShowWindow(w.hwnd(), SW_SHOWNA);
    PumpFor(200);
    Xdo("mousemove 480 360");
    EXPECT_FALSE(PumpUntil([&] { return left() != 330; }, 1500)) << "the move outlived its grab";
    Xdo("mouseup 1");
}

// A window that captures the pointer on its press gets every move of that press, out of it and
// over another window too, and no leave meanwhile. A move of the window begun from that press
// takes the capture, so that after the release the moves go where the pointer is; so does
// disabling the window while the button is held.
TEST_F(PointerX, ACapturedPressFollowsThePointerOutUntilAMoveOrADisableTakesIt) {
    bool moveOnDrag = false;
    TestWindow w(WS_POPUP | WS_VISIBLE, 0, nullptr, {300, 200, 600, 400},
                 [&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
                     if (msg == WM_LBUTTONDOWN) SetCapture(h);
                     if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
                     // As the player's video does: a pull of the press moves the window.
                     if (msg == WM_MOUSEMOVE && moveOnDrag && (wp & MK_LBUTTON) && GetCapture() == h) {
                         POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
                         ClientToScreen(h, &pt);
                         PostMessageW(h, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
                     }
                     return std::nullopt;
                 });
    TestWindow other(WS_POPUP | WS_VISIBLE, 0, nullptr, {700, 200, 900, 400});
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.hwnd()) && IsWindowVisible(other.hwnd()); }));
    auto movedTo = [&](TestWindow& t, int x, int y) {
        for (const testsupport::Received& r : t.received(WM_MOUSEMOVE))
            if (GET_X_LPARAM(r.lParam) == x && GET_Y_LPARAM(r.lParam) == y) return true;
        return false;
    };

    Xdo("mousemove 400 300");
    ASSERT_TRUE(PumpUntil([&] { return movedTo(w, 100, 100); }));
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, w.hwnd(), 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    Xdo("mousedown 1");
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == w.hwnd(); }));
    Xdo("mousemove 400 150");
    EXPECT_TRUE(PumpUntil([&] { return movedTo(w, 100, -50); })) << "a move above the window";
    Xdo("mousemove 800 300");
    EXPECT_TRUE(PumpUntil([&] { return movedTo(w, 500, 100); })) << "a move over the other window";
    // A leave comes before the move that left.
    EXPECT_EQ(w.count(WM_MOUSELEAVE), 0u);
    EXPECT_EQ(other.count(WM_MOUSEMOVE), 0u);
    Xdo("mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return w.count(WM_LBUTTONUP) == 1 && GetCapture() == nullptr; }));

    moveOnDrag = true;
    Xdo("mousemove 450 320 mousedown 1");  // away from the last press: no double click
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == w.hwnd(); }));
    w.clear();
    Xdo("mousemove 470 170");
    auto at = [&](LONG left, LONG top) {
        RECT r;
        GetWindowRect(w.hwnd(), &r);
        return r.left == left && r.top == top;
    };
    ASSERT_TRUE(PumpUntil([&] { return at(320, 50); })) << "the pull did not move the window";
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(w.count(WM_CAPTURECHANGED), 1u);
    Xdo("mouseup 1");
    Xdo("mousemove 800 300");
    EXPECT_TRUE(PumpUntil([&] { return movedTo(other, 100, 100); })) << "the window kept the pointer after its move";
    EXPECT_TRUE(at(320, 50));
    moveOnDrag = false;

    Xdo("mousemove 400 150 mousedown 1");
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == w.hwnd(); }));
    EnableWindow(w.hwnd(), FALSE);
    EXPECT_EQ(GetCapture(), nullptr);
    other.clear();
    Xdo("mousemove 810 310");
    EXPECT_TRUE(PumpUntil([&] { return movedTo(other, 110, 110); })) << "the disabled window kept the pointer";
    Xdo("mouseup 1");
}

// What a press starts holds when the window pressed on goes: a bar passes the press on to the
// window below, which captures the pointer; the bar is hidden (X's own grab of the press goes
// with it) and the moves out of every window still reach the capture. Moves made while the press
// waited in the queue (another bar sliding in meanwhile) reach it as one once it captures.
TEST_F(PointerX, ACaptureHoldsThePointerWhenTheWindowPressedOnGoes) {
    TestWindow w(WS_POPUP | WS_VISIBLE, 0, nullptr, {300, 200, 600, 400},
                 [](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                     if (msg == WM_LBUTTONDOWN) SetCapture(h);
                     if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
                     return std::nullopt;
                 });
    TestWindow bar(WS_POPUP | WS_VISIBLE, 0, nullptr, {300, 200, 600, 230},
                   [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                       if (msg == WM_NCHITTEST) return HTTRANSPARENT;
                       return std::nullopt;
                   });
    TestWindow sliding(WS_POPUP, 0, nullptr, {700, 500, 900, 530});
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(w.hwnd()) && IsWindowVisible(bar.hwnd()); }));
    auto movedTo = [&](int x, int y) {
        for (const testsupport::Received& r : w.received(WM_MOUSEMOVE))
            if (GET_X_LPARAM(r.lParam) == x && GET_Y_LPARAM(r.lParam) == y) return true;
        return false;
    };

    Xdo("mousemove 400 215 mousedown 1");
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == w.hwnd(); })) << "the press did not reach the window below the bar";
    ShowWindow(bar.hwnd(), SW_HIDE);
    Display* dpy = XOpenDisplay(nullptr);
    ASSERT_NE(dpy, nullptr);
    const bool gone = PumpUntil([&] { return !testsupport::OnScreen(dpy, testsupport::XWindowOf(bar.hwnd())); });
    XCloseDisplay(dpy);
    ASSERT_TRUE(gone);
    Xdo("mousemove 400 100");
    EXPECT_TRUE(PumpUntil([&] { return movedTo(100, -100); })) << "the move above every window did not reach the capture";
    Xdo("mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));

    w.clear();
    Xdo("mousemove 450 300 mousedown 1 mousemove 450 120");
    AnimateWindow(sliding.hwnd(), 300, AW_SLIDE | AW_HOR_POSITIVE);
    EXPECT_TRUE(PumpUntil([&] { return GetCapture() == w.hwnd() && movedTo(150, -80); }))
        << "the move made before the capture did not reach it";
    Xdo("mouseup 1");
    EXPECT_TRUE(PumpUntil([&] { return GetCapture() == nullptr; }));
}
