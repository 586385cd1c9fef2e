// A file system of a few megabytes for tests of what happens when the disk is full: a tmpfs
// mounted on a fresh folder, inside a mount namespace of this process where one can be made (so
// nothing is left mounted when the test dies), and removed with its folder at the end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testsupport {

class SmallFileSystem {
public:
    explicit SmallFileSystem(std::size_t bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // False when it could not be mounted (the process may not mount); error() says why.
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string error_;
};

// A folder made read-only for this process and the programs it starts (bound onto itself and
// remounted read-only, in the mount namespace of SmallFileSystem), until the object goes.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder);
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    // False when it could not be made; error() says why.
    bool made() const { return made_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path folder_;
    bool bound_ = false, made_ = false;
    std::string error_;
};

// The command that runs `argv` in a mount namespace of its own in which each of `folders` is
// read-only (bound onto itself and remounted read-only), as a read-only medium is, or a folder
// installed for all users is to a user: even root cannot write there. Only that program sees it
// so; it keeps the command's process, and so its id.
std::vector<std::string> WithReadOnlyFolders(const std::vector<std::filesystem::path>& folders,
                                             const std::vector<std::string>& argv);
// The same with each of `folders` bound onto itself and still writable, so that RemountFolder can
// make it read-only for that program while it runs, and writable again.
std::vector<std::string> WithRemountableFolders(const std::vector<std::filesystem::path>& folders,
                                                const std::vector<std::string>& argv);
// Remounts a folder bound by WithRemountableFolders in the mount namespace of the program `pid`
// (and of what it starts); false when that failed.
bool RemountFolder(pid_t pid, const std::filesystem::path& folder, bool readOnly);
// The command that runs `argv` in the mount namespace of the program `pid`.
std::vector<std::string> InMountNamespaceOf(pid_t pid, const std::vector<std::string>& argv);

}  // namespace testsupport
