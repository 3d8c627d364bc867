// ReplicaProcess: the demo program started again as a replica of the
// configuration served at an address ("sb820-demo --replica ADDRESS
// --dumps-to 3"). Its standard output and error are this process's, so its
// lines appear among ours (it flushes each); the dumps it writes to its
// descriptor 3 (the comparable generic dump after each sync and each change
// it hears) come back here through a pipe, so that a source can compare the
// replica's tree with its own.
//
//   ReplicaProcess child(address.text());
//   bool same = child.dumpSeen(ownDump, std::chrono::seconds(10));
//   int status = child.ended();   // SIGTERM, then its exit status
#pragma once

#include "WindowFile.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

class ReplicaProcess {
public:
    explicit ReplicaProcess(std::string const& address, std::string program = "/proc/self/exe") {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw systemError("make a pipe for", "the replica");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, fds[1], 3);   // dup2 clears close-on-exec
        std::string mode = "--replica", at = address, dumps = "--dumps-to", fd = "3";
        std::vector<char*> argv{program.data(), mode.data(), at.data(), dumps.data(), fd.data(), nullptr};
        int const e = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        dumps_ = fds[0];
        if (e != 0) {
            ::close(dumps_);
            errno = e;
            throw systemError("start the replica", program);
        }
    }
    ~ReplicaProcess() {
        ended();
        if (dumps_ >= 0) ::close(dumps_);
    }
    ReplicaProcess(ReplicaProcess const&) = delete;
    ReplicaProcess& operator=(ReplicaProcess const&) = delete;

    // Reads its dumps until one equals `expected` (true), or `limit` passes
    // or it ends (false). The last dump read is kept, so a replica that
    // already holds `expected` answers at once.
    bool dumpSeen(std::string const& expected, std::chrono::milliseconds limit) {
        auto const end = std::chrono::steady_clock::now() + limit;
        while (last_ != expected) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    std::string const& lastDump() const { return last_; }

    // Asks it to stop (SIGTERM) and waits: its exit status, -1 when a
    // signal ended it.
    int ended() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return status_;
    }

private:
    // Waits up to `ms` for more of its dumps; false at its end or the time's.
    // A dump is framed as "<bytes>\n<text>".
    bool read(int ms) {
        pollfd p{dumps_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char chunk[64 * 1024];
        ssize_t const n = ::read(dumps_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<std::size_t>(n));
        for (;;) {
            std::size_t const nl = buffer_.find('\n');
            if (nl == std::string::npos) break;
            std::size_t const size = std::stoul(buffer_.substr(0, nl));
            if (buffer_.size() < nl + 1 + size) break;
            last_ = buffer_.substr(nl + 1, size);
            buffer_.erase(0, nl + 1 + size);
        }
        return true;
    }

    pid_t pid_ = -1;
    int status_ = -1;
    int dumps_ = -1;
    std::string buffer_, last_;
};
