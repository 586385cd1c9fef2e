/*
 * Exercises the HTTP client API from the platform inet layer against a local test server that
 * records every request it receives and replays scripted replies. Each test opens a session, a
 * connection and a request (mostly through the Open helper), sends, and then checks two things:
 * what the client reports through its query, read and error calls, and what actually reached the
 * server. The cases cover header building and querying, bodies read in small pieces, redirects,
 * ranges, chunked and conflicting lengths, timeouts and deadlines, proxy selection, and rejection
 * of malformed host names, proxy lists and header values. Failures are checked through
 * GetLastError right after the failing call.
 */
#include "platform/inet/inet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "support/http_server.h"
#include "support/temp_dir.h"

using testsupport::HttpReply;
using testsupport::HttpRequest;
using testsupport::ChunkedHead;
using testsupport::HttpServer;

namespace {

// One open request with its session and connection, closed in reverse order.
struct Open {
    // Each handle stays null if its open call failed; the destructor and the tests test for that
    // rather than assuming success.
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    Open(const HttpServer& server, const char* verb, const char* path, DWORD flags = 0, DWORD access = INTERNET_OPEN_TYPE_DIRECT,
         const char* proxy = nullptr, const char* version = "HTTP/1.0") {
        // The agent string given here is what the server sees as User-Agent.
        session = InternetOpenA("TestAgent/1.0", access, proxy, nullptr, 0);
        connection = InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(server.port()), nullptr, nullptr,
                                      INTERNET_SERVICE_HTTP, 0, 0);
        LPCSTR accept[] = {"*/*", nullptr};
        request = HttpOpenRequestA(connection, verb, path, version, "http://ref.example/", accept, flags, 0);
    }
    // Handles are closed child first: the request, then its connection, then the session that owns
    // both.
    ~Open() {
        if (request) InternetCloseHandle(request);
        if (connection) InternetCloseHandle(connection);
        if (session) InternetCloseHandle(session);
    }
    std::string Query(DWORD level) const {
        char buf[4096];
        DWORD len = sizeof buf;
        if (!HttpQueryInfoA(request, level, buf, &len, nullptr)) return "<none>";
        return std::string(buf, len);
    }
    // The query result is not checked, so a failed query shows up as status 0.
    DWORD Status() const {
        DWORD status = 0, len = sizeof status;
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr);
        return status;
    }
    // Reads the body `chunk` bytes at a time; false on a failed read.
    bool ReadAll(std::string& out, DWORD chunk = 1024) const {
        // On a failed read, whatever arrived before it stays in `out`; later tests compare that
        // partial size.
        std::string buf(chunk, '\0');
        for (;;) {
            DWORD got = 0;
            if (!InternetReadFile(request, buf.data(), chunk, &got)) return false;
            // A successful read of zero bytes is how the end of the body is signalled.
            if (got == 0) return true;
            out.append(buf.data(), got);
        }
    }
};

}  // namespace

TEST(Inet, GetSendsTheRequestAsBuiltAndReportsTheReply) {
    HttpServer server;
    HttpReply reply;
    reply.contentType = "text/plain; charset=gbk";
    reply.body = "hello body";
    reply.headers.push_back({"X-Extra", "1"});
    server.Serve("/page", reply);

    Open o(server, "GET", "/page?a=1&b=2", INTERNET_FLAG_PRAGMA_NOCACHE);
    ASSERT_TRUE(o.request);
    ASSERT_TRUE(HttpAddRequestHeadersA(o.request, "Accept: */*\r\n", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_REPLACE));
    ASSERT_TRUE(HttpAddRequestHeadersA(o.request, "x-flash-version: 9,0,16,0", static_cast<DWORD>(-1),
                                       HTTP_ADDREQ_FLAG_ADD_IF_NEW));
    // The name differs only in case from the header just added, so ADD_IF_NEW still refuses it:
    // header names match without regard to case.
    EXPECT_FALSE(HttpAddRequestHeadersA(o.request, "X-Flash-Version: 1", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_ALREADY_EXISTS));
    ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));

    EXPECT_EQ(o.Status(), 200u);
    EXPECT_EQ(o.Query(HTTP_QUERY_CONTENT_TYPE), "text/plain; charset=gbk");
    // "hello body" is 10 bytes, so the length reported comes from the reply actually sent.
    EXPECT_EQ(o.Query(HTTP_QUERY_CONTENT_LENGTH), "10");
    EXPECT_EQ(o.Query(HTTP_QUERY_CONTENT_RANGE), "<none>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
    std::string raw = o.Query(HTTP_QUERY_RAW_HEADERS_CRLF);
    // The client asked with HTTP/1.0 but reports the server's own status line unchanged.
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("X-Extra: 1\r\n"), std::string::npos);
    // The raw header block ends with the empty line that closes the head.
    EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");

    std::string body;
    // Reading 3 bytes at a time takes reads of 3, 3, 3 and 1 bytes and then a zero-byte read.
    ASSERT_TRUE(o.ReadAll(body, 3));
    EXPECT_EQ(body, "hello body");

    auto reqs = server.requests("/page");
    ASSERT_EQ(reqs.size(), 1u);
    const HttpRequest& r = reqs[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/page?a=1&b=2");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.header("User-Agent"), "TestAgent/1.0");
    EXPECT_EQ(r.header("Referer"), "http://ref.example/");
    EXPECT_EQ(r.header("Accept"), "*/*");
    EXPECT_EQ(r.header("x-flash-version"), "9,0,16,0");
    // INTERNET_FLAG_PRAGMA_NOCACHE on the request is what produces this header.
    EXPECT_EQ(r.header("Pragma"), "no-cache");
}

TEST(Inet, SmallBufferTooSmallGivesTheNeededSize) {
    HttpServer server;
    server.Serve("/", HttpReply{});
    Open o(server, "GET", "/");
    ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
    // Four bytes cannot hold the content type of a default reply.
    char buf[4];
    DWORD len = sizeof buf;
    EXPECT_FALSE(HttpQueryInfoA(o.request, HTTP_QUERY_CONTENT_TYPE, buf, &len, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The needed size counts the terminating null: 24 characters plus 1 gives 25.
    EXPECT_EQ(len, std::strlen("application/octet-stream") + 1);
}

TEST(Inet, PostCarriesTheBodyAndTheGivenContentType) {
    HttpServer server;
    server.Handle("/form", [](const HttpRequest& r) {
        HttpReply reply;
        reply.body = "got:" + r.body;
        return reply;
    });
    // A POST body passes through unchanged; the handler echoes it back after "got:".
    Open o(server, "POST", "/form", INTERNET_FLAG_FORMS_SUBMIT);
    std::string data = "a=1&b=%E4%B8%AD";
    // A length of -1 means the header string is null terminated.
    ASSERT_TRUE(HttpSendRequestA(o.request, "Content-Type: application/x-www-form-urlencoded\r\n", static_cast<DWORD>(-1),
                                 data.data(), static_cast<DWORD>(data.size())));
    std::string body;
    ASSERT_TRUE(o.ReadAll(body));
    EXPECT_EQ(body, "got:" + data);
    auto r = server.requests("/form").at(0);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST(Inet, RedirectsAreFollowedUnlessTheRequestSaysNot) {
    HttpServer server;
    HttpReply moved;
    moved.status = 302;
    moved.headers.push_back({"Location", server.url("/target")});
    moved.body = "moved";
    server.Serve("/old", moved);
    HttpReply target;
    target.body = "arrived";
    server.Serve("/target", target);

    {
        // The default follows the 302 and reports the final reply, not the redirect.
        Open o(server, "GET", "/old");
        ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(o.Status(), 200u);
        std::string body;
        ASSERT_TRUE(o.ReadAll(body));
        EXPECT_EQ(body, "arrived");
    }
    {
        // With auto redirect off, the 302's own status, Location and body are what the caller
        // gets.
        Open o(server, "GET", "/old", INTERNET_FLAG_NO_AUTO_REDIRECT);
        ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(o.Status(), 302u);
        EXPECT_EQ(o.Query(HTTP_QUERY_LOCATION), server.url("/target"));
        std::string body;
        ASSERT_TRUE(o.ReadAll(body));
        EXPECT_EQ(body, "moved");
    }
    // Only the first block followed the redirect, so the target was fetched exactly once.
    EXPECT_EQ(server.count("/target"), 1u);
}

// Redirects stay within http and https: a Location of another scheme fails the request before
// anything connects to it.
TEST(Inet, RedirectsToOtherSchemesAreNotFollowed) {
    // Stands where the redirect points and counts who knocks.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // Non-blocking, so accept in `knocks` returns at once when no connection is pending and the
    // count ends.
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 here, so the kernel picks a free one and getsockname below reads it back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t addrLen = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &addrLen), 0);
    const std::string elsewhere = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    // Accepts and closes every connection already queued; each one means the client connected to a
    // non-HTTP redirect target.
    auto knocks = [&] {
        int n = 0;
        for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0; ++n) ::close(fd);
        return n;
    };

    HttpServer server;
    testsupport::TempDir tmp;
    tmp.write("local.txt", "a local file");
    // `followed` says whether the send is expected to succeed by landing on the redirect target.
    struct Row {
        std::string location;
        bool followed;
    };
    const std::vector<Row> rows = {
        {"ftp://" + elsewhere + "/file.bin", false},
        {"ftps://" + elsewhere + "/file.bin", false},
        {"file://" + (tmp / "local.txt").string(), false},
        {"dict://" + elsewhere + "/word", false},
        {server.url("/arrived"), true},
    };
    HttpReply arrived;
    arrived.body = "arrived";
    server.Serve("/arrived", arrived);
    for (const auto& row : rows) {
        HttpReply moved;
        moved.status = 302;
        moved.headers.push_back({"Location", row.location});
        // Each row serves "/moved" again with its own Location before the request is opened.
        server.Serve("/moved", moved);
        Open o(server, "GET", "/moved");
        DWORD ms = 3000;
        // The deadline keeps a row from hanging if the client did try to reach the other target.
        ASSERT_TRUE(InternetSetOptionA(o.request, INTERNET_OPTION_REQUEST_DEADLINE, &ms, sizeof ms));
        const bool sent = HttpSendRequestA(o.request, nullptr, 0, nullptr, 0);
        EXPECT_EQ(sent, row.followed) << row.location;
        std::string body;
        if (sent) {
            EXPECT_TRUE(o.ReadAll(body));
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_REDIRECT_FAILED)) << row.location;
        }
        // A refused redirect leaves the body empty because nothing is read.
        EXPECT_EQ(body, row.followed ? "arrived" : "") << row.location;
        // Checked after every row, so a connection attempt is attributed to the row that made it.
        EXPECT_EQ(knocks(), 0) << row.location;
    }
    ::close(listener);
}

TEST(Inet, RangeHeaderAndContentRangeReachBothSides) {
    const std::string content = testsupport::PatternBytes(0, 5000);
    HttpServer server;
    // RangedReply answers the Range header from the 5000 pattern bytes.
    server.Handle("/file", [&](const HttpRequest& r) { return testsupport::RangedReply(r, content); });
    Open o(server, "GET", "/file");
    // There is no space after the colon, and the server still receives a range starting at 1200.
    ASSERT_TRUE(HttpAddRequestHeadersA(o.request, "Range:bytes=1200-", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW));
    ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(o.Status(), 206u);
    EXPECT_EQ(o.Query(HTTP_QUERY_CONTENT_RANGE), "bytes 1200-4999/5000");
    std::uint64_t length = 0;
    DWORD len = sizeof length;
    // NUMBER64 writes the value as a 64-bit integer, so the buffer is a uint64 and len is 8.
    ASSERT_TRUE(HttpQueryInfoA(o.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER64, &length, &len, nullptr));
    // Bytes 1200 through 4999 make 3800.
    EXPECT_EQ(length, 3800u);
    std::string body;
    // Reads of 777 bytes: four full reads make 3108, and a fifth read of 692 makes 3800.
    ASSERT_TRUE(o.ReadAll(body, 777));
    EXPECT_EQ(body, content.substr(1200));
}

TEST(Inet, LargeBodyReadSlowlyArrivesIntact) {
    // Many steps of the transfer, each read out in small pieces.
    HttpServer server;
    HttpReply reply;
    // 8 << 20 is 8388608 bytes; at 16384 a read that is 512 full reads.
    reply.generatedSize = 8u << 20;
    server.Serve("/big", reply);
    Open o(server, "GET", "/big");
    ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
    std::string body;
    ASSERT_TRUE(o.ReadAll(body, 16384));
    ASSERT_EQ(body.size(), reply.generatedSize);
    // The pattern is compared byte for byte, so a chunk lost, repeated or reordered anywhere fails
    // this check.
    EXPECT_TRUE(body == testsupport::PatternBytes(0, body.size()));
}

TEST(Inet, ABodyCutShortEndsWithoutAnErrorAndTheCallerSeesTheShortfall) {
    HttpServer server;
    HttpReply reply;
    reply.generatedSize = 100000;
    // The server stops after 40000 of the 100000 announced bytes.
    reply.cutAfter = 40000;
    server.Serve("/cut", reply);
    Open o(server, "GET", "/cut");
    ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
    // The announced length is still reported as sent.
    EXPECT_EQ(o.Query(HTTP_QUERY_CONTENT_LENGTH), "100000");
    std::string body;
    // The short body counts as a normal end, not a failed read; only its size shows what was lost.
    EXPECT_TRUE(o.ReadAll(body));
    EXPECT_EQ(body.size(), 40000u);
}

TEST(Inet, AChunkedBodyCutOrMalformedIsAFailedReadAndAWholeOneIsNot) {
    struct Case {
        const char* name;
        std::string raw;
        bool whole;
        std::string body;  // what a whole one reads
    };
    // 3E8 hex is 1000 bytes announced with 500 sent; sixteen F's is 2^64 - 1.
    const std::vector<Case> cases = {
        {"whole", ChunkedHead() + "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true, "hello world"},
        {"cut in a chunk", ChunkedHead() + "3E8\r\n" + std::string(500, 'x'), false, ""},
        {"cut before the last chunk", ChunkedHead() + "5\r\nhello\r\n", false, ""},
        {"a size that is no number", ChunkedHead() + "zz\r\nhello\r\n0\r\n\r\n", false, ""},
        {"a size past any length", ChunkedHead() + "FFFFFFFFFFFFFFFF\r\nhello\r\n0\r\n\r\n", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server;
        HttpReply reply;
        reply.raw = c.raw;
        server.Serve("/c", reply);
        // The same raw reply is served to both versions, so chunked decoding must not depend on
        // the version the client asked with.
        for (const char* version : {"HTTP/1.0", "HTTP/1.1"}) {
            Open o(server, "GET", "/c", 0, INTERNET_OPEN_TYPE_DIRECT, nullptr, version);
            ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
            std::string body;
            const bool read = o.ReadAll(body);
            EXPECT_EQ(read, c.whole) << version;
            if (c.whole) EXPECT_EQ(body, c.body);
            else EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CONNECTION_ABORTED));
        }
    }
}

TEST(Inet, ContentLengthsThatDisagreeFailTheSendAndOnesThatAgreeDoNot) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    struct Case {
        const char* name;
        std::string lengths;
        bool sent;
    };
    // Repeated or listed lengths are accepted only when every value is equal as a number: the
    // header names differ in case, and "005" equals 5.
    const std::vector<Case> cases = {
        {"two that differ", "Content-Length: 5\r\nContent-Length: 11\r\n", false},
        {"a list that differs", "Content-Length: 5, 11\r\n", false},
        {"two that agree", "Content-Length: 5\r\ncontent-length: 005\r\n", true},
        {"a list that agrees", "Content-Length: 5, 5\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server;
        HttpReply reply;
        // The body is 11 bytes, while the lengths that agree say 5.
        reply.raw = head + c.lengths + "\r\nhello world";
        server.Serve("/l", reply);
        Open o(server, "GET", "/l");
        const bool sent = HttpSendRequestA(o.request, nullptr, 0, nullptr, 0) != FALSE;
        ASSERT_EQ(sent, c.sent);
        if (!sent) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_INVALID_SERVER_RESPONSE));
            continue;
        }
        std::string body;
        EXPECT_TRUE(o.ReadAll(body));
        // Reading stops at the declared 5 bytes even though more follow on the wire.
        EXPECT_EQ(body, "hello");
    }
}

TEST(Inet, AServerThatDripsTimesOutLikeASilentOne) {
    HttpServer server;
    HttpReply reply;
    // 100000 bytes at 2 bytes a second would take close to 14 hours, so the read can only end
    // through a timeout.
    reply.generatedSize = 100000;
    reply.bytesPerSecond = 2;
    server.Serve("/drip", reply);
    // The request runs on another thread so that a hang can be bounded by wait_for, instead of
    // blocking the test for ever.
    auto reading = std::async(std::launch::async, [&] {
        Open o(server, "GET", "/drip");
        DWORD ms = 1000;
        // Bytes keep arriving, yet the expected outcome is the same timeout a silent server gives.
        InternetSetOptionA(o.request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms);
        if (!HttpSendRequestA(o.request, nullptr, 0, nullptr, 0)) return GetLastError();
        std::string body;
        return o.ReadAll(body) ? static_cast<DWORD>(ERROR_SUCCESS) : GetLastError();
    });
    // The 60-second bound is generous; a result within it is enough to pass.
    const bool ended = reading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    server.Stop();  // ends the drip, so a reader that hung comes back
    EXPECT_TRUE(ended);
    // get would block if the reader had not returned, which is why Stop comes first.
    EXPECT_EQ(reading.get(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
}

TEST(Inet, SilentServerTimesOutCooperatively) {
    HttpServer server;
    HttpReply reply;
    reply.silent = true;
    server.Serve("/silent", reply);
    Open o(server, "GET", "/silent");
    DWORD ms = 1000;
    ASSERT_TRUE(InternetSetOptionA(o.request, INTERNET_OPTION_RECEIVE_TIMEOUT, &ms, sizeof ms));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
    // The timeout is 1 second; 20 seconds allows for scheduling slack but still catches a wait
    // that ignored the option.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(Inet, DeadlineBoundsASlowBody) {
    HttpServer server;
    HttpReply reply;
    // 1048576 bytes at 20000 a second take about 52 seconds, far longer than the 800 ms deadline.
    reply.generatedSize = 1 << 20;
    reply.bytesPerSecond = 20000;
    server.Serve("/slow", reply);
    Open o(server, "GET", "/slow");
    DWORD ms = 800;
    ASSERT_TRUE(InternetSetOptionA(o.session, INTERNET_OPTION_REQUEST_DEADLINE, &ms, sizeof ms));
    // Options of the session reach requests opened after them only.
    Open later(server, "GET", "/slow");
    // Open gives `later` a session of its own, so the deadline is set on its request directly.
    ASSERT_TRUE(InternetSetOptionA(later.request, INTERNET_OPTION_REQUEST_DEADLINE, &ms, sizeof ms));
    ASSERT_TRUE(HttpSendRequestA(later.request, nullptr, 0, nullptr, 0));
    std::string body;
    // The deadline ends the read part way, as a failed read rather than a short success.
    EXPECT_FALSE(later.ReadAll(body));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_TIMEOUT));
    // ReadAll keeps what arrived before the timeout, so the partial size can be checked.
    EXPECT_LT(body.size(), reply.generatedSize);
}

TEST(Inet, UnreachablePortFailsTheSend) {
    // The server is destroyed at the end of the block, leaving a port where nothing listens.
    int port;
    {
        HttpServer gone;
        port = gone.port();
    }
    HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET c = InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET r = HttpOpenRequestA(c, "GET", "/", "HTTP/1.0", nullptr, nullptr, 0, 0);
    EXPECT_FALSE(HttpSendRequestA(r, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    // `got` starts non-zero, so the call has to set it.
    DWORD got = 1;
    char b[4];
    EXPECT_FALSE(InternetReadFile(s, b, 4, &got));  // a session is no request
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
    InternetCloseHandle(r);
    InternetCloseHandle(c);
    InternetCloseHandle(s);
    // The handle is already closed, so closing it again reports failure.
    EXPECT_FALSE(InternetCloseHandle(s));
}

TEST(Inet, ProxyListsAreParsedAndMalformedOnesRefused) {
    struct Case {
        const char* list;
        bool ok;
    } cases[] = {
        {"http=http://proxy.local:8080", true},
        {"https=http://proxy.local:8080", true},
        {"socks=proxy.local:1080", true},
        {"proxy.local:3128", true},
        {"http=http://:8080", false},
        {"http=http://proxy.local:80x", false},
        {"http=http://[::1]:8080", true},
        {"socks=[::1]", true},
        {"http=http://::1:8080", false},             // an IPv6 proxy needs its brackets
        {"http=http://proxy.local:65536", false},    // would wrap to port 0
        {"http=http://proxy.local:73616", false},    // would wrap to 8080
        {"http=http://proxy.local:0", false},
        {"http=http://[proxy.local]:8080", false},
        {"http=http://user@proxy.local:8080", false},
        {"", false},
    };
    // Validation happens when the session is opened: a refused list gives a null session.
    for (auto& c : cases) {
        HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_PROXY, c.list, nullptr, 0);
        EXPECT_EQ(s != nullptr, c.ok) << c.list;
        if (s) InternetCloseHandle(s);
    }
}

TEST(Inet, ExplicitProxyIsUsedForItsSchemeOnly) {
    // The "proxy" here is the test server itself, which records the absolute-form target.
    HttpServer proxy;
    // Replies to any path, so requests sent through it can be recorded.
    proxy.Fallback([](const HttpRequest&) {
        HttpReply r;
        r.body = "via proxy";
        return r;
    });
    HttpServer origin;
    origin.Fallback([](const HttpRequest&) {
        HttpReply r;
        r.body = "direct";
        return r;
    });
    std::string list = "http=http://" + proxy.hostPort();
    Open o(origin, "GET", "/x", 0, INTERNET_OPEN_TYPE_PROXY, list.c_str());
    // The lengths include the terminating null: 4 + 1 for "user" and 6 + 1 for "secret".
    ASSERT_TRUE(InternetSetOptionA(o.connection, INTERNET_OPTION_PROXY_USERNAME, const_cast<char*>("user"), 5));
    // The option on the connection reaches requests opened from it afterwards.
    HINTERNET r2 = HttpOpenRequestA(o.connection, "GET", "/y", "HTTP/1.0", nullptr, nullptr, 0, 0);
    // The password is set on the request, while the username came from its connection.
    ASSERT_TRUE(InternetSetOptionA(r2, INTERNET_OPTION_PROXY_PASSWORD, const_cast<char*>("secret"), 7));
    ASSERT_TRUE(HttpSendRequestA(r2, nullptr, 0, nullptr, 0));
    InternetCloseHandle(r2);
    auto seen = proxy.requests("/y");
    ASSERT_EQ(seen.size(), 1u);
    // Through a proxy, the request line carries the full origin URL instead of just the path.
    EXPECT_EQ(seen[0].target, origin.url("/y"));
    EXPECT_EQ(seen[0].header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ=");  // user:secret
    // Nothing went direct while the proxy was in use.
    EXPECT_EQ(origin.requests().size(), 0u);

    // An https-only list leaves http requests direct.
    std::string httpsOnly = "https=http://" + proxy.hostPort();
    Open d(origin, "GET", "/z", 0, INTERNET_OPEN_TYPE_PROXY, httpsOnly.c_str());
    ASSERT_TRUE(HttpSendRequestA(d.request, nullptr, 0, nullptr, 0));
    // The request went to the origin only, and the proxy saw nothing.
    EXPECT_EQ(origin.count("/z"), 1u);
    EXPECT_EQ(proxy.count("/z"), 0u);
}

TEST(Inet, PreconfiguredSessionsFollowTheProxyEnvironmentAndDirectOnesIgnoreIt) {
    HttpServer proxy;
    proxy.Fallback([](const HttpRequest&) { return HttpReply{}; });
    HttpServer origin;
    origin.Fallback([](const HttpRequest&) { return HttpReply{}; });
    testsupport::ScopedEnv env("http_proxy", proxy.url(""));
    // Both spellings are emptied so that a value from the surrounding environment does not exclude
    // loopback from the proxy.
    testsupport::ScopedEnv noProxy("no_proxy", "");
    testsupport::ScopedEnv noProxy2("NO_PROXY", "");
    {
        // PRECONFIG picks up http_proxy from the environment, so this request goes to the proxy.
        Open o(origin, "GET", "/env", 0, INTERNET_OPEN_TYPE_PRECONFIG);
        ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
    }
    {
        // DIRECT ignores the same environment.
        Open o(origin, "GET", "/direct", 0, INTERNET_OPEN_TYPE_DIRECT);
        ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
    }
    EXPECT_EQ(proxy.count("/env"), 1u);
    EXPECT_EQ(origin.count("/direct"), 1u);
    EXPECT_EQ(proxy.count("/direct"), 0u);
}

// What names the server of a connection: a host name, an IPv4 address, an IPv6 address with or
// without brackets; nothing that would give the address another meaning.
TEST(Inet, ConnectionsTakeOnlyAHostName) {
    HINTERNET s = InternetOpenA("a", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    struct Case {
        const char* server;
        bool ok;
    } cases[] = {
        {"127.0.0.1", true}, {"a.example", true}, {"::1", true}, {"[::1]", true},
        {"user@127.0.0.1", false}, {"127.0.0.1:80", false}, {"a b", false}, {"a/b", false},
        {"[::1", false}, {"[a.example]", false}, {"a\r\nX: y", false},
    };
    for (auto& c : cases) {
        HINTERNET conn = InternetConnectA(s, c.server, 80, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        EXPECT_EQ(conn != nullptr, c.ok) << c.server;
        if (conn) {
            InternetCloseHandle(conn);
        } else {
            // Every refusal reports the same code.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_URL)) << c.server;
        }
    }
    InternetCloseHandle(s);
}

// A header is sent as it stands, so a line break in any of its values would start headers of the
// sender's choice. Whichever way a value came in, the send fails and the server hears nothing.
TEST(Inet, AHeaderValueWithALineBreakFailsTheSendOnEveryRoad) {
    HttpServer server;
    server.Fallback([](const HttpRequest&) { return HttpReply{}; });
    const std::string injected = "\r\nX-Inj: yes\r\nCookie: session=stolen";
    struct Road {
        const char* label;
        const char* verb;
        // The agent is always given here; an empty referer is passed as null, and an empty header
        // string means no headers at send.
        std::string agent, referer, added, sent;  // empty: not given
    } roads[] = {
        {"referer", "GET", "A", "http://x/r" + injected, "", ""},
        {"referer with a bare LF", "GET", "A", "http://x/r\nX-Inj: yes", "", ""},
        {"referer with a bare CR", "GET", "A", "http://x/r\rX-Inj: yes", "", ""},
        {"referer with another control byte", "GET", "A", std::string("http://x/\x01r"), "", ""},
        {"added header", "GET", "A", "", "X-A: 1\rX-Inj: yes", ""},
        {"form content type", "POST", "A", "", "", "Content-Type: text/plain\rX-Inj: yes\r\n"},
        {"user agent", "GET", "A" + injected, "", "", ""},
    };
    int n = 0;
    for (const auto& road : roads) {
        // Each road has its own path, so a request that got through would show up under its own
        // name.
        const std::string path = "/r" + std::to_string(n++);
        HINTERNET s = InternetOpenA(road.agent.c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        HINTERNET c = InternetConnectA(s, "127.0.0.1", static_cast<INTERNET_PORT>(server.port()), nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, 0);
        HINTERNET r = HttpOpenRequestA(c, road.verb, path.c_str(), "HTTP/1.0",
                                       road.referer.empty() ? nullptr : road.referer.c_str(), nullptr, 0, 0);
        ASSERT_TRUE(r) << road.label;
        // The result is not checked: the road passes only if the send fails, whether or not the
        // add step accepted the value.
        if (!road.added.empty()) HttpAddRequestHeadersA(r, road.added.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD);
        // A body is always given, so the POST road also sends form data with its header string.
        const bool sent = HttpSendRequestA(r, road.sent.empty() ? nullptr : road.sent.c_str(), static_cast<DWORD>(-1),
                                           const_cast<char*>("a=1"), 3);
        // Read straight away so that nothing between the send and the check can change it.
        const DWORD error = GetLastError();
        EXPECT_FALSE(sent) << road.label;
        EXPECT_EQ(error, static_cast<DWORD>(ERROR_HTTP_INVALID_HEADER)) << road.label;
        InternetCloseHandle(r);
        InternetCloseHandle(c);
        InternetCloseHandle(s);
    }
    // Across all roads, not one request reached the server.
    EXPECT_TRUE(server.requests().empty());

    // Several headers given at once, one a line, are still several headers.
    Open o(server, "GET", "/clean");
    // A CRLF between complete header lines splits them into separate headers; only a break inside
    // a value is refused.
    ASSERT_TRUE(HttpAddRequestHeadersA(o.request, "X-A: 1\r\nX-B: 2\r\n", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD));
    ASSERT_TRUE(HttpSendRequestA(o.request, nullptr, 0, nullptr, 0));
    const auto clean = server.requests("/clean").at(0);
    EXPECT_EQ(clean.header("X-A"), "1");
    EXPECT_EQ(clean.header("X-B"), "2");
    // A request without bad values still sends the referer from Open.
    EXPECT_EQ(clean.header("Referer"), "http://ref.example/");
}
