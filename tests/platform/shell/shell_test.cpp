/*
 * Tests the platform's shell layer: SHChangeNotify counts, SHFileOperation deletes into a trash
 * folder, the open-file and folder dialogs, and MoveFileExA across file systems. The dialogs are
 * answered through MORVANE_DIALOG_ANSWER or SetDialogAnswer. ShellTest gives each test a temporary
 * folder with MORVANE_RUNTIME_DIR pointed at "run" inside it, and a fresh trash, so counts and
 * trashed files start empty. Results are judged by return codes, the files left on disk and the
 * pieces of the NUL-separated name lists.
 */
#include "platform/shell/shell.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/codepage.h"
#include "platform/kernel/files.h"
#include "support/temp_dir.h"
#include "support/trash.h"

namespace fs = std::filesystem;

namespace {

// Converts the path's narrow string with platform::WideFromUtf8, so non-ASCII names reach the W
// calls as UTF-8 would decode them.
std::wstring W(const fs::path& p) { return platform::WideFromUtf8(p.string()); }

// Members are built in declaration order, so tmp exists before runtime takes its path.
class ShellTest : public ::testing::Test {
protected:
    testsupport::TempDir tmp;
    testsupport::ScopedEnv runtime{"MORVANE_RUNTIME_DIR", (tmp.path() / "run").string()};
    fs::path trash = testsupport::FreshTrash();
};

// Builds the double-NUL list pFrom needs: each path followed by '\0', with c_str()'s own
// terminator adding the final NUL. Returns SHFileOperationA's code, 0 on success.
int Delete(const std::vector<std::string>& paths, FILEOP_FLAGS flags) {
    std::string list;
    for (const auto& p : paths) list += p + '\0';
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = flags;
    return SHFileOperationA(&op);
}

// Asks for no progress display, no confirmation and no error UI during the operation.
constexpr FILEOP_FLAGS kQuiet = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;

}  // namespace

// The child's two notices add to the parent's one, so the counts are kept where both processes
// reach them. The call with no argument totals all events: 2 + 1 = 3.
TEST_F(ShellTest, ChangeNoticesAreCountedAcrossProcesses) {
    EXPECT_EQ(platform::shell::ChangeNoticeCount(), 0);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
        SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHW, L"/x", nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(platform::shell::ChangeNoticeCount(SHCNE_ASSOCCHANGED), 2);
    EXPECT_EQ(platform::shell::ChangeNoticeCount(SHCNE_UPDATEDIR), 1);
    EXPECT_EQ(platform::shell::ChangeNoticeCount(), 3);
}

TEST_F(ShellTest, DeleteWithUndoGoesToTheTrashAndWithoutIsGone) {
    auto file = tmp.write("work/movie.part", "bytes");
    auto folder = tmp.path() / "work/folder";
    tmp.write("work/folder/inner.txt", "inner");
    auto gone = tmp.write("work/gone.txt", "gone");

    // A file and a non-empty folder in one list both go to trash/files, the folder with its
    // contents.
    EXPECT_EQ(Delete({file.string(), folder.string()}, kQuiet | FOF_ALLOWUNDO), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(testsupport::ReadFile(trash / "files/movie.part"), "bytes");
    EXPECT_EQ(testsupport::ReadFile(trash / "files/folder/inner.txt"), "inner");
    // The trash remembers where each came from, so the desktop can put it back.
    EXPECT_NE(testsupport::ReadFile(trash / "info/movie.part.trashinfo").find("Path="), std::string::npos);

    // Without FOF_ALLOWUNDO the file is removed and nothing appears in the trash.
    EXPECT_EQ(Delete({gone.string()}, kQuiet), 0);
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_FALSE(fs::exists(trash / "files/gone.txt"));
}

TEST_F(ShellTest, DeleteReportsTheFirstFailureAndStillDeletesTheRest) {
    auto kept = tmp.write("a.txt", "a");
    // The first path is missing, so the result is ERROR_FILE_NOT_FOUND, yet the second path is
    // still moved to the trash.
    EXPECT_EQ(Delete({(tmp.path() / "missing").string(), kept.string()}, kQuiet | FOF_ALLOWUNDO),
              static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(fs::exists(kept));

    SHFILEOPSTRUCTW move{};
    move.wFunc = FO_MOVE;
    // The literal's own terminator supplies the second NUL. pTo stays null from the
    // zero-initialised struct, which gives ERROR_INVALID_PARAMETER, as does a null struct.
    move.pFrom = L"/nonexistent\0";
    EXPECT_EQ(SHFileOperationW(&move), static_cast<int>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(SHFileOperationA(nullptr), static_cast<int>(ERROR_INVALID_PARAMETER));
}

TEST_F(ShellTest, AFileThatCannotGoToTheTrashStays) {
    // The trash cannot be made where a plain file stands in its way.
    std::ofstream(trash) << "not a folder";
    auto file = tmp.write("keep.txt", "precious");
    // The delete must fail and leave the file's content untouched.
    EXPECT_NE(Delete({file.string()}, kQuiet | FOF_ALLOWUNDO), 0);
    EXPECT_EQ(testsupport::ReadFile(file), "precious");
}

TEST_F(ShellTest, WideDeleteTakesUtf8Names) {
    auto file = tmp.write("电影.mkv", "x");
    std::wstring list = W(file) + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = list.c_str();
    op.fFlags = kQuiet | FOF_ALLOWUNDO;
    EXPECT_EQ(SHFileOperationW(&op), 0);
    // The Chinese file name survives the wide call into the trash unchanged.
    EXPECT_TRUE(fs::exists(trash / "files/电影.mkv"));
}

// ---- The dialogs through their answer hook

namespace {

// parts holds the pieces of the returned list on success. On failure it holds a single
// one-character string made from buf[0].
struct OpenResult {
    BOOL ok;
    std::vector<std::wstring> parts;  // the NUL-separated pieces
    OPENFILENAMEW ofn;
};

// The buffer is filled with '?' with an empty first string, so no initial name is offered. Its
// lpstrFile is cleared before returning because the vector dies with this call.
OpenResult Open(DWORD flags, DWORD size = 1024) {
    std::vector<wchar_t> buf(size, L'?');
    buf[0] = 0;
    OpenResult r{};
    r.ofn.lStructSize = sizeof r.ofn;
    r.ofn.lpstrFilter = L"Media\0*.mkv;*.MP4\0All Files(*.*)\0*.*\0";
    r.ofn.lpstrFile = buf.data();
    r.ofn.nMaxFile = size;
    r.ofn.Flags = flags;
    r.ok = GetOpenFileNameW(&r.ofn);
    if (r.ok) {
        // Stops at the first empty string, which is the list's closing double NUL.
        for (const wchar_t* p = buf.data(); *p; p += std::wcslen(p) + 1) r.parts.emplace_back(p);
    } else if (size > 0) {
        // On FNERR_BUFFERTOOSMALL the first character carries the size needed, so it is kept here
        // for the test to check.
        r.parts.emplace_back(1, buf[0]);
    }
    r.ofn.lpstrFile = nullptr;
    return r;
}

}  // namespace

TEST_F(ShellTest, OpenDialogAnswersOneFileOrAFolderAndNames) {
    auto a = tmp.write("media/a.mkv", "a");
    auto b = tmp.write("media/b.mp4", "b");
    fs::path here = fs::current_path();
    {
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", a.string());
        OpenResult r = Open(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST);
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.parts.size(), 1u);
        EXPECT_EQ(r.parts[0], W(a));
        // nFileOffset points at the name and nFileExtension just past the dot.
        EXPECT_EQ(r.parts[0].substr(r.ofn.nFileOffset), L"a.mkv");
        EXPECT_EQ(r.parts[0].substr(r.ofn.nFileExtension), L"mkv");
        // The chosen folder becomes the current one, as the callers rely on.
        EXPECT_EQ(fs::current_path(), fs::canonical(tmp.path() / "media"));
    }
    // Restores the working folder that the dialog changed.
    fs::current_path(here);
    {
        // The answer holds several paths joined by '|'.
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", a.string() + "|" + b.string());
        OpenResult r = Open(OFN_EXPLORER | OFN_ALLOWMULTISELECT);
        ASSERT_TRUE(r.ok);
        // Multi-select returns the folder, then each name. nFileOffset is the folder's length + 1,
        // the first name just past its NUL.
        ASSERT_EQ(r.parts.size(), 3u);
        EXPECT_EQ(r.parts[0], W(tmp.path() / "media"));
        EXPECT_EQ(r.parts[1], L"a.mkv");
        EXPECT_EQ(r.parts[2], L"b.mp4");
        EXPECT_EQ(r.ofn.nFileOffset, r.parts[0].size() + 1);
        // Without multi-select only the first is taken.
        r = Open(OFN_EXPLORER | OFN_NOCHANGEDIR);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.parts, std::vector<std::wstring>{W(a)});
    }
    fs::current_path(here);
    {
        // Files of several folders (the chooser's search, its recent files): the folder that holds
        // them all, then each one's path below it, so that folder and name make its own path.
        auto c = tmp.write("other/c.mkv", "c");
        auto d = tmp.write("media/deeper/d.mkv", "d");
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", a.string() + "|" + c.string() + "|" + d.string());
        OpenResult r = Open(OFN_EXPLORER | OFN_ALLOWMULTISELECT);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.parts, (std::vector<std::wstring>{W(tmp.path()), L"media/a.mkv", L"other/c.mkv", L"media/deeper/d.mkv"}));
        // The common folder of the three files becomes the working folder.
        EXPECT_EQ(fs::current_path(), fs::canonical(tmp.path()));
    }
    {
        // Nothing but the root holds them: the root, and each one's path below it.
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", "/one/a.mkv|/two/b.mkv");
        // Without OFN_FILEMUSTEXIST these paths need not exist.
        OpenResult r = Open(OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.parts, (std::vector<std::wstring>{L"/", L"one/a.mkv", L"two/b.mkv"}));
    }
    fs::current_path(here);
}

TEST_F(ShellTest, OpenDialogCancelMissingFilesAndSmallBuffers) {
    auto a = tmp.write("a.mkv", "a");
    {
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", "");
        // An empty answer counts as a cancel: false, with no extended error.
        EXPECT_FALSE(Open(OFN_EXPLORER).ok);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
    }
    {
        const std::string missing = (tmp.path() / "missing.mkv").string();
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", missing);
        // OFN_FILEMUSTEXIST refuses a name that is not on disk.
        EXPECT_FALSE(Open(OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR).ok);
        // Without the flag a missing name comes back, for the caller to find missing.
        OpenResult r = Open(OFN_EXPLORER | OFN_NOCHANGEDIR);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.parts[0], platform::WideFromUtf8(missing));
    }
    {
        // An answer set in the process wins over the environment's, and leaves it again.
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", "");
        platform::shell::SetDialogAnswer(a.string());
        EXPECT_TRUE(Open(OFN_EXPLORER | OFN_NOCHANGEDIR).ok);
        platform::shell::SetDialogAnswer(std::nullopt);
        // After SetDialogAnswer(std::nullopt) the empty environment answer applies again, so the
        // dialog cancels.
        EXPECT_FALSE(Open(OFN_EXPLORER | OFN_NOCHANGEDIR).ok);
    }
    {
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", a.string());
        OpenResult r = Open(OFN_EXPLORER | OFN_NOCHANGEDIR, 5);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
        // A 5-character buffer is too small. Its first character must hold the path's length + 2.
        EXPECT_EQ(static_cast<size_t>(r.parts[0][0]), a.string().size() + 2);
    }
}

TEST_F(ShellTest, FolderDialogAnswersAFolderOnly) {
    fs::create_directories(tmp.path() / "shots/2024");
    wchar_t name[MAX_PATH] = L"?";
    BROWSEINFOW bi{};
    bi.pszDisplayName = name;
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
    {
        // The answer ends in '/', but the path returned has no trailing slash and the display name
        // is the last component.
        testsupport::ScopedEnv answer("MORVANE_DIALOG_ANSWER", (tmp.path() / "shots/2024/").string());
        PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&bi);
        ASSERT_NE(list, nullptr);
        wchar_t path[MAX_PATH] = {};
        ASSERT_TRUE(SHGetPathFromIDListW(list, path));
        EXPECT_EQ(std::wstring(path), W(tmp.path() / "shots/2024"));
        EXPECT_EQ(std::wstring(name), L"2024");
        // The returned list is freed with CoTaskMemFree.
        CoTaskMemFree(list);
    }
    // An empty answer (cancel) and the path of a plain file both give no folder.
    for (std::string answer : {std::string(), tmp.write("file.txt", "x").string()}) {
        testsupport::ScopedEnv env("MORVANE_DIALOG_ANSWER", answer);
        EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr) << answer;
    }
    EXPECT_FALSE(SHGetPathFromIDListW(nullptr, name));
}

// ---- Moving files

TEST_F(ShellTest, MoveAcrossFileSystemsStreamsAndReplacesAtOnce) {
    struct stat a {}, b {};
    // Skips unless /dev/shm is on a different device from the temporary folder, since only then
    // does the move have to copy.
    if (::stat(tmp.path().c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system here";
    // The process id keeps concurrent runs from sharing a folder.
    fs::path shm = fs::path("/dev/shm") / ("morvane-move-" + std::to_string(getpid()));
    fs::create_directories(shm);

    // 3 * 1024 * 1024 + 17 = 3145745 bytes, not a whole number of MiB, filled with a varying byte
    // pattern, so a lost or shifted block changes the content.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 7);
    auto from = tmp.write("big.bin", big);
    ::chmod(from.c_str(), 0640);
    fs::path to = shm / "big.bin";
    // The target already exists with "old", so the move must replace it.
    ASSERT_TRUE(platform::WriteFileAtomic(to.string(), "old"));

    EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(testsupport::ReadFile(to), big);
    struct stat st {};
    ::stat(to.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // Without the replace flag an existing target stays, and so does the source.
    auto again = tmp.write("again.bin", "new");
    // Without MOVEFILE_REPLACE_EXISTING the move fails and the target keeps the big file.
    EXPECT_FALSE(MoveFileExA(again.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(testsupport::ReadFile(to), big);
    // A target folder that is not there: the source is kept and nothing is left behind.
    EXPECT_FALSE(MoveFileExA(again.c_str(), (shm / "no/such").c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(testsupport::ReadFile(again), "new");
    // Only big.bin may be left in shm; a temporary file from the failed move would raise the
    // count.
    size_t entries = 0;
    for (auto& e : fs::directory_iterator(shm)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);
    // Removes the folder made under /dev/shm.
    fs::remove_all(shm);
}
