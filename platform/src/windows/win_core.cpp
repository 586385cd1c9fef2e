// The window table: classes, creation and destruction, window data, text and properties,
// the walk over top-level windows (this process's and, through the station, the others'),
// and the default window procedure.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

#include "win_internal.h"

namespace platform::win {
namespace {

// A registered class; CreateWindowExW copies its fields into each new window, so unregistering a
// class leaves existing windows as they are.
struct WindowClass {
    std::wstring name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    HINSTANCE instance = nullptr;
    ATOM atom = 0;
};

// ClassLocked returns pointers into this vector, valid only under the lock and until the next
// register or unregister.
std::vector<WindowClass> g_classes;
// Keyed by the serial part of the handle; an entry leaves only in the last step of DestroyTree.
std::map<std::uint32_t, WindowPtr> g_windows;  // by serial
// Top-most windows form a band at the front; child windows are never listed here.
std::vector<HWND> g_zorder;                   // top-level windows, top first
std::uint32_t g_nextSerial = 0;  // 0: not started; then SerialBase() + 1 onwards
ATOM g_nextAtom = 0xC000;
// Cascades default positions over eight slots, 80, 106 and on up to 262, then back to 80.
int g_defaultSlot = 0;

// Carries process id 0, so IsOwn rejects it; IsWindow and GetWindow treat it by value.
const HWND kDesktop = MakeWindowHandle(0, 0x10010);

// A value below 0x10000 is an integer atom, not a pointer, and is named "#" and its decimal
// number: 0xC000 becomes L"#49152". Null gives an empty name.
std::wstring NameOf(LPCWSTR name) {
    if (!name) return {};
    auto v = reinterpret_cast<ULONG_PTR>(name);
    if (v < 0x10000) return L"#" + std::to_wstring(v);
    return name;
}

// A nonzero atom value matches by atom; any other name compares case-insensitively with the
// registered names.
const WindowClass* ClassLocked(LPCWSTR name) {
    auto v = reinterpret_cast<ULONG_PTR>(name);
    for (const WindowClass& c : g_classes) {
        if (v && v < 0x10000 ? c.atom == v : EqualNoCase(c.name, NameOf(name))) return &c;
    }
    return nullptr;
}

bool IsChildWindow(const Window& w) { return (w.style & WS_CHILD) != 0; }

// Entry for calls arriving from the window station; a handle that is not this copy's, or not
// alive, gets 0. Remote show and foreground requests run as closures on the window's own thread;
// other messages are sent when the caller waits and posted otherwise.
LRESULT DeliverFromStation(HWND target, UINT msg, WPARAM wParam, LPARAM lParam, bool wait) {
    if (!IsOwn(target) || !Find(target)) return 0;
    if (msg == kRemoteShow || msg == kRemoteForeground) {
        std::function<LRESULT()> act = [target, cmd = static_cast<int>(wParam)] {
            return LRESULT{ShowWindow(target, cmd)};
        };
        // Foreground restores a minimized window or shows a hidden one, then brings it forward;
        // plain show applies the command carried in wParam.
        if (msg == kRemoteForeground) act = [target] {
            if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
            else if (!IsWindowVisible(target)) ShowWindow(target, SW_SHOW);
            SetForegroundWindow(target);
            return LRESULT{1};
        };
        WindowPtr w = Find(target);
        if (!w) return 0;
        if (wait) return RunOnWindowThread(w, act);
        // A post: the sender may be the window's own thread (a plug-in in its host), waiting for
        // this reply, so the change is only queued.
        RunOnWindowThreadLater(w, act);
        return 1;
    }
    if (wait) return SendMessageW(target, msg, wParam, lParam);
    PostMessageW(target, msg, wParam, lParam);
    return 0;
}

// The fields the station publishes; the caller holds the lock.
platform::station::WindowEntry EntryLocked(const Window& w) {
    platform::station::WindowEntry e;
    e.hwnd = w.hwnd;
    e.className = w.className;
    e.title = w.title;
    e.props = w.props;
    return e;
}

// The walk over top-level windows: this process's first, in z-order, then the others'.
std::vector<HWND> Walk() {
    std::vector<HWND> all = TopLevels();
    const auto me = OwnPid();
    for (const auto& e : station_link::Windows())
        if (WindowHandlePid(e.hwnd) != me) all.push_back(e.hwnd);
    return all;
}

// A child's siblings are its parent's children list, newest first; any other window walks the
// top-level windows. NEXT moves toward the end and PREV toward the front, and a handle not in the
// list gives nullptr: for [A, B, C], NEXT of B is C and PREV of A is nullptr.
HWND SiblingOf(HWND hwnd, UINT relation) {
    std::vector<HWND> list;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = IsOwn(hwnd) ? FindLocked(hwnd) : nullptr;
        if (w && IsChildWindow(*w)) {
            WindowPtr p = FindLocked(w->parent);
            if (p) list = p->children;
        }
    }
    if (list.empty()) list = Walk();
    if (list.empty()) return nullptr;
    if (relation == GW_HWNDFIRST) return list.front();
    if (relation == GW_HWNDLAST) return list.back();
    auto it = std::find(list.begin(), list.end(), hwnd);
    if (it == list.end()) return nullptr;
    if (relation == GW_HWNDNEXT) return ++it == list.end() ? nullptr : *it;
    return it == list.begin() ? nullptr : *--it;
}

// A null class or title matches any window; both compare case-insensitively.
bool MatchEntry(const platform::station::WindowEntry& e, LPCWSTR cls, LPCWSTR title) {
    if (cls && !EqualNoCase(e.className, NameOf(cls))) return false;
    if (title && !EqualNoCase(e.title, title)) return false;
    return true;
}

void DestroyTree(HWND hwnd);

}  // namespace

// Only this copy's handles resolve; a window inside DestroyTree is still found until its last step
// marks it destroyed, so it resolves during WM_DESTROY and WM_NCDESTROY.
WindowPtr FindLocked(HWND hwnd) {
    if (!IsOwn(hwnd)) return nullptr;
    auto it = g_windows.find(WindowHandleSerial(hwnd));
    if (it == g_windows.end() || it->second->destroyed) return nullptr;
    return it->second;
}

WindowPtr Find(HWND hwnd) {
    std::lock_guard lk(Mutex());
    return FindLocked(hwnd);
}

namespace {

// A plug-in and its host may each hold a copy of this layer in one process. Each copy numbers
// its windows in a block of its own, drawn from GLib's process-wide quark table, so a copy tells
// its own handles from the other's and reaches those through the window station.
std::uint32_t SerialBase() {
    // Each copy's g_windows has its own address, so each copy builds a different name and gets a
    // different quark. The quark is masked to 15 bits and moved to the top half of the serial,
    // giving each copy 65536 serials: quark 5 gives base 0x50000 and a first window serial of
    // 0x50001.
    static const std::uint32_t base = [] {
        char name[64];
        std::snprintf(name, sizeof name, "morvane-window-layer-%p", static_cast<void*>(&g_windows));
        return (static_cast<std::uint32_t>(g_quark_from_string(name)) & 0x7FFFu) << 16;
    }();
    return base;
}

}  // namespace

// Cached at first use; the fork child handler refreshes it, so windows made after a fork carry the
// child's pid.
std::uint32_t OwnPid() {
    static std::atomic<std::uint32_t> pid = [] {
        pthread_atfork(nullptr, nullptr, [] { pid = static_cast<std::uint32_t>(getpid()); });
        return static_cast<std::uint32_t>(getpid());
    }();
    return pid.load(std::memory_order_relaxed);
}

// Both the pid and the serial block must match, so a handle of the other copy in the same process
// is not this copy's.
bool IsOwn(HWND hwnd) {
    return hwnd && WindowHandlePid(hwnd) == OwnPid() &&
           (WindowHandleSerial(hwnd) & 0xFFFF0000u) == SerialBase();
}

// The caller holds the lock and may change the list in place.
std::vector<HWND>& ZOrderLocked() { return g_zorder; }

// A copy taken under the lock, so callers can walk it unlocked.
std::vector<HWND> TopLevels() {
    std::lock_guard lk(Mutex());
    return g_zorder;
}

// In serial order, which is creation order within this copy; windows marked destroyed are left
// out.
std::vector<HWND> ThreadWindowsLocked(DWORD tid) {
    std::vector<HWND> out;
    for (auto& [serial, w] : g_windows)
        if (!w->destroyed && w->queue->tid == tid) out.push_back(w->hwnd);
    return out;
}

// Climbs parents for children and owners for top-level windows, stopping at the first link that
// does not resolve here; at most 64 steps, so a loop of owners still ends.
HWND RootOwnerLocked(HWND hwnd) {
    WindowPtr w = FindLocked(hwnd);
    for (int depth = 0; w && depth < 64; ++depth) {
        WindowPtr up = FindLocked(IsChildWindow(*w) ? w->parent : w->owner);
        if (!up) break;
        w = up;
    }
    return w ? w->hwnd : nullptr;
}

// Climbs parents only, never owners, to the top-level window holding hwnd; an unknown handle gives
// nullptr.
HWND RootOf(HWND hwnd) {
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    while (w && IsChildWindow(*w)) {
        WindowPtr p = FindLocked(w->parent);
        if (!p) break;
        w = p;
    }
    return w ? w->hwnd : nullptr;
}

// A child's rect is relative to its parent, so the offsets add up the chain: a top-level window at
// (100, 50) with a child at (10, 20) puts the child's origin at (110, 70).
POINT ScreenOrigin(HWND hwnd) {
    std::lock_guard lk(Mutex());
    POINT pt{0, 0};
    for (WindowPtr w = FindLocked(hwnd); w; w = IsChildWindow(*w) ? FindLocked(w->parent) : nullptr) {
        pt.x += w->rect.left;
        pt.y += w->rect.top;
    }
    return pt;
}

// Only top-level windows with a title or a property are published, and one that loses both is
// withdrawn; station calls run after the lock is released. A window being destroyed is left for
// DestroyTree.
void Republish(HWND hwnd) {
    platform::station::WindowEntry entry;
    bool publish = false, withdraw = false;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w || IsChildWindow(*w) || w->destroying) return;
        publish = !w->title.empty() || !w->props.empty();
        withdraw = !publish && w->published;
        w->published = publish;
        if (publish) entry = EntryLocked(*w);
    }
    if (publish) station_link::Publish(entry);
    if (withdraw) station_link::Withdraw(hwnd);
}

// Installs the station hook once, on the first CreateWindowExW.
void CoreInit() {
    static std::once_flag once;
    std::call_once(once, [] { station_link::SetDeliveryHook(DeliverFromStation); });
}

namespace {

// Marking destroying first makes a repeated or re-entrant call return at once. After the owned
// windows, this window gets WM_DESTROY before its children go depth-first; activation, input,
// backing and queue state follow, then WM_NCDESTROY, and the table entries go last.
void DestroyTree(HWND hwnd) {
    std::vector<HWND> owned, children;
    WindowPtr w;
    {
        std::lock_guard lk(Mutex());
        w = FindLocked(hwnd);
        if (!w || w->destroying) return;
        w->destroying = true;
        // No list of owned windows is kept, so every window is scanned.
        for (auto& [serial, o] : g_windows)
            if (!o->destroying && o->owner == hwnd) owned.push_back(o->hwnd);
        children = w->children;
    }
    // Owned windows go first, as on Windows.
    for (HWND o : owned) DestroyWindow(o);
    CallProc(hwnd, WM_DESTROY, 0, 0);
    for (HWND c : children) DestroyTree(c);
    ForgetActivation(hwnd);
    InputForget(hwnd);
    BackingDestroy(hwnd);
    bool wasPublished, inModal;
    {
        std::lock_guard lk(Mutex());
        wasPublished = w->published;
        w->published = false;
        inModal = w->inModal;
        ForgetWindowLocked(*w->queue, hwnd);
        // A modal loop on the window wakes up to see it gone.
        if (inModal) w->queue->posted.push_back(MSG{nullptr, WM_NULL, 0, 0, Now(), {}});
    }
    if (inModal) Wake(*w->queue);
    if (wasPublished) station_link::Withdraw(hwnd);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard lk(Mutex());
        w->destroyed = true;
        g_windows.erase(WindowHandleSerial(hwnd));
        g_zorder.erase(std::remove(g_zorder.begin(), g_zorder.end(), hwnd), g_zorder.end());
        // The parent's list drops this handle; this window's own children already removed
        // themselves in their own DestroyTree calls.
        if (WindowPtr p = w->parent ? FindLocked(w->parent) : nullptr)
            p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
    }
}

}  // namespace
}  // namespace platform::win

using namespace platform::win;

// Names compare case-insensitively and the native class name is reserved; atoms count up from
// 0xC000 and are not reused after UnregisterClassW.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || !wc->lpszClassName || NameOf(wc->lpszClassName).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lk(Mutex());
    if (ClassLocked(wc->lpszClassName) || EqualNoCase(NameOf(wc->lpszClassName), platform::kNativeWindowClass)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    c.name = NameOf(wc->lpszClassName);
    c.proc = wc->lpfnWndProc;
    c.style = wc->style;
    c.cursor = wc->hCursor;
    c.brush = wc->hbrBackground;
    c.instance = wc->hInstance;
    c.atom = g_nextAtom++;
    g_classes.push_back(c);
    return c.atom;
}

// The instance is ignored; windows already created keep their copies of the class.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    std::lock_guard lk(Mutex());
    const WindowClass* c = ClassLocked(className);
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    g_classes.erase(g_classes.begin() + (c - g_classes.data()));
    return TRUE;
}

// Under the lock it resolves the class, parent or owner, handle, style and z-order; then,
// unlocked, it sends WM_NCCREATE and WM_CREATE, publishes, sends the first WM_SIZE and WM_MOVE and
// applies the initial show state.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    CoreInit();
    auto q = CurrentQueue(true);
    auto w = std::make_shared<Window>();
    {
        std::lock_guard lk(Mutex());
        const WindowClass* c = ClassLocked(className);
        if (c) {
            w->className = c->name;
            w->proc = c->proc;
            w->classStyle = c->style;
            w->classCursor = c->cursor;
            w->classBrush = c->brush;
        } else if (className && EqualNoCase(NameOf(className), platform::kNativeWindowClass)) {
            w->className = platform::kNativeWindowClass;
            w->native = true;
            // Like the dialog class it stands in for, it sees double clicks (the video toggles
            // full screen on one).
            w->classStyle = CS_DBLCLKS;
        } else {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // The native class exists only as a child window.
        if (w->native && !(style & WS_CHILD)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        // A child needs a parent that resolves here; for any other window the parent argument
        // names the owner, climbed to its top-level window.
        WindowPtr p = parent ? FindLocked(parent) : nullptr;
        if (style & WS_CHILD) {
            if (!p) {
                SetLastError(ERROR_TLW_WITH_WSCHILD);
                return nullptr;
            }
            w->parent = parent;
        } else if (p) {
            // The owner is always a top-level window.
            while (p && IsChildWindow(*p)) p = FindLocked(p->parent);
            w->owner = p ? p->hwnd : nullptr;
        }
        const bool ownerTopmost = !(style & WS_CHILD) && p && p->topmost;
        // The first serial is taken lazily, just past this copy's base.
        if (g_nextSerial == 0) g_nextSerial = SerialBase() + 1;
        w->hwnd = MakeWindowHandle(OwnPid(), g_nextSerial++);
        w->queue = q;
        // State bits live in separate flags, which ShowWindow and EnableWindow change and
        // GetWindowLongPtrW merges back into the style.
        w->style = style & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
        w->enabled = !(style & WS_DISABLED);
        w->exStyle = exStyle & ~static_cast<DWORD>(WS_EX_TOPMOST);
        // A window owned by a top-most one is top-most too: it stays above its owner.
        w->topmost = (exStyle & WS_EX_TOPMOST) != 0 || ownerTopmost;
        w->instance = instance;
        if (style & WS_CHILD) w->id = reinterpret_cast<LONG_PTR>(menu);
        // An x of CW_USEDEFAULT also overrides y: children go to (0, 0), top-level windows to the
        // next cascade slot.
        if (x == CW_USEDEFAULT) {
            if (style & WS_CHILD) {
                x = y = 0;
            } else {
                x = y = 80 + 26 * (g_defaultSlot++ % 8);
            }
        }
        // A width of CW_USEDEFAULT also overrides height: 0 by 0 for children, 800 by 500
        // otherwise; negative sizes become 0 below.
        if (width == CW_USEDEFAULT) {
            width = (style & WS_CHILD) ? 0 : 800;
            height = (style & WS_CHILD) ? 0 : 500;
        }
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w->normalRect = w->rect;
        g_windows[WindowHandleSerial(w->hwnd)] = w;
        // New children go to the front, so GW_CHILD gives the newest.
        if (p && (style & WS_CHILD)) p->children.insert(p->children.begin(), w->hwnd);
        if (!(style & WS_CHILD)) {
            // A top-most window goes to the very front; any other goes before the first
            // non-top-most one, the top of the normal band: with [T1, T2, N1] it lands at index 2.
            auto at = w->topmost ? g_zorder.begin()
                                 : std::find_if(g_zorder.begin(), g_zorder.end(),
                                                [](HWND h) { return !FindLocked(h) || !FindLocked(h)->topmost; });
            g_zorder.insert(at, w->hwnd);
        }
        // The title is stored directly; no WM_SETTEXT is sent.
        w->title = windowName ? windowName : L"";
    }
    HWND hwnd = w->hwnd;
    std::wstring cls = w->className;
    // lpszClass points into cls, a local string that lives through the create messages, which run
    // without the lock.
    CREATESTRUCTW cs{param,  instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                     cls.c_str(), exStyle};
    // A zero from WM_NCCREATE or -1 from WM_CREATE destroys the window and fails the call.
    if (!CallProc(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        CallProc(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The handlers may have destroyed the window themselves.
    if (!Find(hwnd)) return nullptr;
    Republish(hwnd);
    // Windows sends the first size and position right after WM_CREATE, as they are by then
    // (WM_CREATE may have moved or sized the window).
    RECT now{};
    {
        std::lock_guard lk(Mutex());
        if (WindowPtr cur = FindLocked(hwnd)) now = cur->rect;
    }
    CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.right - now.left, now.bottom - now.top));
    CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
    // The state bits stripped from the style are applied here through ShowWindow, after the first
    // size and move; a minimized window is not activated.
    if (style & WS_MAXIMIZE) ShowWindow(hwnd, (style & WS_VISIBLE) ? SW_SHOWMAXIMIZED : SW_MAXIMIZE);
    else if (style & WS_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    else if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return Find(hwnd) ? hwnd : nullptr;
}

// When Elsewhere takes the call, its result is returned as is. A visible top-level window is
// hidden before its tree is torn down.
BOOL DestroyWindow(HWND hwnd) {
    LRESULT r;
    if (Elsewhere(hwnd, [hwnd] { return LRESULT{DestroyWindow(hwnd)}; }, &r)) return static_cast<BOOL>(r);
    if (!Find(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (IsWindowVisible(hwnd) && !(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) ShowWindow(hwnd, SW_HIDE);
    DestroyTree(hwnd);
    return TRUE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// GWL_STYLE merges the state flags back in and GWL_EXSTYLE the top-most flag; GWLP_HWNDPARENT
// gives the parent of a child and the owner of any other window.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(IsChildWindow(*w) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(static_cast<DWORD>(w->style | (w->visible ? WS_VISIBLE : 0) |
                                                        (w->enabled ? 0 : WS_DISABLED) |
                                                        (w->minimized ? WS_MINIMIZE : 0) |
                                                        (w->maximized ? WS_MAXIMIZE : 0)));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle | (w->topmost ? WS_EX_TOPMOST : 0));
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

// The old value is read first, without holding the lock across both steps; an unknown index
// changes nothing and returns 0.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    LRESULT r;
    if (Elsewhere(hwnd, [=] { return SetWindowLongPtrW(hwnd, index, value); }, &r)) return r;
    LONG_PTR old = GetWindowLongPtrW(hwnd, index);
    bool dropChanged = false;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return 0;
        switch (index) {
        case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
        case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); break;
        case GWLP_ID: w->id = value; break;
        case GWLP_USERDATA: w->userData = value; break;
        case GWLP_HWNDPARENT:
            // A child's owner cannot be set; the value is dropped for one.
            if (!IsChildWindow(*w)) {
                w->owner = reinterpret_cast<HWND>(value);
                // An owned window is above its owner.
                if (w->owner) LiftOwnedLocked(w->owner);
            }
            break;
        case GWL_STYLE:
            // The state bits follow ShowWindow, EnableWindow and friends.
            w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE | WS_CHILD);
            // WS_CHILD cannot be toggled through the style; it stays as the window has it.
            w->style |= IsChildWindow(*w) ? WS_CHILD : 0;
            break;
        case GWL_EXSTYLE: {
            // Top-most is held in its own flag; a change of WS_EX_ACCEPTFILES resyncs the drop
            // target after the lock is released.
            DWORD ex = static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_EX_TOPMOST);
            dropChanged = (ex ^ w->exStyle) & WS_EX_ACCEPTFILES;
            w->exStyle = ex;
            break;
        }
        default: return 0;
        }
    }
    if (dropChanged) DropSync(hwnd);
    if (index == GWL_EXSTYLE || index == GWLP_HWNDPARENT) BackingSync(hwnd);
    return old;
}

LONG GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
// Styles are zero-extended so a high bit such as WS_POPUP, 0x80000000, does not spread into the
// upper half of LONG_PTR; other values are sign-extended.
LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, index == GWL_STYLE || index == GWL_EXSTYLE
                                                                ? static_cast<LONG_PTR>(static_cast<DWORD>(value))
                                                                : value));
}

// Copies at most maxCount - 1 characters and a NUL and returns the count copied: "Hello" with
// maxCount 3 gives "He" and 2.
static int CopyText(const std::wstring& text, LPWSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    int n = std::min(static_cast<int>(text.size()), maxCount - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = L'\0';
    return n;
}

// Other processes' windows are read from the station's entry.
int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
    if (!IsOwn(hwnd)) {
        platform::station::WindowEntry e;
        return station_link::Lookup(hwnd, &e) ? CopyText(e.className, buffer, maxCount) : 0;
    }
    std::wstring name;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return 0;
        name = w->className;
    }
    return CopyText(name, buffer, maxCount);
}

// Goes through WM_SETTEXT so the window procedure sees the change; DefWindowProcW stores it. The
// desktop's title cannot be set.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
    if (!IsWindow(hwnd) || hwnd == kDesktop) return FALSE;
    return static_cast<BOOL>(SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

static bool TitleOf(HWND hwnd, std::wstring* out) {
    if (!IsOwn(hwnd)) {
        platform::station::WindowEntry e;
        if (!station_link::Lookup(hwnd, &e)) return false;
        *out = e.title;
        return true;
    }
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    if (!w) return false;
    *out = w->title;
    return true;
}

// On failure the buffer is cleared if it has room.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
    std::wstring t;
    if (!TitleOf(hwnd, &t)) {
        if (buffer && maxCount > 0) buffer[0] = L'\0';
        return 0;
    }
    return CopyText(t, buffer, maxCount);
}

int GetWindowTextLengthW(HWND hwnd) {
    std::wstring t;
    return TitleOf(hwnd, &t) ? static_cast<int>(t.size()) : 0;
}

// Keys compare case-insensitively, an atom key becomes "#n", and an existing key is overwritten.
// Only this copy's windows take properties; the change is republished so other processes can read
// it.
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) {
    std::wstring key = NameOf(name);
    if (key.empty()) return FALSE;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return FALSE;
        auto it = std::find_if(w->props.begin(), w->props.end(), [&](auto& p) { return EqualNoCase(p.first, key); });
        if (it != w->props.end()) it->second = data;
        else w->props.emplace_back(key, data);
    }
    Republish(hwnd);
    return TRUE;
}

// Other processes' windows are read from their published entries.
HANDLE GetPropW(HWND hwnd, LPCWSTR name) {
    std::wstring key = NameOf(name);
    std::vector<std::pair<std::wstring, HANDLE>> props;
    if (!IsOwn(hwnd)) {
        platform::station::WindowEntry e;
        if (!station_link::Lookup(hwnd, &e)) return nullptr;
        props = std::move(e.props);
    } else {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return nullptr;
        props = w->props;
    }
    for (auto& p : props)
        if (EqualNoCase(p.first, key)) return p.second;
    return nullptr;
}

HANDLE RemovePropW(HWND hwnd, LPCWSTR name) {
    std::wstring key = NameOf(name);
    HANDLE old = nullptr;
    {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        if (!w) return nullptr;
        auto it = std::find_if(w->props.begin(), w->props.end(), [&](auto& p) { return EqualNoCase(p.first, key); });
        if (it == w->props.end()) return nullptr;
        old = it->second;
        w->props.erase(it);
    }
    Republish(hwnd);
    return old;
}

// The desktop always exists; other processes' handles are checked with the station.
BOOL IsWindow(HWND hwnd) {
    if (!hwnd) return FALSE;
    if (hwnd == kDesktop) return TRUE;
    if (!IsOwn(hwnd)) return station_link::IsAlive(hwnd);
    return Find(hwnd) != nullptr;
}

// This copy's top-level windows in z-order come first, skipping any being destroyed; then the
// other processes' entries. Child windows are never matched.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    {
        std::lock_guard lk(Mutex());
        for (HWND h : g_zorder) {
            WindowPtr w = FindLocked(h);
            if (w && !w->destroying && MatchEntry(EntryLocked(*w), className, windowName)) return h;
        }
    }
    const auto me = OwnPid();
    for (const auto& e : station_link::Windows())
        if (WindowHandlePid(e.hwnd) != me && MatchEntry(e, className, windowName)) return e.hwnd;
    return nullptr;
}

// Stops at the first callback that returns FALSE, and returns FALSE then.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    for (HWND h : Walk())
        if (!proc(h, lParam)) return FALSE;
    return TRUE;
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetWindow(HWND hwnd, UINT relation) {
    // Only GW_CHILD applies to the desktop, giving the first window of the walk.
    if (hwnd == kDesktop) {
        if (relation != GW_CHILD) return nullptr;
        auto all = Walk();
        return all.empty() ? nullptr : all.front();
    }
    switch (relation) {
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: return SiblingOf(hwnd, relation);
    case GW_OWNER: {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        return w ? w->owner : nullptr;
    }
    case GW_CHILD: {
        std::lock_guard lk(Mutex());
        WindowPtr w = FindLocked(hwnd);
        return w && !w->children.empty() ? w->children.front() : nullptr;
    }
    default: return nullptr;
    }
}

HWND GetAncestor(HWND hwnd, UINT relation) {
    // Only GA_ROOTOWNER is handled; any other relation gives nullptr.
    if (relation != GA_ROOTOWNER) return nullptr;
    std::lock_guard lk(Mutex());
    return RootOwnerLocked(hwnd);
}

HWND GetParent(HWND hwnd) {
    std::lock_guard lk(Mutex());
    WindowPtr w = FindLocked(hwnd);
    if (!w) return nullptr;
    if (IsChildWindow(*w)) return w->parent;
    // A pop-up's owner counts as its parent; other top-level windows have none.
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    if (!IsOwn(hwnd)) {
        if (!IsWindow(hwnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Another process's windows live on its main thread, whose id is the process id.
        if (processId) *processId = WindowHandlePid(hwnd);
        return WindowHandlePid(hwnd);
    }
    WindowPtr w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // For this copy's windows, the thread is the one whose queue the window joined at creation.
    if (processId) *processId = static_cast<DWORD>(OwnPid());
    return w->queue->tid;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    // Any other answer would make CreateWindowExW fail.
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
        {
            std::lock_guard lk(Mutex());
            WindowPtr w = FindLocked(hwnd);
            if (!w) return FALSE;
            w->title = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
        }
        // The backing window takes the new title, and the station entry follows it.
        BackingSync(hwnd);
        Republish(hwnd);
        return TRUE;
    }
    case WM_GETTEXT: return GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return GetWindowTextLengthW(hwnd);
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_NCHITTEST: {
        RECT r;
        GetWindowRect(hwnd, &r);
        int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        // The whole window counts as client area; there is no frame to hit.
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR: return DefaultSetCursor(hwnd, wParam, lParam);
    case WM_MOUSEACTIVATE: {
        // A child asks its parent first and takes any nonzero answer.
        HWND parent = GetParent(hwnd);
        if (parent && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD)) {
            LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    }
    case WM_MOUSEWHEEL: {
        // Unhandled wheel turns go up to the parent.
        if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) return SendMessageW(GetParent(hwnd), msg, wParam, lParam);
        return 0;
    }
    case WM_ACTIVATE:
        // Focus follows activation, unless the window is minimized.
        if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // Turns a position change into the WM_MOVE and WM_SIZE a window expects, with the size
        // kind taken from its current state.
        auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) return 0;
        if (!(wp->flags & SWP_NOMOVE)) CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(wp->x, wp->y));
        if (!(wp->flags & SWP_NOSIZE)) {
            WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            CallProc(hwnd, WM_SIZE, kind, MAKELPARAM(wp->cx, wp->cy));
        }
        return 0;
    }
    case WM_NCLBUTTONDOWN:
        // Caption and border hits start a move or resize on the top-level window; a maximized one
        // moves only from its caption.
        if (wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)) {
            HWND root = RootOf(hwnd);
            if (!IsZoomed(root) || wParam == HTCAPTION) BackingBeginDrag(root, static_cast<int>(wParam));
        }
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // Double-clicking the caption toggles maximize when the window has a maximize box.
        if (wParam == HTCAPTION && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_MAXIMIZEBOX))
            CallProc(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Bit 29 of lParam is the Alt flag, so Alt+F4 posts SC_CLOSE to the top-level window.
        if (wParam == VK_F4 && (lParam & (1 << 29))) PostMessageW(RootOf(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are masked off before the command is compared.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE: CallProc(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        default: break;
        }
        return 0;
    default: return 0;
    }
}
