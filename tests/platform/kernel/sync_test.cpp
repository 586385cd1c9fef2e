/*
 * Tests the platform layer's named semaphores and mutexes, which keep their lock files under
 * MORVANE_RUNTIME_DIR/sync. Peer processes started through testsupport::Child run the same calls
 * in another process and write "new" or "exists" to a file the test waits for. This lets the tests
 * check sharing across processes and release after SIGKILL. A semaphore and a mutex with the same
 * name are separate objects, while "Global\" and a bare name reach the same mutex. When a lock
 * file cannot be made, LastSyncProblem gives the file and the reason.
 */
#include "platform/kernel/sync.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child.h"
#include "support/small_fs.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

using testsupport::Child;
namespace fs = std::filesystem;

namespace {

class SyncTest : public ::testing::Test {
protected:
    testsupport::TempDir tmp;
    // Each test gets its own runtime folder under its temp folder, so lock files left by other
    // tests are never seen.
    testsupport::ScopedEnv env{"MORVANE_RUNTIME_DIR", (tmp.path() / "run").string()};

    // Starts a peer that creates the semaphore and reports what it saw.
    std::string PeerCreates(std::unique_ptr<Child>* holder, const std::string& name) {
        // counter_ gives each peer its own output file. Without it, a second peer's report could
        // be read from the first peer's file.
        auto out = tmp.path() / ("sem-" + std::to_string(counter_++));
        *holder = std::make_unique<Child>(std::vector<std::string>{testsupport::PeerProgram(), "sem", name, out.string()});
        // The peer writes its report only after its create. Waiting for the file therefore orders
        // the calls that follow after the peer's object exists.
        EXPECT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(out); }));
        return testsupport::ReadFile(out);
    }

private:
    int counter_ = 0;
};

TEST_F(SyncTest, SecondCreateSeesAlreadyExistsUntilAllHandlesClose) {
    // A stale error is set first, so the check below proves that a fresh create sets ERROR_SUCCESS
    // itself.
    SetLastError(ERROR_FILE_NOT_FOUND);
    HANDLE first = CreateSemaphoreW(nullptr, 1, 1, L"Morvane");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateSemaphoreW(nullptr, 1, 1, L"Morvane");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Mutexes live beside semaphores; the prefixes name the same object.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Global\\Morvane");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE sameMutex = CreateMutexW(nullptr, FALSE, L"Morvane");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    // The name is free again once both semaphore handles close, even though the mutex named
    // "Morvane" is still open. So the mutex does not keep the semaphore alive.
    HANDLE again = CreateSemaphoreW(nullptr, 1, 1, L"Morvane");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    for (HANDLE h : {again, mutex, sameMutex}) EXPECT_TRUE(CloseHandle(h));
}

TEST_F(SyncTest, CrashedHolderNeverBlocksTheNextStart) {
    std::unique_ptr<Child> holder;
    // The peer keeps its handle open while it lives, so this process sees ERROR_ALREADY_EXISTS.
    ASSERT_EQ(PeerCreates(&holder, "Morvane"), "new");
    HANDLE mine = CreateSemaphoreW(nullptr, 1, 1, L"Morvane");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(mine);

    // SIGKILL gives the peer no chance to close its handle. The next create must still report a
    // new object, so leftover lock files of a dead process do not count.
    holder->kill(SIGKILL);
    holder->wait();
    mine = CreateSemaphoreW(nullptr, 1, 1, L"Morvane");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    std::unique_ptr<Child> second;
    // While this process holds the name, a fresh peer sees "exists". A different name, MorvaneApp,
    // stays independent.
    EXPECT_EQ(PeerCreates(&second, "Morvane"), "exists");
    std::unique_ptr<Child> other;
    EXPECT_EQ(PeerCreates(&other, "MorvaneApp"), "new");
    CloseHandle(mine);
}

// The unit of the instance marker: one start takes it; it is free again when that handle closes
// or its process ends, also by a crash.
TEST_F(SyncTest, ASemaphoreUnitIsHeldByOneHandleUntilItCloses) {
    std::unique_ptr<Child> holder;
    auto out = tmp.path() / "taken";
    // "--take" makes the peer take the single unit before it reports.
    holder = std::make_unique<Child>(
        std::vector<std::string>{testsupport::PeerProgram(), "sem", "Morvane", out.string(), "--take"});
    ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(out); }));
    HANDLE a = CreateSemaphoreW(nullptr, 1, 1, L"Morvane");
    HANDLE b = CreateSemaphoreW(nullptr, 1, 1, L"Morvane");
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 30), WAIT_TIMEOUT);

    holder->kill(SIGKILL);
    holder->wait();
    // The peer's death frees the unit. The 20000 ms limit gives room for the release to be
    // noticed.
    EXPECT_EQ(WaitForSingleObject(a, 20000), WAIT_OBJECT_0);
    // Held: neither this handle again nor another one of this process gets it.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    CloseHandle(a);
    // Closing a gives its unit back, and only then can b take it.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);

    // Two units: two holders.
    HANDLE two = CreateSemaphoreW(nullptr, 2, 2, L"pair");
    HANDLE other = CreateSemaphoreW(nullptr, 2, 2, L"pair");
    EXPECT_EQ(WaitForSingleObject(two, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(two, 0), WAIT_TIMEOUT);
    for (HANDLE h : {b, two, other}) CloseHandle(h);
}

// A folder in a lock file's place serves as the lock file: the objects work as always (a
// descriptor of the folder takes the lock as a file's does).
TEST_F(SyncTest, AFolderInALockFilesPlaceServesAsIt) {
    int round = 0;
    // Each round puts a folder where the runtime would put one of its files: the guard, the
    // semaphore's name file, its unit file #0, or the mutex's file.
    for (const char* place : {".guard", "sem-Morvane.lock", "sem-Morvane#0.lock", "mutex-MorvaneApp.lock"}) {
        SCOPED_TRACE(place);
        // A fresh run folder per round keeps one round's folder from affecting the next.
        const fs::path run = tmp.path() / ("run-" + std::to_string(round++));
        testsupport::ScopedEnv runtime("MORVANE_RUNTIME_DIR", run.string());
        fs::create_directories(run / "sync" / place);
        for (const fs::path& p : {run, run / "sync"}) fs::permissions(p, fs::perms::owner_all);

        std::unique_ptr<Child> holder;
        auto out = tmp.path() / ("taken-" + std::to_string(round));
        holder = std::make_unique<Child>(
            std::vector<std::string>{testsupport::PeerProgram(), "sem", "Morvane", out.string(), "--take"});
        ASSERT_TRUE(testsupport::WaitFor([&] { return fs::exists(out); }));
        EXPECT_EQ(testsupport::ReadFile(out), "new");
        HANDLE mine = CreateSemaphoreW(nullptr, 1, 1, L"Morvane");
        ASSERT_NE(mine, nullptr) << platform::LastSyncProblem();
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        EXPECT_EQ(WaitForSingleObject(mine, 0), WAIT_TIMEOUT);
        holder->kill(SIGKILL);
        holder->wait();
        EXPECT_EQ(WaitForSingleObject(mine, 20000), WAIT_OBJECT_0);

        HANDLE a = CreateMutexW(nullptr, FALSE, L"MorvaneApp");
        ASSERT_NE(a, nullptr) << platform::LastSyncProblem();
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        HANDLE b = CreateMutexW(nullptr, FALSE, L"MorvaneApp");
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        for (HANDLE h : {mine, a, b}) CloseHandle(h);
        // Closing every handle leaves the folder in place. The lock file's place is neither
        // removed nor replaced.
        EXPECT_TRUE(fs::is_directory(run / "sync" / place));
    }
}

// A runtime folder mounted read-only: the objects whose lock files it holds work as always; one
// whose file it cannot make fails at once, and says which file and why.
TEST_F(SyncTest, AReadOnlyRuntimeFolderServesWithTheLockFilesItHolds) {
    const fs::path sync = tmp.path() / "run" / "sync";
    // Waiting on Whole makes its unit file before the folder turns read-only. Unitless is never
    // waited on, so it gets no unit file.
    HANDLE whole = CreateSemaphoreW(nullptr, 1, 1, L"Whole");
    ASSERT_EQ(WaitForSingleObject(whole, 0), WAIT_OBJECT_0);
    HANDLE unitless = CreateSemaphoreW(nullptr, 1, 1, L"Unitless");
    for (HANDLE h : {whole, unitless}) CloseHandle(h);
    testsupport::ReadOnlyFolder readOnly(sync);
    ASSERT_TRUE(readOnly.made()) << readOnly.error();

    // The files that already exist are enough: create, ERROR_ALREADY_EXISTS, and one holder of the
    // unit all behave as on a writable folder.
    HANDLE a = CreateSemaphoreW(nullptr, 1, 1, L"Whole");
    ASSERT_NE(a, nullptr) << platform::LastSyncProblem();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateSemaphoreW(nullptr, 1, 1, L"Whole");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);

    // Its unit cannot be made: no wait could ever take it.
    HANDLE c = CreateSemaphoreW(nullptr, 1, 1, L"Unitless");
    ASSERT_NE(c, nullptr) << platform::LastSyncProblem();
    // The wait fails at once with WAIT_FAILED instead of timing out, and LastSyncProblem names the
    // missing unit file sem-Unitless#0.lock.
    EXPECT_EQ(WaitForSingleObject(c, 5000), WAIT_FAILED);
    EXPECT_EQ(platform::LastSyncProblem(),
              "the lock file " + (sync / "sem-Unitless#0.lock").string() + " cannot be made: Read-only file system");

    // A mutex whose file cannot be made fails at create time with ERROR_ACCESS_DENIED.
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"New"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(platform::LastSyncProblem(),
              "the lock file " + (sync / "mutex-New.lock").string() + " cannot be made: Read-only file system");
    for (HANDLE h : {a, b, c}) CloseHandle(h);
}

TEST_F(SyncTest, NamesAndArgumentsAreChecked) {
    std::wstring longName(300, L'n');
    // The name is 300 characters plus "/../" and a non-ASCII character. It must create a new
    // object distinct from the bare 300-character name.
    longName += L"/../片";
    HANDLE a = CreateSemaphoreW(nullptr, 0, 1, longName.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    std::wstring similar(300, L'n');
    HANDLE b = CreateSemaphoreW(nullptr, 0, 1, similar.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a long name must not collide with its prefix";
    for (auto& f : std::filesystem::directory_iterator(tmp.path() / "run" / "sync"))
        EXPECT_EQ(f.path().parent_path(), tmp.path() / "run" / "sync");

    // An initial count above the maximum fails with ERROR_INVALID_PARAMETER. A maximum of zero
    // also fails.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 2, 1, L"x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(CreateSemaphoreW(nullptr, 0, 0, L"x"), nullptr);

    EXPECT_TRUE(CloseHandle(a));
    // A second close of the same handle fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseHandle(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Created with no free unit: its creator holds the one there is.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    // A maximum above kMaxSemaphoreCount is rejected.
    EXPECT_EQ(CreateSemaphoreW(nullptr, 1, kMaxSemaphoreCount + 1, L"x"), nullptr);
    // A handle value that no create returned makes the wait fail instead of blocking.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x12345), 0), WAIT_FAILED);
    CloseHandle(b);
}

}  // namespace
