/*
 * Carries out the association commands the agent gets by WM_COPYDATA. OnAssociationCommand hands
 * the raw bytes to ParseAssociationCommand, which rejects any command whose extension or icon name
 * fails its checks. A set command then takes its icon from ChooseAgentIcon, which looks in the res
 * folder beside the agent's module, and calls SetFileAssociation. A remove command calls
 * RemoveFileAssociation. Malformed data changes nothing.
 */
#include "agent/agent.h"

#include <strings.h>

#include <filesystem>
#include <system_error>

#include "common/convert.h"
#include "common/file_assoc.h"
#include "platform/kernel/module.h"

const wchar_t* const AgentAudioExtensions[kAgentAudioCount] = {
    L".aac", L".ac3", L".amr", L".ape", L".cda", L".dts", L".flac", L".m1a", L".m2a", L".m4a", L".mid", L".midi",
    L".mka", L".mp2", L".mp3", L".mpa", L".ogg", L".ra", L".tak", L".tta", L".wav", L".wma", L".wv",
};

namespace {

constexpr size_t kMaxIconName = 255;

bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > kMaxIconName || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    }
    return true;
}

std::string AgentFolder() { return WideToAcp(platform::ModuleFolder()); }

}  // namespace

bool ParseAssociationCommand(const void* data, size_t size, AssociationCommand* out) {
    if (!data || !out) return false;
    // Exactly the bytes sent: the sender's NUL may come along or not, nothing past them is read.
    std::string text(static_cast<const char*>(data), size);
    // The sender's NUL may end the text; a NUL before that would hide part of a field.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    if (text.find('\0') != std::string::npos) return false;
    if (text.size() <= 2 || (text[0] != 'S' && text[0] != 'R')) return false;
    const size_t dash = text.find('-', 2);
    if (dash == std::string::npos) return false;
    std::string ext = text.substr(2, dash - 2);
    // The icon starts after the last '-', not after the extension's dash, and the bytes between
    // the two dashes are not checked: "S-mp3-a-b.ico" gives ext "mp3" and icon "b.ico".
    std::string icon = text.substr(text.rfind('-') + 1);
    if (!IsValidAssocExtension(ext) || !IsPlainFileName(icon)) return false;
    out->op = text[0];
    out->ext = std::move(ext);
    out->icon = std::move(icon);
    return true;
}

std::string ChooseAgentIcon(const std::string& resFolder, const std::string& ext, const std::string& icon) {
    std::error_code ec;
    // A missing or unreadable folder sets ec, which ends the scan, so the extension fallback below
    // is used.
    for (std::filesystem::directory_iterator it(resFolder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (strcasecmp(name.c_str(), icon.c_str()) == 0 && it->is_regular_file(ec)) return name;
    }
    for (const wchar_t* audio : AgentAudioExtensions) {
        // Skipping the dot makes ".mp3" compare with "mp3". The match is case-sensitive, so "MP3"
        // gets "VIDEO.ico".
        if (ext == WideToAcp(audio + 1)) return "AUDIO.ico";
    }
    return "VIDEO.ico";
}

void OnAssociationCommand(const COPYDATASTRUCT* data) {
    AssociationCommand cmd;
    if (!data || !ParseAssociationCommand(data->lpData, data->cbData, &cmd)) return;
    if (cmd.op == 'S') {
        SetFileAssociation(cmd.ext, ChooseAgentIcon(AgentFolder() + "res/", cmd.ext, cmd.icon));
    } else {
        RemoveFileAssociation(cmd.ext);
    }
}
