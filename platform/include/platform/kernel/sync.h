// Kernel handles: named semaphores and mutexes, CloseHandle and waiting.
// A named object is a lock file in the runtime folder held with flock as long as a handle to it
// is open in some process; the kernel drops the lock when a holder dies, so a crashed instance
// never blocks the next start. A second CreateXxx of a held name gives a handle to the same
// object with ERROR_ALREADY_EXISTS. A named semaphore's units are lock files too: a wait takes a
// unit for its handle, which holds it until the handle is closed or its process ends (so a
// start that took it and crashed gives it back, where the count of a Windows semaphore would
// stay taken). Mutexes are not waited on; process handles are (platform/kernel/process.h).
#pragma once

#include <string>

#include "platform/base/wintypes.h"

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define SYNCHRONIZE 0x00100000u

// The most units a semaphore may have here: each one is a lock file.
inline constexpr LONG kMaxSemaphoreCount = 64;

// Names are compared exactly; the prefixes "Global\" and "Local\" name the same per-user object.
// A create fails (null, with ERROR_ACCESS_DENIED) when a lock file of the object can be neither
// made nor opened; a wait on a semaphore fails at once when none of the units it could take can.
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
BOOL CloseHandle(HANDLE h);
// WAIT_OBJECT_0 when the object is signalled (for a named semaphore: one of its units was free
// and is taken now), WAIT_TIMEOUT, or WAIT_FAILED (bad handle, or an object that cannot be
// waited on).
DWORD WaitForSingleObject(HANDLE h, DWORD timeoutMs);

namespace platform {

// Why the last create of a named object, or wait on a named semaphore, failed on this thread, for
// the user to read: the lock file and what the system said of it.
std::string LastSyncProblem();

}  // namespace platform
