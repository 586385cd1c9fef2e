// The current record and the moves through the list for each play order.
#include <ctime>
#include <random>

#include "common/convert.h"
#include "platform/kernel/files.h"
#include "player/engine/media_logic.h"
#include "player/engine/media_types.h"
#include "player/play_list/play_list_wnd.h"
#include "player/settings/sys_config.h"

using namespace skinui;

namespace {

bool FileExists(const std::wstring& path) { return !path.empty() && PathFileExistsW(path.c_str()); }

bool IsAddress(const std::wstring& path) { return media_logic::IsLocation(WideToUtf8(path)); }

bool IsHeader(CPlayListUI* list, int index) {
    CControlUI* c = list->GetItemAt(index);
    auto* node = c ? static_cast<CTreeNodeUI*>(c->GetInterface(L"TreeNode")) : nullptr;
    return node && node->IsGroupNode();
}

}  // namespace

// Replaces the selection, scrolls the row into view and raises the selection event; through
// CPlayListUI::SelectItem it also clears the flag that rows still to come are selected.
void CPlayListWnd::SelectRow(int index) {
    if (m_pList) m_pList->SelectItem(index, false, true, true);
}

// An address never counts as missing; a local path counts as missing when it is empty or absent on
// disk.
bool IsMissingFile(const std::wstring& path) { return !IsAddress(path) && !FileExists(path); }

// While a play waits for the list's read, the path it waits with wins over the current record, so
// callers see the file that is playing before its record exists.
std::wstring CPlayListWnd::GetCurrentPath() const {
    if (m_bCurrentAwaited) return m_strAwaitedCurrent;
    return m_pCurMedia ? m_pCurMedia->strFilePath : L"";
}

// Two steps: the old current record is marked finished (state 2, played, invalid if its file is
// gone or it failed), then the record for path becomes current with the given state and is saved
// under CurPlay.
void CPlayListWnd::SetCurrentItem(const std::wstring& path, int state) {
    // A play does not wait for a long list's read: its record (or its add) follows it.
    if (m_bReadAwaited) {
        m_strAwaitedCurrent = path;
        m_bCurrentAwaited = true;
        // Re-entered with the same arguments once the read completes; until then only the awaited
        // path is known.
        return AfterRead([this, path, state] { SetCurrentItem(path, state); });
    }
    if (!m_pList) return;
    // At most one add: a file that cannot be listed ends the call rather than looping.
    for (int pass = 0; pass < 2; ++pass) {
        if (m_pCurMedia) {
            // State 2 is what GetLook draws with no state icon; bPlayed gives the played title
            // colour.
            m_pCurMedia->nPlayState = 2;
            m_pCurMedia->bPlayed = true;
            if (IsMissingFile(m_pCurMedia->strFilePath) || m_pCurMedia->bError) m_pCurMedia->bInvalid = true;
            if (CPlayListItemUI* row = m_pList->FindItemUI(m_pCurMedia)) row->Refresh();
        }
        CPlayListItemUI* row = m_pList->FindItemUIByPath(path);
        if (!row) {
            // A record of the loaded list whose row is still to come: current now, shown when it comes.
            if (_tagMediaInfo* waiting = PendingRecord(path)) {
                waiting->nPlayState = state;
                m_pCurMedia = waiting;
                m_strCurPlay = path;
                g_SysConfig.iniPlayList.WriteString(L"CurPlay", L"strFilePath", path.c_str());
                return;
            }
            // An address is listed as it plays, as a media file is.
            if (pass == 0 && (IsAddress(path) || (IsVideoFile(path.c_str()) && FileExists(path)))) {
                AddFile(path);
                state = 0;
                continue;
            }
            return;
        }
        _tagMediaInfo* r = row->GetItemData();
        if (!r) return;
        r->nPlayState = state;
        row->Refresh();
        m_pCurMedia = r;
        m_strCurPlay = path;
        g_SysConfig.iniPlayList.WriteString(L"CurPlay", L"strFilePath", path.c_str());
        return;
    }
}

// The path comes from GetCurrentPath, so an awaited current with no record yet is dropped
// silently.
void CPlayListWnd::SetCurrentItemProgress(std::int64_t seconds, int permille) {
    // No wait for the list's read: until it is done there is no current record.
    std::wstring path = GetCurrentPath();
    if (path.empty() || !m_pList) return;
    _tagMediaInfo* r = FindRecord(path);
    if (!r) return;
    r->nPlayTime = seconds;
    r->nPlayPos = permille;
}

// True when there is no list or the path is not known at all. A shown row is last only if it has
// the last index and the list is not still filling; a pending record is last only if it is the
// back of m_pending.
bool CPlayListWnd::IsLastItem(const std::wstring& path) const {
    if (!m_pList) return true;
    if (m_bReadAwaited) return false;  // records may come after it
    if (CPlayListItemUI* row = m_pList->FindItemUIByPath(path))
        return m_pList->GetItemIndex(row) == m_pList->GetCount() - 1 && !IsFilling();
    if (_tagMediaInfo* waiting = PendingRecord(path)) return waiting == m_pending.back();
    return true;
}

CPlayListItemUI* CPlayListWnd::CurrentRow() const { return m_pCurMedia ? m_pList->FindItemUI(m_pCurMedia) : nullptr; }

// The current record's place in m_pending, or -1 when there is no current record or it already has
// a row.
std::ptrdiff_t CPlayListWnd::CurrentPlaceToCome() const {
    return m_pCurMedia && !CurrentRow() ? PlaceToCome(m_pCurMedia) : -1;
}

// A leading header is skipped on the assumption that index 1 is its first row; with no shown rows,
// the first pending record is used.
std::wstring CPlayListWnd::FirstFileName() const {
    if (m_pList->GetCount() > 0) {
        CPlayListItemUI* row = m_pList->GetItemUIAt(IsHeader(m_pList, 0) ? 1 : 0);
        return row && row->GetItemData() ? row->GetItemData()->strFileName : std::wstring();
    }
    return m_pending.empty() ? std::wstring() : m_pending.front()->strFileName;
}

// Only sequential and loop orders predict a name. Example: current pending at place 2 of 5 gives
// place 3's name; at place 4, loop gives FirstFileName and sequential gives "".
std::wstring CPlayListWnd::GetNextName() {
    EnsureLoaded();
    if (!m_pList || !m_pCurMedia) return L"";
    int order = g_SysConfig.nPlayOrder;
    if (order != PlayOrderSequential && order != PlayOrderLoop) return L"";
    const std::ptrdiff_t toCome = CurrentPlaceToCome();
    if (toCome >= 0) {
        if (static_cast<std::size_t>(toCome) + 1 < m_pending.size()) return m_pending[static_cast<std::size_t>(toCome) + 1]->strFileName;
        return order == PlayOrderLoop ? FirstFileName() : L"";
    }
    CPlayListItemUI* cur = CurrentRow();
    if (!cur) return L"";
    int n = m_pList->GetItemIndex(cur) + 1;
    // A header just after the current row is stepped over once, so the name is that group's first
    // row.
    if (n < m_pList->GetCount() && IsHeader(m_pList, n)) ++n;
    if (n < m_pList->GetCount()) {
        CPlayListItemUI* row = m_pList->GetItemUIAt(n);
        return row && row->GetItemData() ? row->GetItemData()->strFileName : std::wstring();
    }
    // Past the last shown row, the first pending record comes next in both orders.
    if (!m_pending.empty()) return m_pending.front()->strFileName;
    return order == PlayOrderLoop ? FirstFileName() : L"";
}

void CPlayListWnd::PlaySelected() {
    EnsureLoaded();
    if (!m_pList) return;
    int i = m_pList->GetCurSel();
    CControlUI* target = m_pList->GetItemAt(i);
    if (!target) return;
    auto* node = static_cast<CTreeNodeUI*>(target->GetInterface(L"TreeNode"));
    // A selected header with children plays its first child, which directly follows it.
    if (node && node->IsGroupNode() && node->IsHasChild()) {
        ++i;
        node = static_cast<CTreeNodeUI*>(m_pList->GetItemAt(i)->GetInterface(L"TreeNode"));
    }
    CPlayListItemUI* row = node && !node->IsGroupNode() ? static_cast<CPlayListItemUI*>(node) : nullptr;
    if (_tagMediaInfo* r = row ? row->GetItemData() : nullptr) {
        // Validity is worked out again just before the play, so a file that vanished since listing
        // is marked.
        r->bInvalid = IsMissingFile(r->strFilePath) || r->bError;
        std::wstring path = r->strFilePath;
        if (m_pOwner) m_pOwner->PlayFile(path);
        // Playing may have changed the rows; find the record's row again.
        if (CPlayListItemUI* again = m_pList->FindItemUIByPath(path)) {
            again->Refresh();
            if (CTreeNodeUI* header = again->GetParentNode()) header->Expand(true);
        }
    }
    // Next stays enabled unless index i is the last, or while the list is still filling.
    if (m_pOwner) m_pOwner->EnablePlayNext(i != m_pList->GetCount() - 1 || IsFilling());
}

// place must index m_pending.
void CPlayListWnd::PlayRecordToCome(std::size_t place) {
    _tagMediaInfo* r = m_pending[place];
    // The selection goes to it: its row is selected when it comes, unless a row is chosen first;
    // and its group opens, as a played row's does.
    m_pList->SelectItem(-1, false, false, false);
    m_strLoadCurPlay = r->strFilePath;
    // Every pending record in the same group is made visible, so the group shows as opened when
    // its rows arrive.
    if (!r->strGroup.empty())
        for (_tagMediaInfo* mate : m_pending)
            if (mate->strGroup == r->strGroup) mate->bVisible = true;
    r->bInvalid = IsMissingFile(r->strFilePath) || r->bError;
    const std::wstring path = r->strFilePath;
    if (m_pOwner) m_pOwner->PlayFile(path);
    if (m_pOwner) m_pOwner->EnablePlayNext(!IsLastItem(path));
}

// With no shown rows, plays the first pending record, if there is one; otherwise plays the first
// file row, stepping past a leading header.
void CPlayListWnd::PlayFirstFileRow() {
    if (m_pList->GetCount() == 0) {
        if (!m_pending.empty()) PlayRecordToCome(0);
        return;
    }
    SelectRow(IsHeader(m_pList, 0) ? 1 : 0);
    PlaySelected();
}

// A pending current moves to the next pending place and stops after the last. A shown current
// moves to the next row, skipping a header. With no current row, play starts from the first file
// row.
void CPlayListWnd::PlayNext() {
    EnsureLoaded();
    if (!m_pList) return;
    if (const std::ptrdiff_t toCome = CurrentPlaceToCome(); toCome >= 0) {
        if (static_cast<std::size_t>(toCome) + 1 < m_pending.size()) PlayRecordToCome(static_cast<std::size_t>(toCome) + 1);
        return;
    }
    CPlayListItemUI* cur = CurrentRow();
    if (!cur) {
        PlayFirstFileRow();
        return;
    }
    int i = m_pList->GetItemIndex(cur) + 1;
    if (i >= m_pList->GetCount()) {
        // Sequential play stops at the end of the whole list.
        if (!m_pending.empty()) PlayRecordToCome(0);
        return;
    }
    // The row after a header is the header's first child, so the play goes into the group.
    if (IsHeader(m_pList, i)) ++i;
    SelectRow(i);
    PlaySelected();
}

// From pending place 0 the step goes back to the last shown row; with no shown rows, place 0
// replays only if it is not grouped.
void CPlayListWnd::PlayPrevious() {
    EnsureLoaded();
    if (!m_pList) return;
    if (const std::ptrdiff_t toCome = CurrentPlaceToCome(); toCome >= 0) {
        if (toCome > 0) {
            PlayRecordToCome(static_cast<std::size_t>(toCome) - 1);
        } else if (m_pList->GetCount() > 0) {
            SelectRow(m_pList->GetCount() - 1);
            PlaySelected();
        } else if (m_pending.front()->strGroup.empty()) {
            // The first row of the list plays again; under a header nothing plays.
            PlayRecordToCome(0);
        }
        return;
    }
    CPlayListItemUI* cur = CurrentRow();
    if (!cur) {
        PlayFirstFileRow();
        return;
    }
    // At index 0 there is nothing earlier, so the first row is played again.
    int i = m_pList->GetItemIndex(cur) - 1;
    if (i < 0) {
        SelectRow(0);
        PlaySelected();
        return;
    }
    // A header above the current row is stepped over to the last row of the group before it.
    if (IsHeader(m_pList, i)) --i;
    SelectRow(i);  // -1 selects nothing, so nothing plays
    PlaySelected();
}

// Plays the current record again, pending or shown; does nothing with no current record.
void CPlayListWnd::ReplayCurrent() {
    EnsureLoaded();
    if (!m_pList || !m_pCurMedia) return;
    if (const std::ptrdiff_t toCome = CurrentPlaceToCome(); toCome >= 0) return PlayRecordToCome(static_cast<std::size_t>(toCome));
    CPlayListItemUI* cur = CurrentRow();
    if (!cur) return;
    SelectRow(m_pList->GetItemIndex(cur));
    PlaySelected();
}

// Wraps to the first file row only when the current record is the final pending record, or is the
// last shown row with nothing pending; otherwise it behaves as PlayNext.
void CPlayListWnd::PlayNextLoop() {
    EnsureLoaded();
    if (!m_pList) return;
    CPlayListItemUI* cur = CurrentRow();
    const std::ptrdiff_t toCome = CurrentPlaceToCome();
    const bool last = toCome >= 0 ? static_cast<std::size_t>(toCome) + 1 == m_pending.size()
                                  : cur && m_pending.empty() && m_pList->GetItemIndex(cur) == m_pList->GetCount() - 1;
    if (last) {
        PlayFirstFileRow();
        return;
    }
    PlayNext();
}

// Draws evenly from every shown file row and every pending record except the current one. With no
// other choice, the current one replays.
void CPlayListWnd::PlayRandomItem() {
    EnsureLoaded();
    if (!m_pList) return;
    CPlayListItemUI* cur = CurrentRow();
    const std::ptrdiff_t curToCome = CurrentPlaceToCome();
    std::vector<int> candidates;
    int only = -1;
    for (int i = 0; i < m_pList->GetCount(); ++i) {
        CPlayListItemUI* row = m_pList->GetItemUIAt(i);
        if (!row || !row->GetItemData()) continue;
        if (row == cur) only = i;
        else candidates.push_back(i);
    }
    // The records still to come are drawn from too.
    const std::size_t toCome = m_pending.size() - (curToCome >= 0 ? 1 : 0);
    const std::size_t total = candidates.size() + toCome;
    if (total == 0) {
        // A list of one file plays that file again.
        if (only >= 0) {
            SelectRow(only);
            PlaySelected();
        } else if (curToCome >= 0) {
            PlayRecordToCome(static_cast<std::size_t>(curToCome));
        }
        return;
    }
    if (!m_random) {
        // One generator for the window's life, seeded once.
        auto engine = std::make_shared<std::mt19937>(static_cast<unsigned>(std::random_device{}()) ^
                                                     static_cast<unsigned>(std::time(nullptr)));
        // n is never 0 here, because total was checked above, so the range 0..n-1 is valid.
        m_random = [engine](unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(*engine); };
    }
    // The modulo keeps pick below total even if m_random is replaced by another source.
    const std::size_t pick = m_random(static_cast<unsigned>(total)) % total;
    if (pick < candidates.size()) {
        SelectRow(candidates[pick]);
        PlaySelected();
        return;
    }
    std::size_t place = pick - candidates.size();
    // Pending places are counted without the current one. Example: curToCome 2 and 3 candidates:
    // pick 4 gives place 1, and pick 5 gives place 2, which is bumped to 3.
    if (curToCome >= 0 && place >= static_cast<std::size_t>(curToCome)) ++place;
    PlayRecordToCome(place);
}

// Does nothing for an empty list with nothing pending, or for an order it does not know.
void CPlayListWnd::PlayNextByOrder(int order) {
    EnsureLoaded();
    if (!m_pList || (m_pList->GetCount() == 0 && m_pending.empty())) return;
    switch (order) {
    case PlayOrderSingleLoop: ReplayCurrent(); break;
    case PlayOrderSequential: PlayNext(); break;
    case PlayOrderLoop: PlayNextLoop(); break;
    case PlayOrderRandom: PlayRandomItem(); break;
    default: break;
    }
}

// An out-of-range stored order is clamped, not rejected. The image is a strip of 24-pixel cells:
// normal 0–24, hot 24–48, pushed 48–72.
void CPlayListWnd::UpdatePlayOrderButton() {
    if (!m_pPlayOrderBtn) return;
    int order = std::clamp(g_SysConfig.nPlayOrder, 0, kPlayOrderCount - 1);
    const std::wstring file = kPlayOrders[order].image;
    auto cell = [&](int left) {
        return L"file='" + file + L"' source='" + std::to_wstring(left) + L",0," + std::to_wstring(left + 24) + L",24'";
    };
    m_pPlayOrderBtn->SetNormalImage(cell(0).c_str());
    m_pPlayOrderBtn->SetHotImage(cell(24).c_str());
    m_pPlayOrderBtn->SetPushedImage(cell(48).c_str());
    m_pPlayOrderBtn->SetToolTip(kPlayOrders[order].label);
}

// Out-of-range orders are ignored; a valid one is stored in memory, written to the ini and shown
// on the button.
void CPlayListWnd::SetPlayOrder(int order) {
    if (order < 0 || order >= kPlayOrderCount) return;
    g_SysConfig.nPlayOrder = order;
    g_SysConfig.iniConfig.WriteInt(L"Global", L"nPlayOrder", order);
    UpdatePlayOrderButton();
}
