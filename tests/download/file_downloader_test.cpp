/*
 * Checks CFileDownloader against a local HttpServer that serves a 100000-byte patterned file,
 * comparing the bytes written, the requests the server saw and the observer calls. DownloadToFile
 * makes one attempt and writes into the target in place, resuming from the file's current size
 * with a Range header. DownloadFile wraps it: a failure shows up as two requests to the server,
 * and the target is replaced only by a complete download of the expected size. Recorder turns the
 * observer callbacks into comparable strings under a mutex. The fixture shortens the retry pause,
 * sets the time-outs, writes a config without a proxy and restores the saved timings afterwards.
 */
#include "download/file_downloader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <vector>

#include "download/file_utils.h"
#include "support/file_size_limit.h"
#include "support/http_server.h"
#include "support/program_dir.h"
#include "support/trash.h"

using namespace download;
using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::HttpServer;

namespace {

// Records every call in order, as "start:<total>", "progress:<done>", "complete", "error:<code>".
class Recorder : public CDownloadObserver {
public:
    // A total of 0 is what the downloader reports when the size is unknown, as for the chunked and
    // no-length replies in ReplyCases.
    void OnStart(const char*, std::int64_t total) override { Add("start:" + std::to_string(total)); }
    // Progress and speed are kept apart from the events, so an event sequence does not depend on
    // how many reads the transfer took.
    void OnProgress(const char*, std::int64_t done, double speed) override {
        std::lock_guard lock(m);
        progress.push_back(done);
        speeds.push_back(speed);
    }
    void OnComplete(const char*) override { Add("complete"); }
    void OnError(const char*, int code) override { Add("error:" + std::to_string(code)); }
    // Returns a copy taken under the lock, so a caller can compare it while another thread may
    // still be adding events.
    std::vector<std::string> Events() {
        std::lock_guard lock(m);
        return events;
    }

    // Public so tests can read progress and speeds directly once the download has returned; only
    // the events go through a locked copy.
    std::mutex m;
    std::vector<std::string> events;
    std::vector<std::int64_t> progress;
    std::vector<double> speeds;

private:
    void Add(const std::string& e) {
        std::lock_guard lock(m);
        events.push_back(e);
    }
};

class DownloaderTest : public ::testing::Test {
protected:
    // The 100 ms retry pause keeps the two-attempt tests short. ProxyType=0 keeps proxy settings
    // from the environment out of the requests. content_ is filled before the handler is
    // installed, because the handler reads it on every request.
    void SetUp() override {
        saved_ = GetHttpTimings();
        HttpTimings t;
        t.downloadRetryPauseMs = 100;
        t.downloadReceiveTimeoutMs = 10000;
        t.connectTimeoutMs = 10000;
        SetHttpTimings(t);
        program_.WriteConfig("[Global Options]\nProxyType=0\n");
        content_ = testsupport::PatternBytes(0, 100000);
        server_.Handle("/file.bin", [this](const HttpRequest& r) { return testsupport::RangedReply(r, content_); });
    }
    // The timings are set through free functions and outlive the fixture, so later tests would
    // otherwise inherit this test's values.
    void TearDown() override { SetHttpTimings(saved_); }

    // Seeds a file that already exists in the program folder, such as a partial or old target, and
    // returns its path.
    std::string File(const std::string& name, const std::string& content) const {
        return program_.dir().write(name, content).string();
    }

    HttpTimings saved_;
    testsupport::ProgramDir program_;
    std::string content_;  // before the server, which serves it until it stops
    // Declared last so it is destroyed first: the server stops before content_ and the program
    // folder go away.
    HttpServer server_;
};

// With no target file there is no Range header, one start carrying the full size and one complete;
// progress ends at the size and never goes down.
TEST_F(DownloaderTest, WholeFileWithTheObserverSequence) {
    const std::string target = (program_ / "out.bin").string();
    Recorder rec;
    CFileDownloader d;
    d.SetReferer("http://ref.example/page");
    ASSERT_EQ(d.DownloadToFile(server_.url("/file.bin").c_str(), target.c_str(), &rec), kDownloadComplete);
    EXPECT_TRUE(testsupport::ReadFile(target) == content_);
    auto events = rec.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "start:100000");
    EXPECT_EQ(events[1], "complete");
    ASSERT_FALSE(rec.progress.empty());
    EXPECT_EQ(rec.progress.back(), 100000);
    EXPECT_TRUE(std::is_sorted(rec.progress.begin(), rec.progress.end()));

    // at(0) throws if the server recorded no request, which fails the test instead of reading past
    // the end.
    auto r = server_.requests("/file.bin").at(0);
    EXPECT_EQ(r.header("User-Agent"), CFileDownloader::kInstallerUserAgent);
    EXPECT_EQ(r.header("Referer"), "http://ref.example/page");
    EXPECT_FALSE(r.has_header("Range"));

    // The RequestLib flavor sends the generic client's User-Agent instead of the installer's.
    CFileDownloader lib(Flavor::RequestLib);
    ASSERT_EQ(lib.DownloadToFile(server_.url("/file.bin").c_str(), (program_ / "lib.bin").string().c_str(), nullptr), 0);
    EXPECT_EQ(server_.requests("/file.bin").at(1).header("User-Agent"), GenericHTTPClient::kUserAgent);
}

// The target already holds 30000 bytes, so the request starts there; OnStart still reports the
// whole 100000, not the 70000 still to come.
TEST_F(DownloaderTest, PartialFileResumesWithARange) {
    const std::string target = File("part.bin", content_.substr(0, 30000));
    Recorder rec;
    CFileDownloader d;
    ASSERT_EQ(d.DownloadToFile(server_.url("/file.bin").c_str(), target.c_str(), &rec), 0);
    EXPECT_TRUE(testsupport::ReadFile(target) == content_);
    EXPECT_EQ(server_.requests("/file.bin").at(0).header("Range"), "bytes=30000-");
    EXPECT_EQ(rec.Events().at(0), "start:100000");
}

// This reply is a plain 200 whatever the Range, so the downloader must truncate the 5000-byte old
// file and write from zero; otherwise the trailing 'J' bytes would remain.
TEST_F(DownloaderTest, AServerWithoutRangesRestartsTheFileFromEmpty) {
    server_.Serve("/noranges", [&] {
        HttpReply r;
        r.body = "short new content";
        return r;
    }());
    const std::string target = File("old.bin", std::string(5000, 'J'));
    CFileDownloader d;
    ASSERT_EQ(d.DownloadToFile(server_.url("/noranges").c_str(), target.c_str(), nullptr), 0);
    EXPECT_EQ(testsupport::ReadFile(target), "short new content");
}

// The downloader asks from byte 500, but this handler always answers from byte 0. The reply is
// refused before OnStart, and the 500 bytes already on disk are left as they were.
TEST_F(DownloaderTest, A206FromTheWrongOffsetIsRefused) {
    server_.Handle("/wrong", [&](const HttpRequest&) {
        HttpReply r;
        r.status = 206;
        r.headers.push_back({"Content-Range", "bytes 0-99999/100000"});
        r.body = content_;
        return r;
    });
    const std::string target = File("w.bin", content_.substr(0, 500));
    Recorder rec;
    CFileDownloader d;
    EXPECT_EQ(d.DownloadToFile(server_.url("/wrong").c_str(), target.c_str(), &rec), kDownloadFailed);
    EXPECT_EQ(rec.Events(), std::vector<std::string>{"error:7"});
    EXPECT_EQ(testsupport::ReadFile(target), content_.substr(0, 500));
}

// When the target is already whole, the request starts at the file's own size; this yields 0 with
// only "complete" and no start. A file 5 bytes longer than the server's gets the same request path
// but fails with error 7.
TEST_F(DownloaderTest, RangeNotSatisfiable) {
    const std::string complete = File("complete.bin", content_);
    Recorder rec;
    CFileDownloader d;
    EXPECT_EQ(d.DownloadToFile(server_.url("/file.bin").c_str(), complete.c_str(), &rec), 0);
    EXPECT_EQ(rec.Events(), std::vector<std::string>{"complete"});

    const std::string larger = File("larger.bin", content_ + "extra");
    Recorder rec2;
    EXPECT_EQ(d.DownloadToFile(server_.url("/file.bin").c_str(), larger.c_str(), &rec2), kDownloadFailed);
    EXPECT_EQ(rec2.Events(), std::vector<std::string>{"error:7"});
}

// Each row gives a reply, the expected return value and the exact observer sequence.
TEST_F(DownloaderTest, ReplyCases) {
    struct Case {
        const char* name;
        HttpReply reply;
        int result;
        std::vector<std::string> events;
    };
    // The upper-case type is still refused as a web page, so the type check ignores case; the
    // charset variant below downloads normally, so only the bare type is refused.
    HttpReply html;
    html.contentType = "TEXT/HTML";
    html.body = "<html>";
    HttpReply htmlWithCharset = html;
    htmlWithCharset.contentType = "text/html; charset=utf-8";
    HttpReply notFound;
    notFound.status = 404;
    // Cut at 50000, and cut only 100 bytes short: both fail after start, so any shortfall against
    // Content-Length counts.
    HttpReply cutFar;
    cutFar.body = content_;
    cutFar.cutAfter = 50000;
    HttpReply cutNear = cutFar;
    cutNear.cutAfter = content_.size() - 100;
    // Without Content-Length the total is unknown (start:0) and the body runs to connection close;
    // its content is checked after the loop.
    HttpReply noLength;
    noLength.body = content_;
    noLength.sendContentLength = false;
    // A 206 reply is complete only when it brings the whole file its Content-Range announces.
    auto partial = [&](const std::string& range) {
        HttpReply r;
        r.status = 206;
        r.headers.push_back({"Content-Range", range});
        r.body = content_.substr(0, 100);
        return r;
    };
    // A raw chunked reply with one 5-byte chunk and the terminating zero chunk; no size is known
    // up front.
    HttpReply chunked;
    chunked.raw = testsupport::ChunkedHead() + "5\r\nhello\r\n0\r\n\r\n";
    std::vector<Case> cases = {
        {"chunked", chunked, 0, {"start:0", "complete"}},
        {"html", html, kDownloadWebPage, {"error:8"}},
        {"206-part-of-the-file", partial("bytes 0-99/1000"), kDownloadFailed, {"start:1000", "error:10"}},
        {"206-whole-file", partial("bytes 0-99/100"), 0, {"start:100", "complete"}},
        {"206-total-unknown", partial("bytes 0-99/*"), 0, {"start:100", "complete"}},
        {"206-more-than-the-total", partial("bytes 0-99/50"), kDownloadFailed, {"error:7"}},
        {"html-charset", htmlWithCharset, 0, {"start:6", "complete"}},
        {"404", notFound, kDownloadFailed, {"error:7"}},
        {"cut-far", cutFar, kDownloadFailed, {"start:100000", "error:10"}},
        {"cut-near", cutNear, kDownloadFailed, {"start:100000", "error:10"}},
        {"no-length", noLength, 0, {"start:0", "complete"}},
    };
    // Each case gets its own path and its own output file, so no earlier output makes a later case
    // resume.
    for (auto& c : cases) {
        server_.Serve(std::string("/") + c.name, c.reply);
        const std::string target = (program_ / (std::string(c.name) + ".out")).string();
        Recorder rec;
        CFileDownloader d;
        EXPECT_EQ(d.DownloadToFile(server_.url(std::string("/") + c.name).c_str(), target.c_str(), &rec), c.result) << c.name;
        EXPECT_EQ(rec.Events(), c.events) << c.name;
    }
    // The no-length download must have kept all 100000 bytes, read until the connection closed.
    EXPECT_EQ(testsupport::ReadFile(program_ / "no-length.out"), content_);
}

// A limit of 10 pairs with reported speeds of at most 10.0 and with reads of at most 10 * 1024
// bytes, so the 30 KiB file takes at least three steps.
TEST_F(DownloaderTest, SpeedLimitShrinksReadsAndCapsTheReportedSpeed) {
    const std::string data = testsupport::PatternBytes(0, 30 * 1024);
    server_.Handle("/limited", [&](const HttpRequest& r) { return testsupport::RangedReply(r, data); });
    Recorder rec;
    CFileDownloader d;
    d.SetSpeedLimit(10);
    const std::string target = (program_ / "limited.bin").string();
    ASSERT_EQ(d.DownloadToFile(server_.url("/limited").c_str(), target.c_str(), &rec), 0);
    EXPECT_TRUE(testsupport::ReadFile(target) == data);
    for (double s : rec.speeds) EXPECT_LE(s, 10.0);
    // After the first read no step takes more than the second's budget.
    for (std::size_t i = 2; i < rec.progress.size(); ++i) EXPECT_LE(rec.progress[i] - rec.progress[i - 1], 10 * 1024);
    // The last speed is above zero, so the cap does not report a stalled transfer.
    EXPECT_GT(rec.speeds.back(), 0.0);
}

// The 400000-byte reply goes past the 100000-byte file size limit set in the inner scope, so a
// write fails mid-transfer: start, then error 3.
TEST_F(DownloaderTest, AFailedWriteIsReported) {
    HttpReply big;
    big.generatedSize = 400000;
    server_.Serve("/big", big);
    const std::string target = (program_ / "full.bin").string();
    Recorder rec;
    {
        // The limit lasts only for this block, so the assertions below run without it.
        testsupport::FileSizeLimit limit(100000);
        CFileDownloader d;
        EXPECT_EQ(d.DownloadToFile(server_.url("/big").c_str(), target.c_str(), &rec), kDownloadFailed);
    }
    auto events = rec.Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "error:3");
}

// A sparse file of exactly 5 << 30 = 5368709120 bytes makes the Range start past what 32 bits can
// hold; only the last 1000 bytes are transferred, and both the announced total and the final size
// must be the full 64-bit value.
TEST_F(DownloaderTest, OffsetsBeyondFourGigabytes) {
    const std::uint64_t size = (5ull << 30) + 1000;
    server_.Handle("/huge", [&](const HttpRequest& r) { return testsupport::RangedGeneratedReply(r, size); });
    const std::string target = (program_ / "huge.bin").string();
    {
        int fd = ::open(target.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(5ull << 30)), 0);  // sparse: no disk space used
        ::close(fd);
    }
    Recorder rec;
    CFileDownloader d;
    ASSERT_EQ(d.DownloadToFile(server_.url("/huge").c_str(), target.c_str(), &rec), 0);
    EXPECT_EQ(server_.requests("/huge").at(0).header("Range"), "bytes=5368709120-");
    EXPECT_EQ(rec.Events().at(0), "start:" + std::to_string(size));
    EXPECT_EQ(GetFileSize64(target), size);
}

// A target that already matches the expected 100000 bytes returns 1, and a folder as target
// returns 0 and stays a folder; neither reaches the server, as the empty request list shows.
TEST_F(DownloaderTest, DownloadFileKeepsAMatchingTargetAndRefusesAFolder) {
    const std::string target = File("keep.bin", content_);
    CFileDownloader d;
    EXPECT_EQ(d.DownloadFile(server_.url("/file.bin").c_str(), target.c_str(), nullptr, 100000, nullptr), 1);
    std::filesystem::create_directory(program_ / "folder");
    EXPECT_EQ(d.DownloadFile(server_.url("/file.bin").c_str(), (program_ / "folder").string().c_str(), nullptr, 0, nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_directory(program_ / "folder"));
    EXPECT_EQ(server_.requests().size(), 0u);
}

// A 404 returns 0 after two requests. A size mismatch (12345 expected, 100000 served) also returns
// 0. In both cases the old target survives; only the third call, whose size matches, replaces it.
TEST_F(DownloaderTest, DownloadFileReplacesTheTargetOnlyWhenComplete) {
    const std::string target = File("target.bin", "old content");
    CFileDownloader d;
    HttpReply missing;
    missing.status = 404;
    server_.Serve("/missing", missing);
    EXPECT_EQ(d.DownloadFile(server_.url("/missing").c_str(), target.c_str(), nullptr, 0, nullptr), 0);
    EXPECT_EQ(testsupport::ReadFile(target), "old content");
    EXPECT_EQ(server_.count("/missing"), 2u);

    // A size other than expected is no download either.
    EXPECT_EQ(d.DownloadFile(server_.url("/file.bin").c_str(), target.c_str(), nullptr, 12345, nullptr), 0);
    EXPECT_EQ(testsupport::ReadFile(target), "old content");

    EXPECT_EQ(d.DownloadFile(server_.url("/file.bin").c_str(), target.c_str(), "", 100000, nullptr), 1);
    EXPECT_TRUE(testsupport::ReadFile(target) == content_);
}

// Every broken raw reply gets two attempts, and the old target survives each one.
TEST_F(DownloaderTest, ATransferThatEndsInAnErrorKeepsTheOldTarget) {
    for (const auto& [path, raw] : testsupport::BrokenReplies()) {
        SCOPED_TRACE(path);
        HttpReply reply;
        reply.raw = raw;
        server_.Serve(path, reply);
        // Rewritten on each pass, so every path starts from the same old target.
        const std::string target = File("kept.bin", "old content");
        Recorder rec;
        CFileDownloader d;
        EXPECT_EQ(d.DownloadFile(server_.url(path).c_str(), target.c_str(), nullptr, 0, &rec), 0);
        EXPECT_EQ(testsupport::ReadFile(target), "old content");
        EXPECT_EQ(server_.count(path), 2u);
        // A reply refused with its headers never started; a cut or malformed body is a failed read.
        const std::vector<std::string> attempt =
            path == "/two-lengths" ? std::vector<std::string>{"error:6"} : std::vector<std::string>{"start:0", "error:12"};
        std::vector<std::string> both = attempt;
        both.insert(both.end(), attempt.begin(), attempt.end());
        EXPECT_EQ(rec.Events(), both);
    }
}

// 2 bytes a second against a 1000 ms receive time-out must end each attempt. The download runs on
// its own thread so that a hang shows as a missed 120 s wait rather than a stuck test.
TEST_F(DownloaderTest, ADownloadFromAServerThatDripsEndsAndFails) {
    HttpTimings t = GetHttpTimings();
    t.downloadReceiveTimeoutMs = 1000;
    SetHttpTimings(t);
    HttpReply drip;
    drip.generatedSize = 100000;
    drip.bytesPerSecond = 2;
    server_.Serve("/drip", drip);
    const std::string target = File("dripped.bin", "old content");
    Recorder rec;
    auto download = std::async(std::launch::async, [&] {
        CFileDownloader d;
        return d.DownloadFile(server_.url("/drip").c_str(), target.c_str(), nullptr, 0, &rec);
    });
    const bool ended = download.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    server_.Stop();  // ends the drip, so a download that hung comes back
    EXPECT_TRUE(ended);
    EXPECT_EQ(download.get(), 0);
    EXPECT_EQ(testsupport::ReadFile(target), "old content");
    const auto events = rec.Events();
    // One error 12 per attempt, two attempts.
    EXPECT_EQ(std::count(events.begin(), events.end(), "error:12"), 2);
}

// The target ends up with 0666 minus the umask, as a freshly created file would; for example 0666
// & ~027 = 0640.
TEST_F(DownloaderTest, ADownloadedTargetGetsTheModeOfANewFile) {
    for (mode_t mask : {022u, 027u, 077u}) {
        SCOPED_TRACE(mask);
        const mode_t before = ::umask(mask);
        const std::string target = (program_ / ("mode" + std::to_string(mask) + ".bin")).string();
        CFileDownloader d;
        const int result = d.DownloadFile(server_.url("/file.bin").c_str(), target.c_str(), "", 100000, nullptr);
        ::umask(before);
        ASSERT_EQ(result, 1);
        struct stat st{};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
    }
}

// Replacing a file with content moves the old one into the trash; an empty placeholder is replaced
// without a trash entry.
TEST_F(DownloaderTest, AReplacedTargetGoesToTheTrashAnEmptyOneDoesNot) {
    const std::filesystem::path trash = testsupport::FreshTrash();
    const std::string old = File("setup.bin", "old content");
    const std::string placeholder = File("fresh.tmp", "");
    CFileDownloader d;
    ASSERT_EQ(d.DownloadFile(server_.url("/file.bin").c_str(), old.c_str(), "", 100000, nullptr), 1);
    ASSERT_EQ(d.DownloadFile(server_.url("/file.bin").c_str(), placeholder.c_str(), "", 100000, nullptr), 1);
    EXPECT_TRUE(testsupport::ReadFile(placeholder) == content_);
    EXPECT_EQ(testsupport::ReadFile(trash / "files/setup.bin"), "old content");
    EXPECT_FALSE(std::filesystem::exists(trash / "files/fresh.tmp"));
}

// The first reply stops at 40000 bytes; the second attempt asks for bytes=40000-, so the bytes
// already received are kept across attempts.
TEST_F(DownloaderTest, DownloadFileResumesTheSecondAttemptAfterACut) {
    int calls = 0;
    server_.Handle("/cut-once", [&](const HttpRequest& r) {
        HttpReply reply = testsupport::RangedReply(r, content_);
        if (++calls == 1) reply.cutAfter = 40000;
        return reply;
    });
    Recorder rec;
    CFileDownloader d;
    const std::string target = (program_ / "resumed.bin").string();
    EXPECT_EQ(d.DownloadFile(server_.url("/cut-once").c_str(), target.c_str(), "ref", 100000, &rec), 1);
    EXPECT_TRUE(testsupport::ReadFile(target) == content_);
    auto reqs = server_.requests("/cut-once");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].header("Range"), "bytes=40000-");
    EXPECT_FALSE(reqs[0].has_header("Referer"));  // a Referer of 1 to 7 characters is ignored
    auto events = rec.Events();
    EXPECT_EQ(events, (std::vector<std::string>{"start:100000", "error:10", "start:100000", "complete"}));
}

}  // namespace

// A server that hands out at most 60000 bytes per reply: the second attempt goes on where the
// first reply stopped. One that always sends the same first part never completes the file.
TEST_F(DownloaderTest, DownloadFileGoesOnWhereAPartialReplyStopped) {
    // A missing Range counts as start 0. From 0 the reply is "bytes 0-59999/100000"; the second
    // request, from 60000, gets "bytes 60000-99999/100000".
    server_.Handle("/capped", [&](const HttpRequest& r) {
        const std::uint64_t from = static_cast<std::uint64_t>(std::max<std::int64_t>(testsupport::RangeStart(r), 0));
        const std::uint64_t to = std::min<std::uint64_t>(from + 60000, content_.size());
        HttpReply reply;
        reply.status = 206;
        reply.headers.push_back({"Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to - 1) + "/" +
                                                      std::to_string(content_.size())});
        reply.body = content_.substr(from, to - from);
        return reply;
    });
    HttpReply firstPart;
    firstPart.status = 206;
    firstPart.headers.push_back({"Content-Range", "bytes 0-99/1000"});
    firstPart.body = content_.substr(0, 100);
    server_.Serve("/first-part", firstPart);

    CFileDownloader d;
    const std::string target = File("whole.bin", "old content");
    // This reply always sends the same 100 of 1000 bytes, so both attempts fall short: 0, and the
    // old content stays.
    EXPECT_EQ(d.DownloadFile(server_.url("/first-part").c_str(), target.c_str(), "", 0, nullptr), 0);
    EXPECT_EQ(testsupport::ReadFile(target), "old content");
    EXPECT_EQ(d.DownloadFile(server_.url("/capped").c_str(), target.c_str(), "", 0, nullptr), 1);
    EXPECT_TRUE(testsupport::ReadFile(target) == content_);
    auto reqs = server_.requests("/capped");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].header("Range"), "bytes=60000-");
}
