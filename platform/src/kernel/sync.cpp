#include "platform/kernel/sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handle_table.h"
#include "platform/kernel/runtime_dir.h"
#include "text/wide_text.h"

namespace {

// Why the last create or wait of this thread failed, for LastSyncProblem.
thread_local std::string t_problem;

void Fail(std::string why) {
    t_problem = std::move(why);
    SetLastError(ERROR_ACCESS_DENIED);
}

// A lock file's descriptor, the file made when missing. Where it cannot be opened for writing, a
// descriptor for reading serves as well, as flock takes either: a folder in the file's place, a
// read-only runtime folder that holds the file. -1, with the problem noted, when neither opens.
int OpenLockFile(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    const int made = errno;
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) return fd;
    const bool missing = errno == ENOENT;
    Fail("the lock file " + file + " cannot be " + (missing ? "made: " : "opened: ") +
         std::strerror(missing ? made : errno));
    return -1;
}

// Holds the shared lock that keeps a named object in existence; the descriptor is close-on-exec
// so that a started program does not keep our instance marker alive.
class NamedObject : public platform::detail::KernelObject {
public:
    explicit NamedObject(int fd) : fd_(fd) {}
    ~NamedObject() override {
        if (fd_ >= 0) ::close(fd_);
    }
    void Adopt(int fd) { fd_ = fd; }

private:
    int fd_;
};

// A semaphore's units are lock files of their own, one a unit: a unit is taken by holding its
// file's exclusive lock, and comes back when the handle closes or its process ends, so a start
// that took it and crashed never keeps it from the next one.
class NamedSemaphore : public NamedObject {
public:
    NamedSemaphore(std::string unitPrefix, LONG units)
        : NamedObject(-1), prefix_(std::move(unitPrefix)), held_(static_cast<size_t>(units), -1) {}
    ~NamedSemaphore() override {
        for (int fd : held_)
            if (fd >= 0) ::close(fd);
    }

    // Takes one unit; those this handle holds already are not free. Fails at once when none of
    // the others can be opened: no wait would ever take one.
    DWORD Wait(DWORD timeoutMs) override {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            switch (TakeFreeUnit()) {
            case Unit::Taken: return WAIT_OBJECT_0;
            case Unit::Unusable: return WAIT_FAILED;
            case Unit::Busy: break;
            }
            const auto now = Clock::now();
            if (timeoutMs != INFINITE && now >= deadline) return WAIT_TIMEOUT;
            auto pause = std::chrono::milliseconds(10);
            if (timeoutMs != INFINITE)
                pause = std::min(pause, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
            std::this_thread::sleep_for(pause);
        }
    }

    bool HoldUnits(LONG count) {
        for (LONG i = 0; i < count; ++i) {
            if (TakeFreeUnit() == Unit::Taken) continue;
            if (t_problem.empty()) Fail("the units of a new semaphore are held by another process");
            return false;
        }
        return true;
    }

private:
    enum class Unit { Taken, Busy, Unusable };
    // Busy: another handle holds every unit that can be opened.
    Unit TakeFreeUnit() {
        std::lock_guard lock(mu_);
        t_problem.clear();
        bool opened = false;
        for (size_t i = 0; i < held_.size(); ++i) {
            if (held_[i] >= 0) {
                opened = true;
                continue;
            }
            int fd = OpenLockFile(prefix_ + std::to_string(i) + ".lock");
            if (fd < 0) continue;
            opened = true;
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                held_[i] = fd;
                return Unit::Taken;
            }
            ::close(fd);
        }
        return opened ? Unit::Busy : Unit::Unusable;
    }

    std::mutex mu_;
    const std::string prefix_;  // the units' lock files without their number
    std::vector<int> held_;
};

std::string EncodeName(const std::wstring& name) {
    std::wstring n = name;
    for (const wchar_t* prefix : {L"Global\\", L"Local\\"})
        if (n.rfind(prefix, 0) == 0) n = n.substr(wcslen(prefix));
    std::string utf8 = platform::detail::ToUtf8(n);
    std::string out;
    for (unsigned char c : utf8) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    if (out.size() > 200) {
        // Long names keep a readable head and a hash of the whole.
        std::uint64_t h = 1469598103934665603ull;
        for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
        out = out.substr(0, 180) + tail;
    }
    return out;
}

// The lock files of the named object `kind`/`name` start with this ('#' never stands in an encoded name).
std::string ObjectStem(const std::filesystem::path& dir, const char* kind, const std::wstring& name) {
    return (dir / (std::string(kind) + "-" + EncodeName(name))).string();
}

// Opens (or creates) the named object `kind`/`name`; *existed tells whether another handle held
// it already. For a new object `onNew` runs before another process can open it, with the stem
// of its lock files; its false fails the open.
int OpenNamed(const char* kind, const std::wstring& name, bool* existed,
              const std::function<bool(const std::string&)>& onNew = nullptr) {
    auto dir = platform::RuntimeSubdir("sync");
    if (dir.empty()) {
        Fail(platform::RuntimeDirProblem("sync"));
        return -1;
    }
    int guard = OpenLockFile((dir / ".guard").string());
    if (guard < 0) return -1;
    // Under the guard, the exclusive test and the step down to a shared lock are one move, so two
    // starting processes can never both see a new object.
    while (::flock(guard, LOCK_EX) != 0 && errno == EINTR) {
    }
    const std::string stem = ObjectStem(dir, kind, name);
    int fd = OpenLockFile(stem + ".lock");
    if (fd >= 0) {
        *existed = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        bool ok = ::flock(fd, LOCK_SH) == 0;
        if (!ok) Fail("the lock file " + stem + ".lock cannot be locked: " + std::strerror(errno));
        if (!ok || (!*existed && onNew && !onNew(stem))) {
            ::close(fd);
            fd = -1;
        }
    }
    ::flock(guard, LOCK_UN);
    ::close(guard);
    return fd;
}

HANDLE CreateNamed(const char* kind, LPCWSTR name) {
    t_problem.clear();
    if (!name || !*name) {
        SetLastError(ERROR_SUCCESS);
        return platform::detail::AddHandle(std::make_shared<NamedObject>(-1));
    }
    bool existed = false;
    int fd = OpenNamed(kind, name, &existed);
    if (fd < 0) return nullptr;
    HANDLE h = platform::detail::AddHandle(std::make_shared<NamedObject>(fd));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

}  // namespace

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
    if (maximumCount <= 0 || maximumCount > kMaxSemaphoreCount || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!name || !*name) return CreateNamed("sem", name);
    t_problem.clear();
    bool existed = false;
    std::shared_ptr<NamedSemaphore> sem;
    // Only the creator's count says how many units are free: its handle holds the others. A later
    // create takes the object as it is.
    int fd = OpenNamed("sem", name, &existed, [&](const std::string& stem) {
        sem = std::make_shared<NamedSemaphore>(stem + "#", maximumCount);
        return sem->HoldUnits(maximumCount - initialCount);
    });
    if (fd < 0) return nullptr;
    if (!sem)
        sem = std::make_shared<NamedSemaphore>(ObjectStem(platform::RuntimeSubdir("sync"), "sem", name) + "#",
                                               maximumCount);
    sem->Adopt(fd);
    HANDLE h = platform::detail::AddHandle(std::move(sem));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR name) { return CreateNamed("mutex", name); }

std::string platform::LastSyncProblem() { return t_problem; }
