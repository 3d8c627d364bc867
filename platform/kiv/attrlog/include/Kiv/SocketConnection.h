// Kiv::SocketConnection: a ByteConnection over a Unix-domain or TCP socket
// (TCP on the loopback address only), served by a Kiv::Activity.
//
// Bytes arriving are appended to the input and complete records handed on
// at once (to the input's demuxer); a record queued on the output is written
// as soon as the socket takes it, and when the queue drains below capacity
// the writers that the full stream deferred resume (Out::roomReactorIs). The
// peer closing, a socket error or lost framing closes the connection, and
// its closed reactor runs: that is where a replica reconnects.
//
// The side that connects gives out entity ids with side bit 0, the side that
// accepts with side bit 1 (see NboAttrLog.h).
//
// WARNING: make, use and close connections on the activity's thread (before
// run() starts, or from posted work).
//
//   auto l = Kiv::SocketListener::tcpListenerIs(activity, 0, Kiv::NboAttrLog::factory(),
//                                               [](Kiv::Ptr<Kiv::ByteConnection> c) { ... });
//   auto c = Kiv::SocketConnection::tcpConnectionIs(activity, l->port(), Kiv::NboAttrLog::factory());
#pragma once

#include <Kiv/Activity.h>
#include <Kiv/Connection.h>
#include <Kiv/Export.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Kiv {

class KIV_EXPORT SocketConnection : public ByteConnection {
public:
    class Link;

    // Connects at once (loopback and local sockets answer at once); a refusal
    // raises Kiv::Exception with the system's text.
    static Ptr<SocketConnection> unixConnectionIs(Ptr<Activity> const& activity, String8 const& path,
                                                  SideFactory const& sides);
    static Ptr<SocketConnection> tcpConnectionIs(Ptr<Activity> const& activity, std::uint16_t port,
                                                 SideFactory const& sides);
    ~SocketConnection() override;

private:
    friend class SocketListener;
    SocketConnection(SideFactory const& sides, std::unique_ptr<Link> link, unsigned side);
    std::unique_ptr<Link> link_;
};

class KIV_EXPORT SocketListener : public PtrInterface {
public:
    class Impl;
    using AcceptReactor = std::function<void(Ptr<SocketConnection> const&)>;

    // Listens at `path` (an existing socket file there is replaced).
    static Ptr<SocketListener> unixListenerIs(Ptr<Activity> const& activity, String8 const& path,
                                              ByteConnection::SideFactory const& sides, AcceptReactor onAccept);
    // Listens on 127.0.0.1; port 0 takes a free one (see port()).
    static Ptr<SocketListener> tcpListenerIs(Ptr<Activity> const& activity, std::uint16_t port,
                                             ByteConnection::SideFactory const& sides, AcceptReactor onAccept);
    ~SocketListener() override;

    std::uint16_t port() const;
    void close();

private:
    explicit SocketListener(std::unique_ptr<Impl> impl);
    void startAccept();
    std::unique_ptr<Impl> impl_;
};

} // namespace Kiv
