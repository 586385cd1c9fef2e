// The user's special folders, from the XDG user directories.
#pragma once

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
struct SettingsFilePlace {
    std::wstring path;      // the file to read and write
    bool userCopy = false;  // the user's own copy stands in for the program folder's
    bool writable = true;   // false: `path` is only read (the user's copy, or else the program folder's)
};
SettingsFilePlace PlaceSettingsFile(const std::wstring& programFile);

}  // namespace platform
