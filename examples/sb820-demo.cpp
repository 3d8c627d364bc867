// sb820-demo: the road from an SB820 configuration to its pins, on a file
// that stands for the chip's PCI register window.
//
//   sb820-demo [--window PATH] [--quiet] [--types]
//   sb820-demo --serve SOCKET | --replica SOCKET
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
//    drivers) over a Unix-domain socket to a replica that it starts as a
//    child process (this program with --replica), changes it step by step
//    (opMode, configReady, GPOs and LED blocks added and deleted), drops
//    the connection once and changes it again while the replica
//    reconnects; after each step the replica's generic dump (without
//    object ids, members by key) is compared with the source's, and the
//    run fails if one differs.
// The library's trace lines (facility Sb820Hw, level 9) appear between the
// narration unless --quiet is given. The pin bytes are shown before and
// after, read from the file itself.
//
// Without --window the file is a zeroed 4 KiB one in a fresh temporary
// folder, removed at the end. A path given is opened as it is, never created
// or truncated, so the same program can drive the chip's resource file on a
// machine that has one; it must be a regular file (a PCI resource file is
// one). Exit status: 0 done, 1 failed (standard output that could not be
// written included), 2 bad usage; every error is one line on standard error.
//
// --serve SOCKET keeps the configuration of step 1 and serves it on SOCKET
// (a Unix-domain socket path, or tcp:127.0.0.1:PORT) until SIGINT or
// SIGTERM. --replica SOCKET connects there, prints the configuration it
// receives with the generic dump and then every change as its observer sees it, and reconnects
// when the connection drops. A replica makes the window as configuration
// only: it never opens or maps the file named in a record.
#include "ConfigLink.h"
#include "ConfigSource.h"
#include "DemoEndpoint.h"
#include "ReplicaProcess.h"
#include "WindowFile.h"

#include <HwSb820>
#include <gpo/Sb820PinRegister.h>

#include <Environment/Temperature/TempSensorConfig.h>
#include <Environment/Temperature/TempSensorStatus.h>
#include <Fru/FileHamImpl.h>
#include <Fru/GpoImpl.h>
#include <Fru/PciHam.h>
#include <Hardware/Led/LedConfig.h>
#include <Hardware/SensorId.h>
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
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#include <vector>

namespace {

namespace Sb820 = Hardware::Sb820;

extern "C" void requestStop(int) { stopRequested = 1; }
using Sb820::Sb820Config;
using Sb820::Sb820PinRegister;

constexpr std::uint32_t windowSize = 4096;

char const usage[] =
    "usage: sb820-demo [--window PATH] [--quiet] [--types]\n"
    "       sb820-demo --serve SOCKET | --replica SOCKET\n"
    "\n"
    "Configures an SB820 on a file that stands for its PCI window, makes the\n"
    "GPO drivers, drives the outputs and reads the inputs, printing what the\n"
    "library announces and traces and the pin bytes before and after.\n"
    "\n"
    "  --window PATH  use PATH as the window: an existing file of 4096 bytes or\n"
    "                 more (for example the chip's resource file under\n"
    "                 /sys/bus/pci/devices/); its pin bytes are changed, the file\n"
    "                 is never created or truncated\n"
    "  --quiet        leave out the library's trace lines (facility Sb820Hw)\n"
    "  --types        list every registered attribute under its type\n"
    "  --help         print this and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Without --window a zeroed 4 KiB file is made in a fresh temporary folder\n"
    "and removed at the end. The run ends by replicating the configuration\n"
    "into a child process and comparing the two after every change.\n"
    "\n"
    "  --serve SOCKET    serve the configuration on SOCKET (a path, or\n"
    "                    tcp:127.0.0.1:PORT) until interrupted\n"
    "  --replica SOCKET  connect to SOCKET, print the configuration received\n"
    "                    and every change after; reconnect when it drops\n";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    std::optional<std::string> window;
    bool quiet = false;
    bool types = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> serve;
    std::optional<std::string> replica;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--types") {
            options.types = true;
        } else if (arg == "--window") {
            if (i + 1 == argc) throw UsageError("--window needs a path (see --help)");
            options.window = argv[++i];
        } else if (arg == "--serve" || arg == "--replica") {
            if (i + 1 == argc || !*argv[i + 1])
                throw UsageError(std::string(arg) + " needs a socket (see --help)");
            (arg == "--serve" ? options.serve : options.replica) = argv[++i];
        } else if (arg.starts_with("--window=")) {
            options.window = std::string(arg.substr(9));
        } else {
            throw UsageError("unknown argument '" + std::string(arg) + "' (see --help)");
        }
        if (options.window && options.window->empty()) throw UsageError("--window needs a path (see --help)");
    }
    if (options.serve && options.replica) throw UsageError("--serve and --replica exclude each other (see --help)");
    return options;
}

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

// "1010 0000": bit 7 first, a space between the nibbles.
std::string binary(std::uint8_t value) {
    std::string text;
    for (int bit = 7; bit >= 0; --bit) {
        text += (value >> bit) & 1 ? '1' : '0';
        if (bit == 4) text += ' ';
    }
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
                  << binary(value) << "  " << meaning(value) << '\n';
    }
}

void printPinByte(Pin const& pin, WindowFile const& file) {
    std::uint8_t value = file.byte(pin.byteAt());
    std::cout << "   " << padded(pin.name, 12) << " byte " << hex(pin.byteAt(), 3) << " = " << hex(value, 2) << "  "
              << binary(value) << "  " << meaning(value) << '\n';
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
        std::cout << "   [" << who_ << "] " << what << ": " << detail << std::endl;
    }
    char const* who_;
};

// Section 1: the configuration, with the window's bytes attached.
void configure(Sb820Config& config, std::string const& windowPath, bool narrate = true) {
    Kiv::Ptr<Fru::PciHam> window =
        config.hamIs("sb820", 0, windowSize, windowPath, "sb820", "/sys/bus/pci/devices/0000:00:14.0",
                     Inventory::PciAddress(0, 0, 0x14, 0), Inventory::PciId(0x1002, 0x4385), false);
    // Only the process that owns the hardware maps it, and then says it is there.
    Kiv::Ptr<Fru::HamImpl> bytes(new Fru::FileHamImpl(window->name(), window->filename(), window->size(),
                                                      window->offset()));
    window->hamImplIs(bytes);
    bytes->hardwarePresentIs(true);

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

// ---- Replication: a source serving its configuration, a replica in another process ----

DemoEndpoint endpointOf(std::string const& text) {
    try {
        return DemoEndpoint::parsed(text);
    } catch (std::invalid_argument const& e) {
        throw UsageError(e.what() + std::string(" (see --help)"));
    }
}


// --serve: the demo's configuration, kept and served until SIGINT or
// SIGTERM; each replica gets the whole tree and then step 0.
int serve(std::string const& at) {
    DemoEndpoint endpoint = endpointOf(at);
    ScratchWindow scratch(windowSize);
    Kiv::Ptr<Sb820Config> config = Sb820::sb820ConfigFactory("sb820");
    configure(*config, scratch.path(), false);
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    ConfigSource source(activity, endpoint, config);
    std::cout << "serving configuration " << config->name() << " on " << endpoint.text() << std::endl;
    unsigned greeted = 0;
    while (!stopRequested) {
        pumpUntil(*activity, [&] { return source.connections() != greeted; }, std::chrono::milliseconds(200));
        if (source.connections() != greeted && source.hasReplica()) {
            greeted = source.connections();
            std::cout << "replica " << greeted << " connected" << std::endl;
            source.stepped(0, "initial");
        }
    }
    std::cout << "stopped" << std::endl;
    return 0;
}

// --replica: connects, receives the whole configuration and prints it, then
// prints each change as its observer sees it. A dropped connection is made
// again and the configuration resynchronised into the same replica.
int replica(std::string const& at) {
    DemoEndpoint const endpoint = endpointOf(at);
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    Kiv::Ptr<Sb820Config> config;
    Kiv::Ptr<Announcements> observer(new Announcements("replica"));
    std::unique_ptr<ConfigLink> link;
    bool ended = false, synced = false;
    unsigned connections = 0;
    // The last time a synchronised connection was up: a source gone for
    // longer is given up.
    Clock::time_point heard = Clock::now();
    while (!ended && !stopRequested) {
        if (link && link->isOpen() && synced) heard = Clock::now();
        if (Clock::now() - heard > linkPatience)
            throw DemoError("the source at " + endpoint.text() + " has not been heard from for " +
                            std::to_string(linkPatience.count()) + " s");
        if (!link || !link->isOpen()) {
            if (link) {
                link.reset();
                std::cout << "   [replica] connection lost" << std::endl;
            }
            try {
                link = std::make_unique<ConfigLink>(endpoint.connection(activity));
            } catch (Kiv::Exception const&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            ++connections;
            synced = false;
            link->receive([&](Kiv::Name const& name) { return config && config->name() == name ? config : nullptr; },
                          [&](Kiv::Ptr<Sb820Config> const& c) {
                              if (c == config) return;
                              config = c;
                              observer->notifierIs(config);
                              observer->isRegisteredNotifieeIs(true);
                          });
            link->steps().stepReactorIs([&](int n, std::string const&) {
                heard = Clock::now();
                std::string const dump = config ? treeDump(*config) : std::string();
                if (!synced) {
                    std::cout << "   [replica] " << (connections == 1 ? "received" : "resynchronised")
                              << " the configuration:\n"
                              << indented(dump, "   [replica]    ") << std::flush;
                    synced = true;
                }
                link->steps().dumpIs(n, dump);
            });
            link->steps().endReactorIs([&] { ended = true; });
        }
        if (activity->poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (observer->notifier()) observer->isRegisteredNotifieeIs(false);
    link.reset();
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
        ::unlink(path().c_str());
        ::rmdir(dir_.c_str());
    }
    ScratchSocket(ScratchSocket const&) = delete;
    ScratchSocket& operator=(ScratchSocket const&) = delete;
    std::string path() const { return dir_ + "/sb820.sock"; }

private:
    std::string dir_;
};

// Section 6 of the argument-less run: the configuration of section 1 served
// to a replica in a child process, changed step by step, with one forced
// reconnection; the replica's generic dump is compared with the source's
// each time. It is made afresh, as --serve makes it: pin drivers belong to
// the process that drives the pins, and a replica has none to compare.
// From here the replica's observer tells the changes.
bool replicateToChild(std::string const& windowPath) {
    Kiv::Ptr<Sb820Config> const config = Sb820::sb820ConfigFactory("sb820");
    configure(*config, windowPath, false);
    ScratchSocket socket;
    DemoEndpoint endpoint = DemoEndpoint::parsed(socket.path());
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    ConfigSource source(activity, endpoint, config);
    std::cout << "\n6. replication: the configuration of step 1, served to a replica in another process "
                 "(sb820-demo --replica "
              << endpoint.text() << ")\n";
    std::cout.flush();
    ReplicaProcess child(endpoint.text());
    if (!pumpUntil(*activity, [&] { return source.hasReplica() || child.hasEnded(); }) || !source.hasReplica())
        throw DemoError("the replica did not connect");
    bool equal = source.stepped(0, "initial");

    Kiv::Ptr<Fru::PciHam> window = config->ham();
    struct Change {
        char const* what;
        std::function<void()> apply;
    };
    std::vector<Change> const changes = {
        {"opMode diagsMode", [&] { config->opModeIs(Sb820::diagsMode); }},
        {"configReady false", [&] { config->configReadyIs(false); }},
        {"gpoIs spare (output, offset 0x0c)",
         [&] { config->gpoIs("spare", Sb820::output, window, 0x0c, Sb820::activeHi); }},
        {"ledBlockIs fault, ledBlockDel status",
         [&] {
             config->ledBlockIs("fault", 0x44, 0x45, nullptr);
             config->ledBlockDel("status");
         }},
        {"gpoDel fanBoost", [&] { config->gpoDel("fanBoost"); }},
    };
    int step = 0;
    for (Change const& c : changes) {
        std::cout << "   step " << ++step << ": " << c.what << '\n';
        c.apply();
        equal = source.stepped(step, c.what) && equal;
    }

    std::cout << "   step " << ++step
              << ": the connection drops; meanwhile gpoDel overTemp, ledBlockDel power, opMode normalMode, "
                 "configReady true\n";
    unsigned const before = source.connections();
    std::cout.flush();
    source.dropReplica();
    config->gpoDel("overTemp");
    config->ledBlockDel("power");
    config->opModeIs(Sb820::normalMode);
    config->configReadyIs(true);
    if (!pumpUntil(*activity, [&] { return source.connections() != before && source.hasReplica(); }))
        throw DemoError("the replica did not reconnect");
    equal = source.stepped(step, "resync") && equal;

    source.endReplica();
    pumpUntil(*activity, [&] { return child.hasEnded(); });
    int const status = child.waited();
    std::cout << "   the replica's dump " << (equal ? "equals" : "does NOT equal")
              << " the source's after every step; the replica ended with status " << status << '\n';
    return equal && status == 0;
}

// The status of a run that wrote its report: a report that did not reach
// standard output (a full disk, >/dev/full) is a failure.
int reported(int status) {
    std::cout.flush();
    if (std::cout && std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::cerr << "sb820-demo: cannot write the standard output\n";
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    try {
        Options options = parse(argc, argv);
        if (options.help) {
            std::cout << usage;
            return reported(0);
        }
        if (options.version) {
            std::cout << "sb820-demo (libHwSb820) " << HWSB820_VERSION_STRING << '\n';
            return reported(0);
        }
        std::signal(SIGPIPE, SIG_IGN);   // a peer gone is seen on the socket, not as a signal
        std::signal(SIGINT, requestStop);
        std::signal(SIGTERM, requestStop);
        if (options.serve) return reported(serve(*options.serve));
        if (options.replica) return reported(replica(*options.replica));
        bool equal = false;
        if (options.window) {
            equal = walk(*options.window, false, options.quiet, options.types);
        } else {
            ScratchWindow scratch(windowSize);
            equal = walk(scratch.path(), true, options.quiet, options.types);
        }
        // With the standard output gone the run fails for that alone (and the
        // replica, which writes there too, fails with it).
        std::cout.flush();
        if (!equal && std::cout) std::cerr << "sb820-demo: the replica differs from its source\n";
        return reported(equal ? 0 : 1);
    } catch (UsageError const& e) {
        std::cerr << "sb820-demo: " << e.what() << '\n';
        return 2;
    } catch (std::exception const& e) {
        std::string text = e.what();
        for (char& c : text)
            if (c == '\n') c = ' ';
        std::cout.flush();
        std::cerr << "sb820-demo: " << text << '\n';
        return 1;
    }
}
