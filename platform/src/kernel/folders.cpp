#include "platform/kernel/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/kernel/files.h"
#include "platform/text/codepage.h"

namespace {

std::string HomeDir() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// The value of one XDG_*_DIR line: a quoted path, where "$HOME/" may start it.
std::string XdgUserDir(const char* name, const std::string& fallback) {
    std::string home = HomeDir();
    std::ifstream in(platform::UserConfigHome() + "/user-dirs.dirs");
    std::string line, key = std::string(name) + "=";
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line.compare(b, key.size(), key) != 0) continue;
        std::string v = line.substr(b + key.size());
        if (v.size() < 2 || v.front() != '"') continue;
        size_t end = v.find('"', 1);
        if (end == std::string::npos) continue;
        v = v.substr(1, end - 1);
        if (v.rfind("$HOME", 0) == 0) v = home + v.substr(5);
        else if (v.empty() || v.front() != '/') continue;
        while (v.size() > 1 && v.back() == '/') v.pop_back();
        // A folder set to the home folder itself means "not configured".
        if (v == home) break;
        return v;
    }
    return fallback;
}

// Whether a settings file can be written at this path: its folder takes files (a write replaces
// the file by a new one beside it), and the path is free or a file that may be written.
bool TakesWrites(const std::string& file) {
    const size_t slash = file.rfind('/');
    if (slash == std::string::npos || !platform::FolderTakesFiles(slash == 0 ? "/" : file.substr(0, slash))) return false;
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && ::access(file.c_str(), W_OK) == 0;
}

// Puts a copy of `from` at `to` unless a file is there already, without ever replacing one that
// another start made meanwhile.
void CopyIfMissing(const std::string& from, const std::string& to) {
    struct stat st;
    if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::string bytes;
    if (!platform::ReadWholeFile(from, bytes)) return;
    std::string tmp = to + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool ok = ::fchmod(fd, 0666 & ~platform::FileCreationMask()) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        if (ok) done += static_cast<size_t>(w);
    }
    ok = ::fdatasync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) (void)::link(tmp.c_str(), to.c_str());  // EEXIST: the one there stays
    ::unlink(tmp.c_str());
}

}  // namespace

namespace platform {

std::string UserConfigHome() {
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') return c;
    return HomeDir() + "/.config";
}

SettingsFilePlace PlaceSettingsFile(const std::wstring& programFile) {
    const std::string file = FsPath(programFile);
    const size_t slash = file.rfind('/');
    const std::string folder = UserConfigHome() + "/morvane";
    const std::string copy = folder + "/" + (slash == std::string::npos ? file : file.substr(slash + 1));
    // Once the user has a copy it holds what was kept since: the program folder's file is older,
    // also when that folder takes writes again (remounted, its owner changed, reinstalled).
    struct stat st;
    if (::stat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return {WideFromUtf8(copy), true, TakesWrites(copy)};
    if (TakesWrites(file)) return {programFile, false, true};
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!TakesWrites(copy)) return {programFile, false, false};
    CopyIfMissing(file, copy);
    return {WideFromUtf8(copy), true, true};
}

}  // namespace platform

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
    if (!path || csidl != CSIDL_MYPICTURES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    path[0] = 0;
    std::string dir = XdgUserDir("XDG_PICTURES_DIR", HomeDir() + "/Pictures");
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
    }
    std::wstring w = platform::WideFromUtf8(dir);
    if (w.size() >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::wcsncpy(path, w.c_str(), MAX_PATH);
    return TRUE;
}
