// The request library as its callers meet it: the built WZUpdate.so loaded with dlopen.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "download/file_downloader.h"
#include "support/http_server.h"
#include "support/program_dir.h"
#include "support/zip_writer.h"

using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpServer;

namespace {

// Holds one dlopen handle and the five entry points looked up by name in it. A symbol that is not
// found stays null, and complete() is how a test learns that all five resolved. There is no
// destructor and nothing calls dlclose, so a Library returned by value (FreshLib) keeps working
// pointers.
struct Library {
    using GetNDDownloaderFn = void* (*)(CDownloadObserver*);
    using DownloadFn = int (*)(const char*, const char*);
    using RequestFn = int (*)(const char*, char**, char**);
    using ReleaseFn = void (*)();

    // RTLD_NOW resolves every undefined symbol at load time, so a library that cannot link fails
    // here rather than at its first call. RTLD_LOCAL keeps the loaded symbols out of the global
    // scope.
    explicit Library(const std::string& path = MORVANE_BIN_DIR "/WZUpdate.so") {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // If the load fails, every pointer stays null, so complete() is false and the caller can
        // print dlerror's message.
        if (!handle) return;
        getNDDownloader = reinterpret_cast<GetNDDownloaderFn>(dlsym(handle, "GetNDDownloader"));
        downloadNDFile = reinterpret_cast<DownloadFn>(dlsym(handle, "DownloadNDFile_E"));
        downloadZipFile = reinterpret_cast<DownloadFn>(dlsym(handle, "DownloadZipFile_E"));
        requestGetHtml = reinterpret_cast<RequestFn>(dlsym(handle, "RequestGetHtml_E"));
        releaseBuffer = reinterpret_cast<ReleaseFn>(dlsym(handle, "ReleaseBuffer_E"));
    }
    // True only when all five symbols were found. A library that loaded but lacks one export still
    // fails here.
    bool complete() const {
        return getNDDownloader && downloadNDFile && downloadZipFile && requestGetHtml && releaseBuffer;
    }

    void* handle = nullptr;  // stays loaded, as in the player
    GetNDDownloaderFn getNDDownloader = nullptr;
    // The two download exports share one signature: a link list as text and a target path. The
    // tests below expect 1 on success and 0 on failure.
    DownloadFn downloadNDFile = nullptr, downloadZipFile = nullptr;
    RequestFn requestGetHtml = nullptr;
    ReleaseFn releaseBuffer = nullptr;
};

// One instance for the whole test process, loaded on first use. Whatever a test leaves in it (its
// resolver, the observer attached to it) is still there for the next test. That is why tests that
// need a resolver call getNDDownloader themselves.
Library& Lib() {
    static Library lib;
    return lib;
}

// A library loaded afresh from a copy in the program folder, for a test of what it does before
// any other call: the shared one keeps what the tests before made of it.
Library FreshLib(const testsupport::ProgramDir& program) {
    // Copying to a new path gives dlopen a file it has not opened yet. It therefore maps a second
    // instance with its own static state instead of handing back the handle of the shared Lib().
    const auto copy = program / "WZUpdate.so";
    std::filesystem::copy_file(MORVANE_BIN_DIR "/WZUpdate.so", copy, std::filesystem::copy_options::overwrite_existing);
    return Library(copy.string());
}

// Records start, complete and error callbacks as strings in arrival order, so a test can compare
// the whole sequence with one EXPECT_EQ. For example, a 50000-byte file that downloads cleanly
// yields {"start:50000", "complete"}.
class Recorder : public CDownloadObserver {
public:
    void OnStart(const char*, std::int64_t total) override { events.push_back("start:" + std::to_string(total)); }
    // Progress calls are only counted, because how many arrive depends on how the transfer is
    // chunked.
    void OnProgress(const char*, std::int64_t, double) override { ++progress; }
    void OnComplete(const char*) override { events.push_back("complete"); }
    void OnError(const char*, int code) override { events.push_back("error:" + std::to_string(code)); }
    std::vector<std::string> events;
    int progress = 0;
};

// Each test gets its own program folder with a config of ProxyType=0 and a local HTTP server. The
// server serves a minimal pattern list, and MORVANE_CONFIG_SERVER points the library at it.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fails every test of the fixture, showing dlerror's text, when the shared library did not
        // load or lacks an export.
        ASSERT_TRUE(Lib().complete()) << dlerror();
        program_.WriteConfig("[Global Options]\nProxyType=0\n");
        HttpReply patterns;
        patterns.body = "<ndpattern><id>none</id></ndpattern>";
        server_.Serve("/client/config/netdisk_patterns.xml", patterns);
    }
    // Serves an archive of these entries at path.
    void ServeZip(const std::string& path, const std::vector<testsupport::ZipItem>& items) {
        // WriteZip writes the archive to a file, which is read back as the reply body and then
        // removed. So served.zip is never among the files a test looks at.
        const auto zip = program_ / "served.zip";
        ASSERT_TRUE(testsupport::WriteZip(zip, items));
        HttpReply reply;
        reply.body = testsupport::ReadFile(zip);
        server_.Serve(path, reply);
        std::filesystem::remove(zip);
    }
    // A list with one link whose directurl is this server's path, with weight 1: the form the
    // tests hand to both download exports.
    std::string DirectList(const std::string& path) const {
        return "<link><id>1</id><directurl>" + server_.url(path) + "</directurl><weight>1</weight></link>";
    }

    testsupport::ProgramDir program_;
    HttpServer server_;
    // Declared after server_ because members are initialised in declaration order. The server must
    // already exist and own its port when url("") is read.
    testsupport::ScopedEnv configServer_{"MORVANE_CONFIG_SERVER", server_.url("")};
};

// The library's resolver does not exist until the first GetNDDownloader call.
TEST_F(ExportsTest, DownloadsNeedTheResolverFirst) {
    HttpReply file;
    file.body = "data";
    server_.Serve("/f.bin", file);
    const std::string target = (program_ / "t.bin").string();
    const Library lib = FreshLib(program_);
    ASSERT_TRUE(lib.complete()) << dlerror();
    // Both calls fail on the fresh copy because no GetNDDownloader call has run in it. The empty
    // request log below shows they failed before sending anything, not after a failed fetch.
    EXPECT_EQ(lib.downloadNDFile(DirectList("/f.bin").c_str(), target.c_str()), 0);
    EXPECT_EQ(lib.downloadZipFile(DirectList("/f.bin").c_str(), target.c_str()), 0);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(ExportsTest, OnlyTheFiveExportsAreVisible) {
    // Lists the dynamic symbols the built library defines. The set comparison below fails on an
    // extra exported name as well as on a missing one.
    FILE* p = popen("nm -D --defined-only " MORVANE_BIN_DIR "/WZUpdate.so", "r");
    ASSERT_TRUE(p);
    std::set<std::string> names;
    char line[1024];
    while (fgets(line, sizeof line, p)) {
        char type[8], name[900];
        unsigned long long addr;
        // A line that does not parse into address, type and name is skipped. The field widths keep
        // sscanf within the two buffers.
        if (sscanf(line, "%llx %7s %899s", &addr, type, name) == 3) names.insert(name);
    }
    pclose(p);
    EXPECT_EQ(names, (std::set<std::string>{"GetNDDownloader", "DownloadNDFile_E", "DownloadZipFile_E",
                                            "RequestGetHtml_E", "ReleaseBuffer_E"}));
}

TEST_F(ExportsTest, DownloadWithAndWithoutAnObserver) {
    HttpReply file;
    file.body = std::string(50000, 'z');
    server_.Serve("/f.bin", file);
    Recorder rec;
    const Library lib = FreshLib(program_);  // the pattern list is fetched once, by its first resolver
    ASSERT_TRUE(lib.complete()) << dlerror();
    // The first call on this copy creates its resolver and attaches rec as the observer.
    void* resolver = lib.getNDDownloader(&rec);
    ASSERT_TRUE(resolver);
    const std::string target = (program_ / "t.bin").string();
    // A successful download reports the total size at start (50000, the body length), at least one
    // progress call, and then complete.
    ASSERT_EQ(lib.downloadNDFile(DirectList("/f.bin").c_str(), target.c_str()), 1);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start:50000", "complete"}));
    EXPECT_GT(rec.progress, 0);
    EXPECT_EQ(server_.requests("/f.bin").at(0).header("User-Agent"), download::GenericHTTPClient::kUserAgent);

    // A second call returns the same resolver rather than a new one. With nullptr it stops
    // reporting: the next download adds no event to rec.
    EXPECT_EQ(lib.getNDDownloader(nullptr), resolver);
    std::filesystem::remove(target);
    ASSERT_EQ(lib.downloadNDFile(DirectList("/f.bin").c_str(), target.c_str()), 1);
    EXPECT_EQ(rec.events.size(), 2u);  // reporting is off
    // Two resolver calls and two downloads, yet the pattern list was requested once.
    EXPECT_EQ(server_.count("/client/config/netdisk_patterns.xml"), 1u);
}

// A link list is text from the network: a line break in its referer would add headers of the
// list's choosing to the request. Such a link fails, and the server hears nothing of it.
TEST_F(ExportsTest, ALineBreakInALinkListsRefererNeverReachesTheServer) {
    HttpReply file;
    file.body = "data";
    server_.Serve("/f.bin", file);
    // Builds a one-link list with the given text placed verbatim inside the referer element, so a
    // test can put CR LF into it.
    auto list = [&](const std::string& referer) {
        return "<link><id>1</id><directurl>" + server_.url("/f.bin") + "</directurl><referer>" + referer +
               "</referer><weight>1</weight></link>";
    };
    Recorder rec;
    ASSERT_TRUE(Lib().getNDDownloader(&rec));
    const std::string target = (program_ / "t.bin").string();
    // The referer carries CR LF followed by two header lines. The download must return 0, write no
    // target and send no request for the file.
    EXPECT_EQ(Lib().downloadNDFile(list("http://x/r\r\nX-List-Inj: yes\r\nCookie: session=stolen").c_str(), target.c_str()),
              0);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(server_.count("/f.bin"), 0u);
    // One error per attempt: the link is tried twice, and neither attempt gets as far as the
    // server.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"error:6", "error:6"}));  // the request could not be sent

    // The same list with a plain referer succeeds. This shows the failure above came from the line
    // break, and that the referer itself is sent as a header.
    ASSERT_EQ(Lib().downloadNDFile(list("http://x/r").c_str(), target.c_str()), 1);
    EXPECT_EQ(testsupport::ReadFile(target), "data");
    ASSERT_EQ(server_.count("/f.bin"), 1u);
    EXPECT_EQ(server_.requests("/f.bin").at(0).header("Referer"), "http://x/r");
    // Checks every request the server saw, the pattern list fetch included, for either header the
    // broken referer carried.
    for (const auto& r : server_.requests()) {
        EXPECT_FALSE(r.has_header("X-List-Inj")) << r.path;
        EXPECT_FALSE(r.has_header("Cookie")) << r.path;
    }
    // Stops the shared resolver from reporting to rec, which is destroyed at the end of this test.
    Lib().getNDDownloader(nullptr);
}

TEST_F(ExportsTest, ABracketedIpv6HostIsFetched) {
    // The constructor throws when nothing can listen on ::1, and the test is then skipped instead
    // of failed.
    std::unique_ptr<HttpServer> v6;
    try {
        v6 = std::make_unique<HttpServer>(HttpServer::Loopback::V6);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "no server on ::1 (IPv6 is off here): " << e.what();
    }
    HttpReply page;
    page.body = "over ipv6";
    v6->Serve("/x", page);
    char* body = nullptr;
    char* second = nullptr;
    // The URL of this server has a bracketed IPv6 host. A return of 0 means body points at the
    // reply text.
    ASSERT_EQ(Lib().requestGetHtml(v6->url("/x").c_str(), &body, &second), 0);
    EXPECT_STREQ(body, "over ipv6");
    // Frees what requestGetHtml handed out; body must not be read after this.
    Lib().releaseBuffer();

    // The download export needs a resolver, so one is set up here without an observer.
    Lib().getNDDownloader(nullptr);
    const std::string target = (program_ / "v6.bin").string();
    const std::string list = "<link><id>1</id><directurl>" + v6->url("/x") + "</directurl><weight>1</weight></link>";
    ASSERT_EQ(Lib().downloadNDFile(list.c_str(), target.c_str()), 1);
    EXPECT_EQ(testsupport::ReadFile(target), "over ipv6");
    // Two fetches of /x: one by requestGetHtml and one by the download.
    EXPECT_EQ(v6->count("/x"), 2u);
}

// A port is read whole: one past 65535, or with letters after its digits, names no server; it is
// never the port it would wrap or shorten to.
TEST_F(ExportsTest, APortThatDoesNotFitIsAFailedRequest) {
    HttpReply page;
    page.body = "page";
    server_.Serve("/x", page);
    // Adding 65536 gives a number whose low 16 bits are the real port. For example, port 40000
    // becomes 105536, which a parser that wrapped would turn back into 40000 and so reach the
    // server.
    const std::string wrapped = "http://127.0.0.1:" + std::to_string(server_.port() + 65536) + "/x";
    // The real port's digits followed by letters. A parser that stopped at the first non-digit
    // would reach the server.
    const std::string lettered = "http://127.0.0.1:" + std::to_string(server_.port()) + "zz/x";
    // Side by side: each fails only after both of its attempts and their pauses.
    std::map<std::string, int> results;
    std::mutex resultsMutex;
    std::vector<std::thread> requests;
    // Each URL runs on its own thread, so the two sets of retries and pauses overlap. The mutex
    // guards the shared result map.
    for (const std::string& url : {wrapped, lettered}) {
        requests.emplace_back([&, url] {
            char* body = nullptr;
            char* second = nullptr;
            const int result = Lib().requestGetHtml(url.c_str(), &body, &second);
            // Only a request that returned 0 has a buffer to release.
            if (result == 0) Lib().releaseBuffer();
            std::lock_guard lock(resultsMutex);
            results[url] = result;
        });
    }
    for (auto& t : requests) t.join();
    EXPECT_EQ(results, (std::map<std::string, int>{{wrapped, -1}, {lettered, -1}}));

    Recorder rec;
    ASSERT_TRUE(Lib().getNDDownloader(&rec));
    const std::string target = (program_ / "t.bin").string();
    const std::string list = "<link><id>1</id><directurl>" + wrapped + "</directurl><weight>1</weight></link>";
    // The download road refuses the wrapped port too: it returns 0, reports two errors, writes no
    // file, and sends the server nothing for /x.
    EXPECT_EQ(Lib().downloadNDFile(list.c_str(), target.c_str()), 0);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"error:5", "error:5"}));  // no connection
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(server_.count("/x"), 0u);
    Lib().getNDDownloader(nullptr);
}

TEST_F(ExportsTest, ZipDownloadsAreUnpackedBesideTheTargetAndOtherFilesKept) {
    // Makes sure a resolver exists, without an observer, before the downloads.
    Lib().getNDDownloader(nullptr);
    const auto zip = program_ / "src.zip";
    ASSERT_TRUE(testsupport::WriteZip(zip, {{.name = "inner/x.txt", .data = "x"}}));
    HttpReply z;
    z.body = testsupport::ReadFile(zip);
    server_.Serve("/p.zip", z);
    HttpReply plain;
    plain.body = "not an archive";
    server_.Serve("/plain.bin", plain);

    std::filesystem::create_directory(program_ / "dest");
    const std::string zipTarget = (program_ / "dest" / "p.zip").string();
    // The archive is unpacked into the target's folder with its inner path kept, and the
    // downloaded archive is not left at the target path.
    ASSERT_EQ(Lib().downloadZipFile(DirectList("/p.zip").c_str(), zipTarget.c_str()), 1);
    EXPECT_EQ(testsupport::ReadFile(program_ / "dest" / "inner" / "x.txt"), "x");
    EXPECT_FALSE(std::filesystem::exists(zipTarget));

    const std::string plainTarget = (program_ / "dest" / "plain.bin").string();
    // A body that is not an archive is stored at the target path as it came.
    ASSERT_EQ(Lib().downloadZipFile(DirectList("/plain.bin").c_str(), plainTarget.c_str()), 1);
    EXPECT_EQ(testsupport::ReadFile(plainTarget), "not an archive");
}

// Only a download that is no archive takes the road to the target path. An archive whose
// extraction failed is a failure: nothing at the target path, no file outside the folder, and
// the downloaded archive is not left in the temporary folder.
TEST_F(ExportsTest, AZipWhoseExtractionFailsIsAFailureAndIsDeleted) {
    using namespace std::string_literals;
    namespace fs = std::filesystem;
    Lib().getNDDownloader(nullptr);
    // Builds archive bytes by writing made.zip and reading it back. Each call overwrites the file.
    auto made = [&](const std::vector<testsupport::ZipItem>& items) {
        const auto zip = program_ / "made.zip";
        EXPECT_TRUE(testsupport::WriteZip(zip, items));
        return testsupport::ReadFile(zip);
    };
    // One valid archive, used whole for the success row and cut in half for the damaged-archive
    // row.
    const std::string good = made({{.name = "good.txt", .data = "good"}});
    struct Row {
        const char* label;
        std::string download;
        int result;
        std::map<std::string, std::string> folder;  // what the target's folder holds afterwards
    };
    // Two rows hold entries that would land outside the folder: a stored raw name that differs
    // from its entry name, and a Unix (host 3) entry whose mode in the high 16 bits marks a
    // symbolic link to "/". Both rows expect 0, with good.txt (the entry before the refused one)
    // left in the folder.
    const std::vector<Row> rows = {
        {"names hidden by NULs",
         made({{.name = "good.txt", .data = "good"}, {.name = "x", .data = "evil", .rawName = "..\0/..\0/evil"s}}),
         0, {{"good.txt", "good"}}},
        {"a symbolic link", made({{.name = "good.txt", .data = "good"}, {.name = "l", .data = "/", .host = 3, .externalAttr = 0120777u << 16}}),
         0, {{"good.txt", "good"}}},
        {"a damaged archive", good.substr(0, good.size() / 2), 0, {}},
        {"no archive", "plain bytes", 1, {{"t.zip", "plain bytes"}}},
        {"an archive", good, 1, {{"good.txt", "good"}}},
    };
    // n is incremented while base is built, so row k uses folder rowk but URL /d(k+1). Both stay
    // distinct per row.
    int n = 0;
    for (const auto& row : rows) {
        const auto base = program_ / ("row" + std::to_string(n++));
        const auto temp = base / "tmp";
        const auto folder = base / "a" / "dest";
        fs::create_directories(temp);
        fs::create_directories(folder);
        // Sends the library's temporary files to this row's tmp, so the emptiness check below
        // shows whether the downloaded archive was removed.
        testsupport::ScopedEnv tmpdir("TMPDIR", temp.string());
        HttpReply reply;
        reply.body = row.download;
        server_.Serve("/d" + std::to_string(n), reply);
        const std::string target = (folder / "t.zip").string();
        EXPECT_EQ(Lib().downloadZipFile(DirectList("/d" + std::to_string(n)).c_str(), target.c_str()), row.result)
            << row.label;
        std::map<std::string, std::string> inFolder;
        // Reads only the top level of the target folder, by file name and content.
        for (auto& e : fs::directory_iterator(folder)) inFolder[e.path().filename().string()] = testsupport::ReadFile(e.path());
        EXPECT_EQ(inFolder, row.folder) << row.label;
        EXPECT_TRUE(fs::is_empty(temp)) << row.label;
        // Walks everything under the row's base folder. Any path other than tmp, a, or something
        // below tmp/ or a/dest was written outside the target folder.
        for (auto& e : fs::recursive_directory_iterator(base)) {
            const std::string name = fs::relative(e.path(), base).string();
            EXPECT_TRUE(name == "tmp" || name == "a" || name.rfind("tmp/", 0) == 0 || name.rfind("a/dest", 0) == 0)
                << row.label << ": " << name << " was written outside the folder";
        }
    }
}

// Every file and folder below a folder: relative name -> content ("/" for folders).
std::map<std::string, std::string> Tree(const std::filesystem::path& root) {
    // The map sorts names, so two trees compare equal whatever order the directory walk returned
    // them in.
    std::map<std::string, std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(root))
        out[std::filesystem::relative(e.path(), root).string()] = e.is_directory() ? "/" : testsupport::ReadFile(e.path());
    return out;
}

// Each entry lands under the name its archive gives it, read by the archive's own rule, and
// never on another entry's name: an archive whose entries would share one fails whole, before
// anything is written. A name that no rule reads whole is read by the last rule, with each byte
// it cannot read in hex, and its own '%' too, so such names stay apart. The download is not left
// behind either way.
TEST_F(ExportsTest, ZipEntriesKeepTheirOwnNames) {
    namespace fs = std::filesystem;
    Lib().getNDDownloader(nullptr);
    using Items = std::vector<testsupport::ZipItem>;
    // Made on Windows (host 0) without the UTF-8 flag: the names are in the maker's code page.
    const Items cp437 = {{.name = "M\x81ller.txt", .data = "u"}, {.name = "M\x84ller.txt", .data = "a"},
                         {.name = "M\x94ller.txt", .data = "o"}};
    const Items gbk = {{.name = "\xb2\xa5\xb7\xc5\xc6\xf7.txt", .data = "p"},
                       {.name = "\xd6\xd0\xce\xc4/\xcb\xb5\xc3\xf7.txt", .data = "r"}};
    // Expected result shared by two rows, with "/" marking a folder as Tree does.
    const std::map<std::string, std::string> gbkOut = {{"播放器.txt", "p"}, {"中文", "/"}, {"中文/说明.txt", "r"}};
    struct Row {
        const char* label;
        const char* acp;     // the ANSI code page
        const char* locale;  // the user's
        Items items;
        int result;
        std::map<std::string, std::string> folder;  // afterwards
    };
    // Escaping is checked on names that differ only where they are escaped. Each unreadable byte
    // becomes %XX, and a literal '%' becomes %25. So "a%E9" followed by byte FF gives "a%25E9%FF",
    // while "a" followed by byte E9 and then "%FF" gives "a%E9%25FF". Rows expecting 0 expect an
    // empty folder, because a clash fails the archive before any entry is written.
    const std::vector<Row> rows = {
        {"CP437 names, a UTF-8 user", "UTF-8", "C.UTF-8", cp437, 1,
         {{"Müller.txt", "u"}, {"Mäller.txt", "a"}, {"Möller.txt", "o"}}},
        {"UTF-8 flagged names, a Latin-1 code page", "ISO-8859-1", "C.UTF-8",
         {{.name = "日本.txt", .data = "j", .utf8Name = true}, {.name = "中国.txt", .data = "c", .utf8Name = true}}, 1,
         {{"日本.txt", "j"}, {"中国.txt", "c"}}},
        {"GBK names, a GB18030 code page", "GB18030", "C.UTF-8", gbk, 1, gbkOut},
        {"GBK names, a Chinese UTF-8 user", "UTF-8", "zh_CN.UTF-8", gbk, 1, gbkOut},
        {"a Unicode path field beside an unreadable name", "UTF-8", "C.UTF-8",
         {{.name = "\x83\x4c.txt", .data = "s", .host = 3, .unicodePath = "歌.txt"}}, 1, {{"歌.txt", "s"}}},
        {"a Unix name the code page cannot read", "UTF-8", "C.UTF-8",
         {{.name = "readme.txt", .data = "r"}, {.name = "caf\xe9.txt", .data = "e", .host = 3}}, 1,
         {{"readme.txt", "r"}, {"caf%E9.txt", "e"}}},
        {"a Windows name that is no GB18030 text", "GB18030", "zh_CN.UTF-8",
         {{.name = "\xb2\xa5\xb7\xc5\xc6\xf7.txt", .data = "p"}, {.name = "\xd6\xd0\xff/\xcb\xb5\x81.txt", .data = "x"}},
         1, {{"播放器.txt", "p"}, {"中%FF", "/"}, {"中%FF/说%81.txt", "x"}}},
        {"a flagged name that is no UTF-8", "ISO-8859-1", "C.UTF-8",
         {{.name = "bad\xc3.txt", .data = "b", .utf8Name = true}}, 1, {{"bad%C3.txt", "b"}}},
        {"unreadable names that differ where they are escaped", "UTF-8", "C.UTF-8",
         {{.name = "caf\xe9", .data = "1", .host = 3}, {.name = "caf\xe8", .data = "2", .host = 3},
          {.name = "a%E9\xff", .data = "3", .host = 3}, {.name = "a\xe9%FF", .data = "4", .host = 3}},
         1, {{"caf%E9", "1"}, {"caf%E8", "2"}, {"a%25E9%FF", "3"}, {"a%E9%25FF", "4"}}},
        {"an unreadable name escaped into another entry's", "UTF-8", "C.UTF-8",
         {{.name = "caf%E9.txt", .data = "1", .host = 3}, {.name = "caf\xe9.txt", .data = "2", .host = 3}}, 0, {}},
        {"one name twice", "UTF-8", "C.UTF-8", {{.name = "a.txt", .data = "1"}, {.name = "x/../a.txt", .data = "2"}}, 0, {}},
        {"one name through both separators", "UTF-8", "C.UTF-8",
         {{.name = "d/f.txt", .data = "1"}, {.name = "d\\f.txt", .data = "2"}}, 0, {}},
        {"one name in two encodings", "UTF-8", "C.UTF-8",
         {{.name = "M\x81ller.txt", .data = "1"}, {.name = "Müller.txt", .data = "2", .utf8Name = true}}, 0, {}},
        {"a file where a folder is needed", "UTF-8", "C.UTF-8", {{.name = "a", .data = "1"}, {.name = "a/b", .data = "2"}}, 0,
         {}},
        {"a folder named twice", "UTF-8", "C.UTF-8", {{.name = "d/"}, {.name = "d/"}, {.name = "d/x", .data = "1"}}, 1,
         {{"d", "/"}, {"d/x", "1"}}},
    };
    // n is incremented while base is built, so row k uses folder namesk and URL /names(k+1).
    int n = 0;
    for (const auto& row : rows) {
        const auto base = program_ / ("names" + std::to_string(n++));
        const auto temp = base / "tmp";
        const auto folder = base / "dest";
        fs::create_directories(temp);
        fs::create_directories(folder);
        const std::string path = "/names" + std::to_string(n);
        ServeZip(path, row.items);
        // TMPDIR, MORVANE_ACP and LC_ALL are set for this iteration only and are read by the
        // library during the download call below.
        testsupport::ScopedEnv tmpdir("TMPDIR", temp.string());
        testsupport::ScopedEnv acp("MORVANE_ACP", row.acp);
        testsupport::ScopedEnv locale("LC_ALL", row.locale);
        // Converts the target to the row's ANSI code page, the encoding in which the narrow path
        // is passed to downloadZipFile.
        const std::string target = testsupport::InCodePage((folder / "t.zip").string(), row.acp);
        if (target.empty()) continue;  // a temporary folder this code page cannot name
        EXPECT_EQ(Lib().downloadZipFile(DirectList(path).c_str(), target.c_str()), row.result) << row.label;
        // Tree also descends into subfolders, so expected maps list folders such as "d" with "/".
        EXPECT_EQ(Tree(folder), row.folder) << row.label;
        EXPECT_TRUE(fs::is_empty(temp)) << row.label;
    }
}

// A target without a folder lies in the working folder, and an archive is unpacked there as
// beside any other target.
TEST_F(ExportsTest, ABareTargetNameIsUnpackedInTheWorkingFolder) {
    namespace fs = std::filesystem;
    Lib().getNDDownloader(nullptr);
    ServeZip("/bare.zip", {{.name = "inner/x.txt", .data = "x"}});
    const auto work = program_ / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // The working folder belongs to the whole process, so it is changed only around the call and
    // restored before any check runs.
    fs::current_path(work);
    const int result = Lib().downloadZipFile(DirectList("/bare.zip").c_str(), "out.zip");
    fs::current_path(before);
    EXPECT_EQ(result, 1);
    // Only the unpacked entries are in the working folder: out.zip itself is not left there.
    EXPECT_EQ(Tree(work), (std::map<std::string, std::string>{{"inner", "/"}, {"inner/x.txt", "x"}}));
}

// A temporary folder whose name the ANSI code page cannot write is not traded for the folder
// its lossy name would give: the download fails and leaves nothing in either.
TEST_F(ExportsTest, ATemporaryFolderTheCodePageCannotNameIsRefused) {
    namespace fs = std::filesystem;
    Lib().getNDDownloader(nullptr);
    ServeZip("/t.zip", {{.name = "x.txt", .data = "x"}});
    const auto base = program_ / "temps";
    const auto temp = base / "临时";
    // The folder a conversion would name if it put one '?' in place of each of the two characters
    // ISO-8859-1 cannot write. It is created in advance, so anything written there would show.
    const auto lossy = base / "??";
    const auto folder = program_ / "dest";
    for (const auto& f : {temp, lossy, folder}) fs::create_directories(f);
    testsupport::ScopedEnv tmpdir("TMPDIR", temp.string());
    testsupport::ScopedEnv acp("MORVANE_ACP", "ISO-8859-1");
    // The download must return 0 and leave the real temporary folder, the lossy one and the target
    // folder all empty.
    EXPECT_EQ(Lib().downloadZipFile(DirectList("/t.zip").c_str(), (folder / "t.zip").string().c_str()), 0);
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(fs::is_empty(lossy));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ExportsTest, RequestGetHtmlHandsOutTheReplyUntilRelease) {
    HttpReply page;
    page.body = "<newversion>1.0</newversion>";
    server_.Serve("/page", page);
    HttpReply missing;
    missing.status = 404;
    server_.Serve("/missing", missing);

    char* body = nullptr;
    char* second = nullptr;
    // On success both out-pointers are set. Here the second one points at an empty string.
    ASSERT_EQ(Lib().requestGetHtml(server_.url("/page").c_str(), &body, &second), 0);
    ASSERT_TRUE(body && second);
    EXPECT_STREQ(body, "<newversion>1.0</newversion>");
    EXPECT_STREQ(second, "");
    Lib().releaseBuffer();
    Lib().releaseBuffer();  // a second release does nothing

    // Values that are not real buffers. A failed request must leave both out-parameters exactly as
    // they were.
    char* untouched = reinterpret_cast<char*>(0x1);
    char* untouched2 = reinterpret_cast<char*>(0x2);
    EXPECT_EQ(Lib().requestGetHtml(server_.url("/missing").c_str(), &untouched, &untouched2), -1);
    EXPECT_EQ(untouched, reinterpret_cast<char*>(0x1));
    EXPECT_EQ(untouched2, reinterpret_cast<char*>(0x2));
    // The 404 page was asked for twice: a failed request is tried once more before giving up.
    EXPECT_EQ(server_.count("/missing"), 2u);
}

// A page has a bound far above any page the callers fetch; past it the request fails and the
// process lives on.
TEST_F(ExportsTest, PagesWithoutEndAreRefused) {
    struct Row {
        const char* label;
        std::uint64_t size;
        bool announced;
        int result;
    };
    // The 4 MiB page passes. 64 MiB fails whether or not its length is announced, and the
    // 2^62-byte stream has no end at all, so only a size bound can stop it.
    const std::vector<Row> rows = {
        {"a page of 4 MiB", 4u << 20, true, 0},
        {"64 MiB of unknown length", 64u << 20, false, -1},
        {"64 MiB announced", 64u << 20, true, -1},
        {"a stream without end", std::uint64_t{1} << 62, false, -1},
    };
    for (const auto& row : rows) {
        HttpReply reply;
        reply.generatedSize = row.size;
        reply.sendContentLength = row.announced;
        server_.Serve("/big", reply);
        char* body = nullptr;
        char* second = nullptr;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(Lib().requestGetHtml(server_.url("/big").c_str(), &body, &second), row.result) << row.label;
        // Each row must finish within 20 seconds, so a refusal has to come while the body is being
        // read, not after it.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << row.label;
        if (row.result == 0 && body) {
            // A successful body is NUL-terminated text exactly as long as the generated reply.
            EXPECT_EQ(std::strlen(body), row.size) << row.label;
        }
        // Released on every row, failures included, since a release with nothing to free does
        // nothing.
        Lib().releaseBuffer();
    }
}

TEST_F(ExportsTest, ATransferThatEndsInAnErrorFailsTheRequestAndTheDownload) {
    // Pairs of path and raw reply bytes, each ending its transfer with an error.
    const auto broken = testsupport::BrokenReplies();
    for (const auto& [path, raw] : broken) {
        SCOPED_TRACE(path);
        HttpReply reply;
        reply.raw = raw;
        server_.Serve(path, reply);
        char* body = nullptr;
        char* second = nullptr;
        // Both out-pointers were null before the call and must still be null after the failure.
        EXPECT_EQ(Lib().requestGetHtml(server_.url(path).c_str(), &body, &second), -1);
        EXPECT_EQ(body, nullptr);
        EXPECT_EQ(second, nullptr);
    }
    // The download road, once: each failed attempt is followed by the library's own pause.
    Recorder rec;
    ASSERT_TRUE(Lib().getNDDownloader(&rec));
    // Fills the target in advance: a failed download must leave an existing file as it was.
    const std::string target = program_.dir().write("kept.bin", "old content").string();
    EXPECT_EQ(Lib().downloadNDFile(DirectList(broken[0].path).c_str(), target.c_str()), 0);
    EXPECT_EQ(testsupport::ReadFile(target), "old content");
    // Each of the two attempts reports a start with total 0, then error 12.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start:0", "error:12", "start:0", "error:12"}));
    Lib().getNDDownloader(nullptr);
}

// Overlapping requests of two threads: each reply stays valid until its own thread releases it.
// scripts/tsan-request-lib runs this test under ThreadSanitizer.
TEST_F(ExportsTest, OverlappingRequestsKeepTheirOwnReplies) {
    server_.Handle("/slow", [](const HttpRequest& r) {
        HttpReply reply;
        reply.body = "reply for " + r.query;
        // Reply a comes at once, and each b reply comes after 50 ms.
        reply.delayMs = r.query == "a" ? 0 : 50;
        return reply;
    });
    // Sequence: a finishes its request and sets 1. b then makes five request and release rounds
    // and sets 2. Only then does a read its body and release it. a's reply has to outlive all of
    // b's releases.
    std::atomic<int> phase{0};
    std::string seenA, seenB;
    std::thread a([&] {
        char *body = nullptr, *second = nullptr;
        const bool ok = Lib().requestGetHtml(server_.url("/slow?a").c_str(), &body, &second) == 0;
        phase = 1;
        // phase is set before this return, so b does not wait forever when a's request fails.
        if (!ok) return;
        while (phase.load() != 2) std::this_thread::yield();  // the other thread requests and releases
        seenA = body;
        Lib().releaseBuffer();
    });
    std::thread b([&] {
        while (phase.load() != 1) std::this_thread::yield();
        for (int i = 0; i < 5; ++i) {
            char *body = nullptr, *second = nullptr;
            // b releases after every round, even a failed one, since a release with nothing to
            // free does nothing.
            if (Lib().requestGetHtml(server_.url("/slow?b").c_str(), &body, &second) == 0) seenB = body;
            Lib().releaseBuffer();
        }
        phase = 2;
    });
    a.join();
    b.join();
    EXPECT_EQ(seenA, "reply for a");
    EXPECT_EQ(seenB, "reply for b");
}

}  // namespace
