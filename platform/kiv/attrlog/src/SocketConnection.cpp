#include <Kiv/SocketConnection.h>

#include <Kiv/Exception.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/internal/ActivityImpl.h>

#include <asio/basic_socket_acceptor.hpp>
#include <asio/generic/stream_protocol.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace Kiv {

namespace {

using GenericSocket = asio::generic::stream_protocol::socket;
using GenericEndpoint = asio::generic::stream_protocol::endpoint;
using GenericAcceptor = asio::basic_socket_acceptor<asio::generic::stream_protocol>;

GenericEndpoint unixEndpoint(String8 const& path) { return GenericEndpoint(asio::local::stream_protocol::endpoint(path.str())); }
GenericEndpoint tcpEndpoint(std::uint16_t port) {
    return GenericEndpoint(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port));
}

[[noreturn]] void throwSystem(char const* what, asio::error_code const& ec) {
    throw Exception(String8(what) + ": " + String8(ec.message()));
}

} // namespace

class SocketConnection::Link {
public:
    Activity::Impl* activity;
    std::optional<GenericSocket> socket;
    std::array<std::uint8_t, 16 * 1024> readBuffer;
    std::vector<std::uint8_t> writeBuffer;
    bool writing = false;

    Link(Activity::Impl& a, GenericSocket s) : activity(&a), socket(std::move(s)) {
        // Reads and writes made in place answer "would block" instead of waiting.
        asio::error_code ignored;
        socket->non_blocking(true, ignored);
    }
};

namespace {

void startRead(Ptr<SocketConnection> const& self, SocketConnection::Link& link);
void startWrite(Ptr<SocketConnection> const& self, SocketConnection::Link& link);

void startRead(Ptr<SocketConnection> const& self, SocketConnection::Link& link) {
    if (!link.socket || self->isClosed()) return;
    link.socket->async_read_some(asio::buffer(link.readBuffer), [self, &link](asio::error_code ec, std::size_t n) {
        if (ec || !link.socket) {
            self->close();
            return;
        }
        try {
            self->in()->bytesArrived(link.readBuffer.data(), n);
        } catch (...) {
            self->close();
            return;
        }
        startRead(self, link);
    });
}

// Writes the queued records at once, from the queue itself (no copy, no
// write operation to set up). Until the loop's next turn the link then
// counts as writing, so records written meanwhile gather in the queue (its
// bound applies) and go in one write when the turn comes. Bytes the socket
// does not take, and errors, go the asynchronous way, whose completion
// reports the error as before.
void startWrite(Ptr<SocketConnection> const& self, SocketConnection::Link& link) {
    if (link.writing || !link.socket || self->isClosed()) return;
    Ptr<Connection::Out> out = self->out();
    auto [data, size] = out->pendingBytes();
    if (size == 0) return;
    asio::error_code ec;
    std::size_t const written = link.socket->write_some(asio::buffer(data, size), ec);
    if (!ec && written != 0) {
        // Counted now when that runs no room reactor (they run from the
        // loop, never inside the write that asked for the transmission).
        bool const counted = out->bytesSentQuietly(written);
        link.writing = true;
        asio::post(link.socket->get_executor(), [self, &link, written, counted] {
            link.writing = false;
            if (!link.socket || self->isClosed()) return;
            if (!counted) self->out()->bytesSent(written);
            startWrite(self, link);
        });
        return;
    }
    link.writeBuffer.assign(data, data + std::min<std::size_t>(size, 256 * 1024));
    link.writing = true;
    asio::async_write(*link.socket, asio::buffer(link.writeBuffer), [self, &link](asio::error_code ec, std::size_t n) {
        link.writing = false;
        if (ec || !link.socket) {
            self->close();
            return;
        }
        self->out()->bytesSent(n);
        startWrite(self, link);
    });
}

} // namespace

SocketConnection::SocketConnection(SideFactory const& sides, std::unique_ptr<Link> link, unsigned side)
    : link_(std::move(link)) {
    sidesIs(sides.in(), sides.out());
    if (auto out = dynamicPtrCast<NboAttrLog::Out>(this->out())) out->sideIs(side);
    Link* l = link_.get();
    transmitReactorIs([this, l] { startWrite(Ptr<SocketConnection>(this), *l); });
    shutdownReactorIs([l] {
        if (!l->socket) return;
        asio::error_code ignored;
        l->socket->shutdown(asio::socket_base::shutdown_both, ignored);
        l->socket->close(ignored);
    });
    l->activity->closers[this] = [this, l] {
        Ptr<SocketConnection> keep(this);
        close();
        l->socket.reset();
        l->activity = nullptr;
    };
    auto self = countedThis(this);
    startRead(Ptr<SocketConnection>(this), *l);   // the pending read holds the connection
}

SocketConnection::~SocketConnection() {
    if (link_->activity) link_->activity->closers.erase(this);
    if (link_->socket) {
        asio::error_code ignored;
        link_->socket->close(ignored);
    }
}

Ptr<SocketConnection> SocketConnection::unixConnectionIs(Ptr<Activity> const& activity, String8 const& path,
                                                         SideFactory const& sides) {
    if (!activity) throwRangeException("null ValidPtr");
    GenericSocket s(activity->impl().io);
    asio::error_code ec;
    s.connect(unixEndpoint(path), ec);
    if (ec) throwSystem("cannot connect to unix socket", ec);
    return Ptr<SocketConnection>(new SocketConnection(sides, std::make_unique<Link>(activity->impl(), std::move(s)), 0));
}

Ptr<SocketConnection> SocketConnection::tcpConnectionIs(Ptr<Activity> const& activity, std::uint16_t port,
                                                        SideFactory const& sides) {
    if (!activity) throwRangeException("null ValidPtr");
    GenericSocket s(activity->impl().io);
    asio::error_code ec;
    s.connect(tcpEndpoint(port), ec);
    if (ec) throwSystem("cannot connect to loopback port", ec);
    return Ptr<SocketConnection>(new SocketConnection(sides, std::make_unique<Link>(activity->impl(), std::move(s)), 0));
}

// ---- SocketListener ----

class SocketListener::Impl {
public:
    Activity::Impl* activity;
    std::optional<GenericAcceptor> acceptor;
    ByteConnection::SideFactory sides;
    AcceptReactor onAccept;
    std::uint16_t port = 0;
    String8 path;
};

SocketListener::SocketListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    Impl* i = impl_.get();
    i->activity->closers[this] = [i] {
        asio::error_code ignored;
        if (i->acceptor) i->acceptor->close(ignored);
        i->acceptor.reset();
        i->activity = nullptr;
    };
    auto self = countedThis(this);
    startAccept();
}

SocketListener::~SocketListener() {
    close();
}

void SocketListener::startAccept() {
    Impl& impl = *impl_;
    if (!impl.acceptor || !impl.activity) return;
    Ptr<SocketListener> self(this);   // the pending accept holds the listener
    impl.acceptor->async_accept([self, &impl](asio::error_code ec, GenericSocket s) {
        if (ec || !impl.acceptor || !impl.activity) return;
        Ptr<SocketConnection> c(new SocketConnection(impl.sides, std::make_unique<SocketConnection::Link>(*impl.activity, std::move(s)), 1));
        self->startAccept();
        if (impl.onAccept) impl.onAccept(c);
    });
}

std::uint16_t SocketListener::port() const { return impl_->port; }

void SocketListener::close() {
    Impl& impl = *impl_;
    if (impl.activity) impl.activity->closers.erase(this);
    asio::error_code ignored;
    if (impl.acceptor) impl.acceptor->close(ignored);
    impl.activity = nullptr;
    if (!impl.path.empty()) {
        ::unlink(impl.path.charPtr());
        impl.path = String8();
    }
}

Ptr<SocketListener> SocketListener::unixListenerIs(Ptr<Activity> const& activity, String8 const& path,
                                                   ByteConnection::SideFactory const& sides, AcceptReactor onAccept) {
    if (!activity) throwRangeException("null ValidPtr");
    auto impl = std::make_unique<Impl>();
    impl->activity = &activity->impl();
    impl->sides = sides;
    impl->onAccept = std::move(onAccept);
    ::unlink(path.charPtr());
    asio::error_code ec;
    impl->acceptor.emplace(activity->impl().io);
    GenericEndpoint ep = unixEndpoint(path);
    impl->acceptor->open(ep.protocol(), ec);
    if (!ec) impl->acceptor->bind(ep, ec);
    if (!ec) impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throwSystem("cannot listen on unix socket", ec);
    impl->path = path;
    return Ptr<SocketListener>(new SocketListener(std::move(impl)));
}

Ptr<SocketListener> SocketListener::tcpListenerIs(Ptr<Activity> const& activity, std::uint16_t port,
                                                  ByteConnection::SideFactory const& sides, AcceptReactor onAccept) {
    if (!activity) throwRangeException("null ValidPtr");
    auto impl = std::make_unique<Impl>();
    impl->activity = &activity->impl();
    impl->sides = sides;
    impl->onAccept = std::move(onAccept);
    asio::error_code ec;
    impl->acceptor.emplace(activity->impl().io);
    GenericEndpoint ep = tcpEndpoint(port);
    impl->acceptor->open(ep.protocol(), ec);
    if (!ec) impl->acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor->bind(ep, ec);
    if (!ec) impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throwSystem("cannot listen on loopback port", ec);
    GenericEndpoint bound = impl->acceptor->local_endpoint(ec);
    if (ec) throwSystem("cannot read the listening port", ec);
    impl->port = ntohs(reinterpret_cast<sockaddr_in const*>(bound.data())->sin_port);
    return Ptr<SocketListener>(new SocketListener(std::move(impl)));
}

} // namespace Kiv
