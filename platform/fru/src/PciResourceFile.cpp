/*
 * Turns the path of a PCI resource file into the device's address, folder and ids. The address
 * comes from the folder's name alone, and the ids are read from the files beside the resource
 * file, which is itself never opened. A path of the wrong form gives a default-constructed result.
 */
#include <Fru/PciResourceFile.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace Fru {
namespace {

// At least one digit must follow the prefix: "resource0" passes, "resource" and "resource0_wc" do
// not.
bool isResourceName(std::string const& name) {
    constexpr std::string_view prefix = "resource";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    return name.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// The range must lie inside the text, so callers check the size first.
bool isHex(std::string const& text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// "dddd:bb:dd.f", exactly as the kernel names the folders.
bool addressOf(std::string const& name, Inventory::PciAddress& address) {
    if (name.size() != 12 || name[4] != ':' || name[7] != ':' || name[10] != '.') return false;
    // With only hex digits left, std::stoul cannot throw or accept a sign, space or "0x".
    if (!isHex(name, 0, 4) || !isHex(name, 5, 2) || !isHex(name, 8, 2) || !isHex(name, 11, 1)) return false;
    unsigned long const domain = std::stoul(name.substr(0, 4), nullptr, 16);
    unsigned long const bus = std::stoul(name.substr(5, 2), nullptr, 16);
    unsigned long const device = std::stoul(name.substr(8, 2), nullptr, 16);
    unsigned long const function = std::stoul(name.substr(11, 1), nullptr, 16);
    // A device number has five bits and a function three.
    if (device > 0x1f || function > 7) return false;
    address = Inventory::PciAddress(static_cast<std::uint16_t>(domain), static_cast<std::uint8_t>(bus),
                                    static_cast<std::uint8_t>(device), static_cast<std::uint8_t>(function));
    return true;
}

// An id file holds "0x1002\n"; anything else counts as 0.
std::uint16_t idIn(std::filesystem::path const& file) {
    std::ifstream in(file);
    std::string text;
    // Extraction stops at the newline, leaving six characters; a file that cannot be opened also
    // ends here as 0.
    if (!(in >> text) || text.size() != 6 || text.compare(0, 2, "0x") != 0 || !isHex(text, 2, 4)) return 0;
    return static_cast<std::uint16_t>(std::stoul(text.substr(2), nullptr, 16));
}

} // namespace

PciResourceFile PciResourceFile::of(Kiv::String8 const& path) {
    std::filesystem::path const file(path.str());
    std::filesystem::path const dir = file.parent_path();
    PciResourceFile result;
    if (!isResourceName(file.filename().string()) || !addressOf(dir.filename().string(), result.address))
        return PciResourceFile{};
    result.deviceDir = dir.string();
    // An unreadable id does not reject the path; that id is just 0.
    result.pciId = Inventory::PciId(idIn(dir / "vendor"), idIn(dir / "device"));
    return result;
}

} // namespace Fru
