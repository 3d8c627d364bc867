// What a window file's path says about the PCI function behind it.
#include <Fru/PciResourceFile.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// For a path that is no PCI resource, address stays default-constructed, and the test compares it
// in those cases too.
struct PathCase {
    char const* path;
    bool pci;
    Inventory::PciAddress address;
};

TEST(PciResourceFile, KnowsAResourceFileByItsNameAndItsFolder) {
    // The numbers in the folder name are hexadecimal: 0001:3a:1f.7 is domain 1, bus 0x3a, device
    // 0x1f, function 7. Both the folder and the file name must fit, so resource without a digit
    // and resource0_wc are turned down.
    PathCase const cases[] = {
        {"/sys/bus/pci/devices/0000:00:14.0/resource0", true, {0, 0, 0x14, 0}},
        {"/sys/devices/pci0000:00/0001:3a:1f.7/resource5", true, {1, 0x3a, 0x1f, 7}},
        {"/sys/bus/pci/devices/0000:00:14.0/resource", false, {}},
        {"/sys/bus/pci/devices/0000:00:14.0/resource0_wc", false, {}},
        {"/sys/bus/pci/devices/0000:00:14.0/config", false, {}},
        {"/sys/bus/pci/devices/0000:00:20.0/resource0", false, {}},   // device numbers end at 0x1f
        {"/sys/bus/pci/devices/0000:00:14.8/resource0", false, {}},   // function numbers at 7
        {"/sys/bus/pci/devices/00:14.0/resource0", false, {}},
        {"/tmp/window", false, {}},
        {"resource0", false, {}},
    };
    for (PathCase const& c : cases) {
        Fru::PciResourceFile const f = Fru::PciResourceFile::of(c.path);
        EXPECT_EQ(f.isPciResource(), c.pci) << c.path;
        EXPECT_EQ(f.address, c.address) << c.path;
        if (c.pci)
            EXPECT_EQ(f.deviceDir.str(), fs::path(c.path).parent_path().string()) << c.path;
        else
            EXPECT_EQ(f.deviceDir.str(), "") << c.path;
    }
}

TEST(PciResourceFile, ReadsTheIdsFromTheFunctionsFolder) {
    // The last folder must be named like a PCI address, or of() would not take the path for a
    // resource file. resource0 itself is not created here, so only the path's form counts.
    fs::path const dir = fs::path(testing::TempDir()) / "pci-resource-file" / "0000:00:14.0";
    fs::create_directories(dir);
    Fru::PciResourceFile f = Fru::PciResourceFile::of((dir / "resource0").string());
    EXPECT_EQ(f.pciId, Inventory::PciId(0, 0));   // no id files: 0

    std::ofstream(dir / "vendor") << "0x1002\n";
    std::ofstream(dir / "device") << "0x4385\n";
    // The ids are read when of() runs, so it has to be called again to see files written since.
    f = Fru::PciResourceFile::of((dir / "resource0").string());
    EXPECT_EQ(f.deviceDir.str(), dir.string());
    EXPECT_EQ(f.pciId, Inventory::PciId(0x1002, 0x4385));

    std::ofstream(dir / "device") << "4385\n";   // not the kernel's form
    // Without the 0x prefix the device id counts as 0, while the vendor id read from its own file
    // is kept.
    EXPECT_EQ(Fru::PciResourceFile::of((dir / "resource0").string()).pciId, Inventory::PciId(0x1002, 0));
    fs::remove_all(dir.parent_path());
}

} // namespace
