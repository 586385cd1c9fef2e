/*
 * Checks the file helpers and the system version queries, each in a fresh temporary folder. The
 * file helpers covered are 64-bit sizes, existence and folder tests, folder creation, unique
 * temporary files, replacing moves, removal to the trash or for good, and path text taken in a
 * configured ANSI code page. The helpers report success as 1 or true and failure as 0 or false;
 * GetFileSize64 gives 0 for a missing file.
 */
#include "download/file_utils.h"
#include "download/system_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/trash.h"

using namespace download;
namespace fs = std::filesystem;

// A missing file measures 0 like an empty one, so size alone cannot tell them apart. FileExists is
// also true for folders, and IsDirectory accepts trailing slashes.
TEST(FileUtils, SizesAndExistence) {
    testsupport::TempDir tmp;
    auto f = tmp.write("a.bin", std::string(1234, 'x'));
    EXPECT_EQ(GetFileSize64(f.string()), 1234u);
    EXPECT_EQ(GetFileSize64((tmp / "none").string()), 0u);
    EXPECT_TRUE(FileExists(f.string()));
    EXPECT_TRUE(FileExists(tmp.path().string()));
    EXPECT_FALSE(FileExists((tmp / "none").string()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(IsDirectory(tmp.path().string() + "//"));
    EXPECT_FALSE(IsDirectory(f.string()));
    EXPECT_FALSE(IsDirectory(""));
}

TEST(FileUtils, LargeFileSizeIsNotCut) {
    testsupport::TempDir tmp;
    auto f = tmp.write("sparse", "");
    fs::resize_file(f, 5ull << 30);  // sparse: takes no space
    EXPECT_EQ(GetFileSize64(f.string()), 5ull << 30);
}

// MakeDirectories creates every missing level, returns 1 if the folder already exists, and returns
// 0 for an empty path or a file in the way.
TEST(FileUtils, MakeDirectories) {
    testsupport::TempDir tmp;
    // an existing folder: 1, nothing created
    EXPECT_EQ(MakeDirectories(tmp.path().string()), 1);
    EXPECT_TRUE(fs::is_empty(tmp.path()));
    // two levels below an existing folder, with trailing slashes
    EXPECT_EQ(MakeDirectories((tmp / "a/b").string() + "//"), 1);
    EXPECT_TRUE(fs::is_directory(tmp / "a/b"));
    EXPECT_EQ(MakeDirectories(""), 0);
    // a file in the way fails
    tmp.write("file", "x");
    EXPECT_EQ(MakeDirectories((tmp / "file/sub").string()), 0);
}

// TMPDIR steers where the file goes. Each call creates an empty "my_" file, so two calls give two
// distinct names.
TEST(FileUtils, TempDownloadPathIsNewAndEmpty) {
    testsupport::TempDir tmp;
    testsupport::ScopedEnv env("TMPDIR", tmp.path().string());
    std::string a, b;
    ASSERT_TRUE(GetTempDownloadPath(a));
    ASSERT_TRUE(GetTempDownloadPath(b));
    EXPECT_NE(a, b);
    EXPECT_EQ(fs::path(a).parent_path(), tmp.path());
    EXPECT_EQ(fs::path(a).filename().string().rfind("my_", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(a));
    EXPECT_EQ(fs::file_size(a), 0u);
}

// The source is gone after the move. A missing source returns 0 and leaves the target as it was.
TEST(FileUtils, MoveFileReplace) {
    testsupport::TempDir tmp;
    auto from = tmp.write("from", "new");
    auto to = tmp.write("to", "old content");
    EXPECT_EQ(MoveFileReplace(from.string(), to.string()), 1);
    EXPECT_EQ(tmp.read("to"), "new");
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(MoveFileReplace((tmp / "gone").string(), to.string()), 0);
    EXPECT_EQ(tmp.read("to"), "new");
}

// Runs only when the temporary folder and /dev/shm are on different devices, so the 3 MiB file
// must be copied rather than renamed.
TEST(FileUtils, MoveFileReplaceAcrossFileSystems) {
    // /dev/shm is a tmpfs; the test folder usually is not.
    testsupport::TempDir tmp;
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    struct stat a{}, b{};
    ASSERT_EQ(stat(tmp.path().c_str(), &a), 0);
    ASSERT_EQ(stat("/dev/shm", &b), 0);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "same file system";
    fs::path src = fs::path("/dev/shm") / ("morvane-move-" + std::to_string(getpid()));
    {
        std::string data(3 << 20, 'q');
        FILE* f = fopen(src.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    auto to = tmp.write("to", "old");
    EXPECT_EQ(MoveFileReplace(src.string(), to.string()), 1);
    EXPECT_FALSE(fs::exists(src));
    EXPECT_EQ(fs::file_size(to), 3u << 20);
    // only the target remains in the folder: no stray copy
    int n = 0;
    for (auto& e : fs::directory_iterator(tmp.path())) (void)e, ++n;
    EXPECT_EQ(n, 1);
}

// The second argument true removes the file for good, so nothing appears in the trash.
TEST(FileUtils, RecycleMovesToTheTrashAndPermanentDeletes) {
    testsupport::TempDir tmp;
    const fs::path trash = testsupport::FreshTrash();
    auto old = tmp.write("downloads/setup.exe", "old version");
    RecycleOrDeleteFile(old.string(), false);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(testsupport::ReadFile(trash / "files/setup.exe"), "old version");

    auto temp = tmp.write("downloads/part.tmp", "x");
    RecycleOrDeleteFile(temp.string(), true);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(trash / "files/part.tmp"));
}

TEST(FileUtils, AnsiPathsReachTheFileSystemAsUtf8) {
    testsupport::ScopedEnv acp("MORVANE_ACP", "GB18030");
    testsupport::TempDir tmp;
    // GBK "中" names the folder "\xE4\xB8\xAD" on disk.
    std::string ansi = tmp.path().string() + "/\xD6\xD0/x";
    EXPECT_EQ(MakeDirectories(ansi), 1);
    EXPECT_TRUE(fs::is_directory(tmp.path() / "\xE4\xB8\xAD" / "x"));
    EXPECT_TRUE(IsDirectory(ansi));
    EXPECT_TRUE(FileExists(ansi));
    tmp.write("\xE4\xB8\xAD/f", "12345");
    // Looking the file up by its ANSI name finds the one written under the UTF-8 name.
    EXPECT_EQ(GetFileSize64(tmp.path().string() + "/\xD6\xD0/f"), 5u);
}

// The major version follows the environment variable: "10.0" gives 10 and IsWindows10, "6.1" gives
// 6 and not.
TEST(SystemInfo, FollowsTheConfiguredVersion) {
    {
        testsupport::ScopedEnv v("MORVANE_WINVER", "10.0");
        EXPECT_EQ(download::GetNtMajorVersion(), 10);
        EXPECT_TRUE(download::IsWindows10());
    }
    {
        testsupport::ScopedEnv v("MORVANE_WINVER", "6.1");
        EXPECT_EQ(download::GetNtMajorVersion(), 6);
        EXPECT_FALSE(download::IsWindows10());
    }
}
