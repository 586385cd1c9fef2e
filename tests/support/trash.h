// The trash of the test program's own data folder (tests/helpers/own_folders.cpp), emptied of
// what earlier tests of the program put there. GLib reads where the trash lies once a process, so
// a test cannot move it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace testsupport {

inline std::filesystem::path FreshTrash() {
    const char* data = getenv("XDG_DATA_HOME");
    const std::filesystem::path trash = std::filesystem::path(data ? data : "") / "Trash";
    std::error_code ec;
    std::filesystem::remove_all(trash, ec);
    std::filesystem::create_directories(trash.parent_path(), ec);  // as a user's data folder is there
    return trash;
}

}  // namespace testsupport
