/*
 * Pure helpers behind the player's overlay UI: time labels, the next-up notice, playback rate and
 * volume steps, slider and tip geometry, hotkey matching, edge hit-testing and aspect-kept sizing,
 * menu label padding, bar transparency, version comparison and the play source read from the
 * command line. Most functions depend only on their arguments. NextUpNotice and
 * PositionSaveThrottle keep state between calls, so each must be fed the same stream of times for
 * one media. Callers pass in rectangles, key codes and text-measuring callbacks, then apply the
 * values returned.
 */
#include "player/main_window/overlay_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "player/settings/hotkey_text.h"

namespace overlay {

namespace {

// Formats one double into a 128-character buffer; the rate messages pass a single %.1f value,
// which keeps them short.
std::wstring Printf(const wchar_t* format, double value) {
    wchar_t buf[128];
    std::swprintf(buf, 128, format, value);
    return buf;
}

// Only space, tab, CR and LF count as blank; any other whitespace is kept.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// An all-blank or empty string trims to empty, because b meets e.
std::wstring Trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace

// Negative input shows as 00:00. Hours appear only when nonzero and are not padded: 3725 gives
// h=1, m=2, s=5, so "1:02:05"; 125 gives "02:05".
std::wstring FormatPlayTime(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    long long h = seconds / 3600;
    int m = static_cast<int>(seconds / 60 % 60);
    int s = static_cast<int>(seconds % 60);
    wchar_t buf[64];
    if (h != 0)
        std::swprintf(buf, 64, L"%lld:%.2d:%.2d", h, m, s);
    else
        std::swprintf(buf, 64, L"%.2d:%.2d", m, s);
    return buf;
}

// For example, 65 and 3725 give "01:05 / 1:02:05".
std::wstring PlayTimeLabel(std::int64_t timeSeconds, std::int64_t lengthSeconds) {
    return FormatPlayTime(timeSeconds) + L" / " + FormatPlayTime(lengthSeconds);
}

// The tip is returned once, when under 10 s remain of a media longer than 10 s and the next name
// is non-empty. For length 600 and time 592, 8 remain, so the tip is shown and shown_ latches;
// later calls return empty. An empty name leaves shown_ false, so every later call retries.
std::wstring NextUpNotice::Update(std::int64_t lengthSeconds, std::int64_t timeSeconds,
                                  const std::function<std::wstring()>& nextName) {
    std::wstring tip;
    if (!shown_ && lengthSeconds - timeSeconds < 10 && lengthSeconds > 10) {
        std::wstring name = nextName ? nextName() : std::wstring();
        if (!name.empty()) {
            tip = L"接下来将为您播放：" + name;
            shown_ = true;
        }
    }
    // The latch resets only when more than 10 s remain, after a seek back or on a new media.
    // Exactly 10 s left neither shows nor resets.
    if (lengthSeconds - timeSeconds > 10) shown_ = false;
    return tip;
}

// Rates are in tenths. A request past either bound returns that bound with the flag false and a
// limit message. For 15, rate is 1.5 and the speed-up text prints "1.5".
RateChange ChangeRate(int requestedTenths) {
    if (requestedTenths > kRateMax) return {kRateMax, false, L"已达最大倍速"};
    if (requestedTenths < kRateMin) return {kRateMin, false, L"已达最小倍速"};
    double rate = requestedTenths / 10.0;
    if (requestedTenths < kRateNormal) return {requestedTenths, true, Printf(L"减速播放：%.1f倍（按Ctrl+R还原）", rate)};
    if (requestedTenths == kRateNormal) return {requestedTenths, true, L"正常速度：1.0倍"};
    return {requestedTenths, true, Printf(L"加速播放：%.1f倍（按Ctrl+R还原）", rate)};
}

int RateToTenths(double rate) {
    // The negated test also sends NaN to the normal rate.
    if (!(rate > 0)) return kRateNormal;
    // 1.25 rounds to 13 tenths, which is then held within kRateMin..kRateMax.
    long t = std::lround(rate * 10.0);
    return static_cast<int>(std::clamp<long>(t, kRateMin, kRateMax));
}

// Maps the thumb centre to a value, and x within half a thumb of either end snaps to that end.
// With left 0, right 110, thumb 10 and range 0..100, x=55 gives (55-5)*100/100 = 50.
int SliderValueAtPoint(int x, int left, int right, int thumbWidth, int minValue, int maxValue) {
    int half = thumbWidth / 2;
    if (x >= right - half) return maxValue;
    if (x <= left + half) return minValue;
    long long span = static_cast<long long>(right) - left - thumbWidth;
    // A track no wider than the thumb has no span to divide by.
    if (span <= 0) return minValue;
    return static_cast<int>(minValue + static_cast<long long>(x - half - left) * (maxValue - minValue) / span);
}

std::int64_t SecondsAtValue(int value, std::int64_t lengthMs, int minValue, int maxValue) {
    if (maxValue == minValue) return 0;
    return static_cast<std::int64_t>(value) * (lengthMs / 1000) / (maxValue - minValue);
}

// Centres the tip on x. When x plus half a thumb is left of 0, x becomes 0 first.
int ProgressTipX(int x, int thumbWidth, int tipWidth) {
    if (x + thumbWidth / 2 < 0) x = 0;
    return x - tipWidth / 2;
}

// A new section saves at once and restarts the interval. The same section is due only after
// kPositionSaveIntervalMs since the last save.
bool PositionSaveThrottle::Due(const std::wstring& section, std::int64_t nowMs) {
    if (section != section_) {
        section_ = section;
        lastMs_ = nowMs;
        return true;
    }
    if (nowMs - lastMs_ >= kPositionSaveIntervalMs) {
        lastMs_ = nowMs;
        return true;
    }
    return false;
}

int ClampVolume(int v) { return std::clamp(v, 0, kMaxVolume); }

// Steps are 5 up to 100 and 20 above: 95 goes up to 100, 100 up to 120, 120 down to 100, and 100
// down to 95. The stored value is clamped first.
int VolumeStep(int storedVolume, bool up) {
    int v = ClampVolume(storedVolume);
    if (up) return ClampVolume(v < 100 ? v + 5 : v + 20);
    return ClampVolume(v <= 100 ? v - 5 : v - 20);
}

// 100 and kMaxVolume get their own texts; any other value shows its number and a percent sign.
std::wstring VolumeTip(int v) {
    if (v == 100) return L"音量：100%（按↑继续放大音量）";
    if (v == kMaxVolume) return L"音量：1000%（已达到最大）";
    return L"音量：" + std::to_wstring(v) + L"%";
}

// A zero key with no modifiers never matches. Play/pause and next come from the table before the
// fixed Page Up previous. Remaining entries follow.
HotKeyAction MatchHotKey(const HotKey (&table)[HK_Count], WORD key, WORD mask) {
    if (key == 0 && mask == 0) return HotKeyAction::None;
    auto is = [&](int entry) { return table[entry].wVirtKey == key && table[entry].wModifiers == mask; };
    if (is(HK_PlayPause)) return HotKeyAction::PlayPause;
    if (is(HK_PlayNext)) return HotKeyAction::PlayNext;
    if (key == VK_PRIOR && mask == HOTKEYF_EXT) return HotKeyAction::PlayPrevious;
    // kRest is indexed by i - HK_StopPlay, so its order must follow the HK_ entries from
    // HK_StopPlay onward.
    static constexpr HotKeyAction kRest[] = {
        HotKeyAction::Stop,     HotKeyAction::FastBackward, HotKeyAction::FastForward, HotKeyAction::VolumeUp,
        HotKeyAction::VolumeDown, HotKeyAction::Mute,       HotKeyAction::OpenFile,    HotKeyAction::OpenUrl,
        HotKeyAction::TopMost,  HotKeyAction::FullScreen,   HotKeyAction::CloseWindow, HotKeyAction::Setting,
    };
    for (int i = HK_StopPlay; i < HK_Count; ++i)
        if (is(i)) return kRest[i - HK_StopPlay];
    // The fixed Ctrl shortcuts are tested after the table, so a table entry with the same keys
    // takes precedence.
    constexpr WORD kCtrlExt = HOTKEYF_CONTROL | HOTKEYF_EXT;
    if (key == 'A' && mask == HOTKEYF_CONTROL) return HotKeyAction::Snapshot;
    if (key == VK_PRIOR && mask == kCtrlExt) return HotKeyAction::RateUp;
    if (key == VK_NEXT && mask == kCtrlExt) return HotKeyAction::RateDown;
    if (key == 'R' && mask == HOTKEYF_CONTROL) return HotKeyAction::RateNormal;
    return HotKeyAction::None;
}

// Builds the modifier mask in hotkey-control form. Navigation keys, NumLock and divide add
// HOTKEYF_EXT, which MatchHotKey's VK_PRIOR and VK_NEXT checks expect.
WORD KeyMask(UINT key, bool ctrl, bool shift, bool alt) {
    WORD mask = 0;
    if (ctrl) mask |= HOTKEYF_CONTROL;
    if (shift) mask |= HOTKEYF_SHIFT;
    if (alt) mask |= HOTKEYF_ALT;
    switch (key) {
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_NUMLOCK:
        case VK_DIVIDE:
            mask |= HOTKEYF_EXT;
            break;
        default:
            break;
    }
    return mask;
}

// Enter toggles when Ctrl is held, or when no other key is down.
bool EnterTogglesFullScreen(bool ctrlDown, bool otherKeyDown) { return ctrlDown || !otherKeyDown; }

// Uses a 5-pixel border, and the left and right columns are tested first, so corners win over
// edges. Left column: 13 top, 10 middle, 16 bottom. Right column: 14, 11, 17. Top edge 12, bottom
// edge 15, inside 0. With w=h=100, x=3, y=98 gives 16.
int EdgeHitCode(int x, int y, int w, int h) {
    if (x <= 5) return y <= 5 ? 13 : (y < h - 5 ? 10 : 16);
    if (x >= w - 5) return y <= 5 ? 14 : (y < h - 5 ? 11 : 17);
    if (y <= 5) return 12;
    if (y >= h - 5) return 15;
    return 0;
}

// Keeps the window width, derives height from vh/vw, shrinks to the work height and then to the
// work width, then shifts the position inside the work area. Width 1600 with 1920x1080 video gives
// height 900.
FitPlace FitToVideo(const RECT& rc, int vw, int vh, const RECT& work) {
    auto heightFor = [&](long long width) { return static_cast<int>(width * vh / vw); };
    auto widthFor = [&](long long height) { return static_cast<int>(height * vw / vh); };
    const int workW = work.right - work.left, workH = work.bottom - work.top;
    int W = rc.right - rc.left;
    int H = heightFor(W);
    if (H > workH) {
        H = workH;
        W = widthFor(H);
    }
    if (W > workW) {
        W = workW;
        H = heightFor(W);
    }
    const int x = std::max<int>(work.left, std::min<int>(rc.left, work.right - W));
    const int y = std::max<int>(work.top, std::min<int>(rc.top, work.bottom - H));
    return {x, y, W, H};
}

// Size is clamped between the smaller of the minimum and the work size, and the work size (at
// least 1). Position is kept unless the top is off the work area, lies within kReachable of its
// bottom, or fewer than min(kReachable, w) pixels overlap horizontally. Then the window is moved
// fully inside.
RECT UsablePlacement(long long x, long long y, long long width, long long height, SIZE minSize, const RECT& work) {
    const long long workW = std::max<long long>(1, work.right - work.left);
    const long long workH = std::max<long long>(1, work.bottom - work.top);
    const long long w = std::clamp<long long>(width, std::min<long long>(minSize.cx, workW), workW);
    const long long h = std::clamp<long long>(height, std::min<long long>(minSize.cy, workH), workH);
    const long long onWork = std::min<long long>(x + w, work.right) - std::max<long long>(x, work.left);
    const bool reachable = y >= work.top && y <= work.bottom - kReachable && onWork >= std::min<long long>(kReachable, w);
    if (!reachable) {
        x = std::clamp<long long>(x, work.left, work.right - w);
        y = std::clamp<long long>(y, work.top, work.bottom - h);
    }
    return RECT{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + w), static_cast<LONG>(y + h)};
}

// a is width over height. A non-positive or NaN ratio returns the proposal unchanged.
RECT KeepAspectSizing(const RECT& proposed, const RECT& current, int edgeCode, double a, bool vistaOrLater) {
    RECT r = proposed;
    if (!(a > 0)) return r;
    const long W = proposed.right - proposed.left, H = proposed.bottom - proposed.top;
    const bool widthChanged = W != current.right - current.left;
    const bool heightChanged = H != current.bottom - current.top;
    auto byWidth = static_cast<LONG>(W / a);
    auto byHeight = static_cast<LONG>(H * a);
    if (!vistaOrLater && (edgeCode == 15 || edgeCode == 12)) {
        if (edgeCode == 15)
            r.bottom = r.top + byWidth;
        else
            r.top = r.bottom - byWidth;
        r.right = r.left + byHeight;
        return r;
    }
    // A width change takes priority over a height change. Top corners move the top edge, and
    // left-side drags move the left edge. With a = 16/9 and a new width of 800, bottom becomes top
    // + 450.
    switch (edgeCode) {
        case 10:
        case 16:
            if (widthChanged)
                r.bottom = r.top + byWidth;
            else if (heightChanged)
                r.left = r.right - byHeight;
            break;
        case 13:
            if (widthChanged)
                r.top = r.bottom - byWidth;
            else if (heightChanged)
                r.left = r.right - byHeight;
            break;
        case 11:
        case 17:
        case 15:
            if (widthChanged)
                r.bottom = r.top + byWidth;
            else if (heightChanged)
                r.right = r.left + byHeight;
            break;
        case 14:
        case 12:
            if (widthChanged)
                r.top = r.bottom - byWidth;
            else if (heightChanged)
                r.right = r.left + byHeight;
            break;
        default:
            break;
    }
    return r;
}

// With a valid ratio, minTrack is ignored. A skin minimum height of 200 and a=1.5 give 300x200.
POINT MinTrackSize(POINT minTrack, SIZE skinMin, double a) {
    if (!(a > 0)) return minTrack;
    // The skin's minimum height with the video's own proportions, so a small window still
    // shows the whole picture without bars.
    return POINT{static_cast<LONG>(skinMin.cy * a), skinMin.cy};
}

// Movement of 2 pixels or more on either axis counts as a drag.
bool IsDragMove(int pressX, int pressY, int x, int y) { return std::abs(x - pressX) >= 2 || std::abs(y - pressY) >= 2; }

// The point must lie between the rect's sides inclusive, not below the bottom, and less than
// kBarBand above it.
bool InBottomBand(POINT pt, const RECT& rc) {
    return pt.x >= rc.left && pt.x <= rc.right && pt.y <= rc.bottom && rc.bottom - pt.y < kBarBand;
}

bool InTopBand(POINT pt, const RECT& rc) {
    return pt.x >= rc.left && pt.x <= rc.right && pt.y >= rc.top && pt.y - rc.top < kBarBand;
}

// Mode 2 switches to 1 and topmost; any other mode switches to 2 and not topmost.
TopMostChange ToggleTopMostMode(int mode) {
    if (mode == 2) return {1, TopMostZ::TopMost};
    return {2, TopMostZ::NotTopMost};
}

// Mode 1 is always topmost, mode 0 only while playing, and any other mode never.
TopMostZ TopMostForMode(int mode, bool playing) {
    if (mode == 1) return TopMostZ::TopMost;
    if (mode == 0 && playing) return TopMostZ::TopMost;
    return TopMostZ::NotTopMost;
}

// Pads each label with spaces so the hotkeys line up. With default width 200, space 4 and icon 20,
// avail is 176. Items measuring 150 and 180 give widest 180, so fixedWidth is 204 and the first
// item gets (180-150)/4 = 7 extra spaces. A zero space width adds no padding.
PadResult PadMenuLabels(const std::vector<PadItem>& items, int defaultWidth, int icoWidth,
                        const std::function<int(const std::wstring&)>& measure) {
    PadResult out;
    const int s = measure(L" ");
    const int avail = defaultWidth - s - icoWidth;
    std::vector<int> widths;
    int widest = avail;
    for (const PadItem& it : items) {
        int w = measure(it.measured.empty() ? it.label + L" " + it.hotKey : it.measured);
        widths.push_back(w);
        widest = std::max(widest, w);
    }
    if (widest > avail) out.fixedWidth = defaultWidth + (widest - avail);
    for (size_t i = 0; i < items.size(); ++i) {
        int n = s > 0 ? (widest - widths[i]) / s : 0;
        out.texts.push_back(items[i].label + L" " + std::wstring(static_cast<size_t>(std::max(n, 0)), L' ') +
                            items[i].hotKey);
    }
    return out;
}

std::wstring MenuHotKeyText(const HotKey& key) {
    std::wstring t = HotKeyToText(key.wVirtKey, key.wModifiers);
    // Every space is stripped from the hotkey text.
    t.erase(std::remove(t.begin(), t.end(), L' '), t.end());
    return t;
}

// Width floors at 158 and returns 0 unless widest+34 exceeds 192. 150 gives 0, while 170 gives
// 214.
int DynamicMenuWidth(int widestText) {
    int widest = std::max(158, widestText);
    return widest + 34 > 192 ? widest + 44 : 0;
}

// Names are cut to kMaxMenuLabel-1 wchar_t units plus an ellipsis, so the result is exactly the
// limit.
std::wstring MenuLabel(const std::wstring& name) {
    if (name.size() <= kMaxMenuLabel) return name;
    return name.substr(0, kMaxMenuLabel - 1) + L"…";
}

DWORD TransColor(int percent, DWORD rgb) {
    // Percent is clamped to 0..100 and scaled to the top byte: 60 gives 153.
    DWORD alpha = static_cast<DWORD>(std::clamp(percent, 0, 100) * 255 / 100);
    if (alpha == 0) alpha = 1;  // a fully transparent layer would stop taking the mouse
    return (alpha << 24) | (rgb & 0xFFFFFF);
}

// Inverts the caption setup's percent = (kMaxTransLevel - index) * 10, so 75 truncates to
// kMaxTransLevel - 7.
int TransIndex(int percent) { return kMaxTransLevel - percent / 10; }

// Splits on dots, and blank or non-numeric pieces read as 0. Because i runs to size, a trailing
// dot adds a 0 and an empty string gives {0}. Missing parts count as 0, so "1.2" equals "1.2.0",
// and "1.10" is newer than "1.9".
int CompareVersions(const std::wstring& a, const std::wstring& b) {
    auto parts = [](const std::wstring& v) {
        std::vector<long> out;
        size_t i = 0;
        while (i <= v.size()) {
            size_t dot = v.find(L'.', i);
            if (dot == std::wstring::npos) dot = v.size();
            std::wstring piece = Trim(v.substr(i, dot - i));
            out.push_back(piece.empty() ? 0 : std::wcstol(piece.c_str(), nullptr, 10));
            i = dot + 1;
        }
        return out;
    };
    std::vector<long> x = parts(a), y = parts(b);
    size_t n = std::max(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        long p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

bool ShouldOfferUpdate(const std::wstring& announced, const std::wstring& skipped, const std::wstring& own) {
    // The skipped version is compared as a string, so skipping "1.2" does not suppress "1.2.0".
    return !announced.empty() && announced != skipped && CompareVersions(announced, own) > 0;
}

}  // namespace overlay

// The program path is the first token, either quoted or up to the first blank; nothing after it
// gives "Self". An unclosed quote also gives "Self". Otherwise the tag follows " -s ". For
// "\"p.exe\" -s tray" the rest is " -s tray" and the tag is "tray". A missing switch, or a tag
// containing a dot, means a file was passed, so "FileAssoc" is returned.
std::wstring ParsePlaySource(const std::wstring& commandLine) {
    std::wstring line = overlay::Trim(commandLine);
    size_t restAt = std::wstring::npos;
    if (!line.empty() && line[0] == L'"') {
        size_t close = line.find(L'"', 1);
        if (close != std::wstring::npos) restAt = close + 1;
    } else {
        restAt = line.find_first_of(L" \t");
    }
    std::wstring rest = restAt == std::wstring::npos ? std::wstring() : line.substr(restAt);
    if (overlay::Trim(rest).empty()) return L"Self";
    size_t s = rest.find(L" -s ");
    if (s == std::wstring::npos) return L"FileAssoc";
    std::wstring tag = rest.substr(s + 4);
    if (!tag.empty() && tag.find(L'.') != std::wstring::npos) return L"FileAssoc";
    return tag;
}
