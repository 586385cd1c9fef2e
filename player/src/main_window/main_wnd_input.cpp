// Input of the main window: keys, hot keys, the mouse on the video, full screen and sizing.
#include <cstdlib>

#include "platform/kernel/process.h"
#include "common/convert.h"
#include "platform/windows/winuser.h"
#include "player/main_window/caption_wnd.h"
#include "player/main_window/main_wnd.h"
#include "player/main_window/main_menu.h"
#include "player/engine/media_types.h"
#include "player/main_window/overlay_logic.h"
#include "player/play_list/play_list_wnd.h"
#include "player/main_window/play_panel_wnd.h"
#include "player/main_window/rbutton_menu.h"
#include "player/settings/setting_wnd.h"
#include "player/settings/sys_config.h"
#include "skinui/controls.h"
#include "skinui/tooltip.h"

namespace {

// Timer that hides the cursor during full-screen play once the mouse has rested for kCursorHideMs.
constexpr UINT_PTR IDT_CURSOR_HIDE = 1006;
// Timer that holds back a single click on the video for the double-click time, so a double click
// can cancel it.
constexpr UINT_PTR IDT_SINGLE_CLICK = 1008;
// The window's place is written once a move or size has rested this long.
constexpr UINT_PTR IDT_SAVE_PLACEMENT = 1010;
// The cursor hides after 2.5 seconds without a move.
constexpr UINT kCursorHideMs = 2500;
constexpr UINT kSavePlacementMs = 500;

// The right and bottom edges are excluded, as in window rectangles.
bool Contains(const RECT& rc, POINT pt) { return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom; }

// The high bit of GetKeyState means the key is down at this moment.
bool KeyDown(int vk) { return (::GetKeyState(vk) & 0x8000) != 0; }

// ShowCursor returns the new display count. A hidden cursor at -1 becomes visible at 0, and a
// visible one at 0 rises to 1 and is lowered back, so repeated moves never raise the count above
// what one ShowCursor(FALSE) can undo.
void ShowCursorCounted() {
    if (::ShowCursor(TRUE) == 1) ::ShowCursor(FALSE);
}

// SWP_NOACTIVATE keeps a change of top-most state from also taking activation.
void SetZ(HWND hwnd, bool topMost) {
    ::SetWindowPos(hwnd, topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

// Falls back to the primary screen's size when no monitor information is found.
RECT MonitorRectOf(HWND hwnd) {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi)) return mi.rcMonitor;
    return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

// Input is joined with the thread that owns the foreground window only for the raise, and then
// detached again.
void ForceForeground(HWND hwnd) {
    DWORD fg = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    DWORD me = ::GetCurrentThreadId();
    ::AttachThreadInput(me, fg, TRUE);
    ::SetForegroundWindow(hwnd);
    ::BringWindowToTop(hwnd);
    ::AttachThreadInput(me, fg, FALSE);
    ::SetActiveWindow(hwnd);
}

}  // namespace

// A null paint manager or a missing control is ignored.
void CMorvaneWnd::SetControlVisible(skinui::CPaintManagerUI* pm, const wchar_t* name, bool visible) {
    if (!pm) return;
    if (auto* c = pm->FindControl(name)) c->SetVisible(visible);
}

// Returns true when the message was handled here and lRes is set; false lets the caller use the
// base window's result.
bool CMorvaneWnd::HandleInputMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    switch (uMsg) {
        case WM_MOVE:
            // Before both satellites exist, a move is neither followed nor saved.
            if (pCaption && pPlayPanel) {
                FollowSatellites();
                if (pToolTip && pToolTip->IsShown()) pToolTip->Hide();
                SaveWindowRectSoon();
            }
            lRes = 0;
            return true;
        case WM_SIZE: {
            bPanelShowPlain = 1;
            bCaptionListShowPlain = 1;
            // Runs before the size compare, so a change into or out of maximised or full screen is
            // noticed even when the size stays the same.
            FollowScreenCover();
            RECT rc{};
            ::GetWindowRect(m_hWnd, &rc);
            // Minimised, the window stands at its icon's place: the bars and the list wait for the
            // restore where they are rather than shrinking to the icon (the list to no height at all).
            if (pCaption && pPlayPanel && wParam != SIZE_MINIMIZED &&
                (rc.right - rc.left != rcLast.right - rcLast.left || rc.bottom - rc.top != rcLast.bottom - rcLast.top)) {
                // Only a real change of size moves the satellites here; a plain move is handled by
                // WM_MOVE.
                rcLast = rc;
                FollowSatellites();
                UpdateCaptionZoomButtons();
                SaveWindowRectSoon();
            }
            lRes = 0;
            return true;
        }
        case WM_ACTIVATEAPP:
            ::SetActiveWindow(m_hWnd);
            FollowPlayList();
            lRes = 0;
            return true;
        case WM_GETMINMAXINFO:
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
            lRes = 0;
            return true;
        case WM_DISPLAYCHANGE:
            // Only a normal window takes the default size of the new resolution; a maximised or
            // full-screen one keeps covering its screen.
            if (!playerCtrl.bFullScreen && !::IsZoomed(m_hWnd) && !::IsIconic(m_hWnd))
                SetDefaultWindowSize(LOWORD(lParam));
            lRes = 0;
            return true;
        case WM_NCLBUTTONDBLCLK:
            UpdateCaptionZoomButtons();
            // Returns false, so default handling still maximises or restores the window.
            return false;
        case WM_NCRBUTTONUP:
            ShowRButtonMenu(lParam, true);
            lRes = 0;
            return true;
        case WM_NCMBUTTONUP:
            ToggleFullScreen();
            lRes = 0;
            return true;
        case WM_SYSKEYDOWN: {
            BOOL handled = TRUE;
            // The handled value is ignored and false is returned, so system keys such as Alt+F4
            // still get default processing.
            OnKeyDown(uMsg, wParam, lParam, handled);
            return false;
        }
        case WM_SYSCOMMAND: {
            const UINT cmd = static_cast<UINT>(wParam & 0xFFF0);
            if (cmd == SC_RESTORE) {
                // A restore goes back to the stored place, clamped by UsableStoredPlacement,
                // unless the default placement is in use or no size was stored.
                if (!g_SysConfig.bUseDefWindowInfo && !::IsZoomed(m_hWnd) && !playerCtrl.bFullScreen &&
                    g_SysConfig.cx > 0 && g_SysConfig.cy > 0) {
                    const RECT rc = UsableStoredPlacement();
                    ::MoveWindow(m_hWnd, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, TRUE);
                }
                FollowPlayList();
            } else if (cmd == SC_MAXIMIZE) {
                if (pCaption) pCaption->bCaptionHold.exchange(1);
            }
            return false;
        }
        case WM_TIMER:
            OnTimer(static_cast<UINT_PTR>(wParam));
            lRes = 0;
            return true;
        case WM_RBUTTONUP:
            // A release while unarmed only arms. ShowRButtonMenu re-arms once its menu closes, so
            // after that every release shows the menu.
            if (bRightMenuArmed) {
                bRightMenuArmed = 0;
                ShowRButtonMenu(lParam, false);
            } else {
                bRightMenuArmed = 1;
            }
            lRes = 0;
            return true;
        case WM_MOUSEWHEEL:
            OnMouseWheel(wParam, lParam);
            lRes = 0;
            return true;
        case WM_SIZING:
            // Returns false, so default processing still takes the rectangle that OnSizing may
            // have changed.
            if (g_SysConfig.bScalePlayWnd) OnSizing(reinterpret_cast<RECT*>(lParam));
            return false;
        case WM_PLAYER_VIDEO_LBUTTONDOWN:
            // A press on the video gives this window the keyboard back, from a child or a
            // satellite that had it.
            if (::GetFocus() != m_hWnd) ::SetFocus(m_hWnd);
            // The press is only recorded: a move past the drag distance turns it into a window
            // drag, and a release into a delayed single click.
            bPressPending = 1;
            // Cleared, so a new single-click timer is judged afresh.
            bDoubleClickSeen = 0;
            nPressX = GET_X_LPARAM(lParam);
            nPressY = GET_Y_LPARAM(lParam);
            lRes = 0;
            return true;
        case WM_PLAYER_VIDEO_MOUSEMOVE:
            OnVideoMouseMove(lParam);
            lRes = 0;
            return true;
        case WM_PLAYER_VIDEO_LBUTTONDBLCLK:
            OnVideoDoubleClick();
            lRes = 0;
            return true;
        case WM_PLAYER_VIDEO_LBUTTONUP:
            OnVideoLeftRelease();
            lRes = 0;
            return true;
        case WM_PLAYER_REDOCK:
            FollowSatellites();
            lRes = 0;
            return true;
        case WM_PLAYER_SHOW_AND_RAISE:
            ShowAndRaise();
            lRes = 0;
            return true;
        case WM_PLAYER_OPEN_FORUM:
            ::ShellExecuteW(nullptr, L"open", kForumPageUrl, nullptr, nullptr, SW_SHOW);
            lRes = 0;
            return true;
        default:
            // Everything else goes to the caller's remaining handlers.
            return false;
    }
}

void CMorvaneWnd::FollowSatellites() {
    if (pPlayPanel) pPlayPanel->FollowOwner();
    if (pCaption) pCaption->FollowOwner();
    FollowPlayList();
}

void CMorvaneWnd::UpdateCaptionZoomButtons() {
    if (!pCaption) return;
    // The Restore button shows only while maximised, and the Max button otherwise.
    const bool zoomed = ::IsZoomed(m_hWnd) != 0;
    SetControlVisible(pCaption->GetPaintManager(), L"Restorebtn", zoomed);
    SetControlVisible(pCaption->GetPaintManager(), L"Maxbtn", !zoomed);
}

// ---- mouse on the video --------------------------------------------------------------------

void CMorvaneWnd::OnVideoMouseMove(LPARAM lParam) {
    // Every move makes the cursor visible again.
    ShowCursorCounted();
    if (playerCtrl.bFullScreen) {
        ::KillTimer(m_hWnd, IDT_CURSOR_HIDE);
        ::SetTimer(m_hWnd, IDT_CURSOR_HIDE, kCursorHideMs, nullptr);
    }
    // A drag happens only outside full screen; clearing bPressPending makes it start only once and
    // keeps the release from counting as a click.
    if (bPressPending && !playerCtrl.bFullScreen &&
        overlay::IsDragMove(nPressX, nPressY, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
        bPressPending = 0;
        POINT pt{};
        ::GetCursorPos(&pt);
        ::ScreenToClient(m_hWnd, &pt);
        ::PostMessageW(m_hWnd, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
    }
}

bool CMorvaneWnd::CursorOverBars() const {
    POINT pt{};
    ::GetCursorPos(&pt);
    RECT rc{};
    if (pPlayPanel && ::GetWindowRect(pPlayPanel->GetHWND(), &rc) && Contains(rc, pt)) return true;
    if (pCaption && ::GetWindowRect(pCaption->GetHWND(), &rc) && Contains(rc, pt)) return true;
    return false;
}

void CMorvaneWnd::OnVideoLeftRelease() {
    // A release with no press pending does nothing: the press already became a drag, or a mouse
    // leave cleared it.
    if (!bPressPending) return;
    bPressPending = 0;
    // With a medium open, a release over the caption or the play panel is not a click.
    if (IsMediaOpen() && CursorOverBars()) return;
    ::SetTimer(m_hWnd, IDT_SINGLE_CLICK, ::GetDoubleClickTime(), nullptr);
}

void CMorvaneWnd::OnVideoDoubleClick() {
    // With a medium open and outside full screen, a double click over the bars maximises or
    // restores instead of toggling full screen.
    if (IsMediaOpen() && !playerCtrl.bFullScreen && CursorOverBars()) {
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, ::IsZoomed(m_hWnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
        return;
    }
    ::KillTimer(m_hWnd, IDT_SINGLE_CLICK);
    // If the timer's WM_TIMER is already queued, this flag keeps it from also toggling play.
    bDoubleClickSeen = 1;
    ToggleFullScreen();
}

void CMorvaneWnd::OnSingleClick() {
    if (pPlayPanel && ::IsWindowVisible(pPlayPanel->GetHWND())) {
        RECT rc{};
        POINT pt{};
        ::GetWindowRect(pPlayPanel->GetHWND(), &rc);
        ::GetCursorPos(&pt);
        // A click less than 5 pixels above the visible panel is ignored: with the panel top at
        // 600, y 597 is ignored and y 594 toggles play.
        if (pt.y < rc.top && rc.top - pt.y < 5) return;
    }
    SetPlayState(!playerCtrl.IsPlaying());
}

void CMorvaneWnd::OnTimer(UINT_PTR id) {
    if (id == IDT_SINGLE_CLICK) {
        // The single-click timer fires once; it is killed whether or not the click counted.
        if (!bDoubleClickSeen) OnSingleClick();
        ::KillTimer(m_hWnd, IDT_SINGLE_CLICK);
    } else if (id == IDT_CURSOR_HIDE) {
        OnCursorHideTimer();
    } else if (id == IDT_SAVE_PLACEMENT) {
        ::KillTimer(m_hWnd, IDT_SAVE_PLACEMENT);
        SaveWindowRect();
    }
}

void CMorvaneWnd::OnCursorHideTimer() {
    // The timer stops once full screen ends or playback pauses; the next mouse move in full screen
    // starts it again.
    if (!playerCtrl.bFullScreen || !playerCtrl.IsPlaying()) {
        ::KillTimer(m_hWnd, IDT_CURSOR_HIDE);
        return;
    }
    POINT pt{};
    ::GetCursorPos(&pt);
    RECT rc{}, video{};
    ::GetWindowRect(m_hWnd, &rc);
    // When the pointer is off the visible video or over a bar, the cursor stays visible and the
    // timer keeps running to try again.
    if (!hVideoSurface || !::IsWindowVisible(hVideoSurface) || !::GetWindowRect(hVideoSurface, &video) ||
        !Contains(video, pt) || CursorOverBars())
        return;
    // Bands near the window's top and bottom edges also keep the cursor visible, with the timer
    // still running.
    if (overlay::InBottomBand(pt, rc) || overlay::InTopBand(pt, rc)) return;
    // Cleared while the right-button menu is open.
    if (!bCursorHideAllowed) return;
    ::ShowCursor(FALSE);
    ::KillTimer(m_hWnd, IDT_CURSOR_HIDE);
}

void CMorvaneWnd::ShowRButtonMenu(LPARAM packed, bool screen) {
    // Non-client messages carry screen coordinates; the others are converted from the video
    // surface's client area.
    POINT pt{GET_X_LPARAM(packed), GET_Y_LPARAM(packed)};
    if (!screen) ::ClientToScreen(hVideoSurface ? hVideoSurface : m_hWnd, &pt);
    // Track blocks until the menu closes, and cursor hiding pauses until then.
    bCursorHideAllowed = 0;
    {
        // The menu is destroyed at the end of this block, before the flags are set back.
        CRButtonMenu menu(kRButtonMenuLayout);
        menu.Init(m_hWnd);
        menu.Track(pt.x, pt.y);
    }
    bRightMenuArmed = 1;
    bCursorHideAllowed = 1;
}

void CMorvaneWnd::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HWND list = PlayListHwnd();
    RECT rc{};
    // WM_MOUSEWHEEL carries screen coordinates, so they compare directly with the list's window
    // rectangle; over the visible list the wheel scrolls the list.
    if (list && ::IsWindowVisible(list) && ::GetWindowRect(list, &rc) && Contains(rc, pt)) {
        ::SendMessageW(list, WM_MOUSEWHEEL, wParam, lParam);
        return;
    }
    // Anywhere else the wheel unmutes and steps the volume, up for a positive delta.
    playerCtrl.bMuted = false;
    SetVolume(overlay::VolumeStep(playerCtrl.GetVolume(), GET_WHEEL_DELTA_WPARAM(wParam) > 0));
}

// ---- keyboard ---------------------------------------------------------------------------------

LRESULT CMorvaneWnd::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    const UINT key = static_cast<UINT>(wParam);
    if (key == VK_RETURN) {
        BYTE state[256] = {};
        ::GetKeyboardState(state);
        bool other = false;
        // The scan stops at the first other key held down.
        for (int i = 0; i < 256 && !other; ++i)
            if (i != VK_RETURN && (state[i] & 0x80)) other = true;
        // Enter is always consumed here, whether or not it toggles, and never reaches the hot
        // keys.
        if (overlay::EnterTogglesFullScreen(KeyDown(VK_CONTROL), other)) ToggleFullScreen();
        return 0;
    }
    // Other keys go to the hot keys with their modifier mask, and bHandled FALSE lets default
    // handling see them too.
    OnHotKey(key, overlay::KeyMask(key, KeyDown(VK_CONTROL), KeyDown(VK_SHIFT), KeyDown(VK_MENU)));
    bHandled = FALSE;
    return 0;
}

void CMorvaneWnd::OnHotKey(UINT key, WORD mask) {
    using overlay::HotKeyAction;
    // In full screen, every key press makes the window top-most again.
    if (playerCtrl.bFullScreen) SetZ(m_hWnd, true);
    switch (overlay::MatchHotKey(g_SysConfig.g_HotKeys, static_cast<WORD>(key), mask)) {
        case HotKeyAction::None:
            break;
        case HotKeyAction::PlayPause:
            SetPlayState(!playerCtrl.IsPlaying());
            break;
        case HotKeyAction::PlayNext:
            ListPlayNext();
            break;
        case HotKeyAction::PlayPrevious:
            ListPlayPrevious();
            break;
        case HotKeyAction::Stop:
            Stop();
            break;
        // libVLC reports no position while paused: the panel shows the place sought to itself.
        case HotKeyAction::FastBackward:
            if (IsMediaOpen()) playerCtrl.SeekBackward();
            // The panel is refreshed only when a medium is open.
            if (pPlayPanel && IsMediaOpen()) pPlayPanel->UpdatePlayTime();
            break;
        case HotKeyAction::FastForward:
            playerCtrl.SeekForward();
            if (pPlayPanel && IsMediaOpen()) pPlayPanel->UpdatePlayTime();
            break;
        case HotKeyAction::VolumeUp:
            SetVolume(overlay::VolumeStep(playerCtrl.GetVolume(), true));
            break;
        case HotKeyAction::VolumeDown:
            SetVolume(overlay::VolumeStep(playerCtrl.GetVolume(), false));
            break;
        case HotKeyAction::Mute:
            ToggleMute();
            break;
        case HotKeyAction::OpenFile:
            OpenFileDialog();
            break;
        case HotKeyAction::OpenUrl:
            if (pCaption) pCaption->ShowOpenURLWnd();
            break;
        case HotKeyAction::TopMost: {
            // The new mode is written to the ini file at once.
            overlay::TopMostChange c = overlay::ToggleTopMostMode(g_SysConfig.nTopMostMode);
            g_SysConfig.nTopMostMode = c.mode;
            SetZ(m_hWnd, c.z == overlay::TopMostZ::TopMost);
            g_SysConfig.iniConfig.WriteInt(L"Global", L"nTopMostMode", c.mode);
            break;
        }
        case HotKeyAction::FullScreen:
            // Unlike ToggleFullScreen, the hot key switches full screen even with no medium or
            // with music.
            SetFullScreen(!playerCtrl.bFullScreen);
            break;
        case HotKeyAction::CloseWindow:
            ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
            break;
        case HotKeyAction::Setting:
            ShowSettingWnd();
            break;
        case HotKeyAction::Snapshot:
            TakeSnapshot();
            break;
        case HotKeyAction::RateUp:
            // The rate is counted in tenths, so each step changes it by 0.1.
            if (pPlayPanel) pPlayPanel->SetPlayRateTenths(pPlayPanel->GetPlayRateTenths() + 1);
            break;
        case HotKeyAction::RateDown:
            if (pPlayPanel) pPlayPanel->SetPlayRateTenths(pPlayPanel->GetPlayRateTenths() - 1);
            break;
        case HotKeyAction::RateNormal:
            if (pPlayPanel) pPlayPanel->SetPlayRateTenths(overlay::kRateNormal);
            break;
    }
}

LRESULT CMorvaneWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
    // Escape restores a maximised window first and leaves full screen only otherwise; the base
    // handler still gets the key.
    if (wParam == VK_ESCAPE) {
        if (::IsZoomed(m_hWnd))
            ::SendMessageW(m_hWnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        else if (playerCtrl.bFullScreen)
            SetFullScreen(false);
    }
    return CWzXMLWnd::ResponseDefaultKeyEvent(wParam);
}

// ---- full screen and sizing ------------------------------------------------------------------

void CMorvaneWnd::ToggleFullScreen() {
    // With no medium, or with music, full screen becomes a plain maximise or restore.
    if (!IsMediaOpen() || IsMusicFile(strCurrentPath.c_str())) {
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, ::IsZoomed(m_hWnd) ? SC_RESTORE : SC_MAXIMIZE, 0);
        return;
    }
    SetFullScreen(!playerCtrl.bFullScreen);
}

void CMorvaneWnd::SetFullScreen(bool on) {
    bRightMenuArmed = 1;
    if ((on || ::IsZoomed(m_hWnd)) && pCaption) pCaption->bCaptionHold.exchange(1);
    if (on == playerCtrl.bFullScreen) {
        // Nothing to change; the placement saved when it went on stays the one to come back to.
        UpdateFullScreenButtons(on);
        return;
    }
    playerCtrl.bFullScreen = on;
    skinui::CPaintManagerUI* caption = pCaption ? pCaption->GetPaintManager() : nullptr;
    if (on) {
        // The current placement is kept in wpNormal, and leaving full screen restores it.
        wpNormal.length = sizeof wpNormal;
        ::GetWindowPlacement(m_hWnd, &wpNormal);
        // The monitor that holds the window, not always the first one.
        const RECT mon = MonitorRectOf(m_hWnd);
        // The window is un-maximised first so its normal placement can be set to the monitor.
        if (::IsZoomed(m_hWnd)) ::ShowWindow(m_hWnd, SW_SHOWDEFAULT);
        WINDOWPLACEMENT wp{};
        wp.length = sizeof wp;
        wp.flags = 0;
        wp.showCmd = SW_SHOWNORMAL;
        // The window's normal rectangle becomes the whole monitor.
        wp.rcNormalPosition = mon;
        ::SetWindowPlacement(m_hWnd, &wp);
        SetZ(m_hWnd, true);
        ForceForeground(m_hWnd);
        // The caption's Systembtn is hidden in full screen and shown again on leaving.
        SetControlVisible(caption, L"Systembtn", false);
    } else {
        ::SetWindowPlacement(m_hWnd, &wpNormal);
        // Only mode 2 drops top-most on leaving; in any other mode the top-most state set on
        // entering stays.
        if (g_SysConfig.nTopMostMode == 2) SetZ(m_hWnd, false);
        SetControlVisible(caption, L"Systembtn", true);
        const bool zoomed = ::IsZoomed(m_hWnd) != 0;
        SetControlVisible(caption, L"Restorebtn", zoomed);
        SetControlVisible(caption, L"Maxbtn", !zoomed);
        if (zoomed && pCaption) pCaption->bCaptionHold.exchange(1);
    }
    UpdateFullScreenButtons(on);
    // Also when leaving brings no new size (the window was as large as the screen before).
    FollowScreenCover();
}

void CMorvaneWnd::FollowScreenCover() {
    // A minimised window changes nothing, so bCoveringScreen keeps its value until the restore.
    if (::IsIconic(m_hWnd)) return;
    const bool covering = playerCtrl.bFullScreen || ::IsZoomed(m_hWnd);
    // Back from covering the screen, the window takes the shape of the video it shows: a clip that
    // came meanwhile was not fitted. Posted, so that it follows the whole step that brought the
    // window back (a restore moves it to its stored place after sizing it).
    if (bCoveringScreen && !covering && g_SysConfig.bScalePlayWnd)
        RunOnUi([this] {
            // Checked again when the call runs, because the setting may change in between.
            if (g_SysConfig.bScalePlayWnd) FitWindowToVideo();
        });
    // Remembered so the next call can tell that covering has ended.
    bCoveringScreen = covering;
}

void CMorvaneWnd::UpdateFullScreenButtons(bool on) {
    skinui::CPaintManagerUI* panel = pPlayPanel ? pPlayPanel->GetPaintManager() : nullptr;
    SetControlVisible(panel, L"btnScreenNormal", on);
    SetControlVisible(panel, L"btnScreenFull", !on);
}

LRESULT CMorvaneWnd::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // In full screen the whole window counts as client area: no edge to size, no caption to drag.
    if (playerCtrl.bFullScreen) return HTCLIENT;
    return CWzXMLWnd::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

void CMorvaneWnd::OnGetMinMaxInfo(MINMAXINFO* mmi) {
    if (!mmi) return;
    if (playerCtrl.bFullScreen) {
        const RECT mon = MonitorRectOf(m_hWnd);
        // The window may grow to the monitor's size plus two frames and borders, so a window whose
        // frame lies outside the monitor can still cover all of it.
        mmi->ptMaxTrackSize.x = 2 * (::GetSystemMetrics(SM_CXDLGFRAME) + ::GetSystemMetrics(SM_CXBORDER)) +
                                (mon.right - mon.left);
        mmi->ptMaxTrackSize.y = 2 * (::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYBORDER)) +
                                (mon.bottom - mon.top);
        return;
    }
    // Outside full screen, the smallest size comes from the window minimum and the video's aspect.
    mmi->ptMinTrackSize = overlay::MinTrackSize(mmi->ptMinTrackSize, SIZE{kMainWndMinWidth, kMainWndMinHeight}, dVideoAspect);
}

void CMorvaneWnd::OnSizing(RECT* rc) {
    // The aspect is kept only with scaling on, a non-music medium open, a known aspect and a
    // window that is not maximised; otherwise the rectangle passes unchanged.
    if (!rc || !g_SysConfig.bScalePlayWnd || !IsMediaOpen() || IsMusicFile(strCurrentPath.c_str()) ||
        dVideoAspect == 0.0 || ::IsZoomed(m_hWnd))
        return;
    RECT cur{};
    ::GetWindowRect(m_hWnd, &cur);
    *rc = overlay::KeepAspectSizing(*rc, cur, nEdgeHitCode, dVideoAspect, IsVistaOrLater());
}

void CMorvaneWnd::SaveWindowRectSoon() {
    // Written once the move rests rather than at every pixel of a drag.
    ::SetTimer(m_hWnd, IDT_SAVE_PLACEMENT, kSavePlacementMs, nullptr);
}

void CMorvaneWnd::SavePendingWindowRect() {
    // KillTimer succeeds only while a save is pending; that save is then written at once, as
    // Shutdown needs.
    if (::KillTimer(m_hWnd, IDT_SAVE_PLACEMENT)) SaveWindowRect();
}

void CMorvaneWnd::SaveWindowRect() {
    // Every monitor position counts, also left of or above the first monitor.
    if (playerCtrl.bFullScreen || ::IsIconic(m_hWnd)) return;
    if (::IsZoomed(m_hWnd)) {
        // A maximised window only sets the flag; the last normal rectangle stays as the place to
        // restore to.
        g_SysConfig.bIsZoomed = 1;
    } else {
        RECT rc{};
        ::GetWindowRect(m_hWnd, &rc);
        g_SysConfig.bIsZoomed = 0;
        g_SysConfig.x0 = rc.left;
        g_SysConfig.y0 = rc.top;
        g_SysConfig.cx = rc.right - rc.left;
        g_SysConfig.cy = rc.bottom - rc.top;
    }
    g_SysConfig.SaveWindowInfo();
}

// ---- other operations -------------------------------------------------------------------------

void CMorvaneWnd::ShowSettingWnd() {
    if (CSettingWnd* settings = SettingWindow()) settings->ShowOverMain();
}

void CMorvaneWnd::ShowAndRaise() {
    ShowWindow(true, true);
    ::BringWindowToTop(m_hWnd);
}

void CMorvaneWnd::ToggleMute() {
    const bool muted = !playerCtrl.bMuted;
    // With a panel, its SetMute does the work; without one, only the flag changes.
    if (pPlayPanel)
        pPlayPanel->SetMute(muted);
    else
        playerCtrl.bMuted = muted;
}

void CMorvaneWnd::SetVolume(int v) {
    // Clamped first, so the tip, the slider and the ini file all show the same value.
    v = overlay::ClampVolume(v);
    ShowTip(overlay::VolumeTip(v));
    // Any volume change also unmutes, both in the player and in the ini file.
    playerCtrl.bMuted = false;
    playerCtrl.SetStoredVolume(v);
    skinui::CPaintManagerUI* panel = pPlayPanel ? pPlayPanel->GetPaintManager() : nullptr;
    // The volume icon shows even for 0, and the zero icon stays hidden.
    SetControlVisible(panel, L"btnVolume", true);
    SetControlVisible(panel, L"btnVolumeZero", false);
    // Sent to the engine only while a medium is open.
    if (IsMediaOpen()) playerCtrl.ApplyVolume();
    if (pPlayPanel && pPlayPanel->GetVolumeSlider()) pPlayPanel->GetVolumeSlider()->SetValue(v);
    g_SysConfig.bMute = 0;
    g_SysConfig.nVolume = v;
    g_SysConfig.iniConfig.WriteInt(L"Volume", L"bMute", 0);
    g_SysConfig.iniConfig.WriteInt(L"Volume", L"nVolume", v);
}

// ---- the video surface ---------------------------------------------------------------------

LRESULT CALLBACK VideoSurfaceProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // Hands the message to the original surface procedure, or to the default one when none was
    // saved.
    auto pass = [&] {
        return g_pfnVideoSurfaceProc ? ::CallWindowProcW(g_pfnVideoSurfaceProc, hwnd, uMsg, wParam, lParam)
                                     : ::DefWindowProcW(hwnd, uMsg, wParam, lParam);
    };
    CMorvaneWnd* main = g_pMainWnd;
    // The posted notifications go to the surface's parent, the window that holds it.
    HWND parent = ::GetParent(hwnd);
    switch (uMsg) {
        case WM_ACTIVATE:
        case WM_SETFOCUS:
            // Activation and focus are answered here and never passed on to the surface's own
            // procedure.
            return 3;
        case WM_NCHITTEST: {
            if (!main) return pass();
            // Reset on every hit test, so it stays 0 while the pointer is away from an edge.
            main->nEdgeHitCode = 0;
            // A maximised window has no edges to size.
            if (!::IsZoomed(main->GetHWND())) {
                POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                ::ScreenToClient(main->GetHWND(), &pt);
                RECT rc{};
                ::GetClientRect(main->GetHWND(), &rc);
                int code = overlay::EdgeHitCode(pt.x, pt.y, rc.right - rc.left, rc.bottom - rc.top);
                if (code) {
                    main->nEdgeHitCode = code;
                    // HTTRANSPARENT hands the hit test to the window underneath, so the edge can
                    // be used for sizing.
                    return HTTRANSPARENT;
                }
            }
            return pass();
        }
        case WM_KEYDOWN:
            // Escape on the surface also reaches the main window's key handling.
            if (wParam == VK_ESCAPE && main) ::SendMessageW(main->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
            return pass();
        case WM_MOUSEMOVE: {
            // Leave tracking is renewed on every move, so WM_MOUSELEAVE arrives when the pointer
            // leaves the surface.
            TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER | TME_LEAVE, hwnd, 1};
            ::TrackMouseEvent(&tme);
            ::PostMessageW(parent, WM_PLAYER_VIDEO_MOUSEMOVE, wParam, lParam);
            return pass();
        }
        case WM_LBUTTONDOWN:
            // The moves of a press belong to it wherever the pointer goes: pulled up, the first
            // step may land in the window's size edge or above the window, and still starts the
            // window's move.
            ::SetCapture(hwnd);
            ::PostMessageW(parent, WM_PLAYER_VIDEO_LBUTTONDOWN, wParam, lParam);
            return pass();
        case WM_LBUTTONUP:
            // The capture is released only when this surface holds it.
            if (::GetCapture() == hwnd) ::ReleaseCapture();
            ::PostMessageW(parent, WM_PLAYER_VIDEO_LBUTTONUP, wParam, lParam);
            return pass();
        case WM_LBUTTONDBLCLK:
            ::PostMessageW(parent, WM_PLAYER_VIDEO_LBUTTONDBLCLK, wParam, lParam);
            return pass();
        case WM_RBUTTONDOWN:
            ::PostMessageW(parent, WM_PLAYER_VIDEO_RBUTTONDOWN, wParam, lParam);
            // Right presses and releases are not passed on to the surface; the release reaches the
            // main window as its own right release, in the surface's client coordinates.
            return 0;
        case WM_RBUTTONUP:
            ::PostMessageW(parent, WM_RBUTTONUP, wParam, lParam);
            return 0;
        case WM_MBUTTONUP:
            ::PostMessageW(parent, WM_NCMBUTTONUP, wParam, lParam);
            return 0;
        case WM_MOUSELEAVE:
            // A press that holds the pointer ends with its release; a leave still queued from
            // before the capture ends nothing.
            if (main && ::GetCapture() != hwnd) main->bPressPending = 0;
            return pass();
        default:
            return pass();
    }
}
