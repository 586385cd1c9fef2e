/*
 * Tests the platform layer's Windows-style calls for the program path, module lookup, command line
 * and version against the running Linux process. The program path is checked against
 * /proc/self/exe. MORVANE_PROGRAM_DIR, set through ScopedEnv, moves the reported folder while
 * keeping the executable's own file name. MORVANE_WINVER sets the version that GetVersionExW and
 * RtlGetNtVersionNumbers report.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/text/codepage.h"
#include "platform/kernel/module.h"
#include "platform/kernel/version.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ScopedEnv;

// Asks the kernel for the running executable's path. The string is built from the returned byte
// count because readlink writes no terminator.
std::string Exe() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    return std::string(buf, static_cast<size_t>(n));
}

TEST(Module, ProgramPathAndOverride) {
    // An empty MORVANE_PROGRAM_DIR must give the real executable path, as the next check compares
    // it with Exe().
    ScopedEnv installed("MORVANE_PROGRAM_DIR", "");  // as an installed program sees itself
    wchar_t buf[4096];
    DWORD n = GetModuleFileNameW(nullptr, buf, 4096);
    EXPECT_EQ(platform::Utf8FromWide(std::wstring(buf, n)), Exe());

    testsupport::TempDir dir;
    ScopedEnv env("MORVANE_PROGRAM_DIR", dir.path().string());
    n = GetModuleFileNameW(nullptr, buf, 4096);
    // base is the part after the last slash. For example, "/build/tests/unit" gives "unit". The
    // override keeps this name and swaps in the test folder.
    std::string base = Exe().substr(Exe().rfind('/') + 1);
    EXPECT_EQ(platform::Utf8FromWide(std::wstring(buf, n)), dir.path().string() + "/" + base);
    // ModuleFolder is expected to be the overridden folder with a trailing slash.
    EXPECT_EQ(platform::Utf8FromWide(platform::ModuleFolder()), dir.path().string() + "/");

    char narrow[4096];
    DWORD na = GetModuleFileNameA(nullptr, narrow, sizeof narrow);
    EXPECT_EQ(std::string(narrow, na), dir.path().string() + "/" + base);

    // A short buffer gets the cut path and the buffer size.
    wchar_t small[5];
    // With room for 5 wide characters, the call returns 5 (the buffer size), sets
    // ERROR_INSUFFICIENT_BUFFER, and leaves 4 characters plus a terminator.
    EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(wcslen(small), 4u);
}

TEST(Module, AddressInsideALibraryNamesTheLibrary) {
    ScopedEnv installed("MORVANE_PROGRAM_DIR", "");
    // The lookup by address must find the library that holds getpid, and that library's file name
    // must contain "libc".
    HMODULE h = nullptr;
    // getpid: a C library function that no sanitizer runtime puts its own in front of.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&getpid)), &h));
    wchar_t buf[4096];
    DWORD n = GetModuleFileNameW(h, buf, 4096);
    EXPECT_NE(std::wstring(buf, n).find(L"libc"), std::wstring::npos);
    // An address of the program itself is the program.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                   reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&Exe)), &h));
    // Exe is defined in this test program, so the module found for its address must be the
    // executable itself.
    n = GetModuleFileNameW(h, buf, 4096);
    EXPECT_EQ(platform::Utf8FromWide(std::wstring(buf, n)), Exe());
}

TEST(Module, CommandLineIsQuotedTheWindowsWay) {
    char a0[] = "/opt/my app/morvane", a1[] = "/media/a b.mkv", a2[] = "plain", a3[] = "say \"hi\"\\",
         a4[] = "";
    char* argv[] = {a0, a1, a2, a3, a4};
    SetCommandLineFromArgv(5, argv);
    EXPECT_EQ(std::wstring(GetCommandLineW()),
              L"\"/opt/my app/morvane\" \"/media/a b.mkv\" plain \"say \\\"hi\\\"\\\\\" \"\"");
    char other[] = "x";
    char* argv2[] = {other};
    // The first 21 characters are the quoted program path from the first call: 19 characters plus
    // two quotes. This shows the second argv was ignored.
    SetCommandLineFromArgv(1, argv2);  // built once
    EXPECT_EQ(std::wstring(GetCommandLineW()).substr(0, 21), L"\"/opt/my app/morvane\"");
}

TEST(Version, ReportsTheConfiguredVersion) {
    struct Case {
        const char* env;
        BOOL ok;
        DWORD major, minor;
    } cases[] = {{"", TRUE, 10, 0}, {"5.1", TRUE, 5, 1}, {"6.1.7601", TRUE, 6, 1}, {"garbage", FALSE, 0, 0}};
    for (const auto& c : cases) {
        ScopedEnv env("MORVANE_WINVER", c.env);
        OSVERSIONINFOEXW ex{};
        ex.dwOSVersionInfoSize = sizeof ex;
        EXPECT_EQ(GetVersionExW(&ex), c.ok) << c.env;
        if (c.ok) {
            EXPECT_EQ(ex.dwMajorVersion, c.major);
            EXPECT_EQ(ex.dwMinorVersion, c.minor);
            EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
            DWORD major = 0, minor = 0, build = 0;
            RtlGetNtVersionNumbers(&major, &minor, &build);
            EXPECT_EQ(major, c.major);
            // Only the top four bits of the build number are checked, and all four must be set.
            EXPECT_EQ(build & 0xF0000000u, 0xF0000000u);
        }
    }
    OSVERSIONINFOW wrongSize{};
    // A size field that matches no version structure makes the call fail.
    wrongSize.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExW(&wrongSize));
}

}  // namespace
