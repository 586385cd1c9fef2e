// Window-layer hooks of the paint manager over the platform's window calls.
#include "host.h"

#include "platform/windows/wincairo.h"
#include "platform/windows/winuser.h"

namespace skinui::host {

void Invalidate(HWND hwnd, const RECT* rc) {
    if (hwnd) ::InvalidateRect(hwnd, rc, FALSE);
}
bool SetTimer(HWND hwnd, UINT_PTR id, UINT elapse) { return hwnd && ::SetTimer(hwnd, id, elapse, nullptr) != 0; }
void KillTimer(HWND hwnd, UINT_PTR id) {
    if (hwnd) ::KillTimer(hwnd, id);
}
void SetCapture(HWND hwnd) {
    if (hwnd) ::SetCapture(hwnd);
}
void ReleaseCapture(HWND hwnd) {
    // Releases only when this window holds the capture, so a capture taken by another window is
    // left alone.
    if (hwnd && ::GetCapture() == hwnd) ::ReleaseCapture();
}
void TrackMouseLeave(HWND hwnd) {
    if (!hwnd) return;
    TRACKMOUSEEVENT t{};
    t.cbSize = sizeof t;
    // TME_LEAVE asks for a single WM_MOUSELEAVE, so tracking has to be requested again after each
    // leave.
    t.dwFlags = TME_LEAVE;
    t.hwndTrack = hwnd;
    ::TrackMouseEvent(&t);
}
POINT ScreenToClient(HWND hwnd, POINT pt) {
    if (hwnd) ::ScreenToClient(hwnd, &pt);
    return pt;
}
bool PointerInClient(HWND hwnd, POINT* client) {
    POINT pt;
    RECT rc;
    if (!hwnd || !::GetCursorPos(&pt) || !::GetClientRect(hwnd, &rc)) return false;
    ::ScreenToClient(hwnd, &pt);
    *client = pt;
    return PtInRectUI(rc, pt);
}
bool Paint(HWND hwnd, CPaintManagerUI* manager) {
    if (!hwnd) return false;
    PAINTSTRUCT ps{};
    HDC dc = ::BeginPaint(hwnd, &ps);
    // Without a cairo context for the DC nothing is drawn, but EndPaint still runs and true is
    // returned.
    if (cairo_t* cr = platform::DcCairo(dc)) manager->Paint(cr, ps.rcPaint);
    ::EndPaint(hwnd, &ps);
    return true;
}
void UpdateNow(HWND hwnd) {
    if (hwnd) ::UpdateWindow(hwnd);
}
// GetKeyState sets the high bit while the key is held down.
bool KeyDown(int vk) { return (::GetKeyState(vk) & 0x8000) != 0; }
// Without a window nothing is posted and 0 is returned; otherwise the result is PostMessageW's
// success as 1 or 0.
UINT_PTR PostAsyncNotify(HWND hwnd) { return hwnd && ::PostMessageW(hwnd, kAsyncNotifyMsg, 0, 0); }
UINT_PTR PostHotRecheck(HWND hwnd) { return hwnd && ::PostMessageW(hwnd, kHotRecheckMsg, 0, 0); }

}  // namespace skinui::host
