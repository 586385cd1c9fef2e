#include "platform/kernel/folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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

bool IsRegularFile(const std::string& file) {
    struct stat st;
    return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Puts a copy of `from` at `to` unless a file is there already, without ever replacing one that
// another start made meanwhile.
void CopyIfMissing(const std::string& from, const std::string& to) {
    if (!IsRegularFile(from)) return;
    // Read through the file layer: a settings file placed already reads as its user's copy once
    // that exists, and the link below then leaves that copy as it is.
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

std::string UserCopyOf(const std::string& programFile) {
    const size_t slash = programFile.rfind('/');
    return platform::UserConfigHome() + "/morvane/" +
           (slash == std::string::npos ? programFile : programFile.substr(slash + 1));
}

// The settings files handed out by PlaceSettingsFile, by the path handed out.
struct PlacedFile {
    std::string program, copy;
    bool atCopy = false;
};
std::mutex g_placedMutex;
std::atomic<bool> g_anyPlaced{false};
// Built on first use, since the settings are placed by other static objects, and never taken
// down: the list writer's thread may still write while the process ends.
std::unordered_map<std::string, PlacedFile>& Placed() {
    static auto* placed = new std::unordered_map<std::string, PlacedFile>();
    return *placed;
}
std::function<void(bool)>& NotKeptHandler() {
    static auto* handler = new std::function<void(bool)>();
    return *handler;
}

void Place(const std::string& handedOut, const std::string& program, const std::string& copy, bool atCopy) {
    std::lock_guard<std::mutex> lock(g_placedMutex);
    Placed()[handedOut] = {program, copy, atCopy};
    g_anyPlaced.store(true, std::memory_order_release);
}

std::optional<PlacedFile> FindPlaced(const std::string& handedOut) {
    if (!g_anyPlaced.load(std::memory_order_acquire)) return std::nullopt;
    std::lock_guard<std::mutex> lock(g_placedMutex);
    auto it = Placed().find(handedOut);
    if (it == Placed().end()) return std::nullopt;
    // A copy made meanwhile (by another start) is read first, as at a start.
    if (!it->second.atCopy && IsRegularFile(it->second.copy)) it->second.atCopy = true;
    return it->second;
}

// Moves a file whose program folder's place stopped taking writes to the user's copy, made from
// the program folder's file unless it is there; the copy's path, or nothing where the user's
// folder does not take it.
std::optional<std::string> MoveToUserCopy(const std::string& handedOut, const PlacedFile& file) {
    std::error_code ec;
    std::filesystem::create_directories(file.copy.substr(0, file.copy.rfind('/')), ec);
    if (!TakesWrites(file.copy)) return std::nullopt;
    CopyIfMissing(file.program, file.copy);
    std::lock_guard<std::mutex> lock(g_placedMutex);
    Placed()[handedOut].atCopy = true;
    return file.copy;
}

void TellNotKept(bool noPlace) {
    std::function<void(bool)> handler;
    {
        std::lock_guard<std::mutex> lock(g_placedMutex);
        handler = NotKeptHandler();
    }
    if (handler) handler(noPlace);
}

}  // namespace

namespace platform {

std::string UserConfigHome() {
    if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') return c;
    return HomeDir() + "/.config";
}

SettingsFilePlace PlaceSettingsFile(const std::wstring& programFile) {
    const std::string file = FsPath(programFile), copy = UserCopyOf(file);
    // Once the user has a copy it holds what was kept since: the program folder's file is older,
    // also when that folder takes writes again (remounted, its owner changed, reinstalled).
    SettingsFilePlace place;
    if (IsRegularFile(copy)) {
        place = {WideFromUtf8(copy), true, TakesWrites(copy)};
    } else if (TakesWrites(file)) {
        place = {programFile, false, true};
    } else {
        std::error_code ec;
        std::filesystem::create_directories(copy.substr(0, copy.rfind('/')), ec);
        if (!TakesWrites(copy)) {
            place = {programFile, false, false};
        } else {
            CopyIfMissing(file, copy);
            place = {WideFromUtf8(copy), true, true, true};
        }
    }
    Place(FsPath(place.path), file, copy, place.userCopy);
    return place;
}

std::wstring UserSettingsCopy(const std::wstring& programFile) { return WideFromUtf8(UserCopyOf(FsPath(programFile))); }

std::string SettingsFileNow(const std::string& fsPath) {
    const std::optional<PlacedFile> file = FindPlaced(fsPath);
    if (!file) return fsPath;
    return file->atCopy ? file->copy : file->program;
}

std::wstring SettingsFileNow(const std::wstring& path) {
    if (!g_anyPlaced.load(std::memory_order_acquire)) return path;
    return WideFromUtf8(SettingsFileNow(FsPath(path)));
}

bool WriteSettingsFile(const std::string& fsPath, const std::function<bool(const std::string& place)>& write) {
    const std::optional<PlacedFile> file = FindPlaced(fsPath);
    const std::string at = !file ? fsPath : file->atCopy ? file->copy : file->program;
    if (write(at)) return true;
    DWORD error = GetLastError();
    // Any other failure (a full disk) is the write's own: the place stands.
    if (!file || TakesWrites(at)) {
        SetLastError(error);
        return false;
    }
    std::optional<std::string> copy;
    if (at != file->copy) copy = MoveToUserCopy(fsPath, *file);
    if (copy) {
        if (write(*copy)) return true;
        error = GetLastError();
    }
    if (!copy || !TakesWrites(*copy)) TellNotKept(at != file->copy);
    SetLastError(error);
    return false;
}

void OnSettingsNotKept(std::function<void(bool noPlace)> handler) {
    std::lock_guard<std::mutex> lock(g_placedMutex);
    NotKeptHandler() = std::move(handler);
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
