// The paint manager.
#include "skinui/manager.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

#include "host.h"
#include "render.h"
#include "skinui/container.h"

namespace skinui {

namespace {
// Window timer id used only for the tooltip delay; WM_TIMER checks this id before it looks up any
// control timer.
constexpr UINT_PTR kToolTipTimer = 0x4FFF;

// Keeps only the Ctrl, Shift, left-button and right-button bits of a mouse message's wParam, so
// MK_LBUTTON|MK_MBUTTON becomes MK_LBUTTON alone.
WORD KeyStateFromWParam(WPARAM wParam) { return static_cast<WORD>(wParam & (MK_CONTROL | MK_SHIFT | MK_LBUTTON | MK_RBUTTON)); }
// GET_X_LPARAM and GET_Y_LPARAM sign-extend, so a pointer left of or above the client area
// (possible under capture) arrives as negative coordinates.
POINT PointFromLParam(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }
}  // namespace

CPaintManagerUI::CPaintManagerUI() {
    m_defaultFont.sFontName = L"微软雅黑";
    m_defaultFont.iSize = 12;
}

CPaintManagerUI::~CPaintManagerUI() {
    // The root is detached before it is deleted, so anything that asks the manager for its root
    // while the tree is torn down finds none.
    CControlUI* root = m_pRoot;
    m_pRoot = nullptr;
    delete root;
    // Each font entry may own a Pango description; it is freed here together with the default
    // font's.
    for (auto& [id, f] : m_fonts)
        if (f.desc) pango_font_description_free(f.desc);
    if (m_defaultFont.desc) pango_font_description_free(m_defaultFont.desc);
}

// Only records the window; passing null detaches the manager from its window, and host calls then
// receive a null handle.
void CPaintManagerUI::Init(HWND hWnd) { m_hWndPaint = hWnd; }

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_info.szInit = {cx, cy};
    // Before a window exists, the client size follows the initial size so that layout and
    // RenderToSurface have dimensions; once a window exists, WM_SIZE sets it instead.
    if (!m_hWndPaint) m_szClient = {cx, cy};
    NeedUpdate();
}

// Unknown attribute names are ignored. For example, opacity "300" is stored as 255 and "-5" as 0.
void CPaintManagerUI::SetWindowAttribute(const wchar_t* name, const wchar_t* value) {
    std::wstring n(name);
    if (n == L"size") {
        SIZE s = ParseSize(value);
        SetInitSize(s.cx, s.cy);
    } else if (n == L"sizebox") m_info.rcSizeBox = ParseRect(value);
    else if (n == L"caption") m_info.rcCaption = ParseRect(value);
    else if (n == L"mininfo") m_info.szMin = ParseSize(value);
    else if (n == L"maxinfo") m_info.szMax = ParseSize(value);
    else if (n == L"roundcorner") m_info.szRoundCorner = ParseSize(value);
    else if (n == L"bktrans") m_info.bTransparent = ParseBool(value);
    else if (n == L"opacity") m_info.nOpacity = static_cast<BYTE>(std::clamp(ParseInt(value), 0, 255));
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
    if (!root) return false;
    // Replacing the root deletes the old tree unless the same root is attached again. The event
    // pointers and the name index are cleared because they point into that tree.
    if (m_pRoot && m_pRoot != root) {
        CControlUI* old = m_pRoot;
        m_pRoot = nullptr;
        delete old;
    }
    m_pFocus = m_pEventHover = m_pEventClick = m_pEventRClick = nullptr;
    m_names.clear();
    m_pRoot = root;
    // Makes the next UpdateLayout send the windowinit notification once for this root.
    m_bFirstLayout = true;
    NeedUpdate();
    return InitControls(root, nullptr);
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent) {
    if (!control) return false;
    // Binds the whole subtree to this manager. A null parent keeps the control's current parent.
    control->SetManager(this, parent ? parent : control->GetParent(), true);
    // The callback always returns null, so the walk never stops early and registers the name of
    // every control in the subtree.
    control->FindControl(
        [](CControlUI* c, void* data) -> CControlUI* {
            static_cast<CPaintManagerUI*>(data)->AddName(c);
            return nullptr;
        },
        this, UIFIND_ALL);
    return true;
}

void CPaintManagerUI::AddName(CControlUI* control) {
    CDuiString name = control->GetName();
    // m_names is a multimap: several controls may share a name, but each name/control pair is
    // stored only once, and unnamed controls are not indexed.
    if (name.empty()) return;
    auto range = m_names.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == control) return;
    m_names.emplace(name, control);
}

void CPaintManagerUI::RenameControl(CControlUI* control, const CDuiString& oldName) {
    // Removes only this control's entry under its old name, then re-indexes it under its current
    // name. If the new name is empty, the control simply drops out of the index.
    auto range = m_names.equal_range(oldName);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == control) {
            m_names.erase(it);
            break;
        }
    AddName(control);
}

void CPaintManagerUI::ReapObjects(CControlUI* control) {
    // Called for a control that is going away. It clears every reference the manager keeps to it,
    // so no later event, timer, tip or queued notification reaches it.
    if (!control) return;
    if (m_pFocus == control) m_pFocus = nullptr;
    if (m_pEventHover == control) m_pEventHover = nullptr;
    if (m_pEventClick == control) m_pEventClick = nullptr;
    if (m_pEventRClick == control) m_pEventRClick = nullptr;
    if (m_pTipControl == control) HideTip();  // a tip never names a control that is gone
    KillTimer(control);
    for (auto& n : m_asyncNotify)
        if (n.pSender == control) n.pSender = nullptr;
    for (auto it = m_names.begin(); it != m_names.end();) {
        if (it->second == control) it = m_names.erase(it);
        else ++it;
    }
}

CControlUI* CPaintManagerUI::FindControl(const wchar_t* name) const {
    if (!name) return nullptr;
    auto range = m_names.equal_range(name);
    CControlUI* found = nullptr;
    // The first one in layout order wins when a name repeats.
    for (auto it = range.first; it != range.second; ++it) found = it->second;
    // With several matches the tree walk decides, returning the first control in traversal order
    // that has this name.
    if (range.first != range.second && std::distance(range.first, range.second) > 1 && m_pRoot) {
        struct Ctx { const wchar_t* name; } ctx{name};
        return m_pRoot->FindControl(
            [](CControlUI* c, void* d) -> CControlUI* {
                return c->GetName() == static_cast<Ctx*>(d)->name ? c : nullptr;
            },
            &ctx, UIFIND_ALL);
    }
    return found;
}

static CControlUI* FindFromPoint(CControlUI* c, void* data) {
    // data is the POINT being tested. Combined with UIFIND_TOP_FIRST, the walk returns the topmost
    // visible, hit-testable control containing it.
    return PtInRectUI(c->GetPos(), *static_cast<POINT*>(data)) ? c : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_pRoot) return nullptr;
    return m_pRoot->FindControl(&FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* parent, POINT pt) const {
    // A null parent searches the whole tree.
    if (!parent) parent = m_pRoot;
    if (!parent) return nullptr;
    return parent->FindControl(&FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const wchar_t* name) const {
    if (!parent) parent = m_pRoot;
    if (!parent || !name) return nullptr;
    // Searches the live tree rather than m_names, so it also finds controls that were never
    // indexed, and it returns the first match in traversal order.
    return parent->FindControl(
        [](CControlUI* c, void* d) -> CControlUI* {
            return c->GetName() == static_cast<const wchar_t*>(d) ? c : nullptr;
        },
        const_cast<wchar_t*>(name), UIFIND_ALL);
}

void CPaintManagerUI::SendEvent(CControlUI* control, int type, POINT pt, WPARAM wParam, LPARAM lParam, WORD keyState,
                                wchar_t ch) {
    if (!control) return;
    TEventUI e;
    e.Type = type;
    e.pSender = control;
    e.ptMouse = pt;
    e.wParam = wParam;
    e.lParam = lParam;
    e.wKeyState = keyState;
    e.chKey = ch;
    // Delivery is synchronous: the control has handled the event when SendEvent returns.
    control->Event(e);
}

void CPaintManagerUI::SetFocus(CControlUI* control) {
    // Setting the current focus again does nothing.
    if (control == m_pFocus) return;
    CControlUI* old = m_pFocus;
    // m_pFocus is cleared before KILLFOCUS is sent, so the old control's handler already sees no
    // focus. The old control loses focus even when the new one is refused.
    m_pFocus = nullptr;
    if (old) SendEvent(old, UIEVENT_KILLFOCUS, m_ptLastMouse, 0, 0);
    // A control of another manager, or a hidden or disabled one, is refused and leaves no focus at
    // all; null just clears the focus.
    if (control && control->GetManager() == this && control->IsVisible() && control->IsEnabled()) {
        m_pFocus = control;
        SendEvent(control, UIEVENT_SETFOCUS, m_ptLastMouse, 0, 0);
    }
}

void CPaintManagerUI::SetCapture() {
    host::SetCapture(m_hWndPaint);
    m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
    // Releases only a capture this manager took, so a second call does not release someone else's
    // capture.
    if (m_bMouseCapture) host::ReleaseCapture(m_hWndPaint);
    m_bMouseCapture = false;
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapse) {
    if (!control) return false;
    // Rearming a known control/id pair reuses its window timer id and only changes the interval.
    for (auto& t : m_timers)
        if (t.control == control && t.localId == id) {
            t.killed = false;
            return host::SetTimer(m_hWndPaint, t.winId, elapse);
        }
    // New pairs get the next id from m_nextTimerId, and are recorded only if the host accepted the
    // timer.
    Timer t{control, id, ++m_nextTimerId, false};
    if (!host::SetTimer(m_hWndPaint, t.winId, elapse)) return false;
    m_timers.push_back(t);
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
    // Returns false when the pair is unknown; the host timer is killed before the record is
    // erased.
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->control == control && it->localId == id) {
            host::KillTimer(m_hWndPaint, it->winId);
            m_timers.erase(it);
            return true;
        }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
    // Kills every timer of the control, whatever its local id.
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->control == control) {
            host::KillTimer(m_hWndPaint, it->winId);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

bool CPaintManagerUI::HasTimer(CControlUI* control, UINT id) const {
    // Looks only at the manager's records, not at whether the host timer is still running.
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.control == control && t.localId == id; });
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
    // Null and duplicate notifiers are refused, so each one is notified at most once per message.
    if (!notifier || std::find(m_notifiers.begin(), m_notifiers.end(), notifier) != m_notifiers.end()) return false;
    m_notifiers.push_back(notifier);
    return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
    auto it = std::find(m_notifiers.begin(), m_notifiers.end(), notifier);
    if (it == m_notifiers.end()) return false;
    m_notifiers.erase(it);
    return true;
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool bAsync) {
    // Every notification carries the last known pointer position, not the position at the time of
    // the cause.
    msg.ptMouse = m_ptLastMouse;
    // Asynchronous delivery needs a window to post to; without one the message is delivered at
    // once.
    if (bAsync && m_hWndPaint) {
        m_asyncNotify.push_back(msg);
        host::PostAsyncNotify(m_hWndPaint);
        return;
    }
    // The sender sees the message before any registered notifier does.
    if (msg.pSender) msg.pSender->OnNotify(&msg);
    std::vector<INotifyUI*> notifiers = m_notifiers;  // a notifier may remove itself
    for (INotifyUI* n : notifiers)
        if (std::find(m_notifiers.begin(), m_notifiers.end(), n) != m_notifiers.end()) n->Notify(msg);
}

void CPaintManagerUI::SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam, LPARAM lParam, bool bAsync) {
    TNotifyUI msg;
    msg.pSender = control;
    msg.sType = type;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

void CPaintManagerUI::FlushAsyncNotify() {
    std::vector<TNotifyUI> queue;
    // The queue is swapped out first, so messages queued during the flush go to a fresh queue and
    // wait for their own posted message.
    queue.swap(m_asyncNotify);
    for (auto& msg : queue) {
        if (!msg.pSender) continue;  // its control went away meanwhile
        POINT pt = msg.ptMouse;
        SendNotify(msg, false);
        msg.ptMouse = pt;
    }
}

static bool AddFilter(std::vector<IMessageFilterUI*>& v, IMessageFilterUI* f) {
    // Null and duplicate filters are refused; the four methods below share these helpers for the
    // two lists.
    if (!f || std::find(v.begin(), v.end(), f) != v.end()) return false;
    v.push_back(f);
    return true;
}
static bool RemoveFilter(std::vector<IMessageFilterUI*>& v, IMessageFilterUI* f) {
    auto it = std::find(v.begin(), v.end(), f);
    if (it == v.end()) return false;
    v.erase(it);
    return true;
}
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* f) { return AddFilter(m_preFilters, f); }
bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* f) { return RemoveFilter(m_preFilters, f); }
bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* f) { return AddFilter(m_filters, f); }
bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* f) { return RemoveFilter(m_filters, f); }

int CPaintManagerUI::AddFont(int id, const wchar_t* name, int size, bool bold, bool underline, bool italic, bool isDefault) {
    // A negative id takes one past the largest id in use, which is the last key of the ordered
    // map: ids {0, 3} give 4, and an empty map gives 0.
    if (id < 0) id = m_fonts.empty() ? 0 : m_fonts.rbegin()->first + 1;
    TFontInfo& f = m_fonts[id];
    // Redefining an id frees its old Pango description; the new entry starts with none.
    if (f.desc) pango_font_description_free(f.desc);
    f = TFontInfo{name ? name : L"", size, bold, underline, italic, nullptr};
    if (isDefault) SetDefaultFont(name, size, bold, underline, italic);
    return id;
}

TFontInfo* CPaintManagerUI::GetFontInfo(int index) {
    auto it = m_fonts.find(index);
    // An unknown index falls back to the default font, so -1 selects it; the result is never null.
    return it == m_fonts.end() ? &m_defaultFont : &it->second;
}

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() { return &m_defaultFont; }

void CPaintManagerUI::SetDefaultFont(const wchar_t* name, int size, bool bold, bool underline, bool italic) {
    if (m_defaultFont.desc) pango_font_description_free(m_defaultFont.desc);
    m_defaultFont = TFontInfo{name ? name : L"", size, bold, underline, italic, nullptr};
}

SIZE CPaintManagerUI::MeasureText(const CDuiString& text, int font, int wrapWidth) {
    PangoLayout* layout = render::MakeLayout(render::MeasureContext(), this, font, text);
    if (wrapWidth > 0) {
        // wrapWidth is in pixels and Pango works in PANGO_SCALE units. Zero or a negative width
        // leaves the text unwrapped except at explicit line breaks.
        pango_layout_set_width(layout, wrapWidth * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    PangoRectangle logical;
    // The logical extents include the line spacing, giving the box the text occupies rather than
    // its ink.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return SIZE{logical.width, logical.height};
}

void CPaintManagerUI::AddDefaultAttributeList(const wchar_t* control, const wchar_t* list) {
    // A null control name and a null list are both stored as empty strings.
    m_defaultAttrs[control ? control : L""] = list ? list : L"";
}

const wchar_t* CPaintManagerUI::GetDefaultAttributeList(const wchar_t* control) const {
    auto it = m_defaultAttrs.find(control ? control : L"");
    // The pointer refers to the map's own string and stays valid until that entry is replaced.
    return it == m_defaultAttrs.end() ? nullptr : it->second.c_str();
}

void CPaintManagerUI::Invalidate() { host::Invalidate(m_hWndPaint, nullptr); }

void CPaintManagerUI::Invalidate(const RECT& rc) { host::Invalidate(m_hWndPaint, &rc); }

void CPaintManagerUI::UpdateLayout() {
    // Runs only after NeedUpdate, and only with a root; the whole client area is given to the
    // root.
    if (!m_pRoot || !m_bUpdateNeeded) return;
    m_bUpdateNeeded = false;
    RECT rc{0, 0, m_szClient.cx, m_szClient.cy};
    m_pRoot->SetPos(rc, false);
    m_bUpdateNeeded = false;
    if (m_bFirstLayout) {
        m_bFirstLayout = false;
        SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
    }
    // Layout may have moved a different control under a pointer that has not moved.
    NoteMovedUnderPointer();
}

void CPaintManagerUI::Paint(cairo_t* cr, const RECT& rcPaint) {
    // Lays out first, so the paint uses current positions.
    UpdateLayout();
    if (!m_pRoot) return;
    cairo_save(cr);
    if (m_info.bTransparent) {
        // CLEAR makes the dirty rectangle fully transparent, so pixels from the previous frame do
        // not show through translucent parts.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, rcPaint.left, rcPaint.top, rcPaint.right - rcPaint.left, rcPaint.bottom - rcPaint.top);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    m_pRoot->DoPaint(cr, rcPaint);
    cairo_restore(cr);
}

cairo_surface_t* CPaintManagerUI::RenderToSurface() {
    // Each side is at least 1 pixel, so a manager without a size still yields a surface. The
    // caller owns the surface and must destroy it.
    int w = std::max<LONG>(1, m_szClient.cx), h = std::max<LONG>(1, m_szClient.cy);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    Paint(cr, RECT{0, 0, w, h});
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

void CPaintManagerUI::_WMPaint() {
    // Forces a full repaint now instead of waiting for the next paint message.
    Invalidate();
    host::UpdateNow(m_hWndPaint);
}

void CPaintManagerUI::SetToolTipHook(void (*show)(CPaintManagerUI*, CControlUI*, POINT), void (*hide)(CPaintManagerUI*)) {
    // Without a show hook, SetHot starts no tip timer; the hide hook is called whenever a tip must
    // go.
    m_tipShow = show;
    m_tipHide = hide;
}

void CPaintManagerUI::HideTip() {
    // Safe to call with no tip up: the hook is called anyway, and the timer is killed only if it
    // is armed.
    if (m_tipHide) m_tipHide(this);
    if (m_tipTimer) {
        host::KillTimer(m_hWndPaint, kToolTipTimer);
        m_tipTimer = 0;
    }
    m_pTipControl = nullptr;
}

void CPaintManagerUI::SetHot(CControlUI* control, POINT pt, WPARAM wParam) {
    if (control == m_pEventHover) return;
    CControlUI* old = m_pEventHover;
    m_pEventHover = control;
    // The old control gets MOUSELEAVE before the new one gets MOUSEENTER, and any tip goes in
    // between.
    if (old) SendEvent(old, UIEVENT_MOUSELEAVE, pt, wParam, 0, KeyStateFromWParam(wParam));
    HideTip();
    if (control) {
        SendEvent(control, UIEVENT_MOUSEENTER, pt, wParam, 0, KeyStateFromWParam(wParam));
        // The tip shows after 500 ms only for controls with tooltip text; WM_TIMER then calls the
        // show hook for m_pTipControl.
        if (m_tipShow && !control->GetToolTip().empty() && host::SetTimer(m_hWndPaint, kToolTipTimer, 500)) {
            m_tipTimer = kToolTipTimer;
            m_pTipControl = control;
        }
    }
}

CControlUI* CPaintManagerUI::OwnControlAt(POINT pt) const {
    CControlUI* c = FindControl(pt);
    // Controls attached to another manager do not count as under the pointer here.
    return c && c->GetManager() == this ? c : nullptr;
}

void CPaintManagerUI::NoteMovedUnderPointer() {
    // Nothing is done when the pointer is not tracked, a button is held (the pressed control keeps
    // the hot state), there is no window, or the same control is still under the pointer.
    if (!m_bMouseTracking || m_pEventClick || !m_hWndPaint || OwnControlAt(m_ptLastMouse) == m_pEventHover) return;
    // Another control lies under the still pointer now (the content scrolled, rows came or went):
    // the tip of the one that was there goes at once, and the one there becomes hot once this
    // layout pass is over, as a move of the pointer would make it.
    HideTip();
    // Posted rather than done here, because this runs inside a layout pass.
    host::PostHotRecheck(m_hWndPaint);
}

void CPaintManagerUI::PointerAt(POINT pt) {
    m_ptLastMouse = pt;
    if (!m_bMouseTracking) {
        // Leave tracking is armed once per entry; WM_MOUSELEAVE clears the flag, so the next move
        // arms it again.
        host::TrackMouseLeave(m_hWndPaint);
        m_bMouseTracking = true;
    }
}

void CPaintManagerUI::OnMouseMove(POINT pt, WPARAM wParam) {
    PointerAt(pt);
    // Found before SetHot, so it is the control under the pointer at the moment of the move.
    CControlUI* under = OwnControlAt(pt);
    // While a button is held the pressed control keeps the hot state and gets the moves.
    if (!m_pEventClick) SetHot(under, pt, wParam);
    // The moves go to the pressed control, even when the pointer is over another one or outside
    // the window.
    CControlUI* target = m_pEventClick ? m_pEventClick : under;
    if (target) SendEvent(target, UIEVENT_MOUSEMOVE, pt, wParam, 0, KeyStateFromWParam(wParam));
}

// Runs the filters in order; the first that handles the message ends it.
static bool RunFilters(const std::vector<IMessageFilterUI*>& list, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    // RunFilters stops at the first filter that sets handled; that filter's result becomes lRes.
    std::vector<IMessageFilterUI*> filters = list;  // a filter may remove itself
    for (IMessageFilterUI* f : filters) {
        bool handled = false;
        LRESULT r = f->MessageHandler(uMsg, wParam, lParam, handled);
        if (handled) {
            lRes = r;
            return true;
        }
    }
    return false;
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    // Pre-filters are kept in a separate list and run only when the window calls this.
    return RunFilters(m_preFilters, uMsg, wParam, lParam, lRes);
}

// Returns true only when the message is consumed and lRes is set. Most input is handled here and
// still returns false, so the window's default handling runs as well.
bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
    if (RunFilters(m_filters, uMsg, wParam, lParam, lRes)) return true;
    // Input may come before the first paint: hit tests need the layout.
    if ((uMsg >= WM_MOUSEMOVE && uMsg <= WM_MOUSEWHEEL) || uMsg == WM_KEYDOWN || uMsg == WM_CHAR) UpdateLayout();
    switch (uMsg) {
    case host::kAsyncNotifyMsg:
        FlushAsyncNotify();
        lRes = 0;
        return true;
    case host::kHotRecheckMsg: {
        POINT now{};
        // The pointer is read afresh, because it may have moved since the recheck was posted. The
        // recheck is skipped if tracking ended, a button is held, or the pointer left the client
        // area.
        if (m_bMouseTracking && !m_pEventClick && host::PointerInClient(m_hWndPaint, &now)) {
            UpdateLayout();
            m_ptLastMouse = now;
            SetHot(OwnControlAt(now), now, 0);
        }
        lRes = 0;
        return true;
    }
    case WM_PAINT:
        if (host::Paint(m_hWndPaint, this)) {
            lRes = 0;
            return true;
        }
        return false;
    case WM_SIZE:
        // WM_SIZE carries the new client width and height in the low and high words.
        m_szClient = {LOWORD(lParam), HIWORD(lParam)};
        NeedUpdate();
        Invalidate();
        return false;
    case WM_SHOWWINDOW:
        // A window that leaves the screen (hidden, or with its minimised owner) takes its
        // control's tip along, and one still waiting to show is not shown.
        if (!wParam) HideTip();
        return false;
    case WM_TIMER:
        if (wParam == kToolTipTimer) {
            // The tip timer fires only once: it is killed on its first tick. If HideTip ran in the
            // meantime, m_pTipControl is null and nothing is shown.
            host::KillTimer(m_hWndPaint, kToolTipTimer);
            m_tipTimer = 0;
            if (m_pTipControl && m_tipShow) m_tipShow(this, m_pTipControl, m_ptLastMouse);
            lRes = 0;
            return true;
        }
        // Maps the window timer id back to its control, which receives its own local id in wParam.
        for (const Timer& t : m_timers) {
            if (t.winId != wParam) continue;
            SendEvent(t.control, UIEVENT_TIMER, m_ptLastMouse, t.localId, 0);
            lRes = 0;
            return true;
        }
        return false;
    case WM_MOUSEMOVE:
        OnMouseMove(PointFromLParam(lParam), wParam);
        return false;
    case WM_MOUSELEAVE:
        // Tracking is switched off so the next move arms it again. The hot state is kept while a
        // button is held, because capture keeps the pressed control in charge.
        m_bMouseTracking = false;
        if (m_tipHide) m_tipHide(this);
        if (!m_pEventClick) SetHot(nullptr, m_ptLastMouse, 0);
        return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        POINT pt = PointFromLParam(lParam);
        m_ptLastMouse = pt;
        if (m_tipHide) m_tipHide(this);
        CControlUI* c = FindControl(pt);
        // Presses on nothing, on another manager's control, or on a disabled control are ignored.
        if (!c || c->GetManager() != this || !c->IsEnabled()) return false;
        // Only keyboard-enabled tab stops take focus, so clicking any other control leaves the
        // focus where it was.
        if (c->IsKeyboardEnabled() && (c->GetControlFlags() & UIFLAG_TABSTOP)) SetFocus(c);
        m_pEventClick = c;
        // Capture makes sure the button-up reaches this window even if the pointer leaves it.
        SetCapture();
        SendEvent(c, uMsg == WM_LBUTTONDOWN ? UIEVENT_BUTTONDOWN : UIEVENT_DBLCLICK, pt, wParam, lParam,
                  KeyStateFromWParam(wParam));
        return false;
    }
    case WM_LBUTTONUP: {
        POINT pt = PointFromLParam(lParam);
        m_ptLastMouse = pt;
        // Capture is released and the press cleared before BUTTONUP is sent, so its handler runs
        // with no control marked as pressed.
        ReleaseCapture();
        CControlUI* c = m_pEventClick;
        m_pEventClick = nullptr;
        if (c) SendEvent(c, UIEVENT_BUTTONUP, pt, wParam, lParam, KeyStateFromWParam(wParam));
        // The hot control may have changed while the button was held, and the click may have run
        // a pop-up of its own (a menu) while the pointer went elsewhere: what is hot now is what
        // the pointer is over now.
        POINT now = pt;
        // Without a window, the release position stands for the pointer.
        const bool inside = !m_hWndPaint || host::PointerInClient(m_hWndPaint, &now);
        SetHot(inside ? OwnControlAt(now) : nullptr, now, wParam);
        return false;
    }
    case WM_RBUTTONDOWN: {
        POINT pt = PointFromLParam(lParam);
        m_ptLastMouse = pt;
        CControlUI* c = FindControl(pt);
        if (!c || c->GetManager() != this || !c->IsEnabled()) return false;
        m_pEventRClick = c;
        SendEvent(c, UIEVENT_RBUTTONDOWN, pt, wParam, lParam, KeyStateFromWParam(wParam));
        return false;
    }
    case WM_RBUTTONUP: {
        POINT pt = PointFromLParam(lParam);
        m_ptLastMouse = pt;
        CControlUI* c = FindControl(pt);
        CControlUI* pressed = m_pEventRClick;
        m_pEventRClick = nullptr;
        // A context menu opens only when the release is over the same enabled control that was
        // pressed: pressing on A and releasing on B does nothing.
        if (!c || c != pressed || !c->IsEnabled()) return false;
        SendEvent(c, UIEVENT_CONTEXTMENU, pt, wParam, lParam, KeyStateFromWParam(wParam));
        return false;
    }
    case WM_MOUSEWHEEL: {
        // Wheel messages carry screen coordinates, unlike the other mouse messages.
        POINT pt = host::ScreenToClient(m_hWndPaint, PointFromLParam(lParam));
        CControlUI* c = FindControl(pt);
        if (!c || c->GetManager() != this || !c->IsEnabled()) return false;
        PointerAt(pt);  // turned over this window: the pointer is here, also when no move said so
        // Only the low word of wParam holds key flags; the high word is the wheel delta.
        SendEvent(c, UIEVENT_SCROLLWHEEL, pt, wParam, lParam, KeyStateFromWParam(LOWORD(wParam)));
        UpdateLayout();  // a tip of what scrolled away goes with this turn of the wheel
        return false;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
        // Keys go only to the focused control. Key state is read from the keyboard because wParam
        // holds the key code; chKey is meaningful only for WM_CHAR.
        if (!m_pFocus) return false;
        WORD keys = 0;
        if (host::KeyDown(VK_CONTROL)) keys |= MK_CONTROL;
        if (host::KeyDown(VK_SHIFT)) keys |= MK_SHIFT;
        int type = uMsg == WM_CHAR ? UIEVENT_CHAR : uMsg == WM_KEYUP ? UIEVENT_KEYUP : UIEVENT_KEYDOWN;
        SendEvent(m_pFocus, type, m_ptLastMouse, wParam, lParam, keys, static_cast<wchar_t>(wParam));
        return false;
    }
    case WM_SYSCHAR: {
        // Alt with a control's shortcut key activates it.
        if (!m_pRoot || !wParam) return false;
        // Upper-cased, so Alt+s and Alt+S both match a shortcut stored as 'S'. A zero shortcut
        // never matches because of the GetShortcut() test.
        wchar_t key = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wParam)));
        CControlUI* c = m_pRoot->FindControl(
            [](CControlUI* c, void* k) -> CControlUI* {
                return c->GetShortcut() && c->GetShortcut() == *static_cast<wchar_t*>(k) ? c : nullptr;
            },
            &key, UIFIND_VISIBLE | UIFIND_ENABLED);
        if (!c) return false;
        c->Activate();
        lRes = 0;
        return true;
    }
    case WM_KILLFOCUS:
        // Losing focus mid-press ends the press without any BUTTONUP event.
        if (m_pEventClick) {
            ReleaseCapture();
            m_pEventClick = nullptr;
        }
        return false;
    default:
        return false;
    }
}

}  // namespace skinui
