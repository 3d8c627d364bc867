// ReplicaProcess: the demo program started as a replica of the
// configuration served at an endpoint ("sb820-demo --replica SOCKET"); by
// default this same program, started again. Its
// standard output and error are this process's, so its lines appear among
// ours; it flushes each before it answers, which keeps the order.
//
//   ReplicaProcess child(endpoint.text());
//   ... serve, step ...
//   int status = child.waited();
#pragma once

#include "WindowFile.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

class ReplicaProcess {
public:
    explicit ReplicaProcess(std::string const& endpoint, std::string program = "/proc/self/exe") {
        std::string self = std::move(program), mode = "--replica", at = endpoint;
        std::vector<char*> argv{self.data(), mode.data(), at.data(), nullptr};
        if (int e = ::posix_spawn(&pid_, self.c_str(), nullptr, nullptr, argv.data(), environ); e != 0) {
            errno = e;
            throw systemError("start the replica", self);
        }
    }
    ~ReplicaProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            waited();
        }
    }
    ReplicaProcess(ReplicaProcess const&) = delete;
    ReplicaProcess& operator=(ReplicaProcess const&) = delete;

    // Its exit status (-1 when a signal ended it); waits for it to end.
    int waited() {
        if (pid_ <= 0) return status_;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }
    // True once it has ended (without waiting).
    bool hasEnded() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};
