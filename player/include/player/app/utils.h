// Small helpers of the program entry and the main window.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// The option by which shortcuts and installers tell the start source of the usage reports
// ("-s desktop"): it and the word after it are never the file.
inline constexpr const wchar_t* kStartSourceOption = L"-s";

// The file argument of a Windows-style command line: the first argument after the program path
// that is not the start-source option or its word, read back the way the command line is
// quoted (a name may hold quotes, backslashes and blanks) and as long as it is. False, with an
// empty result, when there is none or a quote is not closed.
bool ParseCmdLineFile(const wchar_t* cmdLine, std::wstring& out);
// The same rule on main's arguments: the index of the file argument, 0 when there is none.
size_t FileArgumentIndex(const std::vector<std::string>& args);

// A file argument of the command line as the player keeps it: a path relative to `folder` (the
// caller's current folder) made absolute; an address ("scheme://...") and an absolute path stay
// as they are.
std::string AbsoluteFileArgument(const std::string& arg, const std::string& folder);

// The folder dialog of the player (file-system folders only, no new-folder button); the chosen
// folder, or an empty text when it was cancelled.
std::wstring BrowseForFolder(HWND owner, const wchar_t* title);
