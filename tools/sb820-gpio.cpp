// sb820-gpio: reads, drives, lists and watches the SB820's GPIO pins from a
// shell, in the manner of libgpiod's gpioget, gpioset, gpioinfo and
// gpiomon, through the library's own pin drivers (Sb820WindowFile).
//
//   sb820-gpio get WINDOW OFFSET [--active-low]
//   sb820-gpio set WINDOW OFFSET 0|1 [--active-low]
//   sb820-gpio info WINDOW
//   sb820-gpio monitor WINDOW OFFSET... [--interval MS] [--active-low]
//
// Exit status: 0 done, 1 failed (standard output that could not be written
// included), 2 bad usage; every error is one line on standard error.
#include "ToolMain.h"
#include "UtcTimestamp.h"

#include <HwSb820>

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace Sb820 = Hardware::Sb820;
using Sb820::Sb820PinRegister;
using Sb820Tools::UsageError;

char const programName[] = "sb820-gpio";

// A failure about one pin: the pin's offset in front of the reason.
class PinError : public std::runtime_error {
public:
    PinError(std::uint32_t offset, std::exception const& cause)
        : std::runtime_error(Kiv::format("pin 0x%02x: %s", offset, cause.what()).str()) {}
};

std::string hex(unsigned int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// A pin offset as typed: decimal, or hexadecimal after 0x; 0x00..0xff.
std::uint32_t offsetOf(std::string const& text) {
    bool const isHex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    std::string const digits = isHex ? text.substr(2) : text;
    char const* allowed = isHex ? "0123456789abcdefABCDEF" : "0123456789";
    if (digits.empty() || digits.find_first_not_of(allowed) != std::string::npos)
        throw UsageError("offset '" + text + "' is not a number (decimal, or hexadecimal after 0x)");
    // More digits than a 64-bit number holds are outside the block all the same.
    unsigned long long const value = digits.size() > 16 ? ~0ULL : std::stoull(digits, nullptr, isHex ? 16 : 10);
    if (value >= Sb820PinRegister::blockSize)
        throw UsageError("offset " + text + " is outside the GPIO block (0x00..0xff)");
    return static_cast<std::uint32_t>(value);
}

Sb820::Polarity polarityOf(bool activeLow) { return activeLow ? Sb820::activeLo : Sb820::activeHi; }

char const* level(bool high) { return high ? "high" : "low"; }

// get: the pin made an input, read once; prints its active state.
void get(std::string const& window, std::uint32_t offset, bool activeLow) {
    Sb820::Sb820WindowFile chip(window);
    try {
        Kiv::Ptr<Sb820::Sb820GpoImpl> driver = chip.pinDriver(offset, Sb820::input, polarityOf(activeLow));
        driver->doRead();
        std::cout << (driver->lastReadState() ? "1" : "0") << '\n';
    } catch (Kiv::Exception const& e) {
        throw PinError(offset, e);
    }
}

// set: the pin made an output, driven to its active (1) or inactive (0) level.
void set(std::string const& window, std::uint32_t offset, bool active, bool activeLow) {
    Sb820::Sb820WindowFile chip(window);
    try {
        Kiv::Ptr<Sb820::Sb820GpoImpl> driver = chip.pinDriver(offset, Sb820::output, polarityOf(activeLow));
        if (active)
            driver->doSet();
        else
            driver->doClear();
    } catch (Kiv::Exception const& e) {
        throw PinError(offset, e);
    }
}

// info: every control byte of the block, decoded; writes nothing.
void info(std::string const& window) {
    Sb820::Sb820WindowFile chip(window);
    std::cout << "offset  byte   value  bits       direction  level  input\n";
    for (std::uint32_t offset = 0; offset < Sb820PinRegister::blockSize; ++offset) {
        Sb820PinRegister::Fields fields{};
        std::uint8_t byte = 0;
        try {
            byte = chip.pinByte(offset);
            fields = Sb820PinRegister::decoded(byte);
        } catch (Kiv::Exception const& e) {
            throw PinError(offset, e);
        }
        std::string direction = Sb820::stringValue(fields.direction).str();
        direction.resize(9, ' ');
        std::string driven = level(fields.levelHigh);
        driven.resize(4, ' ');
        std::cout << hex(offset, 2) << "    " << hex(Sb820PinRegister::byteAt(offset), 3) << "  " << hex(byte, 2)
                  << "   " << Sb820PinRegister::bitsText(byte) << "  " << direction << "  " << driven << "   " << level(fields.inputHigh)
                  << '\n';
    }
}

char const* kindText(Sb820::Sb820PinMonitor::Change::Kind kind) {
    switch (kind) {
    case Sb820::Sb820PinMonitor::Change::initial: return "initial";
    case Sb820::Sb820PinMonitor::Change::rising: return "rising";
    case Sb820::Sb820PinMonitor::Change::falling: return "falling";
    }
    return "?";
}

// monitor: the pins made inputs, read every interval on the activity's
// timer; one line per pin at the start and per change after, until SIGINT
// or SIGTERM, or until standard output cannot be written.
void monitor(std::string const& window, std::vector<std::uint32_t> const& offsets, unsigned int intervalMs,
             bool activeLow) {
    Kiv::Ptr<Kiv::Activity> activity = Kiv::Activity::ActivityIs();
    activity->stopOnSignals();
    Sb820::Sb820WindowFile chip(window);
    bool written = true;   // false: stop, main reports the failed output
    Sb820::Sb820PinMonitor watch(chip, offsets, polarityOf(activeLow), activity,
                                 std::chrono::milliseconds(intervalMs),
                                 [&](Sb820::Sb820PinMonitor::Change const& c) {
                                     // Flushed: a reader of a pipe sees each change as it comes.
                                     std::cout << Sb820Tools::utcTimestamp(c.at) << ' ' << hex(c.offset, 2) << ' '
                                               << (c.state ? '1' : '0') << ' ' << kindText(c.kind) << std::endl;
                                     if (!std::cout) {
                                         written = false;
                                         activity->stop();
                                     }
                                 });
    if (written) activity->run();
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Reads, drives, lists and watches the GPIO pins of an SB820 through its register\n"
                 "window, with the library's own pin drivers.\n\n"
                 "WINDOW is the chip's PCI resource file (/sys/bus/pci/devices/<address>/resource<N>,\n"
                 "root only) or any file of at least 512 bytes that stands for it. OFFSET is a pin,\n"
                 "0..255 or 0x00..0xff: its control byte is at 0x100 + OFFSET (bit 7 input, bit 6\n"
                 "level, bit 5 output off).\n",
                 programName);
    Sb820Tools::versionFlagIs(app, programName);
    app.require_subcommand(1);
    app.footer("Exit status: 0 done, 1 failed, 2 bad usage.");

    std::string window;
    std::string offsetText;
    std::vector<std::string> offsetTexts;
    std::string value;
    bool activeLow = false;
    unsigned int interval = 100;

    CLI::App* getCommand = app.add_subcommand(
        "get", "Make the pin an input and print its state: 1 when active, 0 when not (as gpioget)");
    getCommand->add_option("WINDOW", window, "The register window file")->required();
    getCommand->add_option("OFFSET", offsetText, "The pin")->required();
    getCommand->add_flag("-l,--active-low", activeLow, "The pin is active when low");

    CLI::App* setCommand = app.add_subcommand(
        "set", "Make the pin an output and drive it: 1 to its active level, 0 to the other (as gpioset)");
    setCommand->add_option("WINDOW", window, "The register window file")->required();
    setCommand->add_option("OFFSET", offsetText, "The pin")->required();
    setCommand->add_option("VALUE", value, "1 (active) or 0 (inactive)")->required();
    setCommand->add_flag("-l,--active-low", activeLow, "The pin is active when low");

    CLI::App* infoCommand = app.add_subcommand(
        "info", "List every pin's control byte (0x100..0x1ff) decoded, changing nothing (as gpioinfo)");
    infoCommand->add_option("WINDOW", window, "The register window file")->required();

    CLI::App* monitorCommand = app.add_subcommand(
        "monitor", "Make the pins inputs and print each change of their state with a timestamp, until "
                   "interrupted (as gpiomon)");
    monitorCommand->add_option("WINDOW", window, "The register window file")->required();
    monitorCommand->add_option("OFFSET", offsetTexts, "The pins")->required();
    monitorCommand->add_option("-i,--interval", interval, "How often the pins are read, in milliseconds")
        ->capture_default_str()
        ->check(CLI::Range(1u, 3600000u));
    monitorCommand->add_flag("-l,--active-low", activeLow, "The pins are active when low");

    return Sb820Tools::toolMain(programName, [&] {
        // CLI11 would only say that a command is missing.
        for (int i = 1; i < argc; ++i) {
            std::string const arg = argv[i];
            if (arg.starts_with("-")) continue;
            bool known = false;
            for (CLI::App const* command : {getCommand, setCommand, infoCommand, monitorCommand})
                known = known || command->get_name() == arg;
            if (!known)
                throw UsageError("unknown command '" + arg + "' (get, set, info or monitor)");
            break;
        }
        if (auto answered = Sb820Tools::parsed(app, argc, argv)) return *answered;

        if (getCommand->parsed()) {
            get(window, offsetOf(offsetText), activeLow);
        } else if (setCommand->parsed()) {
            std::uint32_t const offset = offsetOf(offsetText);
            if (value != "0" && value != "1") throw UsageError("value '" + value + "' is neither 0 nor 1");
            set(window, offset, value == "1", activeLow);
        } else if (infoCommand->parsed()) {
            info(window);
        } else {
            std::vector<std::uint32_t> offsets;
            for (std::string const& text : offsetTexts) offsets.push_back(offsetOf(text));
            monitor(window, offsets, interval, activeLow);
        }
        return 0;
    });
}
