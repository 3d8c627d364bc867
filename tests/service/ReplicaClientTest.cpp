// The replica client: it says why it cannot connect, names a peer that
// speaks something else, reconnects with backoff when its server goes and
// resynchronises the same configuration, and reports every change of the
// tree after it is in sync.
#include "ServiceFixture.h"

#include <Kiv/GenericIf.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace ServiceTest;

// Runs a replica client against an absent socket, an unusable address, a hand-made peer and the
// fixture's real server, and compares the exact words it reports. Lost gathers each report
// together with its retrying flag. The tests set their reactors after the client is made but
// before the loop first runs, then turn the loop until a report or a synchronisation arrives and
// read what was gathered.
struct Lost {
    std::vector<std::pair<std::string, bool>> told;
    ReplicaClient::LostReactor reactor() {
        return [this](std::string const& why, bool retrying) { told.emplace_back(why, retrying); };
    }
};

TEST(ReplicaClient, ASocketThatIsNotThereIsToldAtOnceAndTheClientStops) {
    Folder folder;
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    std::string const path = folder / "none.sock";
    Kiv::Ptr<ReplicaClient> r = ReplicaClient::ReplicaClientIs(activity, ServiceAddress::unixSocket(path));
    Lost lost;
    r->lostReactorIs(lost.reactor());
    ASSERT_TRUE(activity->runUntil([&] { return !lost.told.empty(); }, 5s));
    EXPECT_EQ(lost.told[0].first, "cannot connect to " + path + ": No such file or directory");
    EXPECT_FALSE(lost.told[0].second);
    EXPECT_TRUE(r->isStopped());
    EXPECT_FALSE(r->config());
}

TEST(ReplicaClient, AHostThatIsNotAnAddressIsToldToReactorsSetAfterTheClientIsMade) {
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<ReplicaClient> r = ReplicaClient::ReplicaClientIs(activity, ServiceAddress::parsed("tcp:example.com:80"));
    Lost lost;
    r->lostReactorIs(lost.reactor());
    ASSERT_TRUE(activity->runUntil([&] { return !lost.told.empty(); }, 5s));
    // Comparing the whole vector checks the number of reports and the retrying flag as well as the
    // words.
    EXPECT_EQ(lost.told, (std::vector<std::pair<std::string, bool>>{
                             {"tcp:example.com:80: 'example.com' is not an IP address (or localhost)", false}}));
    EXPECT_TRUE(r->isStopped());
}

TEST(ReplicaClient, APeerThatSpeaksSomethingElseIsNamedInOneLine) {
    Folder folder;
    std::string const path = folder / "http.sock";
    int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // copy() adds no terminator. Stopping one byte short of the array leaves a zero from the
    // initialisation of a at the end.
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The kernel completes a connect to a listening socket before accept() is called, so the
    // client can become connected while this same thread is still running the loop.
    ASSERT_EQ(::listen(listening, 4), 0);
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    struct Case {
        char const* what;
        std::string answer;
        std::string told;
    };
    std::string const speaks = path + " does not speak the attribute log: ";
    Case const cases[] = {
        {"other bytes", std::string("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>hello</html>\n"),
         speaks + "bytes that are not records"},
        {"nothing at all", std::string(), speaks + "it sent no record in 200 ms"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ReplicaClient::Settings settings;
        // The silent case runs into this limit and its expected text quotes the same 200 ms, so
        // the two must change together.
        settings.greetingLimit = 200ms;
        Kiv::Ptr<ReplicaClient> r = ReplicaClient::ReplicaClientIs(activity, ServiceAddress::unixSocket(path), settings);
        Lost lost;
        r->lostReactorIs(lost.reactor());
        int peer = -1;
        // The peer's side: accept when the client connected, answer.
        ASSERT_TRUE(activity->runUntil([&] { return r->isConnected(); }, 5s));
        // With no connection waiting, accept() would block this thread and the loop with it, which
        // is why the wait for isConnected() comes first.
        peer = ::accept(listening, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        // For the empty answer the peer stays open and silent, so it is the client's limit that
        // ends the wait and not a close.
        if (!c.answer.empty()) {
            ASSERT_EQ(::write(peer, c.answer.data(), c.answer.size()), static_cast<ssize_t>(c.answer.size()));
        }
        ASSERT_TRUE(activity->runUntil([&] { return !lost.told.empty(); }, 5s));
        EXPECT_EQ(lost.told[0].first, c.told);
        EXPECT_EQ(lost.told.size(), 1u);
        EXPECT_TRUE(r->isStopped()) << "a first connection that fails is not tried again unless asked";
        ::close(peer);
    }
    ::close(listening);
}

TEST(ReplicaClient, AServerThatGoesAndComesBackIsResynchronisedIntoTheSameConfiguration) {
    Served s;
    ReplicaClient::Settings settings;
    // A first delay of 20 ms lets retrying begin well inside the 150 ms absence below, and a
    // longest delay of 200 ms keeps the reconnection far within the limit of until().
    settings.firstRetry = 20ms;
    settings.longestRetry = 200ms;
    Kiv::Ptr<ReplicaClient> r = ReplicaClient::ReplicaClientIs(s.activity, s.unixAddress(), settings);
    Lost lost;
    r->lostReactorIs(lost.reactor());
    std::vector<bool> syncs;
    r->syncedReactorIs([&](Sb820Config&, bool again) { syncs.push_back(again); });
    ASSERT_TRUE(s.until([&] { return s.equal(*r); }));
    Kiv::Ptr<Sb820Config> const replica = r->config();

    s.server->close();
    ASSERT_TRUE(s.until([&] { return !lost.told.empty(); }));
    EXPECT_EQ(lost.told[0].first, "connection to " + s.unixAddress().path() + " lost: closed by the peer");
    EXPECT_TRUE(lost.told[0].second) << "it retries";
    // These six steps happen with no server to send them, so the replica can get them only by
    // synchronising over the new connection.
    for (int i = 0; i < 6; ++i) s.changes.step();
    // Away for a few retries (told once), then back.
    EXPECT_FALSE(s.until([&] { return r->isConnected(); }, 150ms));
    ConfigServer::Settings quiet;
    quiet.log = [&s](std::string const& line) { s.log.push_back(line); };
    s.server = ConfigServer::ConfigServerIs(s.activity, s.config, quiet);
    s.server->listenIs(s.unixAddress());
    ASSERT_TRUE(s.until([&] { return s.equal(*r); })) << "resynchronised";
    EXPECT_EQ(r->config(), replica) << "the same configuration object";
    // The flag is false for the first synchronisation and true for the one after the loss, and
    // there must be no others.
    EXPECT_EQ(syncs, (std::vector<bool>{false, true}));
    EXPECT_EQ(lost.told.size(), 1u) << "one line for the whole absence";
}

TEST(ReplicaClient, ReportsEveryChangeOfTheTreeOnceInSync) {
    Served s;
    // The fixture adds its TCP listener last, so tcpAddress() takes the last address; port 0 there
    // lets the system pick a free port.
    Kiv::Ptr<ReplicaClient> r = ReplicaClient::ReplicaClientIs(s.activity, s.tcpAddress());
    std::vector<std::string> heard;
    r->changeReactorIs([&](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) {
        heard.push_back(e.fullName().str() + " " + e.attributeString(id).str() + (key ? " " + key->strRep().str() : ""));
    });
    ASSERT_TRUE(s.until([&] { return s.equal(*r); }));
    EXPECT_TRUE(heard.empty()) << "the initial tree is not reported as changes";
    // The fixture's random steps may have left either mode, so the mode is flipped to be sure of a
    // change.
    s.config->opModeIs(s.config->opMode() == diagsMode ? normalMode : diagsMode);
    s.config->gpoIs("watched", output, s.config->ham(), 0x30, activeHi);
    // Waits until 'watched' exists on the replica, so that the activeType change below arrives as
    // a change of its own, after the creation.
    ASSERT_TRUE(s.until([&] { return s.equal(*r); }));
    s.config->gpo("watched")->activeTypeIs(Fru::activeInverted);
    ASSERT_TRUE(s.until([&] { return heard.size() >= 3; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"sb820 opMode", "sb820 gpo 'watched'", "sb820/watched activeType"}));
}

} // namespace
