// sb820-demo: the road from an SB820 configuration to its pins, on a file
// that stands for the chip's PCI register window, and the configuration
// served to replicas in other processes.
//
//   sb820-demo [--window PATH] [--quiet] [--types]
//   sb820-demo --serve ADDRESS [--changes] [--writable] [--window PATH]
//   sb820-demo --replica ADDRESS [--retry]
//
// 0. Lists the library's types as the type registry holds them, one line
//    each (with --types, every attribute of each as well).
// 1. Configures one chip: its window (a Fru::PciHam, with a Fru::FileHamImpl
//    mapping the file attached, as the process that owns the hardware does),
//    four GPOs, two LED blocks, two temperature sensors and a fan controller.
//    An observer of the configuration prints every announcement.
// 2. Asks each GPO for its driver (doMakeImpl), as the FRU layer does.
// 3. Drives the outputs (doSet, doClear).
// 4. Plays the hardware by writing the input bits (bit 7) into the file, and
//    reads the inputs (doRead).
// 5. Prints the configuration with the generic dump: every attribute and
//    member, found through the type registry and generic interfaces alone.
// 6. Serves the configuration of step 1 (made afresh: a replica has no pin
//    drivers) with the library's ConfigServer on a Unix-domain socket to a
//    replica that it starts as a child process (this program with
//    --replica), changes it step by step, restarts the server once and
//    changes it meanwhile; after each step the replica's generic dump
//    (without object ids, members by key) must equal the source's.
// The library's trace lines (facility Sb820Hw, level 9) appear between the
// narration unless --quiet is given. The pin bytes are shown before and
// after, read from the file itself.
//
// Without --window the file is a zeroed 4 KiB one in a fresh temporary
// folder, removed at the end. A path given is opened as it is, never created
// or truncated, so the same program can drive the chip's resource file on a
// machine that has one; it must be a regular file (a PCI resource file is
// one).
//
// --serve ADDRESS serves the configuration of step 1 (a Unix-domain socket
// path, unix:PATH or tcp:HOST:PORT) to any number of replicas until SIGINT
// or SIGTERM, printing its tree and a line for each replica served or
// dropped, and its tree again when it stops; --changes changes it every
// second (opMode, a pin's active type, a GPO added, then removed).
// --replica ADDRESS prints the configuration it receives, then each change
// as one line, and its tree again when it stops (SIGINT or SIGTERM); it
// reconnects when the connection drops after it was in sync, and with
// --retry also when the first connection fails.
//
// Exit status: 0 done, 1 failed (standard output that could not be written
// included), 2 bad usage; every error is one line on standard error.
#include "LoopThread.h"
#include "ReplicaProcess.h"
#include "WindowFile.h"

#include <HwSb820>

#include <CLI/CLI.hpp>

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/FileHamImpl.h>
#include <Fru/GpoImpl.h>
#include <Fru/PciHam.h>
#include <Hardware/Led/LedConfig.h>
#include <Hardware/SensorId.h>
#include <Kiv/Activity.h>
#include <Kiv/Ptr.h>
#include <Kiv/Trace.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace Sb820 = Hardware::Sb820;
using Sb820::Sb820Config;
using Sb820::Sb820PinRegister;
using namespace std::chrono_literals;

char const programName[] = "sb820-demo";
constexpr std::uint32_t windowSize = 4096;

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The demo's pins: one of each direction and polarity.
struct Pin {
    char const* name;
    Sb820::Direction direction;
    unsigned int offset;
    Sb820::Polarity polarity;
    std::uint32_t byteAt() const { return Sb820PinRegister::byteAt(offset); }
};
constexpr Pin pins[] = {
    {"slotReset", Sb820::output, 0x03, Sb820::activeLo},
    {"fanBoost", Sb820::output, 0x05, Sb820::activeHi},
    {"cardPresent", Sb820::input, 0x08, Sb820::activeLo},
    {"overTemp", Sb820::input, 0x09, Sb820::activeHi},
};

std::string hex(unsigned int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// What the bits the library uses say: "drives high, input low".
std::string meaning(std::uint8_t value) {
    std::string text = value & Sb820PinRegister::outputOff     ? "output off"
                       : value & Sb820PinRegister::outputValue ? "drives high"
                                                               : "drives low";
    return text + (value & Sb820PinRegister::inputState ? ", input high" : ", input low");
}

void printPinTable(char const* title, WindowFile const& file) {
    std::cout << title << " (read from " << file.path() << ")\n"
              << "   gpo          byte   hex   binary     bits 7 (input), 6 (level), 5 (output off)\n";
    for (Pin const& pin : pins) {
        std::uint8_t value = file.byte(pin.byteAt());
        std::cout << "   " << padded(pin.name, 12) << ' ' << hex(pin.byteAt(), 3) << "  " << hex(value, 2) << "  "
                  << Sb820PinRegister::bitsText(value) << "  " << meaning(value) << '\n';
    }
}

void printPinByte(Pin const& pin, WindowFile const& file) {
    std::uint8_t value = file.byte(pin.byteAt());
    std::cout << "   " << padded(pin.name, 12) << " byte " << hex(pin.byteAt(), 3) << " = " << hex(value, 2) << "  "
              << Sb820PinRegister::bitsText(value) << "  " << meaning(value) << '\n';
}

// The library's trace lines, between the narration. doRead traces the raw
// byte as a character; bytes that would not print are shown as \xNN.
void printTrace(Kiv::TraceRecord const& record) {
    std::string text;
    for (unsigned char c : record.text) {
        if (c >= 0x20 && c < 0x7f)
            text += static_cast<char>(c);
        else
            text += "\\x" + hex(c, 2).substr(2);
    }
    std::cout << "   [Sb820Hw] " << text << '\n';
}

// Turns tracing on through the sink above for its lifetime (unless quiet),
// and back to the framework's default at the end.
class TraceOn {
public:
    explicit TraceOn(bool quiet) {
        Kiv::traceSinkIs(printTrace);
        Kiv::traceLevelIs("Sb820Hw", quiet ? 0 : 9);
    }
    ~TraceOn() {
        Kiv::traceLevelIs("Sb820Hw", 0);
        Kiv::traceSinkIs({});
    }
    TraceOn(TraceOn const&) = delete;
    TraceOn& operator=(TraceOn const&) = delete;
};

// Prints every announcement of one configuration as it happens, with what
// the configuration holds at that moment.
class Announcements : public Sb820Config::NotifieeConst {
public:
    explicit Announcements(char const* who = "observer") : who_(who) {}
    using Sb820Config::NotifieeConst::onGpo;
    using Sb820Config::NotifieeConst::onLedBlock;
    using Sb820Config::NotifieeConst::onTempSensor;

    void onHam() override {
        Kiv::Ptr<Fru::PciHam> ham = config().ham();
        if (!ham) return say("ham", "removed");
        say("ham " + ham->name().str(), std::to_string(ham->size()) + " bytes of " + ham->filename().str() +
                       ", PCI " + Inventory::valueToStrep(ham->address()).str() + ", id " +
                       Inventory::valueToStrep(ham->pciId()).str());
    }
    void onGpo(Kiv::Name const& name) override {
        Kiv::Ptr<Sb820::Sb820Gpo> gpo = config().gpo(name);
        if (!gpo) return say("gpo " + name.str(), "removed");
        say("gpo " + name.str(), Sb820::stringValue(gpo->direction()).str() + " " +
                                     Sb820::stringValue(gpo->polarity()).str() + ", control byte " +
                                     hex(Sb820PinRegister::byteAt(gpo->offset()), 3));
    }
    void onLedBlock(Kiv::Name const& name) override {
        Kiv::Ptr<Sb820::LedBlock> block = config().ledBlock(name);
        if (!block) return say("ledBlock " + name.str(), "removed");
        say("ledBlock " + name.str(), "red at " + hex(block->redOffset(), 2) + ", green at " +
                                          hex(block->greenOffset(), 2) + ", led " +
                                          (block->ledConfig() ? block->ledConfig()->name().str() : "-"));
    }
    void onTempSensor(Sb820::Sb820TempInput input) override {
        std::string what = "tempSensor " + Sb820::stringValue(input).str();
        Kiv::Ptr<Sb820::Sb820TempSensor> sensor = config().tempSensor(input);
        if (!sensor) return say(what, "removed");
        say(what, "sensor " + Hardware::valueToStrep(sensor->localId()).str() + " (system sensor " +
                      Hardware::valueToStrep(sensor->globalId()).str() + ")");
    }
    void onFanController() override {
        Kiv::Ptr<Sb820::FanController> fans = config().fanController();
        say("fanController", fans ? fans->name().str() : "removed");
    }
    void onOpMode() override { say("opMode", Sb820::stringValue(config().opMode()).str()); }
    void onConfigReady() override { say("configReady", config().configReady() ? "true" : "false"); }
    void onNotificationException(Kiv::AttributeId id) override {
        std::cout << "   [" << who_ << "] failed on attribute " << id << std::endl;
    }

private:
    Sb820Config const& config() const { return *static_cast<Sb820Config const*>(entityNotifier()); }
    void say(std::string const& what, std::string const& detail) const {
        // Flushed: a replica's lines share the standard output with its source's.
        // Names come from the peer: printed escaped, one announcement a line.
        std::cout << "   [" << who_ << "] " << Kiv::printableText(what) << ": " << Kiv::printableText(detail)
                  << std::endl;
    }
    char const* who_;
};

// Section 1: the configuration, with the window's bytes attached.
void configure(Sb820Config& config, std::string const& windowPath, bool narrate = true) {
    Kiv::Ptr<Fru::PciHam> window =
        config.hamIs("sb820", 0, windowSize, windowPath, "sb820", "/sys/bus/pci/devices/0000:00:14.0",
                     Inventory::PciAddress(0, 0, 0x14, 0), Inventory::PciId(0x1002, 0x4385), false);
    // Only the process that owns the hardware maps it, and then says it is there.
    Fru::FileHamImpl::attachedTo(*window);

    for (Pin const& pin : pins) config.gpoIs(pin.name, pin.direction, window, pin.offset, pin.polarity);

    using Hardware::Led::LedConfig;
    config.ledBlockIs("power", 0x40, 0x41, Kiv::Ptr<LedConfig>(new LedConfig("powerLed")));
    config.ledBlockIs("status", 0x42, 0x43, Kiv::Ptr<LedConfig>(new LedConfig("statusLed")));

    using Environment::Temperature::TempSensorConfig;
    using Environment::Temperature::TempSensorStatus;
    config.tempSensorIs(Hardware::SensorId(0), Hardware::SensorId(10),
                        Kiv::Ptr<TempSensorConfig>(new TempSensorConfig("chipTemp")),
                        Kiv::Ptr<TempSensorStatus>(new TempSensorStatus("chipTemp")), Sb820::tempInt);
    config.tempSensorIs(Hardware::SensorId(1), Hardware::SensorId(11),
                        Kiv::Ptr<TempSensorConfig>(new TempSensorConfig("cpuTemp")),
                        Kiv::Ptr<TempSensorStatus>(new TempSensorStatus("cpuTemp")), Sb820::temp0);

    config.fanControllerIs("fans")->hamIs(window);
    if (narrate)
        std::cout << "   fan controller " << config.fanController()->name() << " reaches its fans through window "
              << config.fanController()->ham()->name() << '\n';

    config.configReadyIs(true);
}

Kiv::Ptr<Fru::GpoImpl> driverOf(Sb820Config const& config, Pin const& pin) { return config.gpo(pin.name)->impl(); }

// Sections 2 to 4: the FRU layer's part, done by hand: drivers, outputs, inputs.
void makeDrivers(Sb820Config const& config, WindowFile const& file) {
    for (Pin const& pin : pins) {
        std::cout << "   " << pin.name << ".doMakeImpl()\n";
        config.gpo(pin.name)->doMakeImpl();
        printPinByte(pin, file);
    }
    // Each driver's reactor copied the window's hardwarePresent into it.
    std::cout << "   hardware present, as the drivers see it:";
    char const* separator = " ";
    for (Pin const& pin : pins) {
        std::cout << separator << pin.name << ' ' << (driverOf(config, pin)->hardwarePresent() ? "yes" : "no");
        separator = ", ";
    }
    std::cout << '\n';
}

void driveOutputs(Sb820Config const& config, WindowFile const& file) {
    for (Pin const& pin : pins) {
        if (pin.direction != Sb820::output) continue;
        Kiv::Ptr<Fru::GpoImpl> driver = driverOf(config, pin);
        std::cout << "   " << pin.name << ".doSet()  (" << Sb820::stringValue(pin.polarity) << ")\n";
        driver->doSet();
        printPinByte(pin, file);
        std::cout << "   " << pin.name << ".doClear()\n";
        driver->doClear();
        printPinByte(pin, file);
    }
}

// What the chip does on its own: the input state of each input pin.
void hardwareDrivesInputs(WindowFile& file, bool high) {
    std::cout << "   hardware: input pins " << (high ? "high" : "low") << " (bit 7 " << (high ? "set" : "cleared")
              << " in the file with pwrite)\n";
    for (Pin const& pin : pins) {
        if (pin.direction != Sb820::input) continue;
        std::uint8_t value = file.byte(pin.byteAt());
        file.byteIs(pin.byteAt(), Sb820PinRegister::withBit(value, Sb820PinRegister::inputState, high));
    }
}

void readInputs(Sb820Config const& config) {
    for (Pin const& pin : pins) {
        if (pin.direction != Sb820::input) continue;
        Kiv::Ptr<Fru::GpoImpl> driver = driverOf(config, pin);
        std::cout << "   " << pin.name << ".doRead()  (" << Sb820::stringValue(pin.polarity) << ")\n";
        driver->doRead();
        std::cout << "   " << padded(pin.name, 12) << " lastReadState " << (driver->lastReadState() ? "true" : "false")
                  << '\n';
    }
}

// The registered types, one line each, and with attributes their every
// attribute below.
void printTypes(bool attributes) {
    std::vector<Sb820::RegistryWalkType> const types = Sb820::registryWalk();
    std::cout << "types: " << types.size() << " registered\n";
    for (Sb820::RegistryWalkType const& type : types) {
        std::cout << "   " << type << '\n';
        if (attributes)
            for (Sb820::RegistryWalkAttribute const& attribute : type.attributes)
                std::cout << "      " << attribute << '\n';
    }
}

bool replicateToChild(std::string const& windowPath);

// Sections 0 to 5; false when the replica differed from its source.
bool walk(std::string const& windowPath, bool madeHere, bool quiet, bool types) {
    WindowFile file(windowPath, windowSize);
    std::cout << "libHwSb820 " << Sb820::libraryVersion() << '\n'
              << "window: " << windowPath << (madeHere ? " (a zeroed 4 KiB file made for this run)" : "") << '\n'
              << "trace: facility Sb820Hw " << (quiet ? "off (--quiet)" : "at level 9") << "\n";
    printTypes(types);
    std::cout << '\n';
    TraceOn trace(quiet);
    printPinTable("pin bytes before", file);

    Kiv::Ptr<Sb820Config> config = Sb820::sb820ConfigFactory("sb820");
    Kiv::Ptr<Announcements> observer(new Announcements);
    observer->notifierIs(config);
    observer->isRegisteredNotifieeIs(true);

    std::cout << "\n1. configuration " << config->name() << ", announced to its observer\n";
    configure(*config, windowPath);
    std::cout << "\n2. drivers: doMakeImpl sets bit 5 (output off) for inputs, clears it for outputs\n";
    makeDrivers(*config, file);
    std::cout << "\n3. outputs: doSet drives the active level, doClear the other one (bit 6)\n";
    driveOutputs(*config, file);
    std::cout << "\n4. inputs: doRead reports the active state from bit 7\n";
    hardwareDrivesInputs(file, false);
    readInputs(*config);
    hardwareDrivesInputs(file, true);
    readInputs(*config);

    std::cout << '\n';
    printPinTable("pin bytes after", file);

    std::cout << "\n5. the configuration, as any tool sees it through the generic interface\n";
    Sb820::genericDump(std::cout, config.ptr());

    observer->isRegisteredNotifieeIs(false);
    return replicateToChild(windowPath);
}

// ---- Replication: the configuration served, replicas in other processes

// The tree as a source and its replicas print it alike when they hold the
// same: the generic dump without object ids, members by key.
std::string treeDump(Sb820Config const& config) {
    std::ostringstream text;
    Sb820::genericDump(text, &config, Sb820::GenericDumpOptions::comparable());
    return text.str();
}

std::string indented(std::string const& text, char const* margin) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += margin + line + '\n';
    return out;
}

Sb820::ServiceAddress addressOf(std::string const& text) {
    try {
        return Sb820::ServiceAddress::parsed(text);
    } catch (Kiv::RangeException const& e) {
        throw UsageError(e.what());
    }
}

// The configuration of step 1, made afresh on a window file.
Kiv::Ptr<Sb820Config> servedConfig(std::string const& windowPath) {
    Kiv::Ptr<Sb820Config> config = Sb820::sb820ConfigFactory("sb820");
    configure(*config, windowPath, false);
    return config;
}

// --serve: the configuration served until SIGINT or SIGTERM; with changes,
// one change a second, round and round.
int serve(std::string const& at, std::optional<std::string> const& window, bool changes, bool writable) {
    Sb820::ServiceAddress const address = addressOf(at);
    std::optional<ScratchWindow> scratch;
    if (!window) scratch.emplace(windowSize);
    std::string const windowPath = window ? *window : scratch->path();
    WindowFile const file(windowPath, windowSize);   // refuses a window it cannot use, in one line
    Kiv::Ptr<Sb820Config> config = servedConfig(windowPath);
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    activity->stopOnSignals();
    Sb820::ConfigServer::Settings settings;
    settings.writable = writable;
    settings.log = [](std::string const& line) { std::cout << line << std::endl; };
    Kiv::Ptr<Sb820::ConfigServer> server = Sb820::ConfigServer::ConfigServerIs(activity, config, settings);
    server->listenIs(address);
    std::cout << "libHwSb820 " << Sb820::libraryVersion() << '\n'
              << "serving configuration " << config->name() << " on " << server->addresses().front().text()
              << (writable ? " (replicas may write)" : "") << " until SIGINT or SIGTERM\n"
              << "the configuration (generic dump, no object ids, members by key):\n"
              << treeDump(*config) << std::flush;

    struct Change {
        char const* what;
        std::function<void()> apply;
    };
    Kiv::Ptr<Fru::PciHam> const w = config->ham();
    std::vector<Change> const round = {
        {"opMode diagsMode", [&] { config->opModeIs(Sb820::diagsMode); }},
        {"gpo slotReset activeType activeInverted", [&] { config->gpo("slotReset")->activeTypeIs(Fru::activeInverted); }},
        {"gpoIs spare (output, offset 0x0c)", [&] { config->gpoIs("spare", Sb820::output, w, 0x0c, Sb820::activeHi); }},
        {"opMode normalMode", [&] { config->opModeIs(Sb820::normalMode); }},
        {"gpo slotReset activeType activeNormal", [&] { config->gpo("slotReset")->activeTypeIs(Fru::activeNormal); }},
        {"gpoDel spare", [&] { config->gpoDel("spare"); }},
    };
    unsigned made = 0;
    Kiv::Ptr<Kiv::Activity::Timer> tick;
    if (changes)
        tick = activity->repeatingTimerIs(1s, [&] {
            Change const& c = round[made % round.size()];
            c.apply();
            std::cout << "change " << ++made << ": " << c.what << std::endl;
        });
    activity->run();
    Sb820::ConfigServer::Counters const c = server->counters();
    server->close();
    // What its replicas hold if they are in sync: the same text.
    std::cout << "the configuration at the end:\n" << treeDump(*config) << "stopped: " << c.connections << " replicas served, " << c.disconnects << " disconnected, " << c.drops
              << " dropped, " << c.refusedPeers << " refused, " << c.refusedWrites << " records of replicas refused"
              << std::endl;
    return 0;
}

// Writes a dump to the descriptor the source reads: "<bytes>\n<text>".
void dumpWritten(int fd, std::string const& dump) {
    if (fd < 0) return;
    std::string const frame = std::to_string(dump.size()) + '\n' + dump;
    for (std::size_t done = 0; done < frame.size();) {
        ssize_t const n = ::write(fd, frame.data() + done, frame.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw systemError("write the dump to descriptor", std::to_string(fd));
        done += static_cast<std::size_t>(n);
    }
}

// --replica: connects, prints the configuration it receives, then each
// change as one line; reconnects when a connection in sync drops.
int replica(std::string const& at, bool retry, int dumpsTo) {
    Sb820::ServiceAddress const address = addressOf(at);
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    activity->stopOnSignals();
    Sb820::ReplicaClient::Settings settings;
    settings.keepTrying = retry;
    Kiv::Ptr<Sb820::ReplicaClient> client = Sb820::ReplicaClient::ReplicaClientIs(activity, address, settings);
    std::optional<std::string> failure;
    // Flushed: a replica's lines share the standard output with its source's.
    client->syncedReactorIs([&](Sb820Config& config, bool again) {
        std::string const dump = treeDump(config);
        std::cout << "   [replica] " << (again ? "resynchronised" : "received") << " the configuration:\n"
                  << indented(dump, "   [replica]    ") << std::flush;
        dumpWritten(dumpsTo, dump);
    });
    client->changeReactorIs([&](Kiv::Entity const& e, Kiv::AttributeId id, Kiv::GenericIf const* key) {
        std::cout << "   [replica] " << Sb820::changeText(e, id, key) << std::endl;
        dumpWritten(dumpsTo, treeDump(*client->config()));
    });
    client->lostReactorIs([&](std::string const& why, bool retrying) {
        if (retrying) {
            std::cout << "   [replica] " << why << "; trying again" << std::endl;
            return;
        }
        failure = why;
        activity->stop();
    });
    activity->run();
    client->close();
    if (failure) throw DemoError(*failure);
    if (client->config())
        std::cout << "   [replica] the configuration at the end:\n"
                  << indented(treeDump(*client->config()), "   [replica]    ") << std::flush;
    return 0;
}

// A fresh folder for the socket, removed with what is in it.
class ScratchSocket {
public:
    ScratchSocket() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sb820-demo.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw systemError("make a folder like", pattern);
        dir_ = pattern;
    }
    ~ScratchSocket() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    ScratchSocket(ScratchSocket const&) = delete;
    ScratchSocket& operator=(ScratchSocket const&) = delete;
    std::string path() const { return dir_ + "/sb820.sock"; }

private:
    std::string dir_;
};

// Section 6 of the argument-less run: the configuration of section 1
// served to a replica in a child process, changed step by step, with one
// server restart in between; the replica's generic dump is compared with the
// source's each time.
bool replicateToChild(std::string const& windowPath) {
    ScratchSocket socket;
    Sb820::ServiceAddress const address = Sb820::ServiceAddress::unixSocket(socket.path());
    // The configuration and the server are the loop's: made before it runs,
    // used through it, let go of once it has ended (the loop is destroyed
    // first, so that nothing of them is shared between the two threads).
    Kiv::Ptr<Sb820Config> const config = servedConfig(windowPath);
    Kiv::Ptr<Fru::PciHam> const window = config->ham();
    Kiv::Ptr<Sb820::ConfigServer> server;
    std::optional<LoopThread> running;
    running.emplace();
    LoopThread& loop = *running;
    std::mutex logged;
    std::vector<std::string> lines;   // the server's lines, printed by main
    Sb820::ConfigServer::Settings settings;
    settings.log = [&](std::string const& line) {
        std::lock_guard lock(logged);
        lines.push_back(line);
    };
    auto served = [&] {
        Kiv::Ptr<Sb820::ConfigServer> s = Sb820::ConfigServer::ConfigServerIs(loop.activity, config, settings);
        s->listenIs(address);
        return s;
    };
    server = loop.onLoop(served);
    auto serverLines = [&] {
        std::lock_guard lock(logged);
        for (std::string const& l : lines) std::cout << "   [server] " << l << '\n';
        lines.clear();
    };
    std::cout << "\n6. replication: the configuration of step 1, served to a replica in another process "
                 "(sb820-demo --replica "
              << address.text() << ")" << std::endl;
    ReplicaProcess child(address.text());
    bool equal = true;
    auto compared = [&] {
        std::string const ours = loop.onLoop([&] { return treeDump(*config); });
        bool const same = child.dumpSeen(ours, 10s);
        serverLines();
        if (same)
            std::cout << "   replica equals source (" << std::count(ours.begin(), ours.end(), '\n')
                      << " lines of dump)\n";
        else
            std::cout << "   replica DIFFERS from source\n   source:\n"
                      << indented(ours, "      ") << "   replica:\n"
                      << indented(child.lastDump(), "      ");
        std::cout.flush();   // before the replica prints again
        equal = equal && same;
    };
    compared();

    struct Change {
        char const* what;
        std::function<void()> apply;
    };
    std::vector<Change> const changes = {
        {"opMode diagsMode", [&] { config->opModeIs(Sb820::diagsMode); }},
        {"configReady false", [&] { config->configReadyIs(false); }},
        {"gpoIs spare (output, offset 0x0c)",
         [&] { config->gpoIs("spare", Sb820::output, window, 0x0c, Sb820::activeHi); }},
        {"ledBlockIs fault (a LED configuration of its own), ledBlockDel status",
         [&] {
             config->ledBlockIs("fault", 0x44, 0x45, Kiv::Ptr<Hardware::Led::LedConfig>(new Hardware::Led::LedConfig("faultLed")));
             config->ledBlockDel("status");
         }},
        {"gpoDel fanBoost", [&] { config->gpoDel("fanBoost"); }},
    };
    int step = 0;
    for (Change const& c : changes) {
        std::cout << "   step " << ++step << ": " << c.what << std::endl;
        loop.onLoop([&] { c.apply(); });
        compared();
    }

    std::cout << "   step " << ++step
              << ": the server stops; meanwhile gpoDel overTemp, ledBlockDel power, opMode normalMode, "
                 "configReady true; a new server on the same socket"
              << std::endl;
    loop.onLoop([&] {
        server->close();
        config->gpoDel("overTemp");
        config->ledBlockDel("power");
        config->opModeIs(Sb820::normalMode);
        config->configReadyIs(true);
    });
    server = loop.onLoop(served);
    compared();

    int const status = child.ended();
    loop.onLoop([&] { server->close(); });
    running.reset();
    serverLines();
    std::cout << "   the replica's dump " << (equal ? "equals" : "does NOT equal")
              << " the source's after every step; the replica ended with status " << status << '\n';
    return equal && status == 0;
}

// The status of a run that wrote its report: a report that did not reach
// standard output (a full disk, >/dev/full) is a failure.
int reported(int status) {
    std::cout.flush();
    if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::cerr << programName << ": cannot write the standard output\n";
    return 1;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Configures an SB820 on a file that stands for its PCI window, makes the GPO\n"
                 "drivers, drives the outputs and reads the inputs, printing what the library\n"
                 "announces and traces and the pin bytes before and after; then replicates the\n"
                 "configuration into a child process and compares the two after every change.\n\n"
                 "Without --window a zeroed 4 KiB file is made in a fresh temporary folder and\n"
                 "removed at the end. ADDRESS is a Unix-domain socket path (or unix:PATH) or\n"
                 "tcp:HOST:PORT.\n",
                 programName);
    app.set_version_flag("--version", std::string(programName) + " (libHwSb820) " + Sb820::libraryVersion(),
                         "Print the library's version and exit");
    app.footer("Exit status: 0 done, 1 failed, 2 bad usage.");
    std::optional<std::string> window, serveAt, replicaAt;
    bool quiet = false, types = false, changes = false, writable = false, retry = false;
    int dumpsTo = -1;
    app.add_option("--window", window,
                   "Use PATH as the window: an existing file of 4096 bytes or more (for example the chip's\n"
                   "resource file under /sys/bus/pci/devices/); its pin bytes are changed, the file is\n"
                   "never created or truncated")
        ->type_name("PATH");
    app.add_flag("--quiet", quiet, "Leave out the library's trace lines (facility Sb820Hw)");
    app.add_flag("--types", types, "List every registered attribute under its type");
    CLI::Option* serveOption =
        app.add_option("--serve", serveAt, "Serve the configuration on ADDRESS until interrupted")->type_name("ADDRESS");
    CLI::Option* replicaOption =
        app.add_option("--replica", replicaAt, "Connect to ADDRESS, print the configuration received and every change\n"
                                               "after; reconnect when the connection drops")
            ->type_name("ADDRESS")
            ->excludes(serveOption);
    app.add_flag("--changes", changes, "With --serve: change the configuration every second")->needs(serveOption);
    app.add_flag("--writable", writable, "With --serve: let replicas change the configuration")->needs(serveOption);
    app.add_flag("--retry", retry, "With --replica: keep trying when the first connection fails")->needs(replicaOption);
    app.add_option("--dumps-to", dumpsTo, "With --replica: write the tree's dump to descriptor FD after each change")
        ->type_name("FD")
        ->needs(replicaOption)
        ->group("");   // the demo's own step 6 uses it
    try {
        try {
            app.parse(argc, argv);
        } catch (CLI::CallForHelp const& e) {
            return reported(app.exit(e, std::cout, std::cerr));
        } catch (CLI::CallForVersion const& e) {
            return reported(app.exit(e, std::cout, std::cerr));
        } catch (CLI::ParseError const& e) {
            throw UsageError(e.what());
        }
        if (window && window->empty()) throw UsageError("--window needs a path");
        std::signal(SIGPIPE, SIG_IGN);   // a peer gone is seen on the socket, not as a signal
        if (serveAt) return reported(serve(*serveAt, window, changes, writable));
        if (replicaAt) return reported(replica(*replicaAt, retry, dumpsTo));
        bool equal = false;
        if (window) {
            equal = walk(*window, false, quiet, types);
        } else {
            ScratchWindow scratch(windowSize);
            equal = walk(scratch.path(), true, quiet, types);
        }
        // With the standard output gone the run fails for that alone (and the
        // replica, which writes there too, fails with it).
        std::cout.flush();
        if (!equal && std::cout) std::cerr << programName << ": the replica differs from its source\n";
        return reported(equal ? 0 : 1);
    } catch (UsageError const& e) {
        std::cerr << programName << ": " << oneLine(e.what()) << " (see --help)\n";
        return 2;
    } catch (std::exception const& e) {
        std::cout.flush();
        std::cerr << programName << ": " << oneLine(e.what()) << '\n';
        return 1;
    }
}
