/*
 * Provides the HTTP layer under the downloader: process-wide time-outs, proxy setup read from a
 * config file beside the program, connection and request handling over WinINet handles, and two
 * one-shot helpers for fetching a page and posting a form. CInetTransfer owns the session,
 * connection and request handles, which are opened in that order; each OpenConnection first closes
 * whatever an earlier call left. GenericHTTPClient::Request resets its state, prepares the
 * address, then runs RequestThreadProc on the caller's thread: parse, connect, send a GET or POST,
 * read headers and body. HttpGetText and HttpPostData build a client, choose the proxy and
 * site-specific headers, and try a request at most twice.
 */
#include "download/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "download/text_utils.h"
#include "local_proxy.h"
#include "platform/inet/host_port.h"
#include "platform/kernel/module.h"
#include "platform/profile/profile.h"
#include "site_rules.h"

namespace download {

namespace {

// The timings are shared by every transfer in the process; the mutex lets one thread replace them
// while others copy them.
std::mutex g_timingsMutex;
HttpTimings g_timings;

constexpr const char* kSection = "Global Options";
// Far above any page or form reply the stack fetches; a reply past it is refused, not kept.
constexpr std::int64_t kMaxPageBytes = 8 << 20;
// SetProxy drops any proxy server, user or password string longer than this.
constexpr std::size_t kMaxProxyText = 255;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// GetPrivateProfileStringA returns the characters copied without the terminator, so the resize
// trims the padding. A longer value is cut to size - 1 characters, and a missing key gives an
// empty string.
std::string ReadProfile(const char* key, const std::string& file, std::size_t size = 256) {
    std::string buf(size, '\0');
    DWORD n = GetPrivateProfileStringA(kSection, key, "", buf.data(), static_cast<DWORD>(size), file.c_str());
    buf.resize(n);
    return buf;
}

void PauseMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// Returns a copy taken under the lock, so a caller keeps a consistent set even if SetHttpTimings
// runs meanwhile.
HttpTimings GetHttpTimings() {
    std::lock_guard lock(g_timingsMutex);
    return g_timings;
}

void SetHttpTimings(const HttpTimings& timings) {
    std::lock_guard lock(g_timingsMutex);
    g_timings = timings;
}

std::string ConfigServerAddress() {
    const char* env = std::getenv("MORVANE_CONFIG_SERVER");
    std::string server = env && *env ? env : "http://config.morvane.net";
    while (!server.empty() && server.back() == '/') server.pop_back();
    return server;
}

// ---------------------------------------------------------------------------------------------

CInetTransfer::CInetTransfer(std::string userAgent, Flavor flavor) : flavor_(flavor), userAgent_(std::move(userAgent)) {}

CInetTransfer::~CInetTransfer() { CloseHandles(); }

// A null or over-long value clears its field and also sets credentials_ to 0, which stops
// OpenConnection from passing the proxy user name and password.
void CInetTransfer::SetProxy(int mode, const char* server, const char* user, const char* password, int port) {
    proxyMode_ = mode;
    proxyPort_ = port;
    auto take = [&](std::string& field, const char* value) {
        if (value && std::strlen(value) <= kMaxProxyText) {
            field = value;
        } else {
            field.clear();
            credentials_ = 0;
        }
    };
    take(proxyServer_, server);
    take(proxyUser_, user);
    take(proxyPassword_, password);
}

bool CInetTransfer::ParseUrl(std::string& scheme, std::string& host, int& port, std::string& path) const {
    const std::string& url = address_;
    std::size_t hostStart = 0;
    auto colon = url.find(':');
    if (colon != std::string::npos && colon + 1 < url.size() && url[colon + 1] == '/') {
        scheme = url.substr(0, colon);
        hostStart = std::min(colon + 3, url.size());
    } else {
        scheme = "http";
    }
    // The query or a fragment may follow the host directly; the path is what the request asks for.
    auto end = url.find_first_of("/?#", hostStart);
    path = end == std::string::npos ? std::string() : url.substr(end);
    host.clear();
    port = 0;
    // When no '/', '?' or '#' follows, end is npos and substr takes the rest of the address as
    // host and port; a host part that SplitHostPort rejects fails the parse.
    if (!platform::inet::SplitHostPort(std::string_view(url).substr(hostStart, end - hostStart), host, port))
        return false;
    if (port == 0) port = scheme == "https" ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    return true;
}

// Reads config.ini from the executable's directory. ProxyType 0 means direct, 2 a named proxy, and
// 3 a local proxy on the loopback host at LocalProxyPort for listed sites and direct for the rest;
// 1 or any other value means the system setting.
void CInetTransfer::LoadProxySettings(bool listedSite) {
    char program[MAX_PATH * 4] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    std::string path(program);
    auto sep = path.find_last_of('/');
    // Without a '/' in the module path, no config file is found and the proxy settings stay as
    // they were.
    if (sep == std::string::npos) return;
    const std::string file = path.substr(0, sep + 1) + "config.ini";

    int type = static_cast<int>(GetPrivateProfileIntA(kSection, "ProxyType", 1, file.c_str()));
    std::string server = ReadProfile("ProxyServer", file);
    std::string user = ReadProfile("ProxyUser", file);
    std::string password = ReadProfile("ProxyPasswd", file);
    int port = 0;
    if (type == 2) port = static_cast<int>(GetPrivateProfileIntA(kSection, "ProxyPort", 0, file.c_str()));
    if (type == 3) {
        if (listedSite) {
            type = 2;
            server = "127.0.0.1";
            user.clear();
            password.clear();
            port = static_cast<int>(GetPrivateProfileIntA(kSection, "LocalProxyPort", 0, file.c_str()));
            // Only the request library starts a local proxy, and only from the player's own folder.
            if (flavor_ == Flavor::RequestLib &&
                GetPrivateProfileIntA(kSection, "AutoStartProxy", 0, file.c_str()) != 0)
                StartLocalProxyIfIdle(ReadProfile("ProxySoftPath", file, MAX_PATH));
        } else {
            type = 0;
        }
    }
    // A named proxy with no port or no server falls back to the system setting.
    if (type == 2 && (port == 0 || server.empty())) type = 1;
    int mode = type == 0 ? kProxyDirect : type == 2 ? kProxyNamed : kProxySystem;
    SetProxy(mode, server.c_str(), user.c_str(), password.c_str(), port);
}

// Returns 1 with session and connection open, or 0 with all handles closed. A positive deadlineMs
// also caps the connect time-out and sets an overall request deadline, while 0 sets no deadline.
int CInetTransfer::OpenConnection(const std::string& host, int port, const std::string& proxyScheme,
                                  int receiveTimeoutMs, int deadlineMs) {
    CloseHandles();
    if (port < 0 || port > 65535) return 0;  // never the port it would wrap to
    if (proxyMode_ == kProxyNamed) {
        // The port is checked where the proxy string is read, like the port of any address.
        const std::string server = platform::inet::HostForUrl(proxyServer_) + ":" + std::to_string(proxyPort_);
        std::string proxy = proxyScheme + "=http://" + server;
        session_ = InternetOpenA(userAgent_.c_str(), INTERNET_OPEN_TYPE_PROXY, proxy.c_str(), nullptr, 0);
        if (!session_) {
            std::string socks = "socks=" + server;
            session_ = InternetOpenA(userAgent_.c_str(), INTERNET_OPEN_TYPE_PROXY, socks.c_str(), nullptr, 0);
        }
    } else {
        DWORD access = proxyMode_ == kProxyDirect ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PRECONFIG;
        session_ = InternetOpenA(userAgent_.c_str(), access, nullptr, nullptr, 0);
    }
    if (!session_) return 0;

    const HttpTimings t = GetHttpTimings();
    DWORD connectMs = static_cast<DWORD>(t.connectTimeoutMs);
    // Example: a 10000 ms connect time-out with a 3000 ms deadline gives the connection 3000 ms.
    if (deadlineMs > 0) connectMs = std::min<DWORD>(connectMs, static_cast<DWORD>(deadlineMs));
    DWORD receiveMs = static_cast<DWORD>(receiveTimeoutMs);
    DWORD deadline = deadlineMs > 0 ? static_cast<DWORD>(deadlineMs) : 0;
    InternetSetOptionA(session_, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    InternetSetOptionA(session_, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveMs, sizeof receiveMs);
    InternetSetOptionA(session_, INTERNET_OPTION_REQUEST_DEADLINE, &deadline, sizeof deadline);

    connection_ = InternetConnectA(session_, host.c_str(), static_cast<INTERNET_PORT>(port), nullptr, nullptr,
                                   INTERNET_SERVICE_HTTP, INTERNET_FLAG_KEEP_CONNECTION, 0);
    if (!connection_) {
        CloseHandles();
        return 0;
    }
    if (credentials_) {
        // The lengths passed include the terminating null.
        if (!proxyUser_.empty())
            InternetSetOptionA(connection_, INTERNET_OPTION_PROXY_USERNAME, proxyUser_.data(),
                               static_cast<DWORD>(proxyUser_.size() + 1));
        if (!proxyPassword_.empty())
            InternetSetOptionA(connection_, INTERNET_OPTION_PROXY_PASSWORD, proxyPassword_.data(),
                               static_cast<DWORD>(proxyPassword_.size() + 1));
    }
    // The connection counts as open only once the attempt-connect check passes; on failure every
    // handle is closed.
    if (InternetAttemptConnect(0) != ERROR_SUCCESS) {
        CloseHandles();
        return 0;
    }
    return 1;
}

// cacheAndRedirectFlags lets a caller leave out the no-cache and no-redirect settings while
// keeping keep-alive and TLS.
DWORD CInetTransfer::RequestFlags(bool cacheAndRedirectFlags) const {
    DWORD flags = INTERNET_FLAG_KEEP_CONNECTION;
    if (cacheAndRedirectFlags && noCache_) flags |= INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE;
    if (cacheAndRedirectFlags && noRedirect_) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
    // An https address always goes out over TLS: without it the request would be plain text to port 443.
    if (StartsWithNoCase(address_, "https://")) flags |= INTERNET_FLAG_SECURE;
    return flags;
}

void CInetTransfer::CloseHandles() {
    // Closes the request before the connection and the connection before the session, and nulls
    // each handle, so a repeated call closes nothing twice.
    for (HINTERNET* h : {&request_, &connection_, &session_}) {
        if (*h) InternetCloseHandle(*h);
        *h = nullptr;
    }
}

// 0 stands for any failure to read the status, and callers treat 0 as no reply.
int CInetTransfer::QueryStatus() const {
    DWORD status = 0, len = sizeof status;
    if (!HttpQueryInfoA(request_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr)) return 0;
    return static_cast<int>(status);
}

// The first query reads into 1024 bytes. When that is too small, the call sets len to the size
// needed and a second query reads into a buffer of that size. An absent header gives an empty
// string.
std::string CInetTransfer::QueryText(DWORD level) const {
    char buf[1024];
    DWORD len = sizeof buf;
    if (HttpQueryInfoA(request_, level, buf, &len, nullptr)) return std::string(buf, len);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    std::string big(len, '\0');
    if (!HttpQueryInfoA(request_, level, big.data(), &len, nullptr)) return {};
    big.resize(len);
    return big;
}

// ---------------------------------------------------------------------------------------------

GenericHTTPClient::GenericHTTPClient(Flavor flavor) : CInetTransfer(kUserAgent, flavor) {}

GenericHTTPClient::~GenericHTTPClient() = default;

void GenericHTTPClient::LoadProxyConfig(const std::string& address) {
    LoadProxySettings(sites::AnyIn(address, sites::kClientProxySites));
}

// A positive per-request time-out serves as both receive time-out and overall deadline; otherwise
// the shared request time-out applies with no deadline. ParseUrl sets scheme_ before this runs,
// and it becomes the proxy scheme.
int GenericHTTPClient::Connect(const std::string& host, int port) {
    return OpenConnection(host, port, scheme_, timeoutMs_ > 0 ? timeoutMs_ : GetHttpTimings().requestTimeoutMs,
                          timeoutMs_ > 0 ? timeoutMs_ : 0);
}

void GenericHTTPClient::ResetState() {
    CloseHandles();
    rawHeaders_.clear();
    body_.clear();
    status_ = 0;
    contentType_.clear();
    contentLength_ = 0;
    address_.clear();
}

// Returns true when the request succeeded. headers and body are filled only then, while status is
// set either way. The members holding the reply are cleared before returning, so the client can be
// reused.
bool GenericHTTPClient::Request(const char* address, int method, int timeoutMs, const char* data,
                                std::size_t dataLength, std::string& headers, int& status, std::string& body) {
    ResetState();
    if (!address) return false;
    std::string utf8(address);
    AnsiToUtf8(utf8);
    address_ = PercentEncodeHighBytes(utf8);
    method_ = method;
    requestData_.assign(data ? data : "", data ? dataLength : 0);
    timeoutMs_ = timeoutMs;

    // The request runs on this thread; its time-out is enforced inside the transfer itself.
    const bool ok = RequestThreadProc() == 0;
    if (ok) {
        headers = rawHeaders_;
        body = body_;
    }
    status = status_;
    CloseHandles();
    rawHeaders_.clear();
    body_.clear();
    address_.clear();
    return ok;
}

int GenericHTTPClient::RequestThreadProc() {
    std::string host, path;
    int port = 0;
    bool ok = false;
    if (ParseUrl(scheme_, host, port, path) && Connect(host, port)) {
        // Any method value other than kPost sends a GET.
        ok = method_ == kPost ? SendPostRequest(path) : SendGetRequest(path);
        if (ok) {
            // The raw headers are stored even when empty; whether they were found does not decide
            // success.
            QueryRawHeaders();
            ok = ReadResponseBody();
        }
    }
    CloseHandles();
    // Returns 0 for success and 1 for failure.
    return ok ? 0 : 1;
}

bool GenericHTTPClient::SendGetRequest(const std::string& path) {
    LPCSTR accept[] = {"*/*", nullptr};
    request_ = HttpOpenRequestA(connection_, "GET", path.c_str(), "HTTP/1.0", referer_.empty() ? nullptr : referer_.c_str(),
                                accept, RequestFlags(true), 0);
    if (!request_) return false;
    if (!HttpAddRequestHeadersA(request_, "Accept: */*\r\n", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_REPLACE))
        return false;
    if (!extraHeader_.empty() &&
        !HttpAddRequestHeadersA(request_, extraHeader_.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW))
        return false;
    while (!HttpSendRequestA(request_, nullptr, 0, nullptr, 0))
        if (GetLastError() != ERROR_INTERNET_FORCE_RETRY) return false;
    status_ = QueryStatus();
    const bool redirect = status_ == 301 || status_ == 302 || status_ == 303;
    // Only 200 and 206 pass, plus 301, 302 or 303 when automatic redirects are off, so that the
    // caller sees the redirect reply itself.
    if (!(status_ == 200 || status_ == 206 || (redirect && noRedirect_))) return false;
    contentType_ = QueryText(HTTP_QUERY_CONTENT_TYPE);
    return true;
}

bool GenericHTTPClient::SendPostRequest(const std::string& path) {
    LPCSTR accept[] = {"*/*", nullptr};
    // The request library's form posts never ask for no-cache or no-redirect.
    DWORD flags = RequestFlags(flavor_ != Flavor::RequestLib) | INTERNET_FLAG_FORMS_SUBMIT;
    request_ = HttpOpenRequestA(connection_, "POST", path.c_str(), "HTTP/1.0", referer_.empty() ? nullptr : referer_.c_str(),
                                accept, flags, 0);
    if (!request_) return false;
    if (!HttpAddRequestHeadersA(request_, "Accept: */*\r\n", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_REPLACE) ||
        !HttpAddRequestHeadersA(request_, "Accept-Language: zh-cn,zh;q=0.5", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD) ||
        !HttpAddRequestHeadersA(request_, "Keep-Alive: 300", static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD))
        return false;
    if (!extraHeader_.empty() &&
        !HttpAddRequestHeadersA(request_, extraHeader_.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD_IF_NEW))
        return false;
    const char* contentType = "Content-Type: application/x-www-form-urlencoded\r\n";
    // A header length of -1 marks the header as null-terminated, and the form data goes as the
    // body. Unlike the GET path, a failed send is not retried on ERROR_INTERNET_FORCE_RETRY.
    BOOL sent = HttpSendRequestA(request_, contentType, static_cast<DWORD>(-1), requestData_.data(),
                                 static_cast<DWORD>(requestData_.size()));
    if (!sent) return false;
    status_ = QueryStatus();
    // A POST succeeds only on a 200 reply.
    if (status_ != 200) return false;
    contentType_ = QueryText(HTTP_QUERY_CONTENT_TYPE);
    return true;
}

bool GenericHTTPClient::ReadResponseBody() {
    std::string length = QueryText(HTTP_QUERY_CONTENT_LENGTH);
    // A Content-Length that is not a plain run of digits counts as unknown.
    const bool known = !length.empty() && length.find_first_not_of("0123456789") == std::string::npos;
    contentLength_ = known ? std::strtoll(length.c_str(), nullptr, 10) : 0;
    // A body announced as larger than kMaxPageBytes, 8 << 20 = 8388608 bytes, is refused before
    // anything is read.
    if (contentLength_ > kMaxPageBytes) return false;
    // An announced length only sizes the first allocation; the body grows as it arrives.
    body_.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(contentLength_, 16 * 1024, kMaxPageBytes)));
    char chunk[1024];
    for (;;) {
        DWORD got = 0;
        if (!InternetReadFile(request_, chunk, sizeof chunk, &got)) {
            // A reset after a 200 reply of unknown length is how some servers end the body; a
            // body the time-out cut off, or a chunked one cut or malformed, is not all there.
            return status_ == 200 && !known && GetLastError() == ERROR_INTERNET_CONNECTION_RESET;
        }
        if (got == 0) break;
        // The cap also holds while reading, so a body of unknown length cannot grow past it.
        if (static_cast<std::int64_t>(body_.size() + got) > kMaxPageBytes) return false;
        body_.append(chunk, got);
    }
    // A body shorter than announced is a failed request, not a page.
    return !known || static_cast<std::int64_t>(body_.size()) >= contentLength_;
}

bool GenericHTTPClient::QueryRawHeaders() {
    rawHeaders_ = QueryText(HTTP_QUERY_RAW_HEADERS_CRLF);
    return !rawHeaders_.empty();
}

// ---------------------------------------------------------------------------------------------

int HttpGetText(const std::string& address, std::string& page, int noCache, int escape, Flavor flavor) {
    // Returns 0 with page holding the body, or -1 after two failed tries with page left empty.
    GenericHTTPClient client(flavor);
    page.clear();
    client.LoadProxyConfig(address);
    client.SetNoCache(noCache);
    client.SetExtraHeader("x-flash-version: 9,0,16,0");

    std::string url;
    // One listed site always gets its high bytes percent-encoded. For other addresses, escape
    // chooses UrlEncodeHighBytes, and 0 sends the address as given.
    if (address.find(sites::kRawEncodingSite) != std::string::npos) url = PercentEncodeHighBytes(address);
    else if (escape) url = UrlEncodeHighBytes(address);
    else url = address;
    // Every '#' is sent as "%23" instead of being cut off as a fragment, and pos skips the three
    // inserted characters; "a#b#c" becomes "a%23b%23c".
    for (std::size_t pos = 0; (pos = url.find('#', pos)) != std::string::npos; pos += 3) url.replace(pos, 1, "%23");

    if (sites::AnyIn(url, sites::kRefererSiteHosts)) client.SetReferer(std::string(sites::kRefererSiteHome));
    if (url.find(sites::kOldAgentGetPath) != std::string::npos) client.SetUserAgent(std::string(sites::kOldAgent));

    const HttpTimings t = GetHttpTimings();
    // The same client serves the second try, since Request resets it each time. The pause also
    // follows the last failure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string headers, body;
        int status = 0;
        if (client.Request(url.c_str(), GenericHTTPClient::kGet, t.requestTimeoutMs, nullptr, 0, headers, status, body)) {
            // NUL bytes become spaces, so the page can be handled as a C string without being cut
            // short.
            std::replace(body.begin(), body.end(), '\0', ' ');
            page = std::move(body);
            return 0;
        }
        PauseMs(t.retryPauseMs);
    }
    return -1;
}

// Returns 0 or -1 like HttpGetText, but reply is never cleared: it changes only when a request
// succeeds with a non-empty body.
int HttpPostData(const std::string& address, const char* data, std::size_t length, std::string& reply, Flavor flavor) {
    GenericHTTPClient client(flavor);
    client.LoadProxyConfig(address);
    if (address.find(sites::kOldAgentPostPath) != std::string::npos) client.SetUserAgent(std::string(sites::kOldAgent));

    const HttpTimings t = GetHttpTimings();
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string headers, body;
        int status = 0;
        if (client.Request(address.c_str(), GenericHTTPClient::kPost, t.requestTimeoutMs, data, length, headers, status,
                           body)) {
            if (!body.empty()) reply = std::move(body);
            return 0;
        }
        PauseMs(t.retryPauseMs);
    }
    return -1;
}

}  // namespace download
