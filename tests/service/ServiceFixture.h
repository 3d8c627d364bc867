// A served configuration and its replicas on one activity loop, for the
// service tests: a folder of its own for the sockets, a server on a
// Unix-domain socket and on TCP loopback, and waits that run the loop until
// a condition holds (bounded, never sleeping).
#pragma once

#include "receiving/RandomChanges.h"
#include "support/TreeDump.h"

#include <HwSb820>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ServiceTest {

using namespace Hardware::Sb820;
using namespace std::chrono_literals;
using TestSupport::treeDump;

// A fresh folder, removed with what is in it.
struct Folder {
    std::string path;
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "hwsb820-service.XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(std::string const& name) const { return path + "/" + name; }
};

struct Served {
    Folder folder;
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Sb820Config> config = sb820ConfigFactory("sb820");
    Sb820Test::RandomChanges changes{*config, 11};
    Kiv::Ptr<ConfigServer> server;
    std::vector<std::string> log;

    explicit Served(ConfigServer::Settings settings = {}) {
        changes.seeded();
        for (int i = 0; i < 8; ++i) changes.step();
        settings.log = [this](std::string const& line) { log.push_back(line); };
        server = ConfigServer::ConfigServerIs(activity, config, settings);
        server->listenIs(unixAddress());
        server->listenIs(ServiceAddress::tcp("127.0.0.1", 0));
    }
    ~Served() {
        if (server) server->close();
    }
    ServiceAddress unixAddress() const { return ServiceAddress::unixSocket(folder / "sb820.sock"); }
    ServiceAddress tcpAddress() const { return server->addresses().back(); }

    // Runs the loop until `done` holds (false when it did not within the limit).
    bool until(std::function<bool()> const& done, std::chrono::milliseconds limit = 20s) {
        return activity->runUntil(done, limit);
    }
    bool equal(ReplicaClient const& r) const { return r.isSynced() && treeDump(*r.config()) == treeDump(*config); }
    std::string logText() const {
        std::string text;
        for (auto const& l : log) text += l + "\n";
        return text;
    }
};

} // namespace ServiceTest
