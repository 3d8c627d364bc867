// The demo's own side of the register window: the file that stands for the
// SB820's PCI window, reached with ordinary file I/O (pread, pwrite) and not
// through the library's mapping of it. Reading it this way shows what
// really landed in the file; writing it plays the hardware.
//
//   ScratchWindow scratch(4096);          // <tmp>/sb820-demo.XXXXXX/resource0, zeroed
//   WindowFile file(scratch.path(), 4096);
//   file.byteIs(0x108, file.byte(0x108) | 0x80);
//
// Every failure is a DemoError whose text is one plain line.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

class DemoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "cannot <what> <path>: <the system's error text>", for the errno at hand.
inline DemoError systemError(std::string const& what, std::string const& path) {
    return DemoError("cannot " + what + " " + path + ": " + std::strerror(errno));
}

// A fresh folder made with mkdtemp (under $TMPDIR, else /tmp) holding one
// zeroed file of the window's size. Both are removed when it goes.
class ScratchWindow {
public:
    explicit ScratchWindow(std::uint32_t size) {
        std::string pattern = (std::filesystem::temp_directory_path() / "sb820-demo.XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) throw systemError("make a folder like", pattern);
        dir_ = name.data();
        path_ = dir_ + "/resource0";
        int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::ftruncate(fd, size) != 0) {
            DemoError error = systemError("make", path_);
            if (fd >= 0) ::close(fd);
            removeAll();
            throw error;
        }
        ::close(fd);
    }
    ~ScratchWindow() { removeAll(); }
    ScratchWindow(ScratchWindow const&) = delete;
    ScratchWindow& operator=(ScratchWindow const&) = delete;

    std::string const& path() const { return path_; }

private:
    void removeAll() {
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }

    std::string dir_;
    std::string path_;
};

// A window file that already exists, opened as it is for reading and
// writing: never created, never truncated. A missing file, one that is not a
// regular file (a device such as /dev/zero would not be the window; a PCI
// resource file is a regular one), and one shorter than the window are
// refused.
//
// The kernel serves a PCI memory resource file by mmap only: read and write
// answer EIO. For such a file the bytes are reached through a mapping of its
// own, still apart from the library's.
class WindowFile {
public:
    WindowFile(std::string path, std::uint32_t size) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) throw systemError("open", path_);
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            DemoError error = systemError("inspect", path_);
            ::close(fd_);
            throw error;
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd_);
            throw DemoError(path_ + " is not a regular file; the window is a plain or PCI resource file");
        }
        if (st.st_size < static_cast<off_t>(size)) {
            ::close(fd_);
            throw DemoError(path_ + " has " + std::to_string(st.st_size) + " bytes; the window needs " +
                            std::to_string(size));
        }
        std::uint8_t probe;
        if (::pread(fd_, &probe, 1, 0) < 0 && errno == EIO) {
            void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
            if (p == MAP_FAILED) {
                DemoError error = systemError("map", path_);
                ::close(fd_);
                throw error;
            }
            mapped_ = static_cast<std::uint8_t volatile*>(p);
            mappedSize_ = size;
        }
    }
    ~WindowFile() {
        if (mapped_) ::munmap(const_cast<std::uint8_t*>(mapped_), mappedSize_);
        ::close(fd_);
    }
    WindowFile(WindowFile const&) = delete;
    WindowFile& operator=(WindowFile const&) = delete;

    std::string const& path() const { return path_; }

    std::uint8_t byte(std::uint32_t offset) const {
        if (mapped_) return mapped_[within(offset)];
        std::uint8_t value = 0;
        ssize_t n = ::pread(fd_, &value, 1, offset);
        if (n == 0) throw DemoError("cannot read byte " + hex(offset) + " of " + path_ + ": the file ends before it");
        if (n != 1) throw systemError("read byte " + hex(offset) + " of", path_);
        return value;
    }
    void byteIs(std::uint32_t offset, std::uint8_t value) {
        if (mapped_) {
            mapped_[within(offset)] = value;
            return;
        }
        if (::pwrite(fd_, &value, 1, offset) != 1) throw systemError("write byte " + hex(offset) + " of", path_);
    }

private:
    std::uint32_t within(std::uint32_t offset) const {
        if (offset >= mappedSize_) throw DemoError("byte " + hex(offset) + " is outside the window of " + path_);
        return offset;
    }
    static std::string hex(std::uint32_t offset) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", offset);
        return text;
    }

    std::string path_;
    int fd_ = -1;
    std::uint8_t volatile* mapped_ = nullptr;   // only for a file that read refuses
    std::size_t mappedSize_ = 0;
};
