// The user's special folders, from the XDG user directories.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

#define CSIDL_MYPICTURES 0x0027

// CSIDL_MYPICTURES is XDG_PICTURES_DIR of user-dirs.dirs ($XDG_CONFIG_HOME or ~/.config),
// else ~/Pictures. The path has no trailing '/'. With `create` the folder is made when
// missing. FALSE for other folders or a path that does not fit MAX_PATH.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

namespace platform {

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config; no trailing '/'.
std::string UserConfigHome();

// Where one of the program's settings files, named by its place in the program folder, is kept.
// The program folder's file, as long as the program can write it there. Where it cannot (a
// program installed for all users, a read-only medium, a folder in the file's place), the file
// lives in the user's own folder $XDG_CONFIG_HOME/morvane/ under the same name and layout; when it
// is made there, it starts as a copy of the program folder's file, so what an installer or an
// earlier run put there carries over. A copy there is read first wherever one exists: it stays
// the file also once the program folder can be written again.
//
// The place follows the folders' rights while the program runs, as the per-user copy that Windows
// keeps of a program's writes into a protected folder does: a write of the file (through the
// profile functions, WriteFileAtomic) that fails because the program folder's place no longer
// takes writes (remounted read-only, its owner changed, a folder put in the file's place) moves
// the file to the user's copy, made then from the program folder's file, and is made there; a
// user's copy that appears meanwhile (another start made it) takes the file over as well. From
// then on every read and write of `path` in this process goes to the user's copy, also once the
// program folder takes writes again.
struct SettingsFilePlace {
    std::wstring path;      // the file to read and write
    bool userCopy = false;  // the user's own copy stands in for the program folder's
    bool writable = true;   // false: `path` is only read (the user's copy, or else the program folder's)
    bool movedNow = false;  // the file moved to the user's folder with this call: no copy was there
};
SettingsFilePlace PlaceSettingsFile(const std::wstring& programFile);

// The user's copy of a settings file of the program folder: $XDG_CONFIG_HOME/morvane/<its name>.
std::wstring UserSettingsCopy(const std::wstring& programFile);

// Where the settings file handed out as `fsPath` is read and written now; any other path is itself.
std::string SettingsFileNow(const std::string& fsPath);
std::wstring SettingsFileNow(const std::wstring& path);

// Runs a write of the file at its place now, given that place; where it fails because that place
// no longer takes writes, a settings file moves to the user's copy and the write runs again
// there. The last error is the failed write's.
bool WriteSettingsFile(const std::string& fsPath, const std::function<bool(const std::string& place)>& write);

// Called, on the thread whose write it was, whenever a write of a settings file failed because
// its place no longer takes writes and the user's folder takes it neither. `noPlace`: the
// program folder's file could not move there; else the user's copy itself stopped taking writes.
void OnSettingsNotKept(std::function<void(bool noPlace)> handler);

}  // namespace platform
