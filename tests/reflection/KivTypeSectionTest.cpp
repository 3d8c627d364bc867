// The .kiv.type section, read out of the built shared library file.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Section {
    // Value-initialised, so a section that was not found comes back with an all-zero header and no
    // bytes.
    Elf64_Shdr header{};
    std::string bytes;
};

// The section named `name` of the ELF64 file at path; fails the test if absent.
Section readSection(char const* path, char const* name) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string const file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Section found;
    // Guards the copy of the ELF header below. A file that could not be opened reads as empty and
    // also ends here.
    if (file.size() < sizeof(Elf64_Ehdr)) {
        ADD_FAILURE() << path << " is not an ELF file";
        return found;
    }
    Elf64_Ehdr elf;
    // Copied into a real header object because the string's bytes carry no alignment guarantee for
    // the struct.
    std::memcpy(&elf, file.data(), sizeof elf);
    EXPECT_EQ(std::memcmp(elf.e_ident, ELFMAG, SELFMAG), 0);
    EXPECT_EQ(elf.e_ident[EI_CLASS], ELFCLASS64);
    std::vector<Elf64_Shdr> sections(elf.e_shnum);
    std::memcpy(sections.data(), file.data() + elf.e_shoff, elf.e_shnum * sizeof(Elf64_Shdr));
    // Section names are kept in a string table that is itself a section, found through e_shstrndx;
    // each header's sh_name is an offset into it.
    char const* names = file.data() + sections.at(elf.e_shstrndx).sh_offset;
    for (Elf64_Shdr const& s : sections) {
        if (std::strcmp(names + s.sh_name, name) != 0) continue;
        found.header = s;
        found.bytes = file.substr(s.sh_offset, s.sh_size);
        return found;
    }
    // A non-fatal failure, since the fatal gtest macros can only be used in functions that return
    // void.
    ADD_FAILURE() << "no section " << name << " in " << path;
    return found;
}

// One expected name and its byte offset from the start of the section.
struct Row {
    std::size_t offset;
    char const* name;
};

// Where each name lies; every byte not covered by a name and its NUL is zero.
constexpr Row layout[] = {
    {0x000, "Hardware::Sb820::Direction"},      {0x01B, "Hardware::Sb820::Polarity"},
    {0x035, "Hardware::Sb820::Sb820Gpo"},       {0x060, "Hardware::Sb820::GpoHamImplPresentReactor"},
    {0x08A, "Hardware::Sb820::Sb820GpoImpl"},   {0x0A8, "Hardware::Sb820::LedOffset"},
    {0x0C3, "Hardware::Sb820::LedBlock"},       {0x0E0, "Hardware::Sb820::FanController"},
    {0x100, "Hardware::Sb820::Sb820TempInput"}, {0x120, "Hardware::Sb820::Sb820TempSensor"},
    {0x160, "Hardware::Sb820::OperationalMode"}, {0x181, "Hardware::Sb820::Sb820Config"},
};

TEST(KivTypeSection, IsWritableAllocatedAlignedAndByteExact) {
    Section const s = readSection(HWSB820_LIBRARY_FILE, ".kiv.type");
    EXPECT_EQ(s.header.sh_type, SHT_PROGBITS);
    // Masked, so further flags on the section do not matter.
    EXPECT_EQ(s.header.sh_flags & (SHF_WRITE | SHF_ALLOC), SHF_WRITE | SHF_ALLOC);
    EXPECT_EQ(s.header.sh_addralign, 32u);
    // The last name starts at 0x181 = 385 and has 28 characters; with its NUL that makes 385 + 28
    // + 1 = 414.
    ASSERT_EQ(s.header.sh_size, 414u);

    std::string expected(414, '\0');
    // Each replace overwrites as many bytes as it inserts, so the length stays 414 and the gaps
    // stay zero. Sb820Gpo, for example, ends with its NUL at 0x4E, and 0x4F to 0x5F must be
    // padding.
    for (Row const& r : layout) expected.replace(r.offset, std::strlen(r.name), r.name);
    EXPECT_EQ(s.bytes, expected);
}

TEST(KivTypeSection, ReadsAsTheTwelveNamesInRegistrationOrder) {
    Section const s = readSection(HWSB820_LIBRARY_FILE, ".kiv.type");
    std::vector<std::string> names;
    std::string run;
    for (char c : s.bytes) {
        if (c != '\0') {
            run += c;
        } else if (!run.empty()) {
            // A name ends at its first NUL. Further NULs find run empty and add nothing, so
            // padding of any length yields no empty names.
            names.push_back(run);
            run.clear();
        }
    }
    // Takes in a last name that runs to the end of the section without a NUL.
    if (!run.empty()) names.push_back(run);
    std::vector<std::string> want;
    for (Row const& r : layout) want.emplace_back(r.name);
    EXPECT_EQ(names, want);
}

} // namespace
