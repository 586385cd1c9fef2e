/*
 * Implements Windows-style file calls on POSIX. Each whole-file write goes to a hidden temporary
 * file beside the target, is synced, and is renamed over the target, so readers see either the old
 * file or the complete new one. Failures are reported by turning errno into Windows error codes
 * through SetLastError. Reads and writes of settings files go through SettingsFileNow and
 * WriteSettingsFile, which may point them at another place. Moves between file systems fall back
 * to the same atomic copy, and FileWriteLock serializes writers with flock on a sibling lock file.
 */
#include "platform/kernel/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/kernel/folders.h"
#include "platform/text/codepage.h"

namespace platform {
namespace {

// Any errno not listed here, EIO for one, is reported as ERROR_ACCESS_DENIED.
DWORD ErrnoToError(int e) {
    switch (e) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_ALREADY_EXISTS;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_ACCESS_DENIED;
    }
}

std::string AnsiToFs(LPCSTR path) { return FsPath(WideFromAnsi(path)); }

// write may take fewer bytes than asked, so it loops until done and retries on EINTR; on false,
// errno still holds the cause for the caller.
bool WriteAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    return true;
}

// Examples: "/a/b.txt" gives {"/a", "b.txt"}, "/b" gives {"/", "b"}, and "b" gives {".", "b"}.
std::pair<std::string, std::string> SplitDirName(const std::string& fsPath) {
    auto slash = fsPath.rfind('/');
    if (slash == std::string::npos) return {".", fsPath};
    return {slash == 0 ? "/" : fsPath.substr(0, slash), fsPath.substr(slash + 1)};
}

// A temporary file beside the target; its descriptor, or -1 with the last error set.
int OpenTempBeside(const std::string& fsPath, std::string& tmpPath) {
    auto [dir, name] = SplitDirName(fsPath);
    // Staying in the target's folder keeps the later rename within one file system, which makes it
    // atomic; for example "/etc/x.conf" becomes "/etc/.x.conf.XXXXXX", and mkostemp fills in the
    // Xs.
    tmpPath = dir + "/." + name + ".XXXXXX";
    int fd = ::mkostemp(tmpPath.data(), O_CLOEXEC);
    if (fd < 0) SetLastError(ErrnoToError(errno));
    return fd;
}

// Flushes, closes and renames the temporary file over the target; on failure it is removed.
bool CommitTemp(int fd, const std::string& tmpPath, const std::string& fsPath, bool ok, int err) {
    // The data reaches the disk before the name points at it; err keeps the first failure only.
    if (ok && ::fdatasync(fd) != 0) ok = false, err = errno;
    // close runs even when ok is already false, so the descriptor is released on every path.
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    if (ok && ::rename(tmpPath.c_str(), fsPath.c_str()) != 0) ok = false, err = errno;
    if (!ok) {
        ::unlink(tmpPath.c_str());
        SetLastError(ErrnoToError(err));
    }
    return ok;
}

// Copies a file to the target in one step, through a bounded buffer: the target is the old
// file or the whole copy, never a part. The copy keeps the source's mode.
bool CopyFileAtomic(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetLastError(ErrnoToError(errno));
        return false;
    }
    struct stat st;
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string tmp;
    int out = OpenTempBeside(to, tmp);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // The mask 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
    bool ok = ::fchmod(out, st.st_mode & 07777) == 0;
    int err = errno;
    // A 1 MiB heap buffer keeps stack use small whatever the file's size.
    static constexpr size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    while (ok) {
        ssize_t r = ::read(in, buf.get(), kChunk);
        if (r < 0 && errno == EINTR) continue;
        // A read of 0 is the end of the file and ends the loop with ok unchanged.
        if (r <= 0) {
            if (r < 0) ok = false, err = errno;
            break;
        }
        if (!WriteAll(out, std::string_view(buf.get(), static_cast<size_t>(r)))) ok = false, err = errno;
    }
    ::close(in);
    return CommitTemp(out, tmp, to, ok, err);
}

bool MoveFs(const std::string& from, const std::string& to, DWORD flags) {
    struct stat st;
    // lstat does not follow links, so even a dangling link at the target refuses the move.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::lstat(to.c_str(), &st) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    // EXDEV means rename cannot cross file systems; only then does the copy fallback apply.
    if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED)) {
        SetLastError(ErrnoToError(errno));
        return false;
    }
    // Across file systems: copy into the target folder atomically, then drop the source.
    if (!CopyFileAtomic(from, to)) return false;
    ::unlink(from.c_str());
    return true;
}

BOOL DeleteFs(const std::string& fs) {
    if (fs.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (::unlink(fs.c_str()) != 0) {
        SetLastError(ErrnoToError(errno));
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Creating and removing a real file also catches read-only mounts and other limits that mode bits
// do not show.
bool FolderTakesFiles(const std::string& folder) {
    std::string probe = folder + "/.morvane-probe.XXXXXX";
    int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

unsigned FileCreationMask() {
    // umask() can only be read by setting it, which changes it for the whole process for a moment,
    // so /proc is tried first.
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return mask & 0777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask & 0777;
}

std::string FsPath(std::wstring_view path) { return Utf8FromWide(path); }

bool ReadWholeFile(const std::string& fsPath, std::string& out) {
    out.clear();
    // A settings file that was placed elsewhere is read from where it lives now; other paths pass
    // through unchanged.
    int fd = ::open(SettingsFileNow(fsPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrnoToError(errno));
        return false;
    }
    struct stat st;
    // Opening a folder read-only succeeds, so folders are rejected here instead.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Files that report size 0, as /proc files do, are still read until end of file.
    if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR) continue;
            SetLastError(ErrnoToError(errno));
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        out.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return true;
}

bool WriteFileAtomic(const std::string& fsPath, std::string_view bytes, KeepOfOld keep) {
    return WriteFileAtomic(fsPath, std::vector<std::string_view>{bytes}, keep);
}

bool WriteFileAtomic(const std::string& fsPath, const std::vector<std::string_view>& pieces, KeepOfOld keep) {
    // WriteSettingsFile picks the place and may call the lambda again for a second place when the
    // first write fails.
    return WriteSettingsFile(fsPath, [&](const std::string& place) { return WriteFileAtomicAt(place, pieces, keep); });
}

bool WriteFileAtomicAt(const std::string& fsPath, const std::vector<std::string_view>& pieces, KeepOfOld keep) {
    if (fsPath.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string tmpl;
    int fd = OpenTempBeside(fsPath, tmpl);
    if (fd < 0) return false;
    struct stat st;
    // stat follows links, so the mode comes from the link's target, while the rename replaces the
    // link itself with a regular file.
    const bool existed = ::stat(fsPath.c_str(), &st) == 0;
    mode_t mode;
    if (existed) {
        if (S_ISDIR(st.st_mode)) {
            ::close(fd);
            ::unlink(tmpl.c_str());
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        mode = st.st_mode & 07777;
    } else {
        // This matches what open with 0666 would give: with umask 022, the mode is 0644.
        mode = 0666 & ~FileCreationMask();
    }
    const bool keepMore = existed && keep == KeepOfOld::ModeOwnerAndTimes;
    // Before the mode: a change of owner clears the set-id bits. Without the right to give
    // the file away, its group may still be ours to keep; failing both, the file is ours.
    if (keepMore && ::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    bool ok = ::fchmod(fd, mode) == 0;
    for (std::string_view piece : pieces) ok = ok && WriteAll(fd, piece);
    if (ok && keepMore) {
        // The old access and modify times are set after the writes, since each write updates the
        // modify time.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ok = ::futimens(fd, times) == 0;
    }
    // errno carries the cause of the failed step when ok is false.
    return CommitTemp(fd, tmpl, fsPath, ok, errno);
}

FileWriteLock::FileWriteLock(const std::string& fsPath) {
    auto [dir, name] = SplitDirName(fsPath);
    // The lock lives on a separate file because the target's inode is replaced at each commit, and
    // a lock on it would not cover the new file.
    std::string lockPath = dir + "/." + name + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        SetLastError(ErrnoToError(errno));
        return;
    }
    // Blocks until the lock is exclusive; on failure fd_ stays -1 and the constructor still
    // returns.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        SetLastError(ErrnoToError(errno));
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

FileWriteLock::~FileWriteLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

}  // namespace platform

BOOL PathFileExistsW(LPCWSTR path) {
    // A null or empty path returns FALSE without setting the last error.
    if (!path || !*path) return FALSE;
    struct stat st;
    // stat follows links, so a dangling link reports FALSE.
    return ::stat(platform::FsPath(path).c_str(), &st) == 0 ? TRUE : FALSE;
}

BOOL PathFileExistsA(LPCSTR path) {
    if (!path || !*path) return FALSE;
    struct stat st;
    return ::stat(platform::AnsiToFs(path).c_str(), &st) == 0 ? TRUE : FALSE;
}

// A null path becomes an empty string, which DeleteFs rejects with ERROR_INVALID_PARAMETER.
BOOL DeleteFileW(LPCWSTR path) { return platform::DeleteFs(path ? platform::FsPath(path) : std::string()); }

BOOL DeleteFileA(LPCSTR path) { return platform::DeleteFs(path ? platform::AnsiToFs(path) : std::string()); }

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // MoveFs reads only MOVEFILE_REPLACE_EXISTING and MOVEFILE_COPY_ALLOWED from flags.
    return platform::MoveFs(platform::FsPath(from), platform::FsPath(to), flags) ? TRUE : FALSE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return platform::MoveFs(platform::AnsiToFs(from), platform::AnsiToFs(to), flags) ? TRUE : FALSE;
}
