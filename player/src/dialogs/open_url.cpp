/*
 * Turns the text typed into the open-address dialog into a list of accepted addresses and a queue
 * that plays them one after another. ConfirmUrlInput drops line breaks, splits the text on '|',
 * trims each piece and checks its scheme; one bad piece rejects the whole input. The accepted list
 * becomes g_UrlQueue with g_nNextUrl at 1, because entry 0 is opened at once. TakeNextQueuedUrl
 * then hands out the rest in order, and EndUrlQueueUnlessQueued ends the queue when something else
 * is opened.
 */
#include "player/dialogs/open_url.h"

#include <algorithm>

#include "common/convert.h"
#include "player/settings/sys_config.h"

// The addresses of the last accepted input, in typed order.
std::vector<std::wstring> g_UrlQueue;
// Index of the next address to hand out; at or past the queue's size the queue is done.
int g_nNextUrl = 0;

bool IsSupportedURL(std::string_view text) {
    for (std::string_view scheme : {"http", "https", "ftp", "rtsp"}) {
        // There must be room for the scheme plus "://", so "ftp" needs at least 6 characters; a
        // shorter text skips this scheme.
        if (text.size() < scheme.size() + 3) continue;
        bool same = true;
        for (size_t i = 0; i < scheme.size() && same; ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == scheme[i];
        }
        if (same && text.substr(scheme.size(), 3) == "://") return true;
    }
    return false;
}

std::vector<std::wstring> SplitString(const std::wstring& text) {
    std::vector<std::wstring> pieces;
    size_t pos = 0;
    // Empty pieces between separators are kept ("a||b" gives "a", "", "b"), but nothing is added
    // after a final '|': "a|" gives only "a", and an empty text gives none.
    for (size_t sep = text.find(L'|'); sep != std::wstring::npos; sep = text.find(L'|', pos)) {
        pieces.push_back(text.substr(pos, sep - pos));
        pos = sep + 1;
    }
    if (pos < text.size()) pieces.push_back(text.substr(pos));
    return pieces;
}

bool TakeNextQueuedUrl(std::wstring* url) {
    // A negative index counts as an exhausted queue.
    if (g_nNextUrl < 0 || static_cast<size_t>(g_nNextUrl) >= g_UrlQueue.size()) return false;
    *url = g_UrlQueue[static_cast<size_t>(g_nNextUrl++)];
    return true;
}

void EndUrlQueueUnlessQueued(const std::wstring& opened) {
    // Entry given - 1 is the address handed out last; if the one just opened is that entry, the
    // queue goes on.
    const size_t given = g_nNextUrl > 0 ? static_cast<size_t>(g_nNextUrl) : 0;
    if (given > 0 && given <= g_UrlQueue.size() && g_UrlQueue[given - 1] == opened) return;
    // Otherwise the index jumps to the end, and TakeNextQueuedUrl returns false from then on.
    g_nNextUrl = static_cast<int>(g_UrlQueue.size());
}

std::wstring CleanUrlInput(const std::wstring& typed) {
    std::wstring text;
    text.reserve(typed.size());
    for (wchar_t c : typed)
        if (c != L'\r' && c != L'\n') text += c;
    return text;
}

std::vector<std::wstring> AcceptedUrls(const std::wstring& input) {
    constexpr const wchar_t* kBlanks = L" \t";
    std::vector<std::wstring> pieces = SplitString(input);
    std::vector<std::wstring> urls;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Blanks beside a separator or at the end belong to no address; a blank that opens the
        // whole input does not make it one either.
        const std::wstring& piece = pieces[i];
        const size_t last = piece.find_last_not_of(kBlanks);
        // A piece of blanks only, or an empty one, is skipped rather than rejecting the input.
        if (last == std::wstring::npos) continue;
        const size_t first = i == 0 ? 0 : piece.find_first_not_of(kBlanks);
        std::wstring url = piece.substr(first, last + 1 - first);
        // One unsupported piece discards all the others too, and the caller sees the same empty
        // result as for no address at all.
        if (!IsSupportedURL(WideToUtf8(url))) return {};
        urls.push_back(std::move(url));
    }
    return urls;
}

std::wstring JoinUrls(const std::vector<std::wstring>& urls) {
    std::wstring text;
    for (const std::wstring& url : urls) {
        if (!text.empty()) text += L'|';
        text += url;
    }
    return text;
}

std::wstring ConfirmUrlInput(const std::wstring& typed, IOpenUrlHost& host, CSysConfig& config) {
    std::vector<std::wstring> urls = AcceptedUrls(CleanUrlInput(typed));
    // With nothing accepted, the queue, the current path and the history stay untouched.
    if (urls.empty()) return L"";
    const std::wstring text = JoinUrls(urls);
    g_UrlQueue = std::move(urls);
    // Set to 1, not 0, because entry 0 is opened right below, so the first address taken from the
    // queue is entry 1.
    g_nNextUrl = 1;
    host.SetListItemStopped(host.GetCurrentPath());
    // The address that plays is the current path, as each queued one is in its turn: an address
    // in the play list, played again from there. The joined text would be a row that plays
    // nothing.
    host.OpenMedia(g_UrlQueue[0]);
    host.SetCurrentTitle(text);
    auto& history = config.g_UrlHistory;
    // The history is matched on the whole joined text, so the same addresses in another order make
    // a new entry; it is saved only when something was added.
    if (std::find(history.begin(), history.end(), text) == history.end()) {
        history.push_back(text);
        config.SaveUrlHistory();
    }
    return text;
}
