/*
 * Runs the settings popup, a window built from an XML layout that is created hidden once and is
 * then shown and hidden instead of being destroyed. Control notifications go first to the page
 * handler m_pages, which is bound to the paint manager, the global g_SysConfig and this window,
 * and only what it leaves unhandled reaches the base class. Requests that touch the main window go
 * through the callbacks in m_main, and each call is skipped when its callback is empty. One
 * tooltip, made in InitWindow, reports hot-key conflicts and failed file associations, and it is
 * hidden whenever the window closes.
 */
#include "player/settings/setting_wnd.h"

#include "platform/shell/shell.h"
#include "player/settings/file_assoc_client.h"
#include "player/settings/sys_config.h"
#include "player/app/utils.h"
#include "skinui/controls.h"

using namespace skinui;

CSettingWnd::CSettingWnd() : CWzXMLWnd(kSettingWndLayout), m_pages(m_PaintManager, g_SysConfig, *this) {}

CSettingWnd::~CSettingWnd() = default;

HWND CSettingWnd::CreateHidden(HWND owner) {
    // Made without WS_VISIBLE: it only shows when asked to.
    if (!Create(owner, kSettingWndName, WS_POPUP | WS_CLIPCHILDREN, WS_EX_WINDOWEDGE)) return nullptr;
    // Returns nullptr when creation fails, so callers must check the handle before calling
    // ShowOverMain.
    CenterWindow();
    ShowWindow(false, false);
    return m_hWnd;
}

void CSettingWnd::ShowOverMain() {
    // The pages are reloaded from the config on every show, because the values can change while
    // the window is hidden.
    RefreshPages();
    CenterWindow();
    ShowWindow(true, true);
    ::SetForegroundWindow(m_hWnd);
}

void CSettingWnd::InitWindow() {
    RefreshPages();
    // The tooltip is made here, not in the constructor, because it needs m_hWnd as its parent.
    CreateTip();
}

LRESULT CSettingWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // The window lives as long as the main window: a close asked of it (a window manager's,
    // Alt+F4) hides it as its close button does.
    if (uMsg == WM_CLOSE) {
        if (::IsWindowVisible(m_hWnd)) CloseSettings();
        // Returning 0 without calling the base class keeps the default close from destroying the
        // window, even when it is already hidden.
        return 0;
    }
    LRESULT lRes = CWzXMLWnd::HandleMessage(uMsg, wParam, lParam);
    // The base class handles the wheel first. Focus then moves to this window so arrow keys reach
    // OnKeyDown, and the tabs change only if the cursor is over the strip.
    if (uMsg == WM_MOUSEWHEEL && m_hWnd) {
        ::SetFocus(m_hWnd);
        OnTabStripWheel(wParam);
    }
    return lRes;
}

LRESULT CSettingWnd::OnKeyDown(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    switch (wParam) {
    case VK_ESCAPE:
        if (::IsWindowVisible(m_hWnd)) CloseSettings();
        HideTip();
        break;
    // false steps back and true steps forward, matching the wheel direction in OnTabStripWheel.
    case VK_UP: SwitchTab(false); break;
    case VK_DOWN: SwitchTab(true); break;
    default:
        // Space, Tab and the rest stay with the focused control.
        bHandled = FALSE;
        return 0;
    }
    bHandled = TRUE;
    return 0;
}

void CSettingWnd::Notify(TNotifyUI& msg) {
    if (m_pages.HandleNotify(msg)) return;
    CWzXMLWnd::Notify(msg);
}

void CSettingWnd::OnTabStripWheel(WPARAM wParam) {
    CControlUI* strip = m_PaintManager.FindControl(L"tabselect");
    if (!strip) return;
    POINT pt{};
    ::GetCursorPos(&pt);
    ::ScreenToClient(m_hWnd, &pt);
    RECT rc = strip->GetPos();
    // The hit area is widened to the window's left edge, so the wheel works anywhere in the
    // strip's rows up to its right side.
    rc.left = 0;
    if (pt.x < rc.left || pt.x >= rc.right || pt.y < rc.top || pt.y >= rc.bottom) return;
    // HIWORD is the signed wheel delta. A delta of -120 (toward the user) gives true, the next
    // tab, and +120 gives false. A delta of 0 also counts as forward.
    SwitchTab(static_cast<short>(HIWORD(wParam)) <= 0);
}

void CSettingWnd::BrowseSnapShotPath() {
    const std::wstring folder = BrowseForFolder(m_hWnd, kSnapShotFolderTitle);
    // An empty result means the user cancelled, and the stored path is left unchanged.
    if (folder.empty()) return;
    StoreSnapShotFolder(g_SysConfig, folder);
    // The edit shows the value as stored in the config, not the raw folder that was picked.
    if (CControlUI* edit = m_PaintManager.FindControl(L"snap_shot_path")) edit->SetText(g_SysConfig.strSnapShotPath.c_str());
}

void CSettingWnd::ApplyFileAssociations() {
    const bool applied =
        ::ApplyFileAssociations(IsSettingShown(), [this](const std::wstring& box) { return m_pages.IsBoxChecked(box); });
    // The tip appears only on failure, and only when the tooltip exists and the user can see the
    // window.
    if (applied || !m_pTip || !IsSettingShown()) return;
    // Below the association page's first row, where the user is working.
    CControlUI* anchor = m_PaintManager.FindControl(L"System_Always_FileAssociation");
    // If the anchor control is missing, a fixed point near the top-left is used.
    RECT rc = anchor ? anchor->GetPos() : RECT{20, 40, 20, 40};
    // The point is 4 px below the anchor's bottom-left corner. It is converted to screen
    // coordinates because Show positions the tip on the screen.
    POINT pt{rc.left, rc.bottom + 4};
    ::ClientToScreen(m_hWnd, &pt);
    m_pTip->Show(kAssocApplyFailedText, pt.x, pt.y);
}

// This is false before Create and while the window is hidden.
bool CSettingWnd::IsSettingShown() { return m_hWnd && ::IsWindowVisible(m_hWnd); }

void CSettingWnd::CloseSettings() {
    // The keyboard goes back to the main window before this one leaves, not to the window that
    // owns it (the play panel, hidden or not, whose keys the user never meant).
    if (m_main.hwnd) {
        ::SetForegroundWindow(m_main.hwnd);
        ::SetFocus(m_main.hwnd);
    }
    ShowWindow(false, false);
    HideTip();
}

void CSettingWnd::SaveMainWindowRect() {
    // Each m_main callback is optional, and an unset one makes the call do nothing.
    if (m_main.saveWindowRect) m_main.saveWindowRect();
}

void CSettingWnd::FitMainWindowToVideo() {
    if (m_main.fitWindowToVideo) m_main.fitWindowToVideo();
}

void CSettingWnd::SetCurrentProgress(std::int64_t seconds, int permille) {
    if (m_main.setCurrentProgress) m_main.setCurrentProgress(seconds, permille);
}

// With no callback set, a default-constructed CurrentMedia is returned.
CurrentMedia CSettingWnd::GetCurrentMedia() { return m_main.currentMedia ? m_main.currentMedia() : CurrentMedia{}; }

void CSettingWnd::CreateTip() {
    m_pTip = std::make_unique<CWzToolTip>();
    m_pTip->Create(m_hWnd, L"WzToolTip", 0, 0);
    // The tip shows at once and stays visible for kSettingTipShowTimeMs.
    m_pTip->SetDelayShow(0);
    m_pTip->SetShowTime(kSettingTipShowTimeMs);
    m_pTip->SetBktrans(false);
    m_pTip->SetDefaultFont(L"宋体", 12, false, false, false);
    m_pTip->SetBkColor(0xFFFEFBD8);
    m_pTip->SetTextColor(0x0053524E);
    m_pTip->SetTextCenter(true);
}

void CSettingWnd::ShowHotKeyConflict(CControlUI* control) {
    // Nothing is shown before InitWindow has made the tooltip.
    if (!m_pTip) return;
    RECT rc = control->GetPos();
    // The point is 5 px right of the control and 8 px below its top, in client coordinates before
    // conversion.
    POINT pt{rc.right + 5, rc.top + 8};
    ::ClientToScreen(m_hWnd, &pt);
    m_pTip->Show(kHotKeyConflictText, pt.x, pt.y);
}

void CSettingWnd::HideTip() {
    if (m_pTip) m_pTip->Hide();
}

std::wstring CSettingWnd::TipText() const {
    // This is empty when there is no tooltip or it is not shown.
    return m_pTip && m_pTip->IsShown() ? std::wstring(m_pTip->GetText()) : std::wstring();
}
