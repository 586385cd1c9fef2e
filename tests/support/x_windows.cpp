/*
 * Queries and drives the X display for tests: window trees, titles, focus, stacking, what is shown
 * at a point, screen pixels, and the window manager. Most helpers walk the tree with XQueryTree,
 * climbing to the frame whose parent is the root, since under a window manager a client sits
 * inside a frame. WindowManagerPause stops the window manager's process and leaves a forked helper
 * to resume it.
 */
#include "support/x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace testsupport {

namespace {

// Children come bottom first, as XQueryTree returns them; on failure the list is empty and the
// parent stays 0.
std::vector<::Window> ChildrenOf(Display* dpy, ::Window w, ::Window* parentOut = nullptr) {
    ::Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::vector<::Window> out;
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    if (parentOut) *parentOut = parent;
    return out;
}

}  // namespace

std::string TitleOf(Display* dpy, ::Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    std::string out;
    // _NET_WM_NAME holds a UTF-8 title; when it is absent or empty the older WM_NAME from
    // XFetchName is used.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &n, &left, &data) == Success &&
        data)
        out.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    if (!out.empty()) return out;
    char* name = nullptr;
    if (XFetchName(dpy, w, &name) && name) out = name;
    if (name) XFree(name);
    return out;
}

::Window XWindowOf(HWND hwnd) { return hwnd ? static_cast<::Window>(platform::GetX11WindowId(hwnd)) : 0; }

bool FocusWithin(Display* dpy, ::Window xw) {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // None and PointerRoot are not windows: no focus, or focus following the pointer, gives false.
    if (!xw || focus == None || focus == PointerRoot) return false;
    const ::Window root = DefaultRootWindow(dpy);
    // Climbing from the focused window to the root makes focus on any descendant of xw, such as a
    // child control, count.
    for (::Window w = focus; w && w != root;) {
        if (w == xw) return true;
        ::Window parent = 0;
        ChildrenOf(dpy, w, &parent);
        w = parent;
    }
    return false;
}

::Window FrameOf(Display* dpy, ::Window xw) {
    const ::Window root = DefaultRootWindow(dpy);
    // Stops at the ancestor whose parent is the root: the frame under a window manager, xw itself
    // without one; 0 when a query fails and leaves the parent 0.
    for (::Window w = xw; w;) {
        ::Window parent = 0;
        ChildrenOf(dpy, w, &parent);
        if (parent == root) return w;
        w = parent;
    }
    return 0;
}

int StackIndex(Display* dpy, ::Window xw) {
    ::Window frame = FrameOf(dpy, xw);
    std::vector<::Window> tops = ChildrenOf(dpy, DefaultRootWindow(dpy));
    // A larger index means stacked higher; -1 when the frame is not among the root's children.
    for (size_t i = 0; i < tops.size(); ++i)
        if (frame && tops[i] == frame) return static_cast<int>(i);
    return -1;
}

bool StackedAbove(Display* dpy, ::Window upper, ::Window lower) {
    int u = StackIndex(dpy, upper), l = StackIndex(dpy, lower);
    return u >= 0 && l >= 0 && u > l;
}

std::vector<::Window> TopLevelsNamed(Display* dpy, const std::string& title) {
    std::vector<::Window> out;
    for (::Window top : ChildrenOf(dpy, DefaultRootWindow(dpy))) {
        // Matches a top-level itself or, one level down, the client inside a frame; deeper windows
        // are not searched.
        if (TitleOf(dpy, top) == title) {
            out.push_back(top);
            continue;
        }
        // Under a window manager the client sits inside its frame.
        for (::Window inner : ChildrenOf(dpy, top))
            if (TitleOf(dpy, inner) == title) out.push_back(inner);
    }
    return out;
}

bool ShownAt(Display* dpy, ::Window xw, int x, int y) {
    ::Window frame = FrameOf(dpy, xw);
    if (!frame) return false;
    // The topmost viewable child of the root that holds the point.
    std::vector<::Window> tops = ChildrenOf(dpy, DefaultRootWindow(dpy));
    // From the top of the stack down, the first viewable window with output whose rectangle holds
    // the point decides, so a dialog covering the point makes a window behind it false.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, *it, &a) || a.map_state != IsViewable || a.c_class == InputOnly) continue;
        if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) return *it == frame;
    }
    return false;
}

std::vector<::Window> ClientWindows(Display* dpy) {
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    auto isClient = [&](::Window w) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char* data = nullptr;
        // A zero-length read still reports the type; None means WM_STATE is not set.
        bool has = XGetWindowProperty(dpy, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &n, &left, &data) ==
                       Success &&
                   type != None;
        if (data) XFree(data);
        XClassHint hint{};
        // Without a window manager nobody sets WM_STATE: a program's window names its class.
        if (!has && XGetClassHint(dpy, w, &hint)) {
            has = true;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        return has;
    };
    std::vector<::Window> out;
    for (::Window top : ChildrenOf(dpy, DefaultRootWindow(dpy))) {
        if (isClient(top)) {
            out.push_back(top);
            continue;
        }
        for (::Window inner : ChildrenOf(dpy, top))
            if (isClient(inner)) out.push_back(inner);
    }
    return out;
}

bool OnScreen(Display* dpy, ::Window xw) {
    XWindowAttributes a;
    return xw && XGetWindowAttributes(dpy, xw, &a) && a.map_state == IsViewable;
}

RECT ScreenRect(Display* dpy, ::Window xw) {
    XWindowAttributes a;
    if (!xw || !XGetWindowAttributes(dpy, xw, &a)) return RECT{};
    int x = 0, y = 0;
    ::Window child = 0;
    // Translating the origin to the root gives the position even inside a frame; the size from the
    // attributes excludes the border.
    XTranslateCoordinates(dpy, xw, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return RECT{x, y, x + a.width, y + a.height};
}

::Window TransientFor(Display* dpy, ::Window xw) {
    ::Window to = 0;
    return xw && XGetTransientForHint(dpy, xw, &to) ? to : 0;
}

unsigned long ProcessOf(Display* dpy, ::Window xw) {
    Atom pid = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0, out = 0;
    unsigned char* data = nullptr;
    // Xlib returns format-32 data as an array of long, hence the unsigned long read; 0 when the
    // property is missing.
    if (XGetWindowProperty(dpy, xw, pid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &left, &data) == Success &&
        n == 1 && format == 32)
        out = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return out;
}

bool HasWindowType(Display* dpy, ::Window xw, const char* type) {
    Atom got = 0, actual = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, xw, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM, &actual, &format,
                           &n, &left, &data) == Success &&
        n == 1)
        got = *reinterpret_cast<Atom*>(data);
    if (data) XFree(data);
    // Only the first atom of _NET_WM_WINDOW_TYPE, the type the window prefers, is compared.
    return got && got == XInternAtom(dpy, type, False);
}

void AskToClose(Display* dpy, ::Window xw) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xw;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // WM_DELETE_WINDOW is what a close button sends: the client may close or refuse.
    XSendEvent(dpy, xw, False, NoEventMask, &ev);
    XFlush(dpy);
}

std::vector<unsigned long> ScreenPixels(Display* dpy, const RECT& rc, int step) {
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    // Clipping to the screen keeps XGetImage within the root; {-10,0,50,20} reads x 0..49.
    const int left = std::max<int>(rc.left, 0), top = std::max<int>(rc.top, 0);
    const int right = std::min<int>(rc.right, sw), bottom = std::min<int>(rc.bottom, sh);
    std::vector<unsigned long> out;
    if (right <= left || bottom <= top) return out;
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), left, top, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < bottom - top; y += step)
        for (int x = 0; x < right - left; x += step) out.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return out;
}

double ShareOfPixels(Display* dpy, const RECT& rc, bool (*match)(unsigned long rgb), int step) {
    const std::vector<unsigned long> pixels = ScreenPixels(dpy, rc, step);
    if (pixels.empty()) return 0.0;
    const auto hits = std::count_if(pixels.begin(), pixels.end(), match);
    return static_cast<double>(hits) / static_cast<double>(pixels.size());
}

namespace {

// The window a window manager names itself with on the root window; 0 without one.
::Window WindowManagerCheck(Display* dpy) {
    // True asks only for an existing atom: if none was ever interned, no window manager set it.
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, left = 0;
    unsigned char* data = nullptr;
    ::Window found = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &left,
                           &data) == Success &&
        n == 1)
        found = *reinterpret_cast<::Window*>(data);
    if (data) XFree(data);
    return found;
}

}  // namespace

bool HasWindowManager(Display* dpy) { return WindowManagerCheck(dpy) != 0; }

unsigned long WindowManagerProcess(Display* dpy) {
    const ::Window check = WindowManagerCheck(dpy);
    int event = 0, error = 0;
    if (!check || !XResQueryExtension(dpy, &event, &error)) return 0;
    // The resource extension asks the server which client owns the check window, giving its
    // process id.
    XResClientIdSpec spec{check, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* ids = nullptr;
    unsigned long pid = 0;
    if (XResQueryClientIds(dpy, 1, &spec, &count, &ids) == Success) {
        for (long i = 0; i < count && !pid; ++i)
            if (XResGetClientIdType(&ids[i]) == XRES_CLIENT_ID_PID && XResGetClientPid(&ids[i]) > 0)
                pid = static_cast<unsigned long>(XResGetClientPid(&ids[i]));
        XResClientIdsDestroy(count, ids);
    }
    return pid;
}

WindowManagerPause::WindowManagerPause(Display* dpy) {
    const auto wm = static_cast<pid_t>(WindowManagerProcess(dpy));
    int fds[2];
    // Nothing is paused when that process is unknown, is this one, or no pipe can be made.
    if (wm <= 0 || wm == getpid() || pipe(fds) != 0) return;
    const pid_t helper = fork();
    if (helper == 0) {
        close(fds[1]);
        char c;
        // The helper blocks until every write end closes, by End or when this process ends, then
        // resumes the window manager, so it is not left stopped.
        while (read(fds[0], &c, 1) > 0) {
        }
        kill(wm, SIGCONT);
        _exit(0);
    }
    close(fds[0]);
    if (helper < 0) {
        close(fds[1]);
        return;
    }
    release_ = fds[1];
    helper_ = helper;
    kill(wm, SIGSTOP);
}

void WindowManagerPause::End() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    // Waiting makes the window manager run again before End returns, and reaps the helper.
    if (helper_ > 0) waitpid(helper_, nullptr, 0);
    helper_ = 0;
}

}  // namespace testsupport
