/*
 * Serves a block of register bytes from memory or a temporary file and gives tests a second way to
 * reach the same bytes. Code under test goes through impl_, attached to ham_, which is either the
 * backing implementation itself or a Recorder in front of it. byte() and byteIs() go straight to
 * the storage or the file, so they never show up among the recorded accesses. The constructor
 * creates the file and the destructor removes it.
 */
#include "support/SimulatedChip.h"

#include <Fru/FileHamImpl.h>
#include <Fru/MemoryHamImpl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {
namespace {

[[noreturn]] void failed(char const* what, std::string const& path) {
    throw std::runtime_error(std::string("simulated chip: cannot ") + what + " " + path + ": " +
                             std::strerror(errno));
}

// An empty TMPDIR counts as unset; otherwise the file would be created in the root directory.
std::string temporaryDirectory() {
    char const* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

} // namespace

// Forwards to the backing implementation and records each access.
class SimulatedChip::Recorder final : public Fru::HamImpl {
public:
    // The base class is initialised before inner_, so inner still holds its object when the name
    // and size are read from it.
    explicit Recorder(Kiv::Ptr<Fru::HamImpl> inner)
        : HamImpl(inner->name(), nullptr, inner->size()), inner_(std::move(inner)) {}

    // Mutable because read8Indirect() is const and still has to record.
    mutable std::vector<HamAccess> accesses_;

protected:
    // Its bytes are not addressable, so every access comes here.
    void read8Indirect(std::uint32_t offset, std::uint8_t& value) const override {
        // The inner access comes first: value is filled in by then, and an access that throws is
        // not recorded.
        inner_->read8(offset, value);
        accesses_.push_back({HamAccess::read, offset, value});
    }
    void write8Indirect(std::uint32_t offset, std::uint8_t value) override {
        inner_->write8(offset, value);
        accesses_.push_back({HamAccess::write, offset, value});
    }

private:
    Kiv::Ptr<Fru::HamImpl> inner_;
};

// Recorded is memory backing plus a recorder; there is no window kind for a recorded file.
SimulatedChip::SimulatedChip(WindowKind kind, std::uint32_t bytes, Kiv::Name name)
    : SimulatedChip(kind == WindowKind::file ? Backing::file : Backing::memory,
                    kind == WindowKind::recorded ? Access::recorded : Access::direct, std::move(name), bytes) {}

SimulatedChip::SimulatedChip(Backing backing, Access access, Kiv::Name name, std::uint32_t bytes)
    : backing_(backing), bytes_(bytes) {
    if (backing == Backing::memory) {
        backingImpl_ = Kiv::Ptr<Fru::HamImpl>(new Fru::MemoryHamImpl(name, bytes));
    } else {
        std::string pattern = temporaryDirectory() + "/hwsb820-chip-XXXXXX";
        // mkstemp replaces the Xs in place, so pattern holds the real file name afterwards.
        fd_ = ::mkstemp(pattern.data());
        if (fd_ < 0) failed("create", pattern);
        path_ = pattern;
        // Growing the new, empty file fills it with zeros, which gives the chip its initial
        // contents.
        if (::ftruncate(fd_, bytes) != 0) {
            ::close(fd_);
            ::unlink(path_.c_str());
            failed("size", path_);
        }
        // The destructor does not run for an object whose constructor throws, so the descriptor
        // and the file are released here.
        try {
            backingImpl_ = Kiv::Ptr<Fru::HamImpl>(new Fru::FileHamImpl(name, path_, bytes));
        } catch (...) {
            ::close(fd_);
            ::unlink(path_.c_str());
            throw;
        }
    }
    if (access == Access::recorded) {
        recorder_ = Kiv::Ptr<Recorder>(new Recorder(backingImpl_));
        impl_ = recorder_;
    } else {
        impl_ = backingImpl_;
    }
    ham_ = Kiv::Ptr<Fru::PciHam>(new Fru::PciHam(name, 0, bytes, path_, name, "", {}, {}, false));
    ham_->hamImplIs(impl_);
}

SimulatedChip::~SimulatedChip() {
    // fd_ stays -1 for a memory chip, which has no file to remove.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

std::uint8_t SimulatedChip::byte(std::uint32_t offset) const {
    // Valid offsets run from 0 to bytes_ - 1: with 4096 bytes, 4095 is the last.
    if (offset >= bytes_) throw std::out_of_range("simulated chip: byte outside the chip");
    if (backing_ == Backing::memory) return backingImpl_->bytes()[offset];
    std::uint8_t value = 0;
    if (::pread(fd_, &value, 1, offset) != 1) failed("read", path_);
    return value;
}

void SimulatedChip::byteIs(std::uint32_t offset, std::uint8_t value) {
    if (offset >= bytes_) throw std::out_of_range("simulated chip: byte outside the chip");
    if (backing_ == Backing::memory) {
        backingImpl_->bytes()[offset] = value;
        return;
    }
    if (::pwrite(fd_, &value, 1, offset) != 1) failed("write", path_);
}

std::vector<HamAccess> const& SimulatedChip::accesses() const {
    static std::vector<HamAccess> const none;
    // The result is a reference, so a chip without a recorder needs an empty vector that outlives
    // the call. With a recorder it is the live list, which grows with later accesses.
    return recorder_ ? recorder_->accesses_ : none;
}

void SimulatedChip::accessesClear() {
    if (recorder_) recorder_->accesses_.clear();
}

// A read of 0x40 at offset 0x105 prints as "read8(0x105) = 0x40". Without the cast to unsigned the
// byte would print as a character.
void PrintTo(HamAccess const& access, std::ostream* os) {
    *os << (access.kind == HamAccess::read ? "read8(" : "write8(") << "0x" << std::hex << access.offset << ") = 0x"
        << unsigned(access.value) << std::dec;
}

char const* backingName(SimulatedChip::Backing backing) {
    return backing == SimulatedChip::Backing::memory ? "memory" : "file";
}

void PrintTo(SimulatedChip::Backing backing, std::ostream* os) { *os << backingName(backing); }

char const* windowKindName(WindowKind kind) {
    switch (kind) {
    case WindowKind::memory: return "memory";
    case WindowKind::file: return "file";
    case WindowKind::recorded: return "recorded";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

void PrintTo(WindowKind kind, std::ostream* os) { *os << windowKindName(kind); }

void PrintTo(SimulatedChip::Access access, std::ostream* os) {
    *os << (access == SimulatedChip::Access::direct ? "direct" : "recorded");
}

} // namespace TestSupport
