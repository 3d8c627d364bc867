#include <Kiv/SocketConnection.h>

#include <Kiv/Exception.h>
#include <Kiv/NboAttrLog.h>
#include <Kiv/internal/ActivityImpl.h>

#include <asio/basic_socket_acceptor.hpp>
#include <asio/connect.hpp>
#include <asio/generic/stream_protocol.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/version.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A connection's read and the loop's write turn (below) are operations of
// the library's own, queued in Asio's reactor and scheduler as 1.22 has them
// (epoll); elsewhere a connection reads through async_read_some and posts
// its turn.
#if ASIO_VERSION / 100 == 1022 && defined(ASIO_HAS_EPOLL) && !defined(ASIO_HAS_IO_URING_AS_DEFAULT)
#define KIV_SOCKET_OWN_OPERATIONS 1
#include <asio/detail/reactor.hpp>
#include <sys/epoll.h>
#include <asio/detail/reactor_op.hpp>
#include <asio/detail/scheduler.hpp>
#include <asio/detail/scheduler_operation.hpp>
#else
#define KIV_SOCKET_OWN_OPERATIONS 0
#endif

namespace Kiv {

namespace {

using GenericSocket = asio::generic::stream_protocol::socket;
using GenericEndpoint = asio::generic::stream_protocol::endpoint;
using GenericAcceptor = asio::basic_socket_acceptor<asio::generic::stream_protocol>;

GenericEndpoint unixEndpoint(String8 const& path) { return GenericEndpoint(asio::local::stream_protocol::endpoint(path.str())); }

String8 hostPortText(asio::ip::address const& a, std::uint16_t port) {
    // Appended piece by piece: GCC 12 at -O3 takes the concatenated
    // temporaries for overlapping copies (-Wrestrict) and fails the build.
    std::string text;
    if (a.is_v6()) text += '[';
    text += a.to_string();
    if (a.is_v6()) text += ']';
    text += ':';
    text += std::to_string(port);
    return String8(text);
}

// "localhost" or an IP address; anything else is refused, naming it.
asio::ip::address hostAddress(String8 const& host) {
    if (host.empty() || host.str() == "localhost") return asio::ip::address_v4::loopback();
    asio::error_code ec;
    asio::ip::address a = asio::ip::make_address(host.str(), ec);
    if (ec) throw Exception("'" + host + "' is not an IP address (or localhost)");
    return a;
}

GenericEndpoint tcpEndpoint(asio::ip::address const& a, std::uint16_t port) {
    return GenericEndpoint(asio::ip::tcp::endpoint(a, port));
}

// Sockets stay out of the programs this process starts: a child holding a
// connection's descriptor would keep its peer from ever seeing it close,
// and one holding a listener would keep its address taken.
void closedOnExec(int fd) {
    int const flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Opened for `endpoint` and kept out of child programs, before it connects.
void openedFor(GenericSocket& s, GenericEndpoint const& endpoint, asio::error_code& ec) {
    s.open(endpoint.protocol(), ec);
    if (!ec) closedOnExec(s.native_handle());
}

[[noreturn]] void throwSystem(String8 const& what, asio::error_code const& ec) {
    throw Exception(what + ": " + String8(ec.message()));
}

String8 secondsText(Activity::Clock::duration d) {
    auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    if (ms % 1000 == 0) return String8(std::to_string(ms / 1000) + " s");
    return String8(std::to_string(ms) + " ms");
}

#if KIV_SOCKET_OWN_OPERATIONS
// What one read of the socket found.
struct ReadResult {
    enum Status { wouldBlock, read, drained };   // drained: read, and nothing is left
    Status status = wouldBlock;
    std::size_t bytes = 0;
    asio::error_code ec;
};

// The readiness epoll reported for a descriptor, as Asio 1.22 keeps it in
// the descriptor's own operation (task_result_) while it performs the
// descriptor's reads; outside that, what the last readiness was. The member
// is private: an explicit instantiation is the one place the language lets
// code name it, and a C-style cast reaches the descriptor's private base.
using ReadyEventsMember = unsigned int asio::detail::scheduler_operation::*;
ReadyEventsMember readyEventsMember();
template <ReadyEventsMember M>
struct ReadyEventsTaken {
    friend ReadyEventsMember readyEventsMember() { return M; }
};
template struct ReadyEventsTaken<&asio::detail::scheduler_operation::task_result_>;

unsigned int readyEvents(asio::detail::reactor::per_descriptor_data descriptor) {
    auto const* op = (asio::detail::scheduler_operation const*)descriptor;
    return op->*readyEventsMember();
}

// One non-blocking read into `buffer`. On a Unix-domain stream a read that
// fills less than the buffer emptied the socket (the kernel joins what every
// write queued), unless the readiness it answers also said the peer hung
// up: its close came with the bytes, brings no readiness of its own, and is
// read at once. (A peer that shuts only its writing half down raises no
// hang-up the reactor asks for: its end is read with its close, or with its
// next bytes.) On TCP the kernel says what is left when asked (TCP_INQ),
// and 1 when only the end is; without that nothing is known.
ReadResult readFrom(int fd, std::uint8_t* buffer, std::size_t size, bool local, bool inqReported, bool hungUp) {
    ReadResult r;
    for (;;) {
        ssize_t n;
        int left = -1;
        if (inqReported) {
            iovec iov{buffer, size};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            n = ::recvmsg(fd, &msg, 0);
            if (n > 0)
                for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
                    if (c->cmsg_level == SOL_TCP && c->cmsg_type == TCP_CM_INQ) std::memcpy(&left, CMSG_DATA(c), sizeof left);
        } else {
            n = ::recv(fd, buffer, size, 0);
        }
        if (n > 0) {
            r.bytes = static_cast<std::size_t>(n);
            bool const drained = local ? r.bytes < size && !hungUp : left == 0;
            r.status = drained ? ReadResult::drained : ReadResult::read;
            return r;
        }
        if (n == 0) {
            r.ec = asio::error::eof;
            r.status = ReadResult::drained;
            return r;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return r;
        r.ec = asio::error_code(errno, asio::error::get_system_category());
        r.status = ReadResult::read;
        return r;
    }
}
#endif

// Asio's socket with its registration in the loop's reactor in reach.
class ReactorSocket : public GenericSocket {
public:
    explicit ReactorSocket(GenericSocket&& s) : GenericSocket(std::move(s)) {}
#if KIV_SOCKET_OWN_OPERATIONS
    asio::detail::reactor::per_descriptor_data& reactorData() { return impl_.get_implementation().reactor_data_; }
#endif
};

} // namespace

#if KIV_SOCKET_OWN_OPERATIONS
namespace {

// The loop's next turn after in-place writes, one for all the connections of
// a loop: however many of them wrote, one operation is queued a turn, with
// no allocation. An Asio service, so each loop has its own.
class WriteTurn final : public asio::execution_context::service {
public:
    static asio::execution_context::id id;
    explicit WriteTurn(asio::execution_context& context)
        : service(context), scheduler_(asio::use_service<asio::detail::scheduler>(context)) {}
    // `link` waits for the turn, holding `connection` until it comes.
    void waiting(SocketConnection& connection, SocketConnection::Link& link);

private:
    struct Op final : asio::detail::scheduler_operation {
        explicit Op(WriteTurn* t) : scheduler_operation(&completed), turn(t) {}
        // Run by the loop (owner set), or when the loop goes with the turn
        // still queued (owner null): the connections are let go either way.
        static void completed(void* owner, asio::detail::operation* base, asio::error_code const&, std::size_t);
        WriteTurn* turn;
    };
    void shutdown() override;
    asio::detail::scheduler& scheduler_;
    Op op_{this};
    bool queued_ = false;
    // The links waiting, in the order they wrote, chained through the links.
    SocketConnection::Link* first_ = nullptr;
    SocketConnection::Link* last_ = nullptr;
};

asio::execution_context::id WriteTurn::id;

} // namespace
#endif

class SocketConnection::Link {
public:
#if KIV_SOCKET_OWN_OPERATIONS
    // The connection's one read, queued in the loop's reactor as Asio queues
    // its own, and reused. It differs in one respect: a read that empties
    // the socket says so (done_and_exhausted), so that the reactor queues
    // the next read as it is, without first trying it at once. Asio 1.22
    // says so only at the end of the stream: each re-armed read costs a
    // system call that finds the socket empty. No wake-up is lost: the
    // reactor's trying again is switched back on by every readiness epoll
    // reports after that (each new arrival is an edge), whether a read is
    // queued then or not.
    class ReadOp final : public asio::detail::reactor_op {
    public:
        explicit ReadOp(Link& link) : reactor_op(asio::error_code(), &performed, &completed), link_(link) {}
        void armed() {
            ec_ = asio::error_code();
            bytes_transferred_ = 0;
        }

    private:
        static status performed(reactor_op* base) {
            auto* op = static_cast<ReadOp*>(base);
            Link& l = op->link_;
            bool const hungUp = l.local && (readyEvents(l.socket->reactorData()) & (EPOLLHUP | EPOLLRDHUP | EPOLLERR));
            ReadResult const r = readFrom(l.fd, l.readBuffer.data(), l.readBuffer.size(), l.local, l.inqReported, hungUp);
            op->ec_ = r.ec;
            op->bytes_transferred_ = r.bytes;
            return r.status == ReadResult::wouldBlock ? not_done : r.status == ReadResult::drained ? done_and_exhausted : done;
        }
        // Run by the loop (owner set), or when the loop goes with the read
        // still queued (owner null): either way the read lets go of the
        // connection it held.
        static void completed(void* owner, asio::detail::operation* base, asio::error_code const&, std::size_t);
        Link& link_;
    };
    asio::detail::reactor* reactor = nullptr;
    WriteTurn* turn = nullptr;
    ReadOp readOp{*this};
#endif
    Activity::Impl* activity;
    std::optional<ReactorSocket> socket;
    int fd = -1;
    bool local = false;         // a Unix-domain socket
    bool inqReported = false;   // TCP tells what is left after each read
    Ptr<SocketConnection> reader;   // held while the read is queued
    bool readQueued = false;
    Ptr<SocketConnection> turner;   // held while it waits for the turn
    Link* nextTurner = nullptr;     // the next link waiting for it
    std::size_t turnWritten = 0;    // what the in-place write sent
    bool turnCounted = false;       // and whether the output counted it then
    std::array<std::uint8_t, 16 * 1024> readBuffer;
    std::vector<std::uint8_t> writeBuffer;
    bool writing = false;
    bool closing = false;   // a close is posted: nothing more is written
    std::size_t outputLimit = 0;
    Activity::Clock::duration stallLimit{};
    std::optional<asio::steady_timer> stallTimer;
    std::uint64_t stallGeneration = 0;
    std::optional<PeerCredentials> credentials;
    String8 peerText;

    Link(Activity::Impl& a, GenericSocket s) : activity(&a), socket(std::in_place, std::move(s)) {
#if KIV_SOCKET_OWN_OPERATIONS
        reactor = &asio::use_service<asio::detail::reactor>(a.io);
        turn = &asio::use_service<WriteTurn>(a.io);
#endif
        fd = socket->native_handle();
        closedOnExec(fd);   // accepted sockets come without the flag
        // Reads and writes made in place answer "would block" instead of waiting.
        asio::error_code ec;
        socket->non_blocking(true, ec);
        GenericEndpoint const mine = socket->local_endpoint(ec);
        local = !ec && mine.protocol().family() == AF_UNIX;
        if (!ec && !local) {
            int const on = 1;
            inqReported = ::setsockopt(fd, IPPROTO_TCP, TCP_INQ, &on, sizeof on) == 0;
        }
        if (local) {
            ucred cred{};
            socklen_t size = sizeof cred;
            if (::getsockopt(socket->native_handle(), SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0) {
                credentials = PeerCredentials{cred.pid, cred.uid, cred.gid};
                peerText = String8("pid " + std::to_string(cred.pid) + " uid " + std::to_string(cred.uid) + " gid " +
                                   std::to_string(cred.gid));
            } else {
                peerText = "a local peer";
            }
        } else {
            GenericEndpoint const remote = socket->remote_endpoint(ec);
            if (!ec && remote.size() >= sizeof(sockaddr_in)) {
                sockaddr const* sa = static_cast<sockaddr const*>(remote.data());
                if (sa->sa_family == AF_INET) {
                    auto const* in = reinterpret_cast<sockaddr_in const*>(sa);
                    asio::ip::address_v4::bytes_type b;
                    std::memcpy(b.data(), &in->sin_addr, 4);
                    peerText = hostPortText(asio::ip::address_v4(b), ntohs(in->sin_port));
                } else if (sa->sa_family == AF_INET6 && remote.size() >= sizeof(sockaddr_in6)) {
                    auto const* in6 = reinterpret_cast<sockaddr_in6 const*>(sa);
                    asio::ip::address_v6::bytes_type b;
                    std::memcpy(b.data(), &in6->sin6_addr, 16);
                    peerText = hostPortText(asio::ip::address_v6(b), ntohs(in6->sin6_port));
                }
            }
            if (peerText.empty()) peerText = "a TCP peer";
        }
    }
};

namespace {

void startRead(Ptr<SocketConnection> const& self, SocketConnection::Link& link);
void startWrite(SocketConnection& connection, SocketConnection::Link& link);
void turnDone(SocketConnection& connection, SocketConnection::Link& link);

// Closes from the loop, never from inside the write that found the reason:
// the writer (a state adapter in the middle of a record) must not see its
// stream go under it.
void closeLater(SocketConnection& connection, SocketConnection::Link& link, String8 reason,
                Connection::CloseCause cause) {
    if (link.closing || !link.socket) return;
    link.closing = true;
    asio::post(link.socket->get_executor(),
               [self = Ptr<SocketConnection>(&connection), reason, cause] { self->close(reason, cause); });
}

// A read finished: its bytes go to the input, and the next read is queued.
void readDone(Ptr<SocketConnection> const& self, SocketConnection::Link& link, asio::error_code const& ec, std::size_t n) {
    if (ec || !link.socket) {
        if (ec == asio::error::operation_aborted || !link.socket) {
            self->close();
        } else {
            bool const gone = ec == asio::error::eof || ec == asio::error::connection_reset;
            self->close(gone ? String8("closed by the peer") : String8(ec.message()),
                        gone ? Connection::CloseCause::peerClosed : Connection::CloseCause::error);
        }
        return;
    }
    try {
        self->inRaw()->bytesArrived(link.readBuffer.data(), n);
    } catch (std::exception const& e) {
        self->close(String8(e.what()), Connection::CloseCause::error);
        return;
    } catch (...) {
        self->close("a record could not be read", Connection::CloseCause::error);
        return;
    }
    startRead(self, link);
}

// Queues the read; it holds the connection until it completes. After the
// bytes were handed on, never before: a read tried at once writes the buffer.
void startRead(Ptr<SocketConnection> const& self, SocketConnection::Link& link) {
    if (!link.socket || self->isClosed()) return;
#if KIV_SOCKET_OWN_OPERATIONS
    if (link.reader.ptr() != self.ptr()) link.reader = self;   // queued again from its completion: held already
    link.readQueued = true;
    link.readOp.armed();
    link.reactor->start_op(asio::detail::reactor::read_op, link.fd, link.socket->reactorData(), &link.readOp, true, true);
#else
    link.socket->async_read_some(asio::buffer(link.readBuffer), [self, &link](asio::error_code ec, std::size_t n) {
        readDone(self, link, ec, n);
    });
#endif
}

} // namespace

#if KIV_SOCKET_OWN_OPERATIONS
void SocketConnection::Link::ReadOp::completed(void* owner, asio::detail::operation* base, asio::error_code const&,
                                               std::size_t) {
    auto* op = static_cast<ReadOp*>(base);
    Link& link = op->link_;
    asio::error_code const ec = op->ec_;   // copied: the next read reuses the operation
    std::size_t const n = op->bytes_transferred_;
    link.readQueued = false;
    // The reference the read held stays for the next read, if one is queued;
    // else it goes, the last use of the link when it was the last reference.
    if (owner && link.reader) readDone(link.reader, link, ec, n);
    if (!link.readQueued) {
        Ptr<SocketConnection> const gone = std::move(link.reader);
    }
}

void WriteTurn::waiting(SocketConnection& connection, SocketConnection::Link& link) {
    link.turner = Ptr<SocketConnection>(&connection);
    link.nextTurner = nullptr;
    (last_ ? last_->nextTurner : first_) = &link;
    last_ = &link;
    if (queued_) return;
    queued_ = true;
    scheduler_.post_immediate_completion(&op_, false);
}

void WriteTurn::Op::completed(void* owner, asio::detail::operation* base, asio::error_code const&, std::size_t) {
    WriteTurn& t = *static_cast<Op*>(base)->turn;
    t.queued_ = false;
    // Those that write in place again meanwhile wait for the next turn.
    SocketConnection::Link* link = std::exchange(t.first_, nullptr);
    t.last_ = nullptr;
    while (link) {
        SocketConnection::Link* const next = link->nextTurner;
        Ptr<SocketConnection> const self = std::move(link->turner);   // may be the link's last holder
        if (owner && self) turnDone(*self, *link);
        link = next;
    }
}

void WriteTurn::shutdown() {
    for (SocketConnection::Link* link = std::exchange(first_, nullptr); link;) {
        SocketConnection::Link* const next = link->nextTurner;
        link->turner = nullptr;
        link = next;
    }
    last_ = nullptr;
}
#endif

namespace {

void stallWatched(Ptr<SocketConnection> const& self, SocketConnection::Link& link) {
    if (link.stallLimit <= Activity::Clock::duration::zero() || !link.socket) return;
    if (!link.stallTimer) link.stallTimer.emplace(link.socket->get_executor());
    std::uint64_t const generation = ++link.stallGeneration;
    link.stallTimer->expires_after(link.stallLimit);
    link.stallTimer->async_wait([self, &link, generation](asio::error_code ec) {
        if (ec || generation != link.stallGeneration || !link.writing || !link.socket) return;
        closeLater(*self, link, "took nothing of its output for " + secondsText(link.stallLimit),
                   Connection::CloseCause::stalled);
    });
}

void stallUnwatched(SocketConnection::Link& link) {
    ++link.stallGeneration;
    if (link.stallTimer) link.stallTimer->cancel();
}

// The loop's next turn after an in-place write: the write is counted if it
// was not, and what was written meanwhile goes out.
void turnDone(SocketConnection& connection, SocketConnection::Link& link) {
    link.writing = false;
    if (!link.socket || connection.isClosed()) return;
    if (!link.turnCounted) connection.outRaw()->bytesSent(link.turnWritten);
    startWrite(connection, link);
}

// The connection waits for the loop's next turn, held until it comes.
void turnQueued(SocketConnection& connection, SocketConnection::Link& link) {
#if KIV_SOCKET_OWN_OPERATIONS
    link.turn->waiting(connection, link);
#else
    asio::post(link.socket->get_executor(),
               [self = Ptr<SocketConnection>(&connection), &link] { turnDone(*self, link); });
#endif
}

// Writes the queued records at once, from the queue itself (no copy, no
// write operation to set up). Until the loop's next turn the link then
// counts as writing, so records written meanwhile gather in the queue (its
// bound applies) and go in one write when the turn comes. Bytes the socket
// does not take go the asynchronous way, watched for a stall; errors close.
void startWrite(SocketConnection& connection, SocketConnection::Link& link) {
    if (link.writing || link.closing || !link.socket || connection.isClosed()) return;
    Connection::Out* out = connection.outRaw();
    auto [data, size] = out->pendingBytes();
    if (size == 0) return;
    asio::error_code ec;
    ssize_t sent;
    do sent = ::send(link.fd, data, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent > 0) {
        // Counted now when that runs no room reactor (they run from the
        // loop, never inside the write that asked for the transmission).
        link.turnWritten = static_cast<std::size_t>(sent);
        link.turnCounted = out->bytesSentQuietly(link.turnWritten);
        link.writing = true;
        turnQueued(connection, link);
        return;
    }
    if (sent < 0) ec = asio::error_code(errno, asio::error::get_system_category());
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
        bool const gone = ec == asio::error::broken_pipe || ec == asio::error::connection_reset;
        closeLater(connection, link, gone ? String8("closed by the peer") : String8(ec.message()),
                   gone ? Connection::CloseCause::peerClosed : Connection::CloseCause::error);
        return;
    }
    link.writeBuffer.assign(data, data + std::min<std::size_t>(size, 256 * 1024));
    link.writing = true;
    Ptr<SocketConnection> self(&connection);   // the pending write holds the connection
    stallWatched(self, link);
    link.socket->async_write_some(asio::buffer(link.writeBuffer), [self, &link](asio::error_code ec, std::size_t n) {
        link.writing = false;
        stallUnwatched(link);
        if (ec || !link.socket) {
            bool const gone = ec == asio::error::broken_pipe || ec == asio::error::connection_reset;
            if (!ec || ec == asio::error::operation_aborted)
                self->close();
            else
                self->close(gone ? String8("closed by the peer") : String8(ec.message()),
                            gone ? Connection::CloseCause::peerClosed : Connection::CloseCause::error);
            return;
        }
        self->outRaw()->bytesSent(n);
        startWrite(*self, link);
    });
}

// A record was queued: over the limit the connection goes, else it is sent.
void transmitted(SocketConnection& connection, SocketConnection::Link& link) {
    if (link.outputLimit != 0 && connection.outRaw()->queuedBytes() > link.outputLimit) {
        closeLater(connection, link,
                   "its output passed " + String8(std::to_string(link.outputLimit)) + " bytes (it reads too slowly)",
                   Connection::CloseCause::tooSlow);
        return;
    }
    startWrite(connection, link);
}

} // namespace

SocketConnection::SocketConnection(SideFactory const& sides, std::unique_ptr<Link> link, unsigned side)
    : link_(std::move(link)) {
    sidesIs(sides.in(), sides.out());
    if (auto out = dynamicPtrCast<NboAttrLog::Out>(this->out())) out->sideIs(side);
    Link* l = link_.get();
    transmitReactorIs([this, l] { transmitted(*this, *l); });
    shutdownReactorIs([l] {
        if (!l->socket) return;
        asio::error_code ignored;
        if (l->stallTimer) l->stallTimer->cancel();
        l->socket->shutdown(asio::socket_base::shutdown_both, ignored);
        l->socket->close(ignored);
    });
    l->activity->closers[this] = [this, l] {
        Ptr<SocketConnection> keep(this);
        close("the activity ended");
        l->stallTimer.reset();
        l->socket.reset();
        l->activity = nullptr;
    };
    auto self = countedThis(this);
    startRead(Ptr<SocketConnection>(this), *l);   // the pending read holds the connection
}

SocketConnection::~SocketConnection() {
    if (link_->activity) link_->activity->closers.erase(this);
    link_->stallTimer.reset();
    if (link_->socket) {
        asio::error_code ignored;
        link_->socket->close(ignored);
    }
}

std::optional<SocketConnection::PeerCredentials> SocketConnection::peerCredentials() const {
    return link_->credentials;
}

String8 SocketConnection::peerText() const { return link_->peerText; }

void SocketConnection::outputLimitIs(std::size_t bytes) { link_->outputLimit = bytes; }

void SocketConnection::stallLimitIs(Activity::Clock::duration limit) { link_->stallLimit = limit; }

Ptr<SocketConnection> SocketConnection::unixConnectionIs(Ptr<Activity> const& activity, String8 const& path,
                                                         SideFactory const& sides) {
    if (!activity) throwRangeException("null ValidPtr");
    GenericSocket s(activity->impl().io);
    asio::error_code ec;
    GenericEndpoint const ep = unixEndpoint(path);
    openedFor(s, ep, ec);
    if (!ec) s.connect(ep, ec);
    if (ec) throwSystem("cannot connect to " + path, ec);
    return Ptr<SocketConnection>(new SocketConnection(sides, std::make_unique<Link>(activity->impl(), std::move(s)), 0));
}

Ptr<SocketConnection> SocketConnection::tcpConnectionIs(Ptr<Activity> const& activity, std::uint16_t port,
                                                        SideFactory const& sides) {
    if (!activity) throwRangeException("null ValidPtr");
    GenericSocket s(activity->impl().io);
    asio::error_code ec;
    asio::ip::address const loopback = asio::ip::address_v4::loopback();
    GenericEndpoint const ep = tcpEndpoint(loopback, port);
    openedFor(s, ep, ec);
    if (!ec) s.connect(ep, ec);
    if (ec) throwSystem("cannot connect to " + hostPortText(loopback, port), ec);
    return Ptr<SocketConnection>(new SocketConnection(sides, std::make_unique<Link>(activity->impl(), std::move(s)), 0));
}

namespace {

void connectedAsync(Ptr<Activity> const& activity, GenericEndpoint const& endpoint, String8 const& where,
                    SocketConnection::ConnectReactor done, std::function<Ptr<SocketConnection>(GenericSocket)> make) {
    if (!activity) throwRangeException("null ValidPtr");
    auto socket = std::make_shared<GenericSocket>(activity->impl().io);
    asio::error_code opened;
    openedFor(*socket, endpoint, opened);   // a failure here is async_connect's to report
    socket->async_connect(endpoint, [socket, where, done = std::move(done), make = std::move(make),
                                     keep = activity](asio::error_code ec) {
        if (ec) {
            done(nullptr, "cannot connect to " + where + ": " +
                              String8(ec == asio::error::operation_aborted ? "the activity ended" : ec.message()));
            return;
        }
        done(make(std::move(*socket)), String8());
    });
}

} // namespace

void SocketConnection::unixConnectionIs(Ptr<Activity> const& activity, String8 const& path, SideFactory const& sides,
                                        ConnectReactor done) {
    Activity::Impl* impl = activity ? &activity->impl() : nullptr;
    connectedAsync(activity, unixEndpoint(path), path, std::move(done), [impl, sides](GenericSocket s) {
        return Ptr<SocketConnection>(new SocketConnection(sides, std::make_unique<Link>(*impl, std::move(s)), 0));
    });
}

void SocketConnection::tcpConnectionIs(Ptr<Activity> const& activity, String8 const& host, std::uint16_t port,
                                       SideFactory const& sides, ConnectReactor done) {
    asio::ip::address const a = hostAddress(host);
    Activity::Impl* impl = activity ? &activity->impl() : nullptr;
    connectedAsync(activity, tcpEndpoint(a, port), hostPortText(a, port), std::move(done),
                   [impl, sides](GenericSocket s) {
                       return Ptr<SocketConnection>(
                           new SocketConnection(sides, std::make_unique<Link>(*impl, std::move(s)), 0));
                   });
}

// ---- SocketListener ----

class SocketListener::Impl {
public:
    Activity::Impl* activity;
    std::optional<GenericAcceptor> acceptor;
    std::optional<asio::steady_timer> retry;   // after a failed accept (too many open files)
    ByteConnection::SideFactory sides;
    AcceptReactor onAccept;
    std::uint16_t port = 0;
    String8 path;
    dev_t device = 0;   // the socket file made, for close
    ino_t inode = 0;
};

SocketListener::SocketListener(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    Impl* i = impl_.get();
    i->activity->closers[this] = [this] { close(); };
    auto self = countedThis(this);
    startAccept();
}

SocketListener::~SocketListener() { close(); }

void SocketListener::startAccept() {
    Impl& impl = *impl_;
    if (!impl.acceptor || !impl.activity) return;
    Ptr<SocketListener> self(this);   // the pending accept holds the listener
    impl.acceptor->async_accept([self, &impl](asio::error_code ec, GenericSocket s) {
        if (!impl.acceptor || !impl.activity || ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors or the like: try again shortly instead of
            // giving up (or spinning on the same error).
            if (!impl.retry) impl.retry.emplace(impl.activity->io);
            impl.retry->expires_after(std::chrono::milliseconds(100));
            impl.retry->async_wait([self](asio::error_code e) {
                if (!e) self->startAccept();
            });
            return;
        }
        Ptr<SocketConnection> c(new SocketConnection(impl.sides, std::make_unique<SocketConnection::Link>(*impl.activity, std::move(s)), 1));
        self->startAccept();
        if (impl.onAccept) impl.onAccept(c);
    });
}

std::uint16_t SocketListener::port() const { return impl_->port; }

String8 const& SocketListener::path() const { return impl_->path; }

void SocketListener::close() {
    Impl& impl = *impl_;
    if (impl.activity) impl.activity->closers.erase(this);
    asio::error_code ignored;
    if (impl.acceptor) impl.acceptor->close(ignored);
    impl.acceptor.reset();
    impl.retry.reset();
    impl.activity = nullptr;
    if (!impl.path.empty()) {
        // Only the socket made here: another server may have replaced it.
        struct stat st {};
        if (::lstat(impl.path.charPtr(), &st) == 0 && st.st_dev == impl.device && st.st_ino == impl.inode)
            ::unlink(impl.path.charPtr());
        impl.path = String8();
    }
}

Ptr<SocketListener> SocketListener::unixListenerIs(Ptr<Activity> const& activity, String8 const& path,
                                                   ByteConnection::SideFactory const& sides, AcceptReactor onAccept) {
    if (!activity) throwRangeException("null ValidPtr");
    if (path.empty()) throw Exception("cannot listen on an empty socket path");
    auto impl = std::make_unique<Impl>();
    impl->activity = &activity->impl();
    impl->sides = sides;
    impl->onAccept = std::move(onAccept);
    GenericEndpoint const ep = unixEndpoint(path);

    struct stat st {};
    if (::lstat(path.charPtr(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) throw Exception(path + " exists and is not a socket");
        // A socket: in use when a server answers it, stale when nobody does.
        GenericSocket probe(activity->impl().io);
        asio::error_code ec;
        probe.connect(ep, ec);
        if (!ec) throw Exception(path + " is in use by a running server");
        if (ec != asio::error::connection_refused) throwSystem("cannot listen on " + path, ec);
        if (::unlink(path.charPtr()) != 0 && errno != ENOENT)
            throw Exception("cannot listen on " + path + ": " + String8(std::strerror(errno)));
    } else if (errno != ENOENT) {
        throw Exception("cannot listen on " + path + ": " + String8(std::strerror(errno)));
    }

    asio::error_code ec;
    impl->acceptor.emplace(activity->impl().io);
    impl->acceptor->open(ep.protocol(), ec);
    if (!ec) closedOnExec(impl->acceptor->native_handle());
    if (!ec) impl->acceptor->bind(ep, ec);
    if (ec) throwSystem("cannot listen on " + path, ec);
    // Owner-only before anyone can connect (listen comes after), whatever
    // the umask; the file made is remembered so that close removes only it.
    struct stat made {};
    if (::chmod(path.charPtr(), 0600) != 0 || ::lstat(path.charPtr(), &made) != 0) {
        int const e = errno;
        impl->acceptor.reset();
        ::unlink(path.charPtr());
        throw Exception("cannot listen on " + path + ": " + String8(std::strerror(e)));
    }
    impl->device = made.st_dev;
    impl->inode = made.st_ino;
    impl->path = path;
    impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        impl->acceptor.reset();
        ::unlink(path.charPtr());
        throwSystem("cannot listen on " + path, ec);
    }
    return Ptr<SocketListener>(new SocketListener(std::move(impl)));
}

Ptr<SocketListener> SocketListener::tcpListenerIs(Ptr<Activity> const& activity, std::uint16_t port,
                                                  ByteConnection::SideFactory const& sides, AcceptReactor onAccept) {
    return tcpListenerIs(activity, String8(), port, sides, std::move(onAccept));
}

Ptr<SocketListener> SocketListener::tcpListenerIs(Ptr<Activity> const& activity, String8 const& host,
                                                  std::uint16_t port, ByteConnection::SideFactory const& sides,
                                                  AcceptReactor onAccept) {
    if (!activity) throwRangeException("null ValidPtr");
    asio::ip::address const a = hostAddress(host);
    String8 const where = hostPortText(a, port);
    auto impl = std::make_unique<Impl>();
    impl->activity = &activity->impl();
    impl->sides = sides;
    impl->onAccept = std::move(onAccept);
    asio::error_code ec;
    impl->acceptor.emplace(activity->impl().io);
    GenericEndpoint ep = tcpEndpoint(a, port);
    impl->acceptor->open(ep.protocol(), ec);
    if (!ec) closedOnExec(impl->acceptor->native_handle());
    if (!ec) impl->acceptor->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) impl->acceptor->bind(ep, ec);
    if (!ec) impl->acceptor->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throwSystem("cannot listen on " + where, ec);
    GenericEndpoint bound = impl->acceptor->local_endpoint(ec);
    if (ec) throwSystem("cannot read the listening port of " + where, ec);
    auto const* sa = static_cast<sockaddr const*>(bound.data());
    impl->port = sa->sa_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 const*>(sa)->sin6_port)
                                           : ntohs(reinterpret_cast<sockaddr_in const*>(sa)->sin_port);
    return Ptr<SocketListener>(new SocketListener(std::move(impl)));
}

} // namespace Kiv
