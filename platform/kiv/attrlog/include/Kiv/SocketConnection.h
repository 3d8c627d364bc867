// Kiv::SocketConnection: a ByteConnection over a Unix-domain or TCP socket,
// served by a Kiv::Activity; Kiv::SocketListener: the socket that accepts
// them.
//
// Bytes arriving are appended to the input and complete records handed on
// at once (to the input's demuxer); a record queued on the output is written
// as soon as the socket takes it, and when the queue drains below capacity
// the writers that the full stream deferred resume (Out::roomReactorIs). The
// peer closing, a socket error or lost framing closes the connection, and
// its closed reactor runs with the reason in closeReason(): that is where a
// replica reconnects. Two bounds, off by default, protect a server from a
// peer that does not read: outputLimitIs (more queued than that closes the
// connection) and stallLimitIs (a socket that takes nothing of the queue for
// that long closes it).
//
// A Unix-domain listener harms nothing and lets in no one by accident:
//   - a path that holds anything but a socket is refused ("PATH exists and
//     is not a socket") and left as it is;
//   - a socket that a live server answers is refused ("PATH is in use by a
//     running server"); a stale one (nobody answers) is replaced;
//   - the socket is made owner-only (0600, whatever the umask) before it
//     listens, so nobody connects before the mode is set;
//   - closing removes the socket only if the path still holds the one it
//     made (same device and inode).
// Who may talk through an accepted connection is the accepting side's
// choice: peerCredentials() gives the peer's process, user and group
// (SO_PEERCRED) on a Unix-domain socket.
//
// TCP listens on the loopback address unless a host is named; hosts are
// IP addresses (IPv4 or IPv6) or "localhost". Every refusal is a
// Kiv::Exception whose text names the path or address and the system's
// reason.
//
// The side that connects gives out entity ids with side bit 0, the side that
// accepts with side bit 1 (see NboAttrLog.h).
//
// WARNING: make, use and close connections and listeners on the activity's
// thread (before run() starts, or from its work).
//
//   auto l = Kiv::SocketListener::tcpListenerIs(activity, 0, Kiv::NboAttrLog::factory(),
//                                               [](Kiv::Ptr<Kiv::SocketConnection> c) { ... });
//   auto c = Kiv::SocketConnection::tcpConnectionIs(activity, l->port(), Kiv::NboAttrLog::factory());
#pragma once

#include <Kiv/Activity.h>
#include <Kiv/Connection.h>
#include <Kiv/Export.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Kiv {

class KIV_EXPORT SocketConnection : public ByteConnection {
public:
    class Link;
    struct PeerCredentials {
        std::int32_t pid = 0;
        std::uint32_t uid = 0;
        std::uint32_t gid = 0;
    };
    // Told once, on the activity's thread: the connection, or null and why not.
    using ConnectReactor = std::function<void(Ptr<SocketConnection> const& connection, String8 const& error)>;

    // Connects at once (local sockets and loopback answer at once); a refusal
    // raises Kiv::Exception "cannot connect to PATH: <reason>".
    static Ptr<SocketConnection> unixConnectionIs(Ptr<Activity> const& activity, String8 const& path,
                                                  SideFactory const& sides);
    // The same on 127.0.0.1 ("cannot connect to 127.0.0.1:PORT: <reason>").
    static Ptr<SocketConnection> tcpConnectionIs(Ptr<Activity> const& activity, std::uint16_t port,
                                                 SideFactory const& sides);
    // Connects without waiting on the loop's thread (a remote host may take
    // long to answer): `done` is told on the loop, never from inside this
    // call. A host that is not an address is refused at once (Kiv::Exception).
    static void unixConnectionIs(Ptr<Activity> const& activity, String8 const& path, SideFactory const& sides,
                                 ConnectReactor done);
    static void tcpConnectionIs(Ptr<Activity> const& activity, String8 const& host, std::uint16_t port,
                                SideFactory const& sides, ConnectReactor done);
    ~SocketConnection() override;

    // The peer of a Unix-domain socket, as the kernel saw it at connect time.
    std::optional<PeerCredentials> peerCredentials() const;
    // The peer in words: "pid 812 uid 1000 gid 1000", or "127.0.0.1:40412".
    String8 peerText() const;

    // More than `bytes` queued on the output (and not yet taken by the
    // socket) closes the connection; 0, the default, sets no limit.
    void outputLimitIs(std::size_t bytes);
    // A socket that takes nothing of a queued output for `limit` closes the
    // connection; zero, the default, waits for ever.
    void stallLimitIs(Activity::Clock::duration limit);

private:
    friend class SocketListener;
    SocketConnection(SideFactory const& sides, std::unique_ptr<Link> link, unsigned side);
    std::unique_ptr<Link> link_;
};

class KIV_EXPORT SocketListener : public PtrInterface {
public:
    class Impl;
    using AcceptReactor = std::function<void(Ptr<SocketConnection> const&)>;

    // Listens at `path` under the rules in the header comment.
    static Ptr<SocketListener> unixListenerIs(Ptr<Activity> const& activity, String8 const& path,
                                              ByteConnection::SideFactory const& sides, AcceptReactor onAccept);
    // Listens on 127.0.0.1; port 0 takes a free one (see port()).
    static Ptr<SocketListener> tcpListenerIs(Ptr<Activity> const& activity, std::uint16_t port,
                                             ByteConnection::SideFactory const& sides, AcceptReactor onAccept);
    // Listens on `host` (an IP address, or "localhost" for 127.0.0.1).
    static Ptr<SocketListener> tcpListenerIs(Ptr<Activity> const& activity, String8 const& host, std::uint16_t port,
                                             ByteConnection::SideFactory const& sides, AcceptReactor onAccept);
    ~SocketListener() override;

    std::uint16_t port() const;
    // The socket's path; empty for TCP.
    String8 const& path() const;
    // Stops accepting; a Unix-domain listener removes the socket it made.
    void close();

private:
    explicit SocketListener(std::unique_ptr<Impl> impl);
    void startAccept();
    std::unique_ptr<Impl> impl_;
};

} // namespace Kiv
