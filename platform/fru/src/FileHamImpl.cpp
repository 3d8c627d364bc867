#include <Fru/FileHamImpl.h>

#include "WindowFaultGuard.h"

#include <Kiv/Exception.h>
#include <Kiv/Format.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fru {
namespace {

[[noreturn]] void refuse(char const* what, Kiv::String8 const& path, int error) {
    throw Kiv::Exception(Kiv::format("cannot %s %s: %s", what, path.charPtr(), std::strerror(error)));
}

} // namespace

FileHamImpl::FileHamImpl(Kiv::Name name, Kiv::String8 path, std::uint32_t size, std::uint64_t fileOffset)
    : HamImpl(std::move(name), nullptr, 0), path_(std::move(path)), fileOffset_(fileOffset) {
    if (size == 0)
        Kiv::throwRangeException(Kiv::format("cannot map the empty window '%s' of %s", this->name().charPtr(),
                                             path_.charPtr()));
    int fd = ::open(path_.charPtr(), O_RDWR | O_CLOEXEC);
    if (fd < 0) refuse("open", path_, errno);

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int error = errno;
        ::close(fd);
        refuse("inspect", path_, error);
    }
    // A window is a regular file: a plain one, or a PCI resource file (sysfs
    // gives those the resource's length). Anything else would be mapped as
    // something other than the window (/dev/zero maps as fresh memory).
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Kiv::Exception(Kiv::format("cannot map %s: it is not a regular file", path_.charPtr()));
    }
    std::uint64_t const end = fileOffset + size;
    if (static_cast<std::uint64_t>(st.st_size) < end) {
        ::close(fd);
        throw Kiv::Exception(Kiv::format("cannot map %s: it has %lld bytes, fewer than the %u bytes of window "
                                         "'%s' at offset %llu",
                                         path_.charPtr(), static_cast<long long>(st.st_size), size,
                                         this->name().charPtr(), static_cast<unsigned long long>(fileOffset)));
    }

    // mmap wants a page-aligned file offset: map from the page holding the
    // first byte and serve from inside it.
    std::uint64_t const page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    std::uint64_t const alignedOffset = fileOffset - fileOffset % page;
    std::size_t const lead = static_cast<std::size_t>(fileOffset - alignedOffset);
    std::size_t const length = lead + size;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(alignedOffset));
    int const error = errno;
    ::close(fd);   // the mapping keeps the file
    if (p == MAP_FAILED) refuse("map", path_, error);

    mapping_ = p;
    mappingSize_ = length;
    guard_ = WindowFaultGuard::mappingIs(p, length);
    storageIs(static_cast<std::uint8_t volatile*>(p) + lead, size);
}

Kiv::Ptr<FileHamImpl> FileHamImpl::attachedTo(Ham& window) {
    Kiv::Ptr<FileHamImpl> bytes(new FileHamImpl(window.name(), window.filename(), window.size(), window.offset()));
    window.hamImplIs(bytes);
    bytes->hardwarePresentIs(true);
    return bytes;
}

FileHamImpl::~FileHamImpl() {
    if (!mapping_) return;
    WindowFaultGuard::mappingGone(guard_);
    ::munmap(mapping_, mappingSize_);
}

bool FileHamImpl::bytesTaken() const { return WindowFaultGuard::mappingLost(guard_); }

Kiv::String8 FileHamImpl::lossCause() const {
    return Kiv::format("its file %s no longer holds the window's bytes (truncated while mapped)", path_.charPtr());
}

} // namespace Fru
