/*
 * Runs a small HTTP/1.1 server on a loopback port for tests, replying from per-path handlers and
 * recording each request. The constructor binds a port the system picks and starts an accept
 * thread. Each accepted connection gets a worker thread running Serve(int), which parses one
 * request, records it, picks the route's handler or the fallback, and writes the reply as its
 * fields shape it: silent, delayed, raw, throttled, cut or generated from PatternByte. mutex_
 * guards routes, recorded requests, open sockets, workers and stopping_, while changed_ wakes
 * waiters on each new request and on Stop. The destructor runs Stop, which shuts sockets, wakes
 * the accept thread through a pipe and joins every thread, before closing descriptors.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

// Header names compare case-insensitively; unequal lengths fail before any character is compared.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips spaces, tabs, CR and LF at both ends; an all-blank string gives an empty one.
std::string Trim(const std::string& s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Unlisted codes still get the phrase "Status", so the status line keeps its three parts.
const char* Reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// send may write only part, so the loop advances past what went out. MSG_NOSIGNAL turns a closed
// peer into a failed send instead of SIGPIPE, and a zero or negative result returns false so
// callers stop writing.
bool SendAll(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

// The first header with the name wins. Missing and empty headers both give "", which has_header
// tells apart.
std::string HttpRequest::header(const std::string& name) const {
    for (auto& [k, v] : headers)
        if (EqualNoCase(k, name)) return v;
    return {};
}

bool HttpRequest::has_header(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](auto& h) { return EqualNoCase(h.first, name); });
}

// A chunked reply's status line and headers with no body yet, for BrokenReplies to append bad
// chunks to.
std::string ChunkedHead() { return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n"; }

// A chunk announcing 0x3E8 = 1000 bytes but carrying 500, a size that is not hex, the largest
// 64-bit size, and two conflicting Content-Length headers.
std::vector<RawReply> BrokenReplies() {
    return {
        {"/chunk-cut", ChunkedHead() + "3E8\r\n" + std::string(500, 'x')},
        {"/chunk-size-no-number", ChunkedHead() + "zz\r\nhello\r\n0\r\n\r\n"},
        {"/chunk-size-huge", ChunkedHead() + "FFFFFFFFFFFFFFFF\r\nhello\r\n0\r\n\r\n"},
        {"/two-lengths", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nContent-Length: 500\r\n\r\nhello"},
    };
}

// Byte i is PatternByte(from + i), so a slice taken at any offset matches the same bytes of the
// whole stream.
std::string PatternBytes(std::uint64_t from, std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = PatternByte(from + i);
    return s;
}

// "bytes=100-" gives 100. A missing header, another unit, or an empty or non-decimal start gives
// -1, so the suffix form "bytes=-500" gives -1.
std::int64_t RangeStart(const HttpRequest& req) {
    std::string r = req.header("Range");
    if (r.rfind("bytes=", 0) != 0) return -1;
    std::string n = r.substr(6, r.find('-') - 6);
    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(n);
}

namespace {
// Status and Content-Range for a "bytes=N-" request of a body of `size` bytes; gives the offset.
std::uint64_t ApplyRange(const HttpRequest& req, std::uint64_t size, HttpReply& reply) {
    std::int64_t start = RangeStart(req);
    // Without a usable range the reply keeps its default status, and the whole body is sent.
    if (start < 0) return 0;
    if (static_cast<std::uint64_t>(start) >= size) {
        reply.status = 416;
        reply.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
        reply.contentType.clear();
        return size;
    }
    reply.status = 206;
    reply.headers.push_back({"Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(size - 1) +
                                                   "/" + std::to_string(size)});
    return static_cast<std::uint64_t>(start);
}
}  // namespace

HttpReply RangedReply(const HttpRequest& req, const std::string& content) {
    HttpReply reply;
    std::uint64_t from = ApplyRange(req, content.size(), reply);
    // After a 416 from equals the size, so the body is empty.
    reply.body = content.substr(std::min<std::size_t>(from, content.size()));
    return reply;
}

HttpReply RangedGeneratedReply(const HttpRequest& req, std::uint64_t size) {
    HttpReply reply;
    std::uint64_t from = ApplyRange(req, size, reply);
    // Only offsets are stored, and Serve makes the bytes as it sends them, so a large body never
    // sits in memory; after a 416 generatedSize is 0.
    reply.generatedFrom = from;
    reply.generatedSize = size - from;
    return reply;
}

HttpServer::HttpServer(Loopback where) : where_(where) {
    const bool v6 = where == Loopback::V6;
    listenFd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The accept loop polls this pipe's read end, so Stop can end a poll that would otherwise wait
    // forever.
    if (listenFd_ < 0 || ::pipe2(wakeFd_, O_CLOEXEC) != 0) throw std::runtime_error("http server: socket");
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The zeroed address leaves port 0, so bind takes a free port the system picks, which
    // getsockname reads back below.
    sockaddr_storage storage{};
    socklen_t len = 0;
    if (v6) {
        auto* addr = reinterpret_cast<sockaddr_in6*>(&storage);
        addr->sin6_family = AF_INET6;
        addr->sin6_addr = in6addr_loopback;
        len = sizeof *addr;
    } else {
        auto* addr = reinterpret_cast<sockaddr_in*>(&storage);
        addr->sin_family = AF_INET;
        addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *addr;
    }
    auto* sa = reinterpret_cast<sockaddr*>(&storage);
    // Every descriptor is closed before throwing, since no destructor runs for an object whose
    // constructor threw.
    if (::bind(listenFd_, sa, len) != 0 || ::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        ::close(wakeFd_[0]);
        ::close(wakeFd_[1]);
        throw std::runtime_error(std::string("http server: bind: ") + std::strerror(errno));
    }
    ::getsockname(listenFd_, sa, &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    // The thread starts last, once the listening socket and port_ are ready.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() {
    Stop();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

void HttpServer::Stop() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // A repeat call, such as the destructor's after an explicit Stop, returns here once every
        // thread has been joined.
        if (stopping_ && !acceptThread_.joinable() && workers_.empty()) return;
        stopping_ = true;
        // Shutting each open connection makes a worker blocked in recv or send return, so it can
        // finish.
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    // Wakes silent replies and Pause calls waiting on stopping_.
    changed_.notify_all();
    char c = 0;
    (void)!::write(wakeFd_[1], &c, 1);
    if (acceptThread_.joinable()) acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        // Workers are taken out under the lock and joined outside it, because each worker's finish
        // step locks mutex_ too.
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
}

std::string HttpServer::url(const std::string& path) const { return "http://" + hostPort() + path; }
std::string HttpServer::hostPort() const {
    return (where_ == Loopback::V6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

// The reply is copied into the handler, so every request to the path gets the same reply.
void HttpServer::Serve(const std::string& path, HttpReply reply) {
    Handle(path, [reply](const HttpRequest&) { return reply; });
}

// Routes match the exact path without its query; a later call for the same path replaces the
// handler.
void HttpServer::Handle(const std::string& path, HttpHandler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

void HttpServer::Fallback(HttpHandler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

std::vector<HttpRequest> HttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<HttpRequest> HttpServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<HttpRequest> out;
    for (auto& r : requests_)
        if (r.path == path) out.push_back(r);
    return out;
}

std::size_t HttpServer::count(const std::string& path) const { return requests(path).size(); }

void HttpServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// The predicate is checked before waiting, so requests already recorded count. An empty path
// counts all requests, and the result is false on timeout.
bool HttpServer::WaitForRequests(std::size_t n, const std::string& path, std::chrono::milliseconds bound) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] {
        if (path.empty()) return requests_.size() >= n;
        return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                      [&](auto& r) { return r.path == path; })) >= n;
    });
}

// Returns true when the full time passed, or false when Stop cut it short.
bool HttpServer::Pause(std::chrono::milliseconds ms) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, ms, [&] { return stopping_; });
}

void HttpServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        // A failed poll, such as one cut by a signal, is retried.
        if (::poll(fds, 2, -1) < 0) continue;
        // Any event on the wake pipe ends the loop, even if a connection is also waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // TCP_NODELAY sends small writes at once, so throttled pieces reach the client when due.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        // A connection accepted after Stop has begun is closed at once, not served.
        if (stopping_) {
            ::close(fd);
            return;
        }
        // The socket is registered before its worker starts, so Stop can shut it down.
        openFds_.push_back(fd);
        workers_.emplace_back([this, fd] { Serve(fd); });
    }
}

void HttpServer::Serve(int fd) {
    // The single exit: it removes fd from openFds_ under the lock, so Stop no longer touches it,
    // and then closes it.
    auto finish = [&] {
        std::lock_guard lock(mutex_);
        std::erase(openFds_, fd);
        ::close(fd);
    };
    std::string in;
    char buf[65536];
    std::size_t headerEnd;
    // Reads until the blank line ending the headers; a connection closed earlier is dropped
    // without recording a request.
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return finish();
        in.append(buf, static_cast<std::size_t>(n));
    }
    HttpRequest req;
    std::size_t lineEnd = in.find("\r\n");
    std::string requestLine = in.substr(0, lineEnd);
    // The method ends at the first space and the version starts after the last one; a line with a
    // single space is rejected.
    auto sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    if (sp1 == std::string::npos || sp2 == sp1) return finish();
    req.method = requestLine.substr(0, sp1);
    req.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = requestLine.substr(sp2 + 1);
    std::string target = req.target;
    if (target.rfind("http://", 0) == 0) {  // absolute form, as a proxy forwards it
        auto slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    // "/a?x=1" gives path "/a" and query "x=1".
    auto q = target.find('?');
    req.path = target.substr(0, q);
    if (q != std::string::npos) req.query = target.substr(q + 1);
    std::size_t pos = lineEnd + 2;
    // Each line is split at its first colon with both sides trimmed; lines without a colon are
    // skipped.
    while (pos < headerEnd) {
        std::size_t e = in.find("\r\n", pos);
        std::string line = in.substr(pos, e - pos);
        pos = e + 2;
        auto colon = line.find(':');
        if (colon != std::string::npos) req.headers.push_back({Trim(line.substr(0, colon)), Trim(line.substr(colon + 1))});
    }
    std::size_t length = 0;
    // Bytes already read past the headers count toward Content-Length, and an early close leaves
    // the body short.
    if (req.has_header("Content-Length")) length = std::stoull(req.header("Content-Length"));
    req.body = in.substr(headerEnd + 4);
    while (req.body.size() < length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.body.append(buf, static_cast<std::size_t>(n));
    }

    // The request is recorded before the handler runs, so WaitForRequests sees it even when the
    // reply is delayed or never comes.
    HttpHandler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(req);
        auto it = routes_.find(req.path);
        if (it != routes_.end()) handler = it->second;
        else handler = fallback_;
    }
    changed_.notify_all();
    HttpReply reply;
    // With neither a route nor a fallback the reply is a plain 404.
    if (handler) {
        reply = handler(req);
    } else {
        reply.status = 404;
        reply.contentType = "text/plain";
        reply.body = "not found";
    }

    // A silent reply sends nothing and holds the connection until Stop sets stopping_.
    if (reply.silent) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_; });
        lock.unlock();
        return finish();
    }
    // A delay cut short by Stop closes without replying.
    if (reply.delayMs > 0 && !Pause(std::chrono::milliseconds(reply.delayMs))) return finish();
    // Raw bytes go out exactly as given, with no status line or headers added; the half-close
    // after them marks the end.
    if (!reply.raw.empty()) {
        if (SendAll(fd, reply.raw.data(), reply.raw.size())) ::shutdown(fd, SHUT_WR);
        return finish();
    }

    // The body is generated only when body is empty and generatedSize is positive.
    const bool generated = reply.body.empty() && reply.generatedSize > 0;
    const std::uint64_t size = generated ? reply.generatedSize : reply.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    if (!reply.contentType.empty()) head += "Content-Type: " + reply.contentType + "\r\n";
    // A non-negative announcedLength is advertised instead of the real size, so the header can
    // disagree with the bytes sent.
    if (reply.sendContentLength)
        head += "Content-Length: " +
                std::to_string(reply.announcedLength >= 0 ? static_cast<std::uint64_t>(reply.announcedLength) : size) +
                "\r\n";
    for (auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
    // Every connection carries one request, and its close is also what ends a body sent without
    // Content-Length.
    head += "Connection: close\r\n\r\n";
    if (!SendAll(fd, head.data(), head.size())) return finish();

    // HEAD gets the same head as GET, Content-Length included, but no body.
    const bool isHead = req.method == "HEAD";
    // With size 1000 and cutAfter 400, 400 bytes go out and then the socket is half-closed.
    std::uint64_t limit = std::min(size, reply.cutAfter);
    std::uint64_t sent = 0;
    auto started = std::chrono::steady_clock::now();
    std::string chunk;
    while (!isHead && sent < limit) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(limit - sent, 256 * 1024));
        if (reply.bytesPerSecond > 0) {
            // Throttled pieces are a twentieth of the rate, each sent once due. At 100000 bytes
            // per second a piece is 5000 bytes, and after 10000 sent the next is due 100 ms from
            // the start. The extra millisecond covers truncation to milliseconds.
            n = static_cast<std::size_t>(std::min<std::uint64_t>(n, std::max<std::uint64_t>(reply.bytesPerSecond / 20, 1)));
            auto due = started + std::chrono::microseconds(sent * 1000000 / reply.bytesPerSecond);
            auto now = std::chrono::steady_clock::now();
            if (due > now && !Pause(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                                    std::chrono::milliseconds(1)))
                break;
        }
        const char* data;
        if (generated) {
            chunk.resize(n);
            // Each byte is PatternByte of its absolute offset, so a reply starting at
            // generatedFrom continues the same stream.
            for (std::size_t i = 0; i < n; ++i) chunk[i] = PatternByte(reply.generatedFrom + sent + i);
            data = chunk.data();
        } else {
            data = reply.body.data() + sent;
        }
        if (!SendAll(fd, data, n)) break;
        sent += n;
    }
    // A cut body ends with an orderly close, so the client sees an early end and no error.
    if (sent < size && !isHead) ::shutdown(fd, SHUT_WR);
    finish();
}

}  // namespace testsupport
