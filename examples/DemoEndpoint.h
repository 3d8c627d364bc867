// DemoEndpoint: where the demo's source serves its configuration and where
// a replica connects: a Unix-domain socket path, or "tcp:127.0.0.1:PORT"
// (loopback only; port 0 takes a free one when listening).
//
// WARNING: listen and connect on the activity's thread (the demo polls its
// activity from main, so main is that thread).
//
//   DemoEndpoint at = DemoEndpoint::parsed("tcp:127.0.0.1:7820");
//   auto c = at.connection(activity);
#pragma once

#include <Kiv/Activity.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/SocketConnection.h>

#include <cstdint>
#include <stdexcept>
#include <string>

class DemoEndpoint {
public:
    static constexpr char tcpPrefix[] = "tcp:127.0.0.1:";

    // Refuses an empty path and a TCP form that is not loopback with a port.
    static DemoEndpoint parsed(std::string const& text) {
        DemoEndpoint at;
        if (text.empty()) throw std::invalid_argument("an empty socket path");
        if (text.rfind("tcp:", 0) == 0) {
            if (text.rfind(tcpPrefix, 0) != 0)
                throw std::invalid_argument("'" + text + "': TCP is served on 127.0.0.1 only");
            std::string const port = text.substr(sizeof tcpPrefix - 1);
            if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(port) > 65535)
                throw std::invalid_argument("'" + text + "': the port is a number from 0 to 65535");
            at.tcp_ = true;
            at.port_ = static_cast<std::uint16_t>(std::stoul(port));
        } else {
            at.path_ = text;
        }
        return at;
    }

    bool isTcp() const { return tcp_; }
    std::uint16_t port() const { return port_; }
    std::string text() const { return tcp_ ? tcpPrefix + std::to_string(port_) : path_; }

    Kiv::Ptr<Kiv::SocketListener> listener(Kiv::Ptr<Kiv::Activity> const& activity,
                                           Kiv::SocketListener::AcceptReactor onAccept) {
        if (!tcp_) return Kiv::SocketListener::unixListenerIs(activity, path_, Kiv::NboAttrLog::factory(), onAccept);
        Kiv::Ptr<Kiv::SocketListener> l =
            Kiv::SocketListener::tcpListenerIs(activity, port_, Kiv::NboAttrLog::factory(), onAccept);
        port_ = l->port();   // the port taken, when 0 was asked for
        return l;
    }

    // Raises Kiv::Exception when nobody listens there.
    Kiv::Ptr<Kiv::SocketConnection> connection(Kiv::Ptr<Kiv::Activity> const& activity) const {
        return tcp_ ? Kiv::SocketConnection::tcpConnectionIs(activity, port_, Kiv::NboAttrLog::factory())
                    : Kiv::SocketConnection::unixConnectionIs(activity, path_, Kiv::NboAttrLog::factory());
    }

private:
    bool tcp_ = false;
    std::uint16_t port_ = 0;
    std::string path_;
};
