// How the download stack and the internet layer read a server's name and port, so that an
// address, a proxy setting and a connection all agree on them.
#pragma once

#include <string>
#include <string_view>

namespace platform::inet {

// A host name, an IPv4 address, or an IPv6 address with or without its brackets; nothing that
// would change the meaning of an address it is put into (no '@', '/', blank, control byte...).
bool IsValidHost(std::string_view host);

// Splits "host", "host:port", "[v6]" or "[v6]:port". The host comes out without brackets; port
// is 0 when none is given (also for an empty one after the ':'). False for an invalid host and
// for a port outside 1-65535 or with anything but digits.
bool SplitHostPort(std::string_view hostPort, std::string& host, int& port);

// The host as it stands in an address: an IPv6 address in brackets.
std::string HostForUrl(std::string_view host);

}  // namespace platform::inet
