/*
 * Checks and splits host and "host:port" text for URLs and proxy lists. A host is either an IPv6
 * literal, bare or in brackets, or a name free of spaces, control bytes and URL delimiters.
 * SplitHostPort applies the same checks to the part before an optional ":port". HostForUrl adds
 * the brackets an IPv6 literal needs before a port can follow it.
 */
#include "platform/inet/host_port.h"

#include <arpa/inet.h>

namespace platform::inet {

namespace {

bool IsIpv6(std::string_view text) {
    // Text of INET6_ADDRSTRLEN bytes or more cannot be a literal, so it is refused before being
    // copied into the NUL-terminated string inet_pton needs.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    in6_addr addr;
    return inet_pton(AF_INET6, std::string(text).c_str(), &addr) == 1;
}

bool IsBracketed(std::string_view host) { return host.size() >= 2 && host.front() == '[' && host.back() == ']'; }

bool IsHostName(std::string_view host) {
    if (host.empty()) return false;
    for (unsigned char c : host) {
        if (c <= 0x20 || c == 0x7f) return false;
        // The colon is excluded, so a bare name never carries a port or passes for an IPv6
        // literal.
        if (std::string_view("/?#@[]\\:").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return true;
}

// 1-65535 in decimal digits only; an empty text gives 0.
bool ParsePort(std::string_view text, int& port) {
    port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // The check after each digit stops the value before int overflow: "65536" fails at its
        // last digit, and "0080" gives 80.
        port = port * 10 + (c - '0');
        if (port > 65535) return false;
    }
    // "0" alone is refused, but an empty text passes with 0, meaning no port was given.
    return text.empty() || port != 0;
}

}  // namespace

bool IsValidHost(std::string_view host) {
    // "[::1]" passes only with a valid literal inside the brackets, so "[host]" fails.
    if (IsBracketed(host)) return IsIpv6(host.substr(1, host.size() - 2));
    return IsIpv6(host) || IsHostName(host);
}

bool SplitHostPort(std::string_view hostPort, std::string& host, int& port) {
    std::string_view name, rest;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) return false;
        // For "[::1]:8080", name is "::1" and rest is ":8080".
        name = hostPort.substr(1, close - 1);
        rest = hostPort.substr(close + 1);
        if (!IsIpv6(name)) return false;
    } else {
        const auto colon = hostPort.find(':');
        name = hostPort.substr(0, colon);
        // rest keeps its colon, so "host:" hands ParsePort an empty text and yields port 0.
        rest = colon == std::string_view::npos ? std::string_view() : hostPort.substr(colon);
        if (!IsHostName(name)) return false;
    }
    // Anything other than ":" after the closing bracket, as in "[::1]x", is refused.
    if (!rest.empty() && rest.front() != ':') return false;
    if (!ParsePort(rest.empty() ? rest : rest.substr(1), port)) return false;
    host = name;
    return true;
}

std::string HostForUrl(std::string_view host) {
    // "::1" becomes "[::1]", while names and text that is already bracketed come back unchanged.
    if (host.find(':') != std::string_view::npos && !IsBracketed(host)) return "[" + std::string(host) + "]";
    return std::string(host);
}

}  // namespace platform::inet
