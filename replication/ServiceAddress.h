// Hardware::Sb820::ServiceAddress: where a configuration is served and where
// a replica connects, one form everywhere (programs, tools, Python):
//
//   PATH  or  unix:PATH     a Unix-domain socket
//   tcp:HOST:PORT           TCP; HOST is an IP address ("127.0.0.1",
//                           "[::1]") or "localhost"; PORT 0..65535 (0 lets
//                           a server take a free port)
//
// A value: copies freely, holds no resource.
//
//   auto at = Hardware::Sb820::ServiceAddress::parsed("tcp:127.0.0.1:7820");
//   at.isTcp();   // true; at.text() == "tcp:127.0.0.1:7820"
#pragma once

#include "values/Export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Hardware::Sb820 {

class HWSB820_EXPORT ServiceAddress {
public:
    // Refuses an empty text or path, a TCP form without a host or with a
    // port that is not a number up to 65535, with Kiv::RangeException
    // naming the text ("'tcp:x' is not an address: ...").
    static ServiceAddress parsed(std::string_view text);
    static ServiceAddress unixSocket(std::string path);
    static ServiceAddress tcp(std::string host, std::uint16_t port);

    bool isTcp() const { return tcp_; }
    // The socket path (Unix-domain), or the host (TCP, without brackets).
    std::string const& path() const { return where_; }
    std::string const& host() const { return where_; }
    std::uint16_t port() const { return port_; }
    // The same address with another port (a server's, once it took one).
    ServiceAddress withPort(std::uint16_t port) const;
    // The path as given for a Unix-domain socket, "tcp:HOST:PORT" for TCP.
    std::string text() const;

    friend bool operator==(ServiceAddress const&, ServiceAddress const&) = default;

private:
    ServiceAddress(bool tcp, std::string where, std::uint16_t port)
        : tcp_(tcp), where_(std::move(where)), port_(port) {}
    bool tcp_;
    std::string where_;
    std::uint16_t port_;
};

} // namespace Hardware::Sb820
