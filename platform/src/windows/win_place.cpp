// Placement, z-order, visibility, minimise/maximise, enabling, activation and focus.
// The layer keeps its own z-order and activation, so both hold without a window manager; the
// GTK backing follows them.
#include <algorithm>

#include "win_internal.h"

namespace platform::win {
namespace {

// The active top-level window and the window with keyboard focus. Both are read and written only
// under Mutex(). Activate and SetFocus change them first and send the WM_ messages after the lock
// is released.
HWND g_active = nullptr;
HWND g_focus = nullptr;

// WS_CHILD decides where a window is ordered. A child is ordered in its parent's children list,
// and a top-level window in the global z-order list. Most functions below branch on this test.
bool IsChild(const Window& w) { return (w.style & WS_CHILD) != 0; }

// Where a minimised window is said to be, as on the system the programs come from.
constexpr LONG kMinimizedX = -32000, kMinimizedY = -32000;

// True when hwnd is ancestor itself or is reached from it through parent links. The walk follows
// only WS_CHILD windows and stops at the first top-level one, so an owned window does not count as
// within its owner.
bool IsWithinLocked(HWND hwnd, HWND ancestor) {
    for (WindowPtr w = FindLocked(hwnd); w; w = IsChild(*w) ? FindLocked(w->parent) : nullptr)
        if (w->hwnd == ancestor) return true;
    return false;
}

// The flag is set before recursing, so the `o->topmost != on` test skips windows already moved to
// the new band. This carries the change down the whole chain of owned windows found in the z-order
// list.
void SetTopmostLocked(HWND hwnd, bool on) {
    WindowPtr w = FindLocked(hwnd);
    if (!w) return;
    w->topmost = on;
    // Owned windows follow their owner into and out of the top-most band.
    for (HWND h : ZOrderLocked()) {
        WindowPtr o = FindLocked(h);
        if (o && o->owner == hwnd && o->topmost != on) SetTopmostLocked(h, on);
    }
}

// Gives the index where a raised window of the given band is inserted. The top-most band starts at
// 0; the normal band starts at the first entry that is not top-most. This relies on top-most
// windows being kept at the front of the list. Example: z = [T1, T2, N1] gives 2 for a normal
// window.
size_t BandStartLocked(bool topmost) {
    auto& z = ZOrderLocked();
    if (topmost) return 0;
    auto it = std::find_if(z.begin(), z.end(), [](HWND h) {
        WindowPtr w = FindLocked(h);
        return !w || !w->topmost;
    });
    return static_cast<size_t>(it - z.begin());
}

}  // namespace

// Owned windows of the same band sit right above their owner.
void LiftOwnedLocked(HWND hwnd) {
    // The front of the list is the top. Owned windows of the same band are collected in their
    // current order, taken out, and put back as one block just in front of the owner, so their
    // order among themselves is kept. Example: z = [O, A, X] with X owned by O becomes [X, O, A].
    auto& z = ZOrderLocked();
    WindowPtr w = FindLocked(hwnd);
    if (!w) return;
    std::vector<HWND> owned;
    for (HWND h : z) {
        WindowPtr o = FindLocked(h);
        if (o && o->owner == hwnd && o->topmost == w->topmost) owned.push_back(h);
    }
    if (owned.empty()) return;
    for (HWND h : owned) z.erase(std::remove(z.begin(), z.end(), h), z.end());
    auto at = std::find(z.begin(), z.end(), hwnd);
    z.insert(at, owned.begin(), owned.end());
    // Each lifted window then brings its own owned windows up above itself.
    for (HWND h : owned) LiftOwnedLocked(h);
}

namespace {

// The front of the parent's children list is the top. The three top markers all put the child
// first, because bands apply only to top-level windows. A sibling handle places the child right
// after it, that is, just below it. An `after` that is not a sibling also puts the child first.
void ReorderChildLocked(Window& w, HWND after) {
    WindowPtr p = FindLocked(w.parent);
    if (!p) return;
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w.hwnd), c.end());
    if (after == HWND_BOTTOM) {
        c.push_back(w.hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        c.insert(c.begin(), w.hwnd);
    } else {
        auto it = std::find(c.begin(), c.end(), after);
        c.insert(it == c.end() ? c.begin() : it + 1, w.hwnd);
    }
}

// Maps SetWindowPos's insert-after value onto the layer's order. HWND_NOTOPMOST changes only a
// window that is top-most, raising it to the top of the normal band. HWND_BOTTOM also takes the
// window out of the top-most band. A window handle places w just below it, in its band. A child,
// an unknown handle or w itself leaves the order unchanged.
void ApplyZOrderLocked(Window& w, HWND after) {
    if (IsChild(w)) {
        ReorderChildLocked(w, after);
        return;
    }
    auto& z = ZOrderLocked();
    if (after == HWND_TOPMOST) {
        SetTopmostLocked(w.hwnd, true);
        RaiseLocked(w.hwnd);
    } else if (after == HWND_NOTOPMOST) {
        if (w.topmost) {
            SetTopmostLocked(w.hwnd, false);
            RaiseLocked(w.hwnd);
        }
    } else if (after == HWND_TOP) {
        RaiseLocked(w.hwnd);
    } else if (after == HWND_BOTTOM) {
        SetTopmostLocked(w.hwnd, false);
        z.erase(std::remove(z.begin(), z.end(), w.hwnd), z.end());
        z.push_back(w.hwnd);
    } else if (WindowPtr a = FindLocked(after); a && !IsChild(*a) && a->hwnd != w.hwnd) {
        w.topmost = a->topmost;
        z.erase(std::remove(z.begin(), z.end(), w.hwnd), z.end());
        // `after` is still in the list, since only w was erased and a is not w. The +1 puts w just
        // below it.
        z.insert(std::find(z.begin(), z.end(), after) + 1, w.hwnd);
        LiftOwnedLocked(w.hwnd);
    }
}

// Takes Mutex() itself, so callers must not hold it. Only a visible, non-minimised top-level
// window without WS_EX_NOACTIVATE qualifies.
bool CanActivate(HWND hwnd) {
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    return w && !IsChild(*w) && w->visible && !w->minimized && !(w->exStyle & WS_EX_NOACTIVATE);
}

RECT WorkAreaOf(HWND hwnd) {
    // cbSize must be set before GetMonitorInfoW fills the structure. The nearest monitor is used
    // even when the window lies off every screen.
    MONITORINFO mi{sizeof(mi), {}, {}, 0};
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
    return mi.rcWork;
}

void SendPosChanged(HWND hwnd, HWND after, const RECT& r, UINT flags) {
    // The WINDOWPOS is built from the final rectangle, with width and height taken from its
    // corners. It lives on the stack, which is enough because CallProc is synchronous.
    WINDOWPOS wp{hwnd, after, r.left, r.top, r.right - r.left, r.bottom - r.top, flags};
    CallProc(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

// Makes the window visible (WM_SHOWWINDOW first) and gives it its backing.
void ShowPlain(HWND hwnd) {
    // Visibility is read and set in two separate locked sections, so WM_SHOWWINDOW runs without
    // the lock. The window may be destroyed during that call, hence the second lookup. The message
    // is sent only on a change from hidden to shown.
    bool was;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return;
        was = w->visible;
    }
    if (!was) CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return;
        w->visible = true;
    }
    // The backing is created, synced and restacked only after the flag is set, so it reflects the
    // new visibility.
    EnsureBacking(hwnd);
    BackingSync(hwnd);
    BackingRestack();
}

// How far down the chain of owners `hwnd` is from `owner`: 1 for a window it owns, 0 when
// `owner` is not in its chain.
int OwnedDepthLocked(HWND hwnd, HWND owner) {
    // Counts steps along the owner chain starting from hwnd, so hwnd == owner also gives 0. The
    // 64-step cap bounds the walk. Example: O owns A and A owns B, so OwnedDepthLocked(B, O) is 2.
    int depth = 0;
    for (WindowPtr w = FindLocked(hwnd); w && depth < 64; ++depth) {
        if (w->hwnd == owner) return depth;
        w = FindLocked(w->owner);
    }
    return 0;
}

void Minimize(HWND hwnd) {
    std::vector<std::pair<int, HWND>> owned;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w || w->minimized) return;
        // The normal rectangle is saved only when the window is not maximised. A window minimised
        // from maximised therefore keeps its rectangle from before maximising.
        if (!w->maximized) w->normalRect = w->rect;
        w->minimized = true;
        // Everything the window owns, and what that owns in turn, leaves with it.
        for (HWND h : ZOrderLocked()) {
            WindowPtr o = FindLocked(h);
            // Only windows visible at this moment are recorded. Windows the application had
            // already hidden stay hidden on restore.
            int depth = o && o->visible && h != hwnd ? OwnedDepthLocked(h, hwnd) : 0;
            if (depth > 0) owned.emplace_back(depth, h);
        }
        // Owners come back before the windows they own.
        std::stable_sort(owned.begin(), owned.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        w->hiddenWithOwner.clear();
        for (const auto& o : owned) w->hiddenWithOwner.push_back(o.second);
    }
    // Runs outside the lock, because ShowWindow takes it. Walking the list in reverse hides the
    // deepest owned windows before their owners.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) ShowWindow(it->second, SW_HIDE);
    BackingSync(hwnd);
    // If the active window was this one, activation moves to its owner or to nothing.
    ForgetActivation(hwnd);
    CallProc(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
}

void Unminimize(HWND hwnd) {
    std::vector<HWND> owned;
    RECT r;
    bool maxed;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w || !w->minimized) return;
        w->minimized = false;
        // The swap empties hiddenWithOwner, so a later minimise starts with a fresh list. The
        // stored rect is untouched while minimised, so WM_SIZE carries the size the window had
        // before.
        owned.swap(w->hiddenWithOwner);
        r = w->rect;
        maxed = w->maximized;
    }
    BackingSync(hwnd);
    // The window learns of its size first, so that what it docks is in place when it shows.
    CallProc(hwnd, WM_SIZE, maxed ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
    // SW_SHOWNA brings the windows back, shallow first, without activating any of them.
    for (HWND o : owned) ShowWindow(o, SW_SHOWNA);
}

void Maximize(HWND hwnd) {
    // A minimised window is restored first, so it leaves the minimised state before it is
    // maximised.
    Unminimize(hwnd);
    RECT work = WorkAreaOf(hwnd);
    MINMAXINFO mmi{};
    // Defaults place the window over the whole work area, with position relative to the work
    // area's corner. The window procedure may change them in WM_GETMINMAXINFO. Only ptMaxSize and
    // ptMaxPosition are applied below. Example: work area (0,40)-(1920,1080) gives a 1920x1040
    // window at (0,40).
    mmi.ptMaxSize = {work.right - work.left, work.bottom - work.top};
    mmi.ptMaxPosition = {0, 0};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    CallProc(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return;
        if (!w->maximized) w->normalRect = w->rect;
        // The flag is set before SetWindowPos, so that call does not overwrite normalRect with the
        // full-screen rectangle.
        w->maximized = true;
    }
    SetWindowPos(hwnd, nullptr, work.left + mmi.ptMaxPosition.x, work.top + mmi.ptMaxPosition.y, mmi.ptMaxSize.x,
                 mmi.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void RestoreNormal(HWND hwnd) {
    RECT n;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        // Does nothing unless the window is maximised. The flag is cleared before SetWindowPos, so
        // that call records the restored rectangle as the new normal one.
        if (!w || !w->maximized) return;
        w->maximized = false;
        n = w->normalRect;
    }
    SetWindowPos(hwnd, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

}  // namespace

void RaiseLocked(HWND hwnd) {
    // The caller holds Mutex(). Children are ignored. A top-level window goes to the front of its
    // own band, and its owned windows are then lifted above it.
    auto& z = ZOrderLocked();
    WindowPtr w = FindLocked(hwnd);
    if (!w || IsChild(*w)) return;
    z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
    z.insert(z.begin() + static_cast<std::ptrdiff_t>(BandStartLocked(w->topmost)), hwnd);
    LiftOwnedLocked(hwnd);
}

HWND ActiveWindow() {
    std::lock_guard lk(Mutex());
    return g_active;
}

HWND FocusWindow() {
    std::lock_guard lk(Mutex());
    return g_focus;
}

bool IsDisabledTree(HWND hwnd) {
    std::lock_guard lk(Mutex());
    for (WindowPtr w = FindLocked(hwnd); w; w = IsChild(*w) ? FindLocked(w->parent) : nullptr)
        if (!w->enabled) return true;
    return false;
}

void Activate(HWND hwnd, bool xFocus) {
    HWND old;
    {
        // g_active is changed and the window raised under one lock, so other threads see both
        // together. Messages are sent afterwards without the lock.
        std::lock_guard lk(Mutex());
        old = g_active;
        g_active = hwnd;
        if (hwnd) RaiseLocked(hwnd);
    }
    if (hwnd) BackingRestack(true);
    // Reactivating the same window sends no messages. It only refocuses the backing when xFocus
    // asks for it.
    if (old == hwnd) {
        if (hwnd && xFocus) BackingFocus(hwnd);
        return;
    }
    // The old window gets WM_NCACTIVATE FALSE and WM_ACTIVATE WA_INACTIVE, with the new window in
    // lParam. This is skipped when the old window is already gone.
    if (old && Find(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageW(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    }
    if (!hwnd) {
        // With no active window, focus is cleared as well.
        SetFocus(nullptr);
        return;
    }
    SendMessageW(hwnd, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    if (xFocus) BackingFocus(hwnd);
}

void ForgetActivation(HWND hwnd) {
    bool lostFocus, wasActive;
    HWND next = nullptr;
    {
        std::lock_guard lk(Mutex());
        // Both tests are true only when hwnd is the focus or active window, or is a parent of it
        // through WS_CHILD links.
        lostFocus = g_focus && IsWithinLocked(g_focus, hwnd);
        wasActive = g_active && IsWithinLocked(g_active, hwnd);
        if (wasActive) {
            WindowPtr w = FindLocked(g_active);
            WindowPtr o = w ? FindLocked(w->owner) : nullptr;
            // Activation passes to the owner only if the owner could take it: visible, not
            // minimised, enabled and not being destroyed. Otherwise it passes to nothing.
            if (o && o->visible && !o->minimized && o->enabled && !o->destroying) next = o->hwnd;
        }
    }
    // When the window was active, Activate(nullptr) clears focus by itself; when it activates the
    // owner, focus goes to the owner. So focus is cleared here only when activation stays.
    if (lostFocus && !wasActive) SetFocus(nullptr);
    if (wasActive) Activate(next, next != nullptr);
}

void ReturnActivation(HWND owner, HWND dialog) {
    // The search starts at the root of owner and climbs the owner chain, taking the first window
    // that can be activated. The walk is capped at 64 steps.
    owner = RootOf(owner);
    HWND target = nullptr;
    {
        std::lock_guard lk(Mutex());
        // The user went to a window of ours of another family meanwhile: it keeps the keyboard.
        if (g_active && g_active != dialog && RootOwnerLocked(g_active) != RootOwnerLocked(owner)) return;
        int depth = 0;
        for (WindowPtr w = FindLocked(owner); w && depth < 64; w = FindLocked(w->owner), ++depth)
            if (w->visible && w->enabled && !w->minimized && !w->destroying && !(w->exStyle & WS_EX_NOACTIVATE)) {
                target = w->hwnd;
                break;
            }
    }
    // Also when the layer counts it active still: the dialog's going took the server's focus.
    if (target) Activate(target, true);
}

}  // namespace platform::win

using namespace platform::win;

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    LRESULT r;
    // A window of another thread runs the whole call on its own thread, and this call returns that
    // result.
    if (Elsewhere(hwnd, [=] { return LRESULT{SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags)}; }, &r))
        return static_cast<BOOL>(r);
    if (!Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Negative sizes are clamped to 0 before the window procedure sees them.
    WINDOWPOS wp{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
    // WM_WINDOWPOSCHANGING may edit wp: position, size, insert-after and flags. Everything below
    // reads wp, not the arguments.
    if (!(flags & SWP_NOSENDCHANGING)) CallProc(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    flags = wp.flags;
    RECT now;
    bool moved = false, sized = false, shown = false, hidden = false, raised = false, child;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return FALSE;
        child = IsChild(*w);
        RECT old = w->rect;
        RECT nr = old;
        if (!(flags & SWP_NOMOVE)) {
            // A move without a resize keeps the size. Example: old (10,10)-(110,60) moved to 50,20
            // becomes (50,20)-(150,70).
            nr = RECT{wp.x, wp.y, wp.x + (old.right - old.left), wp.y + (old.bottom - old.top)};
        }
        if (!(flags & SWP_NOSIZE)) {
            nr.right = nr.left + std::max(wp.cx, 0);
            nr.bottom = nr.top + std::max(wp.cy, 0);
        }
        moved = nr.left != old.left || nr.top != old.top;
        sized = (nr.right - nr.left) != (old.right - old.left) || (nr.bottom - nr.top) != (old.bottom - old.top);
        w->rect = nr;
        // normalRect follows the rectangle only in the normal state. A later restore therefore
        // returns to the last normal placement.
        if (!w->maximized && !w->minimized) w->normalRect = nr;
        if (!(flags & SWP_NOZORDER)) {
            ApplyZOrderLocked(*w, wp.hwndInsertAfter);
            raised = !child && (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST);
        }
        if ((flags & SWP_SHOWWINDOW) && !w->visible) shown = w->visible = true;
        if ((flags & SWP_HIDEWINDOW) && w->visible) {
            w->visible = false;
            hidden = true;
        }
        now = nr;
    }
    // The backing, activation and WM_WINDOWPOSCHANGED all run after the lock is released, because
    // they may call the window procedure.
    if (shown) EnsureBacking(hwnd);
    BackingSync(hwnd);
    if (!(flags & SWP_NOZORDER) || shown) BackingRestack(raised);
    if (hidden) ForgetActivation(hwnd);
    // Activation happens only for a top-level window whose z-order was changed or that was just
    // shown, and only when SWP_NOACTIVATE is absent.
    if (!child && !(flags & SWP_NOACTIVATE) && (!(flags & SWP_NOZORDER) || shown) && CanActivate(hwnd))
        Activate(hwnd, true);
    // SWP_NOMOVE and SWP_NOSIZE report what actually changed, whatever the caller asked for.
    // SWP_FRAMECHANGED also clears SWP_NOSIZE. Example: SWP_NOMOVE|SWP_NOZORDER with the same size
    // and nothing else sends no WM_WINDOWPOSCHANGED.
    UINT done = flags & ~(SWP_NOMOVE | SWP_NOSIZE);
    if (!moved) done |= SWP_NOMOVE;
    if (!sized) done |= SWP_NOSIZE;
    if (moved || sized || shown || hidden || !(flags & SWP_NOZORDER) || (flags & SWP_FRAMECHANGED))
        SendPosChanged(hwnd, wp.hwndInsertAfter, now, (flags & SWP_FRAMECHANGED) ? done & ~(SWP_NOSIZE) : done);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    // Never changes z-order or activation. repaint FALSE adds SWP_NOREDRAW.
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

BOOL BringWindowToTop(HWND hwnd) {
    // For a window of another process, this only reports whether the handle is a window. Without
    // SWP_NOACTIVATE, raising one of ours also activates it when it can be activated.
    if (!IsOwn(hwnd)) return IsWindow(hwnd);
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    // A window of another process gets a remote request, and the call returns FALSE.
    if (hwnd && !IsOwn(hwnd)) {
        station_link::PostRemote(hwnd, kRemoteShow, static_cast<WPARAM>(cmd), 0);
        return FALSE;
    }
    LRESULT r;
    if (Elsewhere(hwnd, [=] { return LRESULT{ShowWindow(hwnd, cmd)}; }, &r)) return static_cast<BOOL>(r);
    bool was, child, noActivate;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        was = w->visible;
        child = IsChild(*w);
        // Children and WS_EX_NOACTIVATE windows are never activated by any command.
        noActivate = child || (w->exStyle & WS_EX_NOACTIVATE);
    }
    switch (cmd) {
    case SW_HIDE:
        // For SW_HIDE, the return value is TRUE when the window was visible; the other commands
        // return its previous visibility.
        if (!was) return FALSE;
        CallProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
        {
            std::lock_guard lk(Mutex());
            if (WindowPtr w = FindLocked(hwnd)) w->visible = false;
        }
        BackingSync(hwnd);
        ForgetActivation(hwnd);
        return TRUE;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        // The window is made visible and then minimised, and is never activated. Minimize sends
        // the WM_SIZE.
        ShowPlain(hwnd);
        Minimize(hwnd);
        return was;
    case SW_SHOWMAXIMIZED:
        ShowPlain(hwnd);
        if (!child) Maximize(hwnd);
        break;
    case SW_SHOWNORMAL:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
    case SW_RESTORE: {
        ShowPlain(hwnd);
        // Read before Unminimize clears the minimised flag.
        bool wasMin = IsIconic(hwnd);
        Unminimize(hwnd);
        // Restoring a window minimised from maximised brings it back maximised.
        if (!(cmd == SW_RESTORE && wasMin)) RestoreNormal(hwnd);
        if (cmd == SW_SHOWNOACTIVATE) return was;
        break;
    }
    case SW_SHOWNA: ShowPlain(hwnd); return was;
    case SW_SHOW:
    default: ShowPlain(hwnd); break;
    }
    // Reached for SW_SHOW, SW_SHOWMAXIMIZED, SW_SHOWNORMAL, SW_SHOWDEFAULT, SW_RESTORE and unknown
    // commands.
    if (!noActivate && CanActivate(hwnd)) Activate(hwnd, true);
    return was;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    RECT r;
    HWND parent = nullptr;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // A top-level rectangle is in screen coordinates. A child's is converted by adding its
        // parent's screen origin once the lock is released.
        r = w->rect;
        if (IsChild(*w)) parent = w->parent;
        // A minimised window is nowhere on the screen: what docks at it or looks for the
        // pointer over it finds nothing there.
        if (w->minimized && !parent) r = RECT{kMinimizedX, kMinimizedY, kMinimizedX + 160, kMinimizedY + 28};
    }
    if (parent) {
        POINT o = ScreenOrigin(parent);
        r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    }
    *rect = r;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    if (!rect) return FALSE;
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The client area is the whole window rectangle with its origin at 0,0. A minimised window has
    // an empty client area.
    if (w->minimized) *rect = RECT{0, 0, 0, 0};
    else *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
    if (!point || !Find(hwnd)) return FALSE;
    // Adds the window's screen origin; ScreenToClient below subtracts it.
    POINT o = ScreenOrigin(hwnd);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
    if (!point || !Find(hwnd)) return FALSE;
    POINT o = ScreenOrigin(hwnd);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    if (!w) return FALSE;
    // The window and each WS_CHILD ancestor must all carry the visible flag. Minimised state is
    // not checked.
    for (; w; w = IsChild(*w) ? FindLocked(w->parent) : nullptr)
        if (!w->visible) return FALSE;
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    return w && w->minimized;
}

BOOL IsZoomed(HWND hwnd) {
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    return w && w->maximized;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    if (!placement) return FALSE;
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    if (!w) return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    // A window minimised from maximised keeps both flags set, so it reports
    // WPF_RESTORETOMAXIMIZED.
    placement->flags = (w->minimized && w->maximized) ? WPF_RESTORETOMAXIMIZED : 0;
    placement->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement->ptMinPosition = {-1, -1};
    placement->ptMaxPosition = {-1, -1};
    // Gives the saved normal rectangle while minimised or maximised, and the current one
    // otherwise. Minimised and maximised positions are reported as -1,-1.
    placement->rcNormalPosition = (w->minimized || w->maximized) ? w->normalRect : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    if (!placement) return FALSE;
    LRESULT r;
    // The placement is copied so the lambda can carry it to the window's thread.
    WINDOWPLACEMENT copy = *placement;
    if (Elsewhere(hwnd, [hwnd, copy] { return LRESULT{SetWindowPlacement(hwnd, &copy)}; }, &r))
        return static_cast<BOOL>(r);
    bool normalNow;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return FALSE;
        w->normalRect = copy.rcNormalPosition;
        // Only a window in the normal state is moved to the new rectangle directly. A maximised
        // one reaches it through RestoreNormal when it is restored.
        normalNow = !w->minimized && !w->maximized;
    }
    const RECT& n = copy.rcNormalPosition;
    // Minimised or maximised from where it stands now, the window is restored to the placement's
    // normal rectangle all the same (not to a full-screen rectangle it is leaving).
    auto keepNormal = [&] {
        std::lock_guard lk(Mutex());
        if (WindowPtr w = FindLocked(hwnd)) w->normalRect = n;
    };
    switch (copy.showCmd) {
    case SW_HIDE: ShowWindow(hwnd, SW_HIDE); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        ShowWindow(hwnd, copy.showCmd);
        // Minimize and Maximize overwrite normalRect with the current rectangle when entering
        // their state, so the placement's rectangle is written back afterwards.
        keepNormal();
        break;
    case SW_SHOWMAXIMIZED:
        ShowWindow(hwnd, SW_SHOWMAXIMIZED);
        keepNormal();
        break;
    default:
        if (normalNow)
            SetWindowPos(hwnd, nullptr, n.left, n.top, n.right - n.left, n.bottom - n.top, SWP_NOZORDER | SWP_NOACTIVATE);
        // SW_SHOWNA and SW_SHOWNOACTIVATE restore without activating. Every other command restores
        // with SW_SHOWNORMAL.
        ShowWindow(hwnd, copy.showCmd == SW_SHOWNA || copy.showCmd == SW_SHOWNOACTIVATE ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
        break;
    }
    return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    LRESULT r;
    // The return value is whether the window was disabled before the call.
    if (Elsewhere(hwnd, [=] { return LRESULT{EnableWindow(hwnd, enable)}; }, &r)) return static_cast<BOOL>(r);
    bool wasDisabled;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return FALSE;
        wasDisabled = !w->enabled;
        w->enabled = enable != FALSE;
    }
    // With no change, for example enable TRUE on an enabled window, no WM_ENABLE is sent.
    if (wasDisabled == !enable) return wasDisabled;
    if (!enable) {
        HWND f = FocusWindow();
        // Focus is dropped when it is on hwnd or on a window whose root is hwnd.
        if (f && (f == hwnd || RootOf(f) == hwnd)) SetFocus(nullptr);
        // Nor does it keep the pointer it captured: a dialog that disables it while a button is
        // held on it gets the pointer, and the release it would never be given ends nothing.
        HWND cap = GetCapture();
        bool within;
        {
            std::lock_guard lk(Mutex());
            within = cap && IsWithinLocked(cap, hwnd);
        }
        if (within) ReleaseCapture();
    }
    // WM_ENABLE is sent after focus and capture are handled, so the window procedure already sees
    // the new state.
    CallProc(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    return w && w->enabled;
}

HWND SetFocus(HWND hwnd) {
    if (hwnd) {
        LRESULT r;
        if (Elsewhere(hwnd, [=] { return reinterpret_cast<LRESULT>(SetFocus(hwnd)); }, &r))
            return reinterpret_cast<HWND>(r);
        if (!Find(hwnd)) return nullptr;
        // A window can only take focus inside the active window, so its root is activated first
        // when it is not active and can be.
        HWND root = RootOf(hwnd);
        if (root != ActiveWindow() && CanActivate(root)) Activate(root, true);
    }
    HWND old;
    {
        std::lock_guard lk(Mutex());
        old = g_focus;
        // Setting the same window again sends no messages. A null hwnd clears focus.
        if (old == hwnd) return old;
        g_focus = hwnd;
    }
    // WM_KILLFOCUS goes to the old window, if it still exists, before WM_SETFOCUS goes to the new
    // one. Each names the other in wParam.
    if (old && Find(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() { return FocusWindow(); }

BOOL SetForegroundWindow(HWND hwnd) {
    // For a window of another process, this returns the result of the remote request.
    if (hwnd && !IsOwn(hwnd)) return station_link::PostRemote(hwnd, kRemoteForeground, 0, 0);
    LRESULT r;
    if (Elsewhere(hwnd, [=] { return LRESULT{SetForegroundWindow(hwnd)}; }, &r)) return static_cast<BOOL>(r);
    HWND root = RootOf(hwnd);
    // The root is activated, and focus goes with it. The call fails when the root cannot be
    // activated.
    if (!root || !CanActivate(root)) return FALSE;
    Activate(root, true);
    return TRUE;
}

HWND GetForegroundWindow() { return ActiveWindow(); }

HWND SetActiveWindow(HWND hwnd) {
    LRESULT r;
    if (Elsewhere(hwnd, [=] { return reinterpret_cast<LRESULT>(SetActiveWindow(hwnd)); }, &r))
        return reinterpret_cast<HWND>(r);
    HWND old = ActiveWindow();
    // A null hwnd deactivates through Activate(nullptr, false). The return value is the previously
    // active window, or nullptr if the window cannot be activated.
    HWND root = hwnd ? RootOf(hwnd) : nullptr;
    if (hwnd && (!root || !CanActivate(root))) return nullptr;
    Activate(root, root != nullptr);
    return old;
}

HWND GetActiveWindow() { return ActiveWindow(); }

// Activation and focus live in g_active and g_focus, which every thread shares, so there is
// nothing to attach and the call reports success.
BOOL AttachThreadInput(DWORD, DWORD, BOOL) { return TRUE; }
