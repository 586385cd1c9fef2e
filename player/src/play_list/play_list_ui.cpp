// The play list's tree controls.
#include "player/play_list/play_list_ui.h"

#include <algorithm>

#include "skinui/manager.h"

using namespace skinui;

namespace {

// Title colours for the playing, played and untouched states, chosen in GetLook.
constexpr DWORD kTitlePlaying = 0xFF4B91E1;
constexpr DWORD kTitlePlayed = 0xFFC9C9C9;
constexpr DWORD kTitleNormal = 0xFFFFFFFF;
// Two cells of one strip; a header's selected folder button means collapsed, which shows
// kArrowCollapsed.
const wchar_t* const kArrowExpanded = L"file='playlist_expand.png' source='10,0,20,20'";
const wchar_t* const kArrowCollapsed = L"file='playlist_expand.png' source='0,0,10,20'";

// Reaches the tree node through its TreeNode interface; a null control gives null.
CTreeNodeUI* AsNode(CControlUI* c) { return c ? static_cast<CTreeNodeUI*>(c->GetInterface(L"TreeNode")) : nullptr; }

// A group header gives null; any other node is taken to be a file row.
CPlayListItemUI* AsItem(CTreeNodeUI* n) { return n && !n->IsGroupNode() ? static_cast<CPlayListItemUI*>(n) : nullptr; }

}  // namespace

// ---- file row ----

// The controls every file row is drawn with, laid out on the row being painted: an icon column
// with the state icon, the title column and the invalid-marker column.
class CPlayListUI::RowPainter {
public:
    // Built once per tree. The destructor deletes only m_pLine, and every other control here is
    // added beneath it.
    RowPainter() {
        m_pLine->SetFixedHeight(30);
        auto* iconColumn = new CVerticalLayoutUI;
        iconColumn->SetFixedWidth(22);
        iconColumn->SetFixedHeight(30);
        m_pStateIcon->SetBkImage(L"playstate_play.png");
        m_pStateIcon->SetAttribute(L"float", L"true");
        m_pStateIcon->SetAttribute(L"pos", L"8,9,0,0");
        m_pStateIcon->SetFixedWidth(12);
        m_pStateIcon->SetFixedHeight(12);
        iconColumn->Add(m_pStateIcon);
        m_pLine->Add(iconColumn);

        auto* titleColumn = new CVerticalLayoutUI;
        titleColumn->SetMinWidth(95);
        titleColumn->SetFixedHeight(30);
        m_pTitle->SetAttribute(L"textcolor", L"#FFFFFFFF");
        m_pTitle->SetAttribute(L"endellipsis", L"true");
        m_pTitle->SetAttribute(L"padding", L"2, 8, 0, 0");
        m_pTitle->SetAttribute(L"font", L"0");
        titleColumn->Add(m_pTitle);
        m_pLine->Add(titleColumn);

        m_pInvalidColumn->SetFixedHeight(22);
        m_pInvalidColumn->SetFixedWidth(35);
        auto* marker = new CControlUI;
        marker->SetAttribute(L"float", L"true");
        marker->SetAttribute(L"pos", L"0,7,1,0");
        marker->SetBkImage(L"file_invalid.png");
        marker->SetFixedWidth(32);
        marker->SetFixedHeight(14);
        m_pInvalidColumn->Add(marker);
        m_pLine->Add(m_pInvalidColumn);
    }
    ~RowPainter() { delete m_pLine; }

    // One set of controls draws every row: set the fields, attach the manager, position, paint,
    // detach.
    void Paint(cairo_t* cr, const RECT& clip, const RECT& area, const PlayListRowLook& look, const std::wstring& title,
               CPaintManagerUI* manager) {
        // Set without a manager: the shared controls changing asks for no repaint.
        m_pLine->SetManager(nullptr, nullptr, false);
        m_pStateIcon->SetVisible(look.stateIcon);
        m_pTitle->SetText(title.c_str());
        m_pTitle->SetTextColor(look.titleColor);
        m_pInvalidColumn->SetVisible(look.invalidMarker);
        m_pLine->SetManager(manager, nullptr, false);
        // The line is at most 30 high, the fixed row height, even if the area is taller.
        m_pLine->SetPos(RECT{area.left, area.top, area.right, std::min<LONG>(area.bottom, area.top + 30)}, false);
        m_pLine->DoPaint(cr, clip);
        // Left detached between rows, so the shared controls belong to no row.
        m_pLine->SetManager(nullptr, nullptr, false);
    }

private:
    CHorizontalLayoutUI* m_pLine = new CHorizontalLayoutUI;
    CControlUI* m_pStateIcon = new CControlUI;
    CLabelUI* m_pTitle = new CLabelUI;
    CVerticalLayoutUI* m_pInvalidColumn = new CVerticalLayoutUI;
};

// The fixed height of 30 matches the painter's line, so painted content fills the row exactly.
CPlayListItemUI::CPlayListItemUI() : CTreeNodeUI(nullptr, PartsOnDemand{}) { SetFixedHeight(30); }

// The row owns its record. When the row is in a CPlayListUI, it leaves the path index and tells
// OnRecordRemoved before the record is deleted.
CPlayListItemUI::~CPlayListItemUI() {
    if (!m_pRecord) return;
    if (auto* tree = dynamic_cast<CPlayListUI*>(GetTreeView())) {
        tree->UnindexRow(this);
        if (tree->OnRecordRemoved) tree->OnRecordRemoved(m_pRecord);
    }
    delete m_pRecord;
    m_pRecord = nullptr;
}

// Unindexes first, because the index key is the old record's path. The old record is deleted
// unless it is the same one; a null record leaves the row unbound and unindexed.
void CPlayListItemUI::BindItemData(_tagMediaInfo* record) {
    auto* tree = dynamic_cast<CPlayListUI*>(GetTreeView());
    if (tree) tree->UnindexRow(this);
    if (m_pRecord && m_pRecord != record) delete m_pRecord;
    m_pRecord = record;
    if (!record) return;
    if (tree) tree->IndexRow(this);
    Refresh();
}

// Ownership passes back to the caller, so deleting the row afterwards does not delete the record.
_tagMediaInfo* CPlayListItemUI::ReleaseItemData() {
    if (auto* tree = dynamic_cast<CPlayListUI*>(GetTreeView())) tree->UnindexRow(this);
    _tagMediaInfo* r = m_pRecord;
    m_pRecord = nullptr;
    return r;
}

// An unbound row gets the default look. The state icon shows for any nPlayState other than 2:
// state 0 gives the icon and playing colour; 2 with bPlayed gives the played colour; 2 without
// gives the normal colour.
PlayListRowLook CPlayListItemUI::GetLook() const {
    PlayListRowLook look;
    if (!m_pRecord) return look;
    look.stateIcon = m_pRecord->nPlayState != 2;
    look.titleColor = look.stateIcon ? kTitlePlaying : m_pRecord->bPlayed ? kTitlePlayed : kTitleNormal;
    look.invalidMarker = m_pRecord->bInvalid;
    return look;
}

// An unbound row is not repainted.
void CPlayListItemUI::Refresh() {
    if (m_pRecord) Invalidate();
}

CDuiString CPlayListItemUI::GetToolTip() const { return m_pRecord ? CDuiString(m_pRecord->strFileName) : CDuiString(); }

// The base draws the node's background and selection; the record's own content is then painted
// over it by the tree's shared painter.
void CPlayListItemUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
    CTreeNodeUI::DoPaint(cr, rcPaint);
    if (auto* tree = dynamic_cast<CPlayListUI*>(GetTreeView()); tree && m_pRecord) tree->PaintRow(cr, rcPaint, *this);
}

// ---- group header ----

CPlayListGroupUI::CPlayListGroupUI(const wchar_t* name) : CTreeNodeUI(nullptr), m_strGroupName(name) {
    SetItemText(name);
    SetFixedHeight(30);
    COptionUI* text = GetItemButton();
    text->SetTextPadding(RECT{5, 0, 0, 0});
    text->SetAttribute(L"valign", L"vcenter");
    text->SetAttribute(L"font", L"0");
    SetItemTextColor(0xFFFFFFFF);
    SetItemHotTextColor(0xFFFFFFFF);
    SetSelItemTextColor(0xFFFFFFFF);
    m_pArrow = new CControlUI;
    m_pArrow->SetBkImage(kArrowExpanded);
    m_pArrow->SetAttribute(L"padding", L"8,10,0,0");
    m_pArrow->SetFixedWidth(10);
    m_pArrow->SetFixedHeight(10);
    // Inserted at position 0 of the node's row, so the arrow sits left of the name.
    GetTreeNodeHoriznotal()->AddAt(m_pArrow, 0);
}

// A selected folder button means the group is collapsed.
void CPlayListGroupUI::UpdateArrow() {
    m_pArrow->SetBkImage(GetFolderButton()->IsSelected() ? kArrowCollapsed : kArrowExpanded);
}

// The folder button is selected when collapsed, hence !expand; the button, arrow, visible tag and
// tree are kept in step. Always returns true.
bool CPlayListGroupUI::Expand(bool expand) {
    GetFolderButton()->Selected(!expand, true);
    UpdateArrow();
    SetVisibleTag(expand);
    if (CTreeViewUI* tree = GetTreeView()) tree->SetItemExpand(expand, this);
    return true;
}

void CPlayListGroupUI::DoEvent(TEventUI& event) {
    // A right press only selects the header; the base never sees it.
    if (event.Type == UIEVENT_RBUTTONDOWN) {
        Select(true);
        return;
    }
    CTreeNodeUI::DoEvent(event);
    // With Ctrl or Shift, the children follow the header's new selected state.
    if (event.Type == UIEVENT_BUTTONDOWN && (event.wKeyState & (MK_CONTROL | MK_SHIFT))) SelectAllChild(IsSelected());
}

// ---- tree ----

CPlayListUI::CPlayListUI() : m_painter(std::make_unique<RowPainter>()) {
    SetVisibleFolderBtn(false);
    SetHotItemBkColor(0x19F2F2F2);
    SetSelectedItemBkColor(0x26F2F2F2);
    SetItemBkColor(0);
}

// OnRecordRemoved is cleared before the rows go, so row destructors call back into nothing; the
// maps are emptied so no stale header or row pointer remains.
CPlayListUI::~CPlayListUI() {
    // The window that listens may be going too; rows go without telling anyone.
    OnRecordRemoved = nullptr;
    m_mapGroups.clear();
    m_byPath.clear();
    CTreeViewUI::RemoveAll();
}

void CPlayListUI::IndexRow(CPlayListItemUI* row) {
    const _tagMediaInfo* r = row->GetItemData();
    // Rows without a path are never indexed, so path lookups cannot find them.
    if (r && !r->strFilePath.empty()) m_byPath.insert(row);
}

void CPlayListUI::UnindexRow(CPlayListItemUI* row) {
    const _tagMediaInfo* r = row->GetItemData();
    if (!r || r->strFilePath.empty()) return;
    // Erased only when the indexed entry is this row, so another row with the same path keeps its
    // entry.
    if (auto it = m_byPath.find(std::wstring_view(r->strFilePath)); it != m_byPath.end() && *it == row) m_byPath.erase(it);
}

// Draws only where the row meets the paint area, within the row's inset (grouped rows have a left
// inset of 10). It is reached only for bound rows, so GetItemData is non-null.
void CPlayListUI::PaintRow(cairo_t* cr, const RECT& rcPaint, const CPlayListItemUI& row) {
    RECT clip;
    const RECT& rc = row.GetPos();
    if (!IntersectRectUI(clip, rcPaint, rc)) return;
    const RECT inset = row.GetInset();
    RECT area{rc.left + inset.left, rc.top + inset.top, rc.right - inset.right, rc.bottom - inset.bottom};
    m_painter->Paint(cr, clip, area, row.GetLook(), row.GetItemData()->strFileName, m_pManager);
}

CTreeNodeUI* CPlayListUI::NodeAt(int index) const { return AsNode(GetItemAt(index)); }

CPlayListItemUI* CPlayListUI::GetItemUIAt(int index) const { return AsItem(NodeAt(index)); }

// Refuses a name already present; if the tree refuses the header, it is deleted and not recorded.
bool CPlayListUI::AddGroup(const CDuiString& name) {
    if (m_mapGroups.count(name)) return false;
    auto* header = new CPlayListGroupUI(name.c_str());
    if (!CTreeViewUI::Add(header)) {
        delete header;
        return false;
    }
    m_mapGroups[name] = header;
    return true;
}

bool CPlayListUI::RemoveGroup(const CDuiString& name) {
    auto it = m_mapGroups.find(name);
    if (it == m_mapGroups.end()) return false;
    CPlayListGroupUI* header = it->second;
    m_mapGroups.erase(it);
    // The map entry is erased before the header leaves the tree, so a failed Remove still forgets
    // the group.
    return CTreeViewUI::Remove(header);
}

bool CPlayListUI::HasGroup(const CDuiString& name) const { return m_mapGroups.count(name) != 0; }

CPlayListGroupUI* CPlayListUI::GetGroup(const CDuiString& name) const {
    auto it = m_mapGroups.find(name);
    return it == m_mapGroups.end() ? nullptr : it->second;
}

// With a path, any row with that path counts, even one holding a different record, so AddRow
// refuses a second row for the same file.
bool CPlayListUI::ContainsItem(const _tagMediaInfo* record) const {
    if (!record) return false;
    if (!record->strFilePath.empty()) return m_byPath.find(std::wstring_view(record->strFilePath)) != m_byPath.end();
    return FindItemUI(record) != nullptr;
}

// The row is not yet in the tree when bound, so it is indexed only after place succeeds. On
// failure the record is released first, so deleting the row leaves the caller's record alive.
// Returns false on a null record or duplicate path.
bool CPlayListUI::AddRow(_tagMediaInfo* record, const std::function<bool(CPlayListItemUI*)>& place) {
    if (!record || ContainsItem(record)) return false;
    auto* row = new CPlayListItemUI;
    row->BindItemData(record);
    if (!place(row)) {
        row->ReleaseItemData();
        delete row;
        return false;
    }
    IndexRow(row);
    return true;
}

bool CPlayListUI::AddItem(_tagMediaInfo* record, int index) {
    return AddRow(record, [&](CPlayListItemUI* row) {
        // An index of -1 appends at the end.
        return index == -1 ? CTreeViewUI::Add(row) : CTreeViewUI::AddAt(row, index);
    });
}

bool CPlayListUI::AddItemToGroup(_tagMediaInfo* record, const CDuiString& groupName) {
    CPlayListGroupUI* header = GetGroup(groupName);
    if (!record || !header) return false;
    std::wstring oldGroup = record->strGroup;
    bool added = AddRow(record, [&](CPlayListItemUI* row) {
        // strGroup is set before the row joins the header, and restored to the old value when
        // AddRow fails at any step.
        record->strGroup = groupName;
        row->SetInset(RECT{10, 0, 0, 0});
        return header->Add(row);
    });
    if (!added) record->strGroup = oldGroup;
    return added;
}

// Removing a group's last row also removes its header through the recursive call. A header found
// under its name in m_mapGroups leaves the map too.
bool CPlayListUI::RemoveNode(CTreeNodeUI* node) {
    if (!node || GetItemIndex(node) < 0) return false;
    if (node->IsGroupNode()) {
        auto* header = static_cast<CPlayListGroupUI*>(node);
        if (GetGroup(header->GetGroupName()) == header) return RemoveGroup(header->GetGroupName());
        return CTreeViewUI::Remove(header);
    }
    if (CTreeNodeUI* header = node->GetParentNode()) {
        header->Remove(node);
        if (header->IsHasChild()) return true;
        return RemoveNode(header);
    }
    return CTreeViewUI::Remove(node);
}

bool CPlayListUI::Remove(CControlUI* control) { return RemoveNode(AsNode(control)); }

bool CPlayListUI::RemoveAt(int index) { return RemoveNode(NodeAt(index)); }

void CPlayListUI::RemoveAll() {
    // A selection of rows still to come ends with the rows.
    m_bRowsToComeSelected = false;
    m_mapGroups.clear();
    m_byPath.clear();
    CTreeViewUI::RemoveAll();
}

// A path match with a different record yields null, not the other row.
CPlayListItemUI* CPlayListUI::FindItemUI(const _tagMediaInfo* record) const {
    if (!record) return nullptr;
    if (!record->strFilePath.empty()) {
        CPlayListItemUI* row = FindItemUIByPath(record->strFilePath);
        return row && row->GetItemData() == record ? row : nullptr;
    }
    // Records without a path are not indexed (and never made by the player).
    for (int i = 0; i < GetCount(); ++i)
        if (CPlayListItemUI* row = GetItemUIAt(i); row && row->GetItemData() == record) return row;
    return nullptr;
}

CPlayListItemUI* CPlayListUI::FindItemUIByPath(const std::wstring& path) const {
    if (path.empty()) return nullptr;
    auto it = m_byPath.find(std::wstring_view(path));
    return it == m_byPath.end() ? nullptr : *it;
}

void CPlayListUI::DoEvent(TEventUI& event) {
    // Keys are remembered from mouse events only, for ModifierHeld.
    if (event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) m_wLastKeys = event.wKeyState;
    CControlUI* under = m_pManager ? m_pManager->FindControl(event.ptMouse) : nullptr;
    if (event.Type == UIEVENT_BUTTONDOWN) {
        // A press on the bare list, not on a row, clears every selection, including rows to come.
        if (under && under == GetList()) {
            m_bRowsToComeSelected = false;
            UnSelectAll();
            return;
        }
        CTreeNodeUI* cur = NodeAt(GetCurSel());
        // A modifier click beside a selected leaf makes selection whole per group: selected
        // headers take all their rows, and headers whose rows are all selected become selected.
        if (ModifierHeld() && cur && cur->IsSelected() && !cur->IsHasChild()) {
            for (int i = 0; i < GetCount(); ++i) {
                CTreeNodeUI* n = NodeAt(i);
                if (!n || !n->IsGroupNode()) continue;
                if (n->IsSelected()) n->SelectAllChild(true);
                else if (n->IsHasChild() && n->IsSelectedAllChild()) SelectItem(i, true, false, true);
            }
        }
    }
    CTreeViewUI::DoEvent(event);
}

bool CPlayListUI::SelectItem(int index, bool bAppend, bool bEnsureVisible, bool bTriggerEvent) {
    // Any replacing selection, or index -1, ends the selection of rows still to come.
    if (!bAppend || index < 0) m_bRowsToComeSelected = false;
    return CTreeViewUI::SelectItem(index, bAppend, bEnsureVisible, bTriggerEvent);
}

void CPlayListUI::OnRowPress(CControlUI* row, const TEventUI& event) {
    // Shift chooses the rows between two shown rows, and those alone.
    if ((event.wKeyState & MK_SHIFT) && !(event.wKeyState & MK_CONTROL)) m_bRowsToComeSelected = false;
    CTreeViewUI::OnRowPress(row, event);
}

// A single click does not fold while a modifier is held or more than one top-level item or group
// is selected; a double click always folds.
bool CPlayListUI::OnNodeClick(TNotifyUI& msg) {
    bool click = msg.sType == DUI_MSGTYPE_ITEMCLICK;
    if (!click && msg.sType != DUI_MSGTYPE_ITEMDBCLICK) return false;
    if (click) {
        if (ModifierHeld()) return true;
        int tops = 0;
        for (int i = 0; i < GetCount(); ++i) {
            CTreeNodeUI* n = NodeAt(i);
            if (n && n->IsSelected() && (!n->GetParentNode() || n->IsHasChild())) ++tops;
        }
        if (tops > 1) return true;
    }
    CTreeNodeUI* node = AsNode(msg.pSender);
    if (!node) return true;
    // A row without children has nothing to fold (and makes no folder button for it).
    if (node->IsHasChild()) {
        CCheckBoxUI* folder = node->GetFolderButton();
        // A checked folder button means collapsed, so the visible tag and expansion take !check.
        folder->Selected(!folder->IsSelected(), true);
        bool check = folder->GetCheck();
        node->SetVisibleTag(!check);
        SetItemExpand(!check, node);
        if (node->IsGroupNode()) static_cast<CPlayListGroupUI*>(node)->UpdateArrow();
    }
    if (IsEnabled() && m_pManager) {
        m_pManager->SendNotify(this, msg.sType.c_str(), 0, 0, false);
        Invalidate();
    }
    return true;
}

// Flags for the selection: G a group with its rows, T a top-level file row or rows to come, P some
// rows of a group, and M rows from different groups.
void CPlayListUI::MoveSelectionTo(CControlUI* targetControl) {
    CTreeNodeUI* target = AsNode(targetControl);
    if (!target || GetItemIndex(target) < 0) return;
    const int n = GetCount();
    auto isChild = [](CTreeNodeUI* r) { return r && r->GetParentNode() != nullptr; };
    auto isHeaderOrTop = [](CTreeNodeUI* r) { return r && (r->IsGroupNode() || !r->GetParentNode()); };
    auto headerName = [](CTreeNodeUI* r) {
        CTreeNodeUI* h = r->GetParentNode();
        return h && h->IsGroupNode() ? static_cast<CPlayListGroupUI*>(h)->GetGroupName() : CDuiString();
    };

    bool G = false, T = false, P = false, M = false, anyChild = false;
    bool haveFirst = false;
    CDuiString firstName;
    for (int i = 0; i < n; ++i) {
        CTreeNodeUI* r = NodeAt(i);
        if (!r || !r->IsSelected()) continue;
        if (r->IsHasChild()) {
            G = true;
        } else if (!r->GetParentNode()) {
            if (!r->IsGroupNode()) T = true;
        } else {
            anyChild = true;
            if (!r->GetParentNode()->IsSelectedAllChild()) P = true;
            CDuiString name = headerName(r);
            if (!haveFirst) {
                firstName = name;
                haveFirst = true;
            } else if (!name.empty() && name != firstName) {
                M = true;
            }
        }
    }
    // Rows still to come, selected, stand after every shown row, outside any shown group.
    if (m_bRowsToComeSelected) T = true;
    // Mixed selections do not move: several groups' rows, part-group rows with top-level rows, or
    // part-group rows with whole groups.
    if (M || (P && T) || (G && P)) return;
    // Whole groups chosen by their rows alone move as whole groups, header included, so that
    // no header is ever parted from its rows.
    if (!G && !T && !P && anyChild) {
        for (int i = 0; i < n; ++i)
            if (CTreeNodeUI* r = NodeAt(i); r && r->IsSelected() && isChild(r))
                if (CTreeNodeUI* h = r->GetParentNode(); !h->IsSelected()) SelectItem(GetItemIndex(h), true, false, true);
        G = true;
    }
    // t is the target's index; full means whole groups or top-level rows move as a block.
    const int t = GetItemIndex(target);
    bool full = G || T;
    if (!full && P) {
        CTreeNodeUI* cur = NodeAt(GetCurSel());
        // Part of a group moves only onto a plain row in the same group as the current selection.
        if (target->IsHasChild() || !cur || target->GetParentNode() != cur->GetParentNode()) return;
    }
    if (full) {
        // A block may land only at the end, just before a header or top-level row, or on one, so
        // it never splits a group.
        bool allowed = t == n - 1 || isHeaderOrTop(NodeAt(t + 1)) || isHeaderOrTop(target);
        if (!allowed) return;
        for (int i = 0; i < n; ++i) {
            CTreeNodeUI* h = NodeAt(i);
            if (!h || !h->IsSelected() || !h->IsHasChild()) continue;
            // Children sit directly after their header, at i+1 to i+count.
            for (int j = 0; j < h->GetCountChild(); ++j) SelectItem(i + j + 1, true, false, true);
        }
    }
    std::vector<CControlUI*> rows;
    int first = n, last = 0;
    for (int i = 0; i < n; ++i) {
        CTreeNodeUI* r = NodeAt(i);
        if (!r || !r->IsSelected()) continue;
        rows.push_back(r);
        first = std::min(first, i);
        last = std::max(last, i);
    }
    int d = t;
    if (full) {
        // Moving down onto a group drops after its last row, and only when it is collapsed; an
        // expanded group target refuses the move.
        if (target->IsHasChild() && first < t) {
            if (target->GetVisibleTag()) return;
            d = t + target->GetCountChild();
        }
        // Refused when the drop index falls on a grouped row and the block reaches past it.
        if (isChild(NodeAt(d)) && last > d) return;
    }
    if (!rows.empty()) {
        // All rows above d move in order, all below in reverse, and a straddling block goes in
        // reverse with rows before d aimed at d-1, so each move leaves the rows not yet moved
        // where they were counted.
        if (first < d && last < d) {
            for (CControlUI* r : rows) SetItemIndex(r, d);
        } else if (first > d && last > d) {
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) SetItemIndex(*it, d);
        } else {
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) SetItemIndex(*it, GetItemIndex(*it) < d ? d - 1 : d);
        }
    }
    // Listeners learn of the move even when no row changed place.
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_LISTITEMMOVE, 0, 0, false);
}
