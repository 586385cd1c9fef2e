/*
 * Builds and runs the player's right-click menu. Init fills the loaded menu from the current
 * player state and adds one check row per subtitle and audio track. Track pops the menu up and
 * acts on the name of the chosen item. Track recognises "subtitle_N" and "audio_track_N" commands
 * only through the track counts that Init stores, so Init must run before each Track. Choices go
 * into g_SysConfig, several of them also into its ini file, and are applied through the main
 * window, its caption and its play panel, each of which may be absent.
 */
#include "player/main_window/rbutton_menu.h"

#include <algorithm>
#include <vector>

#include "platform/text/codepage.h"
#include "platform/windows/winuser.h"
#include "player/main_window/caption_wnd.h"
#include "player/main_window/main_menu.h"
#include "player/main_window/main_wnd.h"
#include "player/engine/media_types.h"
#include "player/main_window/overlay_logic.h"
#include "player/main_window/play_panel_wnd.h"
#include "player/settings/sys_config.h"
#include "skinui/container.h"

using namespace skinui;

namespace {

// g_pMainWnd may be null; each of these helpers then answers null or false instead of failing.
CPlayerCtrl* Ctrl() { return g_pMainWnd ? &g_pMainWnd->playerCtrl : nullptr; }
bool HasPlayer() { return Ctrl() && Ctrl()->HasPlayer(); }
bool StartedPlaying() { return g_pMainWnd && g_pMainWnd->bPlayingSeen != 0; }

std::wstring TrackLabel(const TrackInfo& t) { return overlay::MenuLabel(platform::WideFromUtf8(t.name)); }

std::wstring Numbered(const wchar_t* prefix, int i) { return prefix + std::to_wstring(i); }

// The level of a transparency item ("trans_playlist_80" gives 80), -1 for any other name. Only
// the play list has the 0 % level.
int TransLevel(const std::wstring& name, const std::wstring& prefix, bool withZero) {
    // rfind(prefix, 0) can only match at the start, so it is a prefix test; a suffix such as "85"
    // or "080" matches no level and gives -1.
    if (name.rfind(prefix, 0) != 0) return -1;
    const std::wstring level = name.substr(prefix.size());
    for (int p = 80; p >= (withZero ? 0 : 10); p -= 10)
        if (level == std::to_wstring(p)) return p;
    return -1;
}

void SetBkColorOf(CPaintManagerUI* pm, const wchar_t* name, DWORD argb) {
    // A missing paint manager or control makes this do nothing, so a window that is not built yet
    // is simply skipped.
    if (!pm) return;
    if (CControlUI* c = pm->FindControl(name)) c->SetBkColor(argb);
}

}  // namespace

// Appends a 25-pixel check row (spacer, 23x23 "ico" tick button, gap, "menu_label" text) and grows
// the submenu's fixed height to fit; a null submenu gives false.
bool CRButtonMenu::AddMenuCheckItem(const std::wstring& command, CMenuUI* submenu, const std::wstring& label) {
    if (!submenu) return false;
    // An empty submenu starts at 4 pixels, and that is what the padding test below checks. First
    // row: height 0 becomes 4, padding "3,2,2,0", then 29. Second row: it sees 29, gets "3,0,2,0",
    // and the height becomes 54.
    if (submenu->GetFixedHeight() == 0) submenu->SetFixedHeight(4);
    auto* item = new CMenuElementUI;
    item->SetFixedHeight(25);
    if (!command.empty()) item->SetAttribute(L"command", command.c_str());
    item->SetAttribute(L"padding", submenu->GetFixedHeight() < 25 ? L"3,2,2,0" : L"3,0,2,0");
    auto* row = new CHorizontalLayoutUI;
    auto* before = new CControlUI;
    before->SetFixedWidth(4);
    auto* box = new CVerticalLayoutUI;
    box->SetFixedWidth(23);
    box->SetFixedHeight(23);
    auto* ico = new CMenuButtonUI;
    ico->SetName(L"ico");
    ico->SetNormalImage(L"select.png");
    ico->SetHotImage(L"select_hover.png");
    ico->SetFixedWidth(23);
    ico->SetFixedHeight(23);
    box->Add(ico);
    auto* gap = new CControlUI;
    gap->SetFixedWidth(7);
    auto* text = new CLabelUI;
    text->SetName(L"menu_label");
    text->SetFont(0);
    text->SetText(label.c_str());
    row->Add(before);
    row->Add(box);
    row->Add(gap);
    row->Add(text);
    item->Add(row);
    submenu->SetFixedHeight(submenu->GetFixedHeight() + 25);
    return submenu->Add(item);
}

void CRButtonMenu::MeasureMenuItems(CMenuUI* submenu) {
    if (!submenu) return;
    int widest = 0;
    for (int i = 0; i < submenu->GetCount(); ++i)
        widest = std::max(widest, static_cast<int>(submenu->MeasureText(submenu->GetItemText(i).c_str()).cx));
    // A DynamicMenuWidth result of 0 leaves the submenu's width as it was.
    if (int w = overlay::DynamicMenuWidth(widest)) submenu->SetFixedWidth(w);
}

// Passes each submenu's rows to PadMenuGroups: item position, label, hotkey text from the
// configured hotkeys, and a fourth string set only for the URL item. The full-screen label follows
// the current state, which is why Init calls this each time.
void CRButtonMenu::PadMenuLabels() {
    const bool full = Ctrl() && Ctrl()->bFullScreen;
    const std::wstring fullLabel = full ? L"取消全屏" : L"全屏";
    auto key = [](int entry) { return overlay::MenuHotKeyText(g_SysConfig.g_HotKeys[entry]); };
    PadMenuGroups(*this, {
                             {L"major",
                              {{1, fullLabel, L"Ctrl+回车", L""}, {10, L"系统设置...", key(HK_Setting), L""}}},
                             {L"open",
                              {{0, L"打开文件...", key(HK_OpenFile), L""},
                               {1, L"打开URl...", key(HK_OpenUrl), L"打开URL... " + key(HK_OpenUrl)}}},
                             {L"topmost", {{1, L"总是最前", key(HK_TopMost), L""}}},
                         });
}

void CRButtonMenu::Init(HWND owner) {
    CWzMenu::Init(owner);
    const bool started = StartedPlaying();
    if (CMenuUI* major = FindMenuByName(L"major")) {
        const bool music = g_pMainWnd && IsMusicFile(g_pMainWnd->strCurrentPath.c_str());
        // Item 1, the full-screen row, is disabled when there is no player or when the file is
        // music.
        if (!HasPlayer() || music) major->SetEnabled(1, false);
        // These items stay disabled until bPlayingSeen is set.
        for (int pos : {6, 7, 9, 11}) major->SetEnabled(pos, started);
    }
    CheckOnly(FindMenuByName(L"topmost"), 3, g_SysConfig.nTopMostMode);
    CheckOnly(FindMenuByName(L"trans_playlist"), 9, g_SysConfig.nPlayListTransIdx);
    CheckOnly(FindMenuByName(L"trans_control"), 8, g_SysConfig.nCaptionPanelTransIdx);
    if (CMenuUI* frame = FindMenuByName(L"frame")) frame->SetItemCheck(0, g_SysConfig.bScalePlayWnd != 0);

    CPlayerCtrl* ctrl = Ctrl();
    CMenuUI* subtitle = FindMenuByName(L"subtitle");
    // Track lists are read only after playback has started; otherwise m_nSubtitleItems keeps its
    // earlier value and no rows are added.
    if (subtitle && started && ctrl) {
        std::vector<TrackInfo> subs;
        ctrl->RefreshSubtitleList(subs);
        // This is stored even if subtitle_sel is missing and no rows get added; Track matches
        // commands against this count.
        m_nSubtitleItems = static_cast<int>(subs.size());
        if (subs.empty()) {
            subtitle->SetEnabled(1, false);
            subtitle->SetEnabled(2, false);
        } else {
            // The tick, and what counts as chosen already, is the track libVLC really shows.
            g_SysConfig.nCurSubtitle = ctrl->GetCurrentSubtitle();
            // Item 2 is enabled only while subtitles are not hidden.
            subtitle->SetEnabled(2, !g_SysConfig.bHideSubtitle);
            CMenuUI* sel = FindMenuByName(L"subtitle_sel");
            for (int i = 0; i < m_nSubtitleItems; ++i) {
                AddMenuCheckItem(Numbered(L"subtitle_", i), sel, TrackLabel(subs[static_cast<size_t>(i)]));
                // Each new row starts unticked; the tick is placed only once the labels are final.
                if (sel) sel->SetItemCheck(i, false);
            }
            if (sel) {
                // A row with a loaded subtitle file shows that file's name instead of the track
                // name; positions outside the list are ignored.
                for (const auto& [pos, file] : g_SysConfig.mapSubtitleFile)
                    if (pos >= 0 && pos < m_nSubtitleItems) sel->SetItemText(pos, overlay::MenuLabel(file).c_str());
                // Hidden subtitles leave every row unticked, and an out-of-range index such as -1
                // ticks none.
                if (g_SysConfig.nCurSubtitle >= 0 && g_SysConfig.nCurSubtitle < m_nSubtitleItems)
                    sel->SetItemCheck(g_SysConfig.nCurSubtitle, !g_SysConfig.bHideSubtitle);
                MeasureMenuItems(sel);
            }
        }
    }
    CMenuUI* audio = FindMenuByName(L"audio_track");
    if (audio && started && ctrl) {
        std::vector<TrackInfo> tracks;
        ctrl->RefreshAudioTrackList(tracks);
        m_nAudioItems = static_cast<int>(tracks.size());
        if (tracks.empty()) {
            // With no audio track, major item 6 is disabled again, although the loop above had
            // just enabled it.
            if (CMenuUI* major = FindMenuByName(L"major")) major->SetEnabled(6, false);
        } else if (tracks.size() == 1) {
            AddMenuCheckItem(L"audio_track_0", audio, L"默认音频流");
            audio->SetItemCheck(0, true);
        } else {
            for (int i = 0; i < m_nAudioItems; ++i) {
                AddMenuCheckItem(Numbered(L"audio_track_", i), audio, TrackLabel(tracks[static_cast<size_t>(i)]));
                audio->SetItemCheck(i, false);
            }
            // The ticked audio row comes from the stored config, not from the player as the
            // subtitle index does.
            if (g_SysConfig.nCurAudioTrack >= 0 && g_SysConfig.nCurAudioTrack < m_nAudioItems)
                audio->SetItemCheck(g_SysConfig.nCurAudioTrack, true);
            MeasureMenuItems(audio);
        }
    }
    PadMenuLabels();
}

// Pops the menu at x, y, acts on the chosen item and returns its name; no choice (empty or "null")
// comes back as "null".
std::wstring CRButtonMenu::Track(int x, int y) {
    std::wstring name = TrackPopupMenu(x, y);
    if (name.empty() || name == L"null") return L"null";
    // Track rows are matched by rebuilding each name from the counts Init stored. Picking the
    // current track again returns the name without calling the player.
    for (int i = 0; i < m_nSubtitleItems; ++i) {
        if (name == Numbered(L"subtitle_", i)) {
            if (i != g_SysConfig.nCurSubtitle) SelectSubtitle(i);
            return name;
        }
    }
    for (int j = 0; j < m_nAudioItems; ++j) {
        if (name == Numbered(L"audio_track_", j)) {
            if (j != g_SysConfig.nCurAudioTrack) SelectAudioTrack(j);
            return name;
        }
    }
    CMorvaneWnd* main = g_pMainWnd;
    // Without a main window only track choices take effect, but the name is still returned.
    if (!main) return name;
    // Opening a file and showing the URL box are posted rather than called, so they run from the
    // message queue after this returns. The URL box goes to the caption window and is skipped when
    // there is none.
    if (name == L"open_file") {
        ::PostMessageW(main->GetHWND(), WM_PLAYER_OPEN_FILE, 0, 0);
    } else if (name == L"open_url") {
        if (main->pCaption) ::PostMessageW(main->pCaption->GetHWND(), WM_PLAYER_SHOW_OPEN_URL, 0, 0);
    } else if (name == L"setting") {
        main->ShowSettingWnd();
    } else if (TopMostChoice(name)) {
    } else if (name == L"fullscreen") {
        main->SetFullScreen(!main->playerCtrl.bFullScreen);
    } else if (name == L"fileinfo") {
        main->ShowFileInfo(main->ListCurrentPath());
    } else if (name == L"video_auto_size") {
        ToggleScalePlayWnd();
    } else if (name == L"hide_subtitle") {
        ToggleHideSubtitle();
    } else if (name == L"manual_load_subtitle") {
        main->LoadSubtitleByDialog();
    } else if (name == L"snap_shot") {
        main->TakeSnapshot();
    } else if (int p = TransLevel(name, L"trans_playlist_", true); p >= 0) {
        SetPlayListTransparency(p);
    } else if (int q = TransLevel(name, L"trans_control_", false); q >= 0) {
        SetControlTransparency(q);
    }
    return name;
}

// The choice is stored and the hide flag cleared before the player is asked, so both stay even
// when SetSubtitle returns false.
void CRButtonMenu::SelectSubtitle(int position) {
    g_SysConfig.nCurSubtitle = position;
    g_SysConfig.bHideSubtitle = 0;
    CPlayerCtrl* ctrl = Ctrl();
    // The notice tells what libVLC did, so it comes only when the track was taken.
    if (ctrl && ctrl->SetSubtitle(position) && g_pMainWnd) g_pMainWnd->ShowTip(L"已加载字幕");
}

// As with subtitles, the index is stored whatever SetAudioTrack returns; only the tip depends on
// its success.
void CRButtonMenu::SelectAudioTrack(int position) {
    g_SysConfig.nCurAudioTrack = position;
    CPlayerCtrl* ctrl = Ctrl();
    if (ctrl && ctrl->SetAudioTrack(position) && g_pMainWnd) g_pMainWnd->ShowTip(L"已切换音轨");
}

void CRButtonMenu::ToggleHideSubtitle() {
    // Setting -1 makes any later pick differ from the current index, so Track calls SelectSubtitle
    // even for the track shown before hiding.
    g_SysConfig.nCurSubtitle = -1;
    g_SysConfig.bHideSubtitle = !g_SysConfig.bHideSubtitle;
    // Only hiding calls the player and shows a tip; showing again just clears the flag.
    if (g_SysConfig.bHideSubtitle) {
        if (CPlayerCtrl* ctrl = Ctrl()) ctrl->HideSubtitles(true);
        if (g_pMainWnd) g_pMainWnd->ShowTip(L"字幕已关闭");
    }
}

void CRButtonMenu::ToggleScalePlayWnd() {
    g_SysConfig.bScalePlayWnd = !g_SysConfig.bScalePlayWnd;
    g_SysConfig.iniConfig.WriteInt(L"Global", L"bScalePlayWnd", g_SysConfig.bScalePlayWnd);
    // The window is fitted to the video only when scaling is switched on; switching it off keeps
    // the current size.
    if (g_SysConfig.bScalePlayWnd && g_pMainWnd) g_pMainWnd->FitWindowToVideo();
}

// Colours "ctnPlaylist" from the percent, then stores and writes TransIndex(percent), which Init
// hands to CheckOnly for the tick. The setting is stored even without a main window.
void CRButtonMenu::SetPlayListTransparency(int percent) {
    if (g_pMainWnd) SetBkColorOf(g_pMainWnd->PlayListPaintManager(), L"ctnPlaylist",
                                 overlay::TransColor(percent, overlay::kPlayListTransRgb));
    g_SysConfig.nPlayListTransIdx = overlay::TransIndex(percent);
    g_SysConfig.iniConfig.WriteInt(L"Global", L"nPlayListTransIdx", g_SysConfig.nPlayListTransIdx);
}

void CRButtonMenu::SetControlTransparency(int percent) {
    if (g_pMainWnd) {
        CPaintManagerUI* panel = g_pMainWnd->pPlayPanel ? g_pMainWnd->pPlayPanel->GetPaintManager() : nullptr;
        // Both play-panel layouts share the play-list RGB; only the caption uses its own colour.
        const DWORD panelColor = overlay::TransColor(percent, overlay::kPlayListTransRgb);
        SetBkColorOf(panel, L"PlayPanelVerLay", panelColor);
        SetBkColorOf(panel, L"PlayPanelBtnLay", panelColor);
        SetBkColorOf(g_pMainWnd->pCaption ? g_pMainWnd->pCaption->GetPaintManager() : nullptr, L"CaptionVerLay",
                     overlay::TransColor(percent, overlay::kCaptionTransRgb));
    }
    g_SysConfig.nCaptionPanelTransIdx = overlay::TransIndex(percent);
    g_SysConfig.iniConfig.WriteInt(L"Global", L"nCaptionPanelTransIdx", g_SysConfig.nCaptionPanelTransIdx);
}
