/*
 * Tests how CSysConfig keeps the play list and the URL history in real files inside a temporary
 * folder. Each fixture test points a CSysConfig at PlayList.info and PlayUrl.info, fills
 * mapPlayList or g_UrlHistory, and checks the bytes that are written. It then reads them back,
 * usually into a second CSysConfig. SavePlayList and FlushPlayList report separately: the save
 * builds the text, and the flush reports the file write. Other tests cover loading the head before
 * the records, damaged files copied aside as .old or .bad, and a second forked process writing the
 * same list.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/files.h"
#include "platform/text/codepage.h"
#include "player/settings/sys_config.h"
#include "support/file_size_limit.h"
#include "support/file_watch.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

// Each test gets its own TempDir. The members are built in declaration order, so `dir` exists
// before `list` and `history` take their paths from it.
struct PlayListFixture : ::testing::Test {
    TempDir dir;
    CSysConfig cfg;
    std::filesystem::path list = dir.path() / "PlayList.info";
    std::filesystem::path history = dir.path() / "PlayUrl.info";

    PlayListFixture() {
        cfg.SetPlayListPath(list.wstring());
        cfg.strUrlHistoryPath = history.wstring();
    }
};

// Only the path and group are set. Every other field keeps the default that
// MediaInfo.FreshRecordAndCopies checks.
_tagMediaInfo Record(const std::wstring& path, const std::wstring& group = L"") {
    _tagMediaInfo r;
    r.strFilePath = path;
    r.strGroup = group;
    return r;
}

TEST_F(PlayListFixture, RoundTripKeepsEveryStoredField) {
    _tagMediaInfo a = Record(L"/视频/第1集.mkv", L"剧集");
    a.bVisible = false;
    a.bError = true;
    a.bPlayed = true;
    a.nPlayPos = 512;
    a.nPlayTime = 3723;
    a.bInvalid = true;  // not stored
    _tagMediaInfo big = Record(L"http://host/live?x=1&y=2");
    // 0x80000005 does not fit in int32. Only its low 32 bits come back, so the loaded value is
    // negative, as checked further down.
    big.nPlayTime = 0x80000005LL;  // past 2^31 - 1: stored as its low 32 bits
    cfg.mapPlayList = {{L"file1", a}, {L"file2", big}, {L"file3", Record(L"/a " + std::wstring(400, L'b'))}};
    // The path passed to SavePlayList becomes [CurPlay]'s strFilePath, which is checked after the
    // load.
    ASSERT_TRUE(cfg.SavePlayList(L"/视频/第1集.mkv"));
    ASSERT_TRUE(cfg.FlushPlayList());
    // The expected text fixes the key order inside a section and shows that bInvalid is never
    // written.
    EXPECT_NE(ReadFile(list).find("[file1]\nstrFilePath=/视频/第1集.mkv\nbVisible=0\nbError=1\nnPlayTime=3723\n"
                                  "nPlayPos=512\nstrGroup=剧集\nbPlayed=1\n"),
              std::string::npos);

    CSysConfig back;
    back.SetPlayListPath(list.wstring());
    back.LoadPlayList();
    ASSERT_EQ(back.mapPlayList.size(), 3u);
    const _tagMediaInfo& r = back.mapPlayList[L"file1"];
    EXPECT_EQ(r.strFilePath, a.strFilePath);
    EXPECT_FALSE(r.bVisible);
    EXPECT_TRUE(r.bError);
    EXPECT_TRUE(r.bPlayed);
    EXPECT_FALSE(r.bInvalid);
    EXPECT_EQ(r.nPlayPos, 512);
    EXPECT_EQ(r.nPlayTime, 3723);
    EXPECT_EQ(r.strGroup, L"剧集");
    // nPlayState is not stored, so a loaded record has the default of 2.
    EXPECT_EQ(r.nPlayState, 2);
    EXPECT_EQ(back.mapPlayList[L"file2"].nPlayTime, static_cast<std::int32_t>(0x80000005u));
    // 3 characters of "/a " plus 400 of 'b' give 403, so a long path is read in full.
    EXPECT_EQ(back.mapPlayList[L"file3"].strFilePath.size(), 403u);  // read whole
    EXPECT_EQ(back.iniPlayList.ReadString(L"CurPlay", L"strFilePath", L""), L"/视频/第1集.mkv");
}

// Two players on one list (one that could not find the other): a save keeps the records the
// other process added meanwhile, and does not bring back one this process removed.
TEST_F(PlayListFixture, ASaveKeepsTheRecordsAnotherProcessAdded) {
    cfg.mapPlayList = {{L"file1", Record(L"/a.mkv")}, {L"file2", Record(L"/b.mkv")}};
    ASSERT_TRUE(cfg.SavePlayList());
    ASSERT_TRUE(cfg.FlushPlayList());
    // The other player adds its own file to the list it loaded, and saves.
    const pid_t pid = fork();
    if (pid == 0) {
        // Plain file calls only: this process's writer thread is not in the copy.
        const std::string bytes = ReadFile(list) +
                                  "[file3]\nstrFilePath=/其他/c.mkv\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=7\n"
                                  "strGroup=组\nbPlayed=0\n";
        // The child replaces the file in one atomic step and leaves with _exit, which skips the
        // test framework's teardown and the destructors in the copy.
        _exit(platform::WriteFileAtomic(list.string(), bytes) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The other player's write must have succeeded before this process saves again; otherwise the
    // merge below has nothing to keep.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Reads the sections file1, file2, and so on in number order, so the vector lists the paths in
    // the file's section order.
    auto saved = [&] {
        CSysConfig back;
        back.SetPlayListPath(list.wstring());
        back.LoadPlayList();
        std::vector<std::wstring> paths;
        for (size_t n = 1; n <= back.mapPlayList.size(); ++n) paths.push_back(back.mapPlayList[L"file" + std::to_wstring(n)].strFilePath);
        return paths;
    };
    // This one removed b and added d meanwhile.
    cfg.mapPlayList = {{L"file1", Record(L"/a.mkv")}, {L"file2", Record(L"/d.mkv")}};
    ASSERT_TRUE(cfg.SavePlayList(L"/a.mkv"));
    ASSERT_TRUE(cfg.FlushPlayList());
    // The merge keeps /a and /d from memory, does not bring back /b, which this process dropped,
    // and appends the other process's c after them.
    EXPECT_EQ(saved(), (std::vector<std::wstring>{L"/a.mkv", L"/d.mkv", L"/其他/c.mkv"}));
    EXPECT_NE(ReadFile(list).find("strFilePath=/其他/c.mkv\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=7\nstrGroup=组\n"),
              std::string::npos);
    // Every later save keeps it too, until this one has it itself: then once.
    ASSERT_TRUE(cfg.SavePlayList());
    ASSERT_TRUE(cfg.FlushPlayList());
    EXPECT_EQ(saved(), (std::vector<std::wstring>{L"/a.mkv", L"/d.mkv", L"/其他/c.mkv"}));
    // Once this process lists c itself, the next save writes it only once, giving four paths
    // rather than five.
    cfg.mapPlayList[L"file3"] = Record(L"/其他/c.mkv");
    cfg.mapPlayList[L"file4"] = Record(L"/e.mkv");
    ASSERT_TRUE(cfg.SavePlayList());
    ASSERT_TRUE(cfg.FlushPlayList());
    EXPECT_EQ(saved(), (std::vector<std::wstring>{L"/a.mkv", L"/d.mkv", L"/其他/c.mkv", L"/e.mkv"}));
    // Removed here now, it stays removed.
    cfg.mapPlayList.erase(L"file4");
    cfg.mapPlayList.erase(L"file3");
    ASSERT_TRUE(cfg.SavePlayList());
    ASSERT_TRUE(cfg.FlushPlayList());
    // c was held in memory here and is now erased, so unlike before it is not carried over from
    // the file.
    EXPECT_EQ(saved(), (std::vector<std::wstring>{L"/a.mkv", L"/d.mkv"}));
}

TEST_F(PlayListFixture, SavingFewerRecordsDropsTheRest) {
    for (int i = 1; i <= 5; ++i) cfg.mapPlayList[L"file" + std::to_wstring(i)] = Record(L"/f" + std::to_wstring(i));
    ASSERT_TRUE(cfg.SavePlayList());
    cfg.mapPlayList.erase(L"file4");
    cfg.mapPlayList.erase(L"file5");
    ASSERT_TRUE(cfg.SavePlayList());
    // Two saves run back to back with no flush between them; the load must still see only three
    // records.
    cfg.LoadPlayList();
    EXPECT_EQ(cfg.mapPlayList.size(), 3u);
    EXPECT_EQ(ReadFile(list).find("[file4]"), std::string::npos);
}

TEST_F(PlayListFixture, ASaveWritesTheFileOnceAndALoadReadsItOnce) {
    constexpr int kRecords = 40;
    for (int i = 1; i <= kRecords; ++i)
        cfg.mapPlayList[L"file" + std::to_wstring(i)] = Record(L"/f" + std::to_wstring(i), L"g");
    testsupport::FolderWatch watch(dir.path());
    ASSERT_TRUE(cfg.SavePlayList(L"/f1"));
    ASSERT_TRUE(cfg.FlushPlayList());
    // One replacement and no opens mean the save writes a new file and swaps it in, instead of
    // editing the old one in place.
    EXPECT_EQ(watch.Replacements("PlayList.info"), 1);
    EXPECT_EQ(watch.Opens("PlayList.info"), 0);

    CSysConfig back;
    back.SetPlayListPath(list.wstring());
    back.LoadPlayList();
    EXPECT_EQ(back.mapPlayList.size(), static_cast<size_t>(kRecords));
    EXPECT_EQ(back.mapPlayList[L"file40"].strFilePath, L"/f40");
    // The whole 40-record list is read with a single open.
    EXPECT_EQ(watch.Opens("PlayList.info"), 1);
}

TEST_F(PlayListFixture, FailedSaveLeavesTheOldFile) {
    cfg.mapPlayList[L"file1"] = Record(L"/old.mkv");
    ASSERT_TRUE(cfg.SavePlayList());
    ASSERT_TRUE(cfg.FlushPlayList());
    std::string before = ReadFile(list);
    // 200 records make the text much longer than before.size() + 16, so the write under the limit
    // cannot complete.
    for (int i = 1; i <= 200; ++i) cfg.mapPlayList[L"file" + std::to_wstring(i)] = Record(L"/new.mkv");
    {
        testsupport::FileSizeLimit full(before.size() + 16);  // the disk is "full" past this size
        EXPECT_TRUE(cfg.SavePlayList());  // the text is made; the write itself fails
        EXPECT_FALSE(cfg.FlushPlayList());
    }
    // The failure was already returned once by the flush inside the block, so this flush reports
    // success.
    EXPECT_TRUE(cfg.FlushPlayList()) << "a failure is told once";
    EXPECT_EQ(ReadFile(list), before);
    // Any name starting with ".PlayList.info." other than the lock file is a temporary file left
    // behind by the failed write.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        files += e.path().filename().string().find(".PlayList.info.") == 0 &&
                 e.path().filename().string() != ".PlayList.info.lock";
    EXPECT_EQ(files, 0u) << "no temporary file is left behind";
}

TEST_F(PlayListFixture, MalformedFiles) {
    struct Case {
        const char* content;
        size_t records;
        bool backedUp;  // set aside as of the older layout
        bool damaged;   // set aside as read with damage
    } cases[] = {
        {"", 0, false, false},
        {"; a comment\n\n[file1]\nstrFilePath=/a\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=0\nstrGroup=\nbPlayed=0\n"
         "[CurPlay]\nstrFilePath=/a\n",
         1, false, false},
        {"[file1]\nstrFilePath=/a\n[file2]\nstrFilePath=/b\n[file4]\nstrFilePath=/d\n", 3, false, true},  // gap
        {"[file1]\nstrFilePath=/a\n[file2]\nstrFilePath=NULL\n[file3]\nstrFilePath=/c\n", 2, false, true},
        {"[file1]\nbVisible=1\n", 0, false, true},  // no path
        {"[file1]\nstrFilePath=/a\n[file2]\nstrFileName=x.avi\nstrFilePath=/b\n", 1, true, false},  // older layout
        {"[FILE1]\nSTRFILEPATH=/a\nnPlayTime=abc\nnPlayPos=\n", 1, false, true},
        {"\x01\xFF\xFE garbage\n[file1\nstrFilePath=/a\n", 0, false, true},
    };
    // Both side copies are removed first, so their existence reflects only the current case.
    for (const auto& c : cases) {
        std::filesystem::remove(dir.path() / "PlayList.info.old");
        std::filesystem::remove(dir.path() / "PlayList.info.bad");
        dir.write("PlayList.info", c.content);
        cfg.LoadPlayList();
        EXPECT_EQ(cfg.mapPlayList.size(), c.records) << c.content;
        EXPECT_EQ(std::filesystem::exists(dir.path() / "PlayList.info.old"), c.backedUp) << c.content;
        if (c.backedUp) {
            EXPECT_EQ(ReadFile(dir.path() / "PlayList.info.old"), c.content);
        }
        EXPECT_EQ(std::filesystem::exists(dir.path() / "PlayList.info.bad"), c.damaged) << c.content;
        if (c.damaged) {
            EXPECT_EQ(ReadFile(dir.path() / "PlayList.info.bad"), c.content);
        }
    }
}

// The same damaged content never gets a second copy. Different damaged content goes to .bad.2 and
// leaves .bad untouched.
TEST_F(PlayListFixture, EachDamagedOriginalIsKeptOnce) {
    const std::filesystem::path bad = dir.path() / "PlayList.info.bad", second = dir.path() / "PlayList.info.bad.2";
    dir.write("PlayList.info", "[file2]\nstrFilePath=/b\n");
    cfg.LoadPlayList();
    cfg.LoadPlayList();  // the same damage again: no second copy
    EXPECT_EQ(ReadFile(bad), "[file2]\nstrFilePath=/b\n");
    EXPECT_FALSE(std::filesystem::exists(second));
    dir.write("PlayList.info", "[file3]\nstrFilePath=/c\n");
    cfg.LoadPlayList();  // another damaged original does not replace the first
    EXPECT_EQ(ReadFile(bad), "[file2]\nstrFilePath=/b\n");
    EXPECT_EQ(ReadFile(second), "[file3]\nstrFilePath=/c\n");
    ASSERT_EQ(cfg.mapPlayList.size(), 1u);
    // The only record came from [file3] and loads as file1, so loaded sections are numbered again
    // from 1.
    EXPECT_EQ(cfg.mapPlayList[L"file1"].strFilePath, L"/c");
}

// The head is read before the records: [CurPlay] and the places of the start file and of
// [CurPlay]'s file, as the load that follows will hold them.
TEST_F(PlayListFixture, TheHeadOfAReadHoldsCurPlayAndThePlacesOfTheFilesPlayedFirst) {
    // nPlayTime is always twice nPlayPos. For example, file2 at 200 gives a time of 400 in the
    // first case.
    auto section = [](int n, const std::string& path, int pos, const std::string& extra = "") {
        return "[file" + std::to_string(n) + "]\nstrFilePath=" + path + "\nbVisible=1\nbError=0\nnPlayTime=" +
               std::to_string(pos * 2) + "\nnPlayPos=" + std::to_string(pos) + "\nstrGroup=\nbPlayed=0\n" + extra;
    };
    // Out of number order, a path twice (the lower number is the one the list keeps), a path
    // only as the start of a longer one, a value the load refuses, quotes around a value.
    const std::string text = section(3, "/m/start.mkv", 300) + section(2, "/m/start.mkv", 200) +
                             section(4, "/m/start.mkv.part", 400) + section(1, "/m/cur.mkv", 100) +
                             "[file5]\nstrFilePath=\"/m/quoted.mkv\"\nnPlayPos=12\n" +
                             "[file6]\nstrFilePath=/m/cur.mkv\nnPlayPos=" + std::string(70000, '9') + "\n" +
                             "[CurPlay]\nstrFilePath=/m/cur.mkv\n";
    struct Case {
        std::wstring start;
        bool listed;
        int pos, time;
    };
    // /m/start.mkv appears as file3 (300) and file2 (200), and the lower number wins: 200. The
    // quoted path loses its quotes and has no nPlayTime key, so its time is 0. /m/start is only a
    // prefix of listed paths, so it counts as not listed.
    const Case cases[] = {
        {L"/m/start.mkv", true, 200, 400},
        {L"/m/quoted.mkv", true, 12, 0},
        {L"/m/start", false, 0, 0},
        {L"/m/absent.mkv", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf8FromWide(c.start));
        dir.write("PlayList.info", text);
        cfg.BeginLoadPlayList(c.start);
        const PlayListHead& head = cfg.WaitPlayListHead();
        EXPECT_EQ(head.curPlay, L"/m/cur.mkv");
        // The start file gets a place even when it is not listed; its listed flag and zero values
        // say so.
        const PlayListHead::Place* start = head.Find(c.start);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->listed, c.listed);
        EXPECT_EQ(start->playPos, c.pos);
        EXPECT_EQ(start->playTime, c.time);
        // file6 names the same path with a 70000-digit position that the load refuses, so file1's
        // 100 stands.
        const PlayListHead::Place* cur = head.Find(L"/m/cur.mkv");
        ASSERT_NE(cur, nullptr);
        EXPECT_TRUE(cur->listed);
        EXPECT_EQ(cur->playPos, 100);
        EXPECT_EQ(head.Find(L"/m/start.mkv.part"), nullptr);  // not looked for
        cfg.WaitPlayList();
        // Six sections minus the refused file6 leave five records. Both sections for start.mkv are
        // kept.
        EXPECT_EQ(cfg.mapPlayList.size(), 5u);  // the refused one left out
    }

    // No file, no [CurPlay]: the head is there, empty, and the start file is not listed.
    std::filesystem::remove(list);
    cfg.BeginLoadPlayList(L"/m/start.mkv");
    const PlayListHead& none = cfg.WaitPlayListHead();
    EXPECT_TRUE(none.curPlay.empty());
    ASSERT_NE(none.Find(L"/m/start.mkv"), nullptr);
    EXPECT_FALSE(none.Find(L"/m/start.mkv")->listed);
    cfg.WaitPlayList();
    EXPECT_TRUE(cfg.mapPlayList.empty());
}

// The head is known while the records are still being read: the hook holds the read there.
TEST_F(PlayListFixture, TheHeadIsKnownBeforeTheRecordsAreRead) {
    // 2000 records make the read long. nPlayPos is n % 1000, so e777 gets 777 and e1500 gets 500.
    std::string text;
    for (int n = 1; n <= 2000; ++n)
        text += "[file" + std::to_string(n) + "]\nstrFilePath=/m/e" + std::to_string(n) +
                ".mkv\nbVisible=1\nbError=0\nnPlayTime=0\nnPlayPos=" + std::to_string(n % 1000) +
                "\nstrGroup=\nbPlayed=0\n";
    text += "[CurPlay]\nstrFilePath=/m/e1500.mkv\n";
    dir.write("PlayList.info", text);
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    // The hook blocks the loading thread right after the head is read and holds it until `go` is
    // set. That is why the load still runs and the map is empty at the checks below.
    cfg.OnPlayListHeadRead([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return go; });
    });
    cfg.BeginLoadPlayList(L"/m/e777.mkv");
    const PlayListHead& head = cfg.WaitPlayListHead();
    EXPECT_TRUE(cfg.IsPlayListLoading());
    EXPECT_TRUE(cfg.mapPlayList.empty());
    EXPECT_EQ(head.curPlay, L"/m/e1500.mkv");
    ASSERT_NE(head.Find(L"/m/e777.mkv"), nullptr);
    EXPECT_EQ(head.Find(L"/m/e777.mkv")->playPos, 777);
    ASSERT_NE(head.Find(L"/m/e1500.mkv"), nullptr);
    EXPECT_EQ(head.Find(L"/m/e1500.mkv")->playPos, 500);
    {
        std::lock_guard<std::mutex> lock(m);
        go = true;
    }
    cv.notify_all();
    cfg.WaitPlayList();
    // The hook is removed only after WaitPlayList, so it cannot hold later loads.
    cfg.OnPlayListHeadRead(nullptr);
    EXPECT_EQ(cfg.mapPlayList.size(), 2000u);
}

TEST_F(PlayListFixture, DamagedHistoryLinesAreLeftOutAndTheOriginalKept) {
    // The variable keeps this value until `acp` goes out of scope at the end of the test; the
    // history files below are read as UTF-8.
    ScopedEnv acp("MORVANE_ACP", "UTF-8");
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"bytes of no character", "http://a\n\xFF\xFEhttp://x\nhttp://b\n"},
        {"a NUL inside a line", std::string("http://a\nhttp://x") + '\0' + "y\nhttp://b\n"},
        {"a 10 MB line", "http://a\n" + std::string(10 << 20, 'x') + "\nhttp://b"},
    };
    const std::filesystem::path bad = dir.path() / "PlayUrl.info.bad";
    for (const auto& c : cases) {
        std::filesystem::remove(bad);
        dir.write("PlayUrl.info", c.file);
        // The history is cleared first, so the comparison sees only what this load read.
        cfg.g_UrlHistory.clear();
        cfg.LoadUrlHistory();
        EXPECT_EQ(cfg.g_UrlHistory, (std::vector<std::wstring>{L"http://a", L"http://b"})) << c.what;
        cfg.g_UrlHistory.push_back(L"http://c");
        ASSERT_TRUE(cfg.SaveUrlHistory());
        // The save writes only the kept entries, each ending in \n. The damaged original stays in
        // .bad byte for byte, even after the save.
        EXPECT_EQ(ReadFile(history), "http://a\nhttp://b\nhttp://c\n") << c.what;
        EXPECT_EQ(ReadFile(bad), c.file) << c.what;
    }
    dir.write("PlayUrl.info", "http://a\n\nhttp://b\n");
    std::filesystem::remove(bad);
    cfg.g_UrlHistory.clear();
    cfg.LoadUrlHistory();
    // An empty line is kept as an empty entry, as the HistoryFiles cases show; it is not set
    // aside.
    EXPECT_FALSE(std::filesystem::exists(bad)) << "an empty line is no damage";
}

TEST_F(PlayListFixture, HistoryFiles) {
    struct Case {
        const char* acp;
        std::string file;
        std::vector<std::wstring> entries;
    } cases[] = {
        {"UTF-8", "http://a\nhttp://b", {L"http://a", L"http://b"}},
        {"UTF-8", "http://a\r\nhttp://b\r\n", {L"http://a", L"http://b"}},
        {"UTF-8", "a\n\nb\n", {L"a", L"", L"b"}},
        {"UTF-8", "http://站点/视频|rtsp://x\n", {L"http://站点/视频|rtsp://x"}},
        {"GB18030", "http://\xD5\xBE\xB5\xE3/\r\n", {L"http://站点/"}},
        {"UTF-8", "", {}},
    };
    // Each case loads, saves and loads again, so what the save writes under that code page must
    // read back into the same entries.
    for (const auto& c : cases) {
        ScopedEnv acp("MORVANE_ACP", c.acp);
        dir.write("PlayUrl.info", c.file);
        cfg.g_UrlHistory.clear();
        cfg.LoadUrlHistory();
        EXPECT_EQ(cfg.g_UrlHistory, c.entries) << c.file;
        ASSERT_TRUE(cfg.SaveUrlHistory());
        cfg.g_UrlHistory.clear();
        cfg.LoadUrlHistory();
        EXPECT_EQ(cfg.g_UrlHistory, c.entries) << "after a save: " << c.file;
    }
    ScopedEnv acp("MORVANE_ACP", "GB18030");
    // The line breaks inside an entry are taken out on save, so each entry stays on one line of
    // the file.
    cfg.g_UrlHistory = {L"http://a\r\n", L"站\n点"};
    ASSERT_TRUE(cfg.SaveUrlHistory());
    EXPECT_EQ(ReadFile(history), "http://a\n\xD5\xBE\xB5\xE3\n");

    // A missing file gives an empty history rather than a failure.
    std::filesystem::remove(history);
    cfg.g_UrlHistory.clear();
    cfg.LoadUrlHistory();
    EXPECT_TRUE(cfg.g_UrlHistory.empty());
}

TEST(MediaInfo, FreshRecordAndCopies) {
    _tagMediaInfo r;
    EXPECT_TRUE(r.bVisible);
    EXPECT_EQ(r.nPlayState, 2);
    EXPECT_FALSE(r.bInvalid || r.bError || r.bPlayed);
    EXPECT_EQ(r.nPlayPos, 0);
    EXPECT_EQ(r.nPlayTime, 0);
    EXPECT_TRUE(r.strGroup.empty());
    r.bInvalid = true;
    // Copying a record keeps bInvalid, even though the file does not store it.
    _tagMediaInfo copy = r;
    EXPECT_TRUE(copy.bInvalid);
}

}  // namespace
