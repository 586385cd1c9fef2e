// A skin window built from the skin resource under Xvfb: it opens at its layout's size, paints,
// takes real clicks and keys and sends the notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "player/skin_window/xml_wnd.h"
#include "skin_x.h"

using namespace skinui;
using skinx::Xdo;
using testsupport::PumpFor;
using testsupport::PumpUntil;

namespace {

// A skin window laid out by SkinDemo.xml that records each notification as a (type, sender name)
// pair in arrival order, so the tests can ask whether a notification came and compare sequences of
// them.
class DemoWnd : public CWzXMLWnd {
public:
    DemoWnd() : CWzXMLWnd(L"SkinDemo.xml") {}
    // Logs first, then hands the message to the base class so the window's own handling still
    // runs; a notification without a sender is logged with an empty name.
    void Notify(TNotifyUI& msg) override {
        log.emplace_back(msg.sType, msg.pSender ? msg.pSender->GetName() : CDuiString());
        WindowImplBase::Notify(msg);
    }
    // The base runs first, and only then is the flag set; tests poll it to know the window is
    // gone, after which GetHWND is expected to be null.
    void OnFinalMessage(HWND h) override {
        WindowImplBase::OnFinalMessage(h);
        destroyed = true;
    }
    CControlUI* Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }
    // Looks through the whole log, so it tells only that a pair arrived, not when or how often.
    bool Saw(const wchar_t* type, const wchar_t* name) const {
        for (auto& [t, n] : log)
            if (t == type && n == name) return true;
        return false;
    }
    // Tests clear it before an action so that earlier notifications, such as "windowinit", cannot
    // satisfy a check.
    std::vector<std::pair<CDuiString, CDuiString>> log;
    bool destroyed = false;
};

class SkinWindowX : public skinx::SkinX {
protected:
    // Width and height of 0 leave the size to the layout (480 by 320, as the first test checks);
    // the window is placed at screen (100, 80), which every screen coordinate below builds on.
    // Waiting until it is shown keeps xdotool input and pixel reads from running ahead of the
    // window.
    void Open() {
        ASSERT_NE(wnd.Create(nullptr, L"SkinDemo", WS_POPUP | WS_VISIBLE, 0, 100, 80, 0, 0), nullptr)
            << CDuiString(GetLastErrorMessage()).ToUtf8();
        WaitShown(wnd.GetHWND());
    }
    // The close-button test destroys the window itself, leaving GetHWND null, so only a window
    // still open is destroyed here before the base class tears down.
    void TearDown() override {
        if (wnd.GetHWND()) DestroyWindow(wnd.GetHWND());
        SkinX::TearDown();
    }
    DemoWnd wnd;
};

}  // namespace

TEST_F(SkinWindowX, OpensAtLayoutSizeAndPaints) {
    Open();
    RECT rc;
    GetWindowRect(wnd.GetHWND(), &rc);
    EXPECT_EQ(rc.right - rc.left, 480);
    EXPECT_EQ(rc.bottom - rc.top, 320);
    wchar_t cls[32] = {};
    GetClassNameW(wnd.GetHWND(), cls, 32);
    EXPECT_STREQ(cls, L"WZBaseGui");
    EXPECT_TRUE(wnd.Saw(L"windowinit", L"demo_root"));
    // The caption's background and the body's, as painted into the real window.
    ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(100 + 300, 80 + 10) == 0x3C8CE6; }, 20000));
    EXPECT_EQ(ScreenPixel(100 + 400, 80 + 300), 0x2B2B2Bu);
}

TEST_F(SkinWindowX, ClicksOnButtonsOptionsAndCheckBoxes) {
    Open();
    wnd.log.clear();
    Click(wnd.GetHWND(), wnd.Find(L"demo_button"));
    ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"click", L"demo_button"); }));
    Click(wnd.GetHWND(), wnd.Find(L"demo_opt2"));
    ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"selectchanged", L"demo_opt2"); }));
    auto* opt1 = static_cast<COptionUI*>(wnd.Find(L"demo_opt1")->GetInterface(L"Option"));
    auto* opt2 = static_cast<COptionUI*>(wnd.Find(L"demo_opt2")->GetInterface(L"Option"));
    EXPECT_FALSE(opt1->IsSelected());
    EXPECT_TRUE(opt2->IsSelected());
    Click(wnd.GetHWND(), wnd.Find(L"demo_check"));
    ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"selectchanged", L"demo_check"); }));
    // "click" comes before "selectchanged"; the option that lost the group's selection reports too.
    std::vector<std::pair<CDuiString, CDuiString>> want = {
        {L"click", L"demo_button"},         {L"click", L"demo_opt2"}, {L"selectchanged", L"demo_opt1"},
        {L"selectchanged", L"demo_opt2"},   {L"click", L"demo_check"}, {L"selectchanged", L"demo_check"}};
    // Log entries of any other type are dropped, so only clicks and selection changes are compared
    // in order.
    std::vector<std::pair<CDuiString, CDuiString>> got;
    for (auto& e : wnd.log)
        if (e.first == L"click" || e.first == L"selectchanged") got.push_back(e);
    EXPECT_EQ(got, want);
    // A right click on a control with menu="true" sends "menu".
    Click(wnd.GetHWND(), wnd.Find(L"demo_button"), 3);
    ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"menu", L"demo_button"); }));
}

TEST_F(SkinWindowX, KeysReachTheFocusedEditAndHotKey) {
    Open();
    // The window is made foreground so the keys xdotool types reach it.
    SetForegroundWindow(wnd.GetHWND());
    auto* edit = static_cast<CEditUI*>(wnd.Find(L"demo_edit")->GetInterface(L"Edit"));
    Click(wnd.GetHWND(), edit);
    ASSERT_TRUE(PumpUntil([&] { return edit->IsFocused(); }));
    // With all the text selected, the typed "ab" replaces it and the edit holds exactly "ab".
    edit->SetSelAll();
    wnd.log.clear();
    Xdo("type --delay 30 ab");
    Xdo("key Return");
    ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"return", L"demo_edit"); }));
    EXPECT_EQ(edit->GetText(), L"ab");
    EXPECT_TRUE(wnd.Saw(L"textchanged", L"demo_edit"));

    auto* hot = static_cast<CHotKeyUI*>(wnd.Find(L"demo_hotkey")->GetInterface(L"HotKey"));
    Click(wnd.GetHWND(), hot);
    ASSERT_TRUE(PumpUntil([&] { return hot->IsFocused(); }));
    Xdo("key ctrl+shift+p");
    ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"textchanged", L"demo_hotkey"); }));
    WORD vk = 0, mods = 0;
    hot->GetHotKey(vk, mods);
    EXPECT_EQ(vk, 'P');
    EXPECT_EQ(mods, HOTKEYF_CONTROL | HOTKEYF_SHIFT);
}

TEST_F(SkinWindowX, SliderDragSendsValueChangedAndCloseButtonCloses) {
    Open();
    auto* slider = static_cast<CSliderUI*>(wnd.Find(L"demo_slider")->GetInterface(L"Slider"));
    RECT rc = slider->GetPos();
    // The press is 20 pixels inside the left end and the release 2 pixels short of the right end,
    // far enough to put the slider at its top value of 100.
    POINT left{rc.left + 20, (rc.top + rc.bottom) / 2}, right{rc.right - 2, left.y};
    ClientToScreen(wnd.GetHWND(), &left);
    ClientToScreen(wnd.GetHWND(), &right);
    wnd.log.clear();
    Drag({left, right});
    ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"buttonup", L"demo_slider"); }));
    EXPECT_TRUE(wnd.Saw(L"valuechanged", L"demo_slider"));
    EXPECT_EQ(slider->GetValue(), 100);

    Click(wnd.GetHWND(), wnd.Find(L"closebtn"));
    ASSERT_TRUE(PumpUntil([&] { return wnd.destroyed; }));
    EXPECT_EQ(wnd.GetHWND(), nullptr);
}

TEST_F(SkinWindowX, CaptionAreaDragsTheWindow) {
    Open();
    // The press at (200, 90) is in the caption; the pointer ends 60 right and 50 down, so the
    // window moves from (100, 80) to (160, 130).
    Drag({{200, 90}, {240, 120}, {260, 140}});
    ASSERT_TRUE(PumpUntil([&] {
        RECT r;
        GetWindowRect(wnd.GetHWND(), &r);
        return r.left == 160 && r.top == 130;
    }));
}

TEST_F(SkinWindowX, ComboDropsDownAndTakesTheClickedRow) {
    Open();
    auto* combo = static_cast<CComboUI*>(wnd.Find(L"demo_combo")->GetInterface(L"Combo"));
    ASSERT_NE(combo, nullptr);
    auto drop = [&] {
        HWND h = FindWindowW(L"SkinComboDrop", nullptr);
        return h && Viewable(h) ? h : nullptr;
    };
    RECT dropRect{};
    {
        // Returns false until the drop window exists and is viewable, then moves to and clicks the
        // third row once and returns true.
        skinx::Step step([&] {
            HWND h = drop();
            if (!h) return false;
            GetWindowRect(h, &dropRect);
            // The middle of the last of the three rows, inside a one-pixel frame.
            int rows = dropRect.bottom - dropRect.top - 2;
            Xdo("mousemove " + std::to_string(dropRect.left + 20) + " " + std::to_string(dropRect.top + 1 + rows * 5 / 6) +
                " sleep 0.1 click 1");
            return true;
        });
        wnd.log.clear();
        Click(wnd.GetHWND(), combo);
        ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"itemselect", L"demo_combo"); }));
    }
    // The third row, clicked above, is ".png".
    EXPECT_EQ(combo->GetText(), L".png");
    // Below the combo, as wide as it, no higher than its drop box height; gone once chosen.
    RECT rc = combo->GetPos();
    POINT below{rc.left, rc.bottom};
    ClientToScreen(wnd.GetHWND(), &below);
    EXPECT_EQ(dropRect.left, below.x);
    EXPECT_EQ(dropRect.top, below.y);
    EXPECT_EQ(dropRect.right - dropRect.left, rc.right - rc.left);
    EXPECT_LE(dropRect.bottom - dropRect.top, 80);
    EXPECT_TRUE(PumpUntil([&] { return FindWindowW(L"SkinComboDrop", nullptr) == nullptr; }));

    // Keys in the open list, once it has the keyboard; Esc closes it without a change.
    {
        skinx::Step step([&] {
            HWND h = drop();
            if (!h || !HasKeyboard(h)) return false;
            // Up from ".png" goes to ".jpg", and Return takes it.
            Xdo("key Up key Return");
            return true;
        });
        wnd.log.clear();
        Click(wnd.GetHWND(), combo);
        ASSERT_TRUE(PumpUntil([&] { return wnd.Saw(L"itemselect", L"demo_combo"); }));
    }
    EXPECT_EQ(combo->GetText(), L".jpg");
    {
        skinx::Step step([&] {
            HWND h = drop();
            if (!h || !HasKeyboard(h)) return false;
            // Down moves the highlight, and Escape then closes the list without taking it.
            Xdo("key Down key Escape");
            return true;
        });
        wnd.log.clear();
        Click(wnd.GetHWND(), combo);
        // step.Done() makes sure the keys were sent before the closed list counts as the end.
        ASSERT_TRUE(PumpUntil([&] { return step.Done() && !drop(); }));
    }
    // The extra pumping gives a late "itemselect" a chance to arrive before its absence is
    // checked.
    PumpFor(100);
    EXPECT_FALSE(wnd.Saw(L"itemselect", L"demo_combo"));
    EXPECT_EQ(combo->GetText(), L".jpg");
}

TEST_F(SkinWindowX, DemonstrationWindowLooksRight) {
    Open();
    // Shows a chosen item in the combo so the screenshot has text in it.
    static_cast<CComboUI*>(wnd.Find(L"demo_combo")->GetInterface(L"Combo"))->SelectItem(1, false, false);
    PumpFor(200);
    RECT win;
    GetWindowRect(wnd.GetHWND(), &win);
    std::string shot = std::string(::testing::TempDir()) + "skin_demo_window.png";
    SaveScreen(win, shot);
    // A non-negative offset counts from the control's left or top edge, a negative one from its
    // right or bottom; (10, -10) on demo_root is 10 in from the left and 10 above the bottom.
    // Control positions are offset by the window's screen origin.
    auto at = [&](const wchar_t* name, int dx, int dy) {
        RECT rc = wnd.Find(name)->GetPos();
        return ScreenPixel(win.left + (dx >= 0 ? rc.left + dx : rc.right + dx), win.top + (dy >= 0 ? rc.top + dy : rc.bottom + dy));
    };
    SCOPED_TRACE("screenshot: " + shot);
    EXPECT_EQ(at(L"demo_caption", 200, 4), 0x3C8CE6u);  // caption colour
    EXPECT_EQ(at(L"demo_root", 10, -10), 0x2B2B2Bu);    // body colour
    // The slider: its fore colour left of the thumb at 40 %, its back colour to the right.
    EXPECT_EQ(at(L"demo_slider", 10, 8), 0x3C8CE6u);
    EXPECT_EQ(at(L"demo_slider", -10, 8), 0x555555u);
    // The blue button's image cell, away from its text; the edit's white field inside its border.
    EXPECT_NE(at(L"demo_button", 4, 14), 0x2B2B2Bu);
    EXPECT_EQ(at(L"demo_edit", 0, 10), 0xC8C8C8u);
    EXPECT_EQ(at(L"demo_edit", -3, 10), 0xFFFFFFu);
    // Texts are drawn: the title and the long label hold pixels of their text colour.
    auto inked = [&](const wchar_t* name, uint32_t colour) {
        RECT rc = wnd.Find(name)->GetPos();
        int n = 0;
        for (int y = rc.top; y < rc.bottom; y += 1)
            for (int x = rc.left; x < std::min<LONG>(rc.right, rc.left + 200); x += 1)
                n += ScreenPixel(win.left + x, win.top + y) == colour;
        return n;
    };
    EXPECT_GT(inked(L"demo_title", 0xFFFFFF), 20);
    EXPECT_GT(inked(L"demo_label", 0xFFFFFF), 20);
    if (!HasFailure()) std::remove(shot.c_str());  // kept only to look at a failure
}

TEST_F(SkinWindowX, ControlToolTipsShowWhileHovered) {
    Open();
    POINT play = skinx::CentreOf(wnd.GetHWND(), wnd.Find(L"demo_play"));
    // The pointer first stops 3 pixels left of the centre and then moves onto it, so the tip's
    // control sees movement while hovered.
    Xdo("mousemove " + skinx::At(POINT{play.x - 3, play.y}));
    PumpFor(60);
    Xdo("mousemove " + skinx::At(play));
    ASSERT_TRUE(PumpUntil([&] { return GetControlToolTip() && GetControlToolTip()->IsShown(); }));
    EXPECT_EQ(GetControlToolTip()->GetText(), L"播放");
    RECT tip;
    GetWindowRect(GetControlToolTip()->GetHWND(), &tip);
    // The tip must sit below the pointer and start within 20 pixels of it horizontally.
    EXPECT_GT(tip.top, play.y);  // below the pointer
    EXPECT_NEAR(tip.left, play.x, 20);
    // A control without a tip hides it.
    Xdo("mousemove " + skinx::At(skinx::CentreOf(wnd.GetHWND(), wnd.Find(L"demo_label"))));
    ASSERT_TRUE(PumpUntil([&] { return !GetControlToolTip()->IsShown(); }));
}

TEST_F(SkinWindowX, ProgressTipKeepsOneSizeUntilHidden) {
    Open();
    // The tip's size is read once after creation; both texts, the second one longer, must show at
    // that same size and at the given left edge.
    CWzPlayProgressToolTip tip;
    ASSERT_NE(tip.Create(wnd.GetHWND(), L"WzToolTip", 0, 0), nullptr);
    SIZE size = tip.GetSize();
    EXPECT_GT(size.cx, 20);
    EXPECT_GT(size.cy, 10);
    for (const wchar_t* text : {L"01:05", L"1:02:05"}) {
        tip.Show(text, 300, 200);
        ASSERT_TRUE(PumpUntil([&] { return tip.IsShown(); }));
        RECT rc;
        GetWindowRect(tip.GetHWND(), &rc);
        EXPECT_EQ(rc.right - rc.left, size.cx) << CDuiString(text).ToUtf8();
        EXPECT_EQ(rc.bottom - rc.top, size.cy);
        EXPECT_EQ(rc.left, 300);
    }
    PumpFor(300);
    EXPECT_TRUE(tip.IsShown());  // no show time of its own
    tip.Hide();
    EXPECT_FALSE(tip.IsShown());
}

TEST_F(SkinWindowX, SizeBoxEdgesSizeTheWindowWithinItsMinimum) {
    Open();
    // The right edge (the layout's size box is 4 pixels) dragged out, then far in.
    Drag({{578, 240}, {610, 240}, {640, 240}});
    ASSERT_TRUE(PumpUntil([&] {
        RECT r;
        GetWindowRect(wnd.GetHWND(), &r);
        return r.right - r.left == 480 + 62;
    }));
    // The layout follows the new size.
    EXPECT_TRUE(PumpUntil([&] { return wnd.Find(L"demo_root")->GetWidth() == 542; }));
    // Dragging in to 200 would make the window 100 wide, so it stops at the layout's minimum width
    // of 320.
    Drag({{640, 240}, {300, 240}, {200, 240}});
    ASSERT_TRUE(PumpUntil([&] {
        RECT r;
        GetWindowRect(wnd.GetHWND(), &r);
        return r.right - r.left == 320;  // "mininfo"
    }));
}
