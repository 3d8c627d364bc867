/*
 * Turns address text into a checked value and back. Parsing picks the form by prefix, splits and
 * checks the parts, then builds the result through the unixSocket and tcp factories, which repeat
 * the empty check for direct callers. Bad input ends in a range exception, so no partly filled
 * address is returned.
 */
#include "replication/ServiceAddress.h"

#include <Kiv/Exception.h>

namespace Hardware::Sb820 {

namespace {

[[noreturn]] void refused(std::string_view text, char const* why) {
    Kiv::throwRangeException("'" + std::string(text) + "' is not an address: " + why);
}

} // namespace

ServiceAddress ServiceAddress::parsed(std::string_view text) {
    if (text.empty()) refused(text, "it is empty");
    if (text.starts_with("unix:")) {
        std::string_view const path = text.substr(5);
        if (path.empty()) refused(text, "the socket path is empty");
        return unixSocket(std::string(path));
    }
    // Text without a known prefix is taken as a socket path, so "localhost:80" names a socket, not
    // a TCP host.
    if (!text.starts_with("tcp:")) return unixSocket(std::string(text));
    std::string_view const rest = text.substr(4);
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:7820"
    // splits into "[::1]" and "7820".
    std::size_t const colon = rest.rfind(':');
    if (colon == std::string_view::npos) refused(text, "TCP needs tcp:HOST:PORT");
    std::string_view host = rest.substr(0, colon);
    std::string_view const port = rest.substr(colon + 1);
    // "[::1]" is stored as "::1"; "[]" becomes empty and is refused by the next check.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) refused(text, "the host is empty");
    // Checking length and digits first means std::stoul cannot fail or overflow, and the signs and
    // leading spaces it would accept are refused. Five digits still allow 99999, hence the range
    // check after the conversion.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
        refused(text, "the port is a number from 0 to 65535");
    unsigned long const number = std::stoul(std::string(port));
    if (number > 65535) refused(text, "the port is a number from 0 to 65535");
    return tcp(std::string(host), static_cast<std::uint16_t>(number));
}

ServiceAddress ServiceAddress::unixSocket(std::string path) {
    if (path.empty()) Kiv::throwRangeException("'' is not an address: the socket path is empty");
    return ServiceAddress(false, std::move(path), 0);
}

ServiceAddress ServiceAddress::tcp(std::string host, std::uint16_t port) {
    if (host.empty()) Kiv::throwRangeException("'tcp::" + std::to_string(port) + "' is not an address: the host is empty");
    return ServiceAddress(true, std::move(host), port);
}

// Uses the private constructor directly, as the host or path was checked when this address was
// made.
ServiceAddress ServiceAddress::withPort(std::uint16_t port) const { return ServiceAddress(tcp_, where_, port); }

std::string ServiceAddress::text() const {
    if (!tcp_) return where_;
    // A colon in the stored host marks IPv6, so the brackets removed by parsed() are put back:
    // "::1" with port 7820 gives "tcp:[::1]:7820".
    bool const v6 = where_.find(':') != std::string::npos;
    return "tcp:" + (v6 ? "[" + where_ + "]" : where_) + ":" + std::to_string(port_);
}

} // namespace Hardware::Sb820
