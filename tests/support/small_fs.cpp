/*
 * Makes places where writes fail: a tmpfs of a given size and a folder bound read-only onto
 * itself, both in a private mount namespace the process enters once, plus command lines that make
 * such mounts for one started program only. The command builders put unshare or nsenter and a
 * small shell script in front of argv, which then execs it.
 */
#include "support/small_fs.h"

#include "support/clips.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace testsupport {

namespace {

// A private mount namespace takes the mount with the process; where none can be made (another
// thread runs, no right to), the mount is made where the process stands and undone by the object.
void EnterOwnMountNamespace() {
    // call_once makes the namespace once per process, so later objects share it; marking /
    // recursively private keeps their mounts from spreading back to the parent namespace.
    static std::once_flag once;
    std::call_once(once, [] {
        if (::unshare(CLONE_NEWNS) == 0) ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    });
}

}  // namespace

SmallFileSystem::SmallFileSystem(std::size_t bytes) {
    EnterOwnMountNamespace();
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    // The tmpfs covers the TempDir folder; errno is read at once, before another call can change
    // it.
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted_ = true;
    else
        error_ = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

ReadOnlyFolder::ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
    EnterOwnMountNamespace();
    // A bind cannot be made read-only in one call: it is bound first, then remounted with
    // MS_RDONLY. bound_ alone decides the unmount, so a bind whose remount failed is still undone.
    bound_ = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
    made_ = bound_ && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (!made_) error_ = std::string("making the folder read-only failed: ") + std::strerror(errno);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (bound_) ::umount2(folder_.c_str(), MNT_DETACH);
}

namespace {

std::vector<std::string> WithBoundFolders(const std::vector<std::filesystem::path>& folders, bool readOnly,
                                          const std::vector<std::string>& argv) {
    std::string script;
    for (size_t i = 0; i < folders.size(); ++i) {
        // Folders reach the script as positional parameters, not spliced into its text, so spaces
        // or quotes in a path need no escaping; with two folders it binds "$1" and "$2", shifts 2
        // and execs the rest.
        const std::string f = "\"$" + std::to_string(i + 1) + "\"";
        script += "mount --bind " + f + " " + f + " && ";
        if (readOnly) script += "mount -o remount,bind,ro " + f + " && ";
    }
    script += "shift " + std::to_string(folders.size()) + " && exec \"$@\"";
    // The "sh" after the script becomes its $0; the folders follow as $1.., then argv.
    std::vector<std::string> out{"/usr/bin/unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh"};
    for (const auto& f : folders) out.push_back(f.string());
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

}  // namespace

std::vector<std::string> WithReadOnlyFolders(const std::vector<std::filesystem::path>& folders,
                                             const std::vector<std::string>& argv) {
    return WithBoundFolders(folders, true, argv);
}

std::vector<std::string> WithRemountableFolders(const std::vector<std::filesystem::path>& folders,
                                                const std::vector<std::string>& argv) {
    return WithBoundFolders(folders, false, argv);
}

std::vector<std::string> InMountNamespaceOf(pid_t pid, const std::vector<std::string>& argv) {
    std::vector<std::string> out{"/usr/bin/nsenter", "--target", std::to_string(pid), "--mount", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

bool RemountFolder(pid_t pid, const std::filesystem::path& folder, bool readOnly) {
    return RunProgram(InMountNamespaceOf(
               pid, {"mount", "-o", std::string("remount,bind,") + (readOnly ? "ro" : "rw"), folder.string()})) == 0;
}

}  // namespace testsupport
