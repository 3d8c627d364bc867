// ToolTest::Running: a built tool run as a user runs it, for the tools'
// tests: its standard output and error on pipes, read line by line as it
// writes them (waiting on the pipe, never sleeping), its exit status and
// what it wrote. The process is killed and reaped if a test leaves it
// running.
//
//   ToolTest::Running tool(SB820_INSPECT_PATH, {"--follow", path});
//   EXPECT_EQ(tool.line(), "...");          // waits for the line
//   EXPECT_EQ(tool.ended(SIGINT), 0);       // signalled, then its status
//   EXPECT_EQ(tool.err(), "");
#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <csignal>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ToolTest {

// How long a test waits for a tool before it gives up on it (it never
// takes this long unless it hangs).
constexpr int patienceMs = 30000;

inline std::string contents(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

inline std::vector<std::string> lines(std::string const& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

struct RunOptions {
    char const* stdoutPath = nullptr;   // standard output to this file instead of a pipe
    std::optional<uid_t> uid;            // run as this user (and gid), which needs root
    gid_t gid = 0;

    static RunOptions writingTo(char const* path) {
        RunOptions o;
        o.stdoutPath = path;
        return o;
    }
    static RunOptions asUser(uid_t uid, gid_t gid) {
        RunOptions o;
        o.uid = uid;
        o.gid = gid;
        return o;
    }
};

class Running {
public:
    Running(char const* program, std::vector<std::string> const& args, RunOptions options = {}) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<char*> argv{const_cast<char*>(program)};
        for (std::string const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (options.uid) {
            // posix_spawn cannot change the user; the child calls only
            // async-signal-safe functions before exec.
            pid_ = ::fork();
            if (pid_ == 0) {
                ::dup2(out[1], 1);
                ::dup2(err[1], 2);
                if (::setgid(options.gid) != 0 || ::setuid(*options.uid) != 0) ::_exit(126);
                ::execve(program, argv.data(), environ);
                ::_exit(127);
            }
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            if (options.stdoutPath)
                posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath, O_WRONLY, 0);
            else
                posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_adddup2(&actions, err[1], 2);
            if (::posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
            posix_spawn_file_actions_destroy(&actions);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
        if (pid_ < 0) throw std::runtime_error(std::string("cannot start ") + program);
    }
    ~Running() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(err_);
    }
    Running(Running const&) = delete;
    Running& operator=(Running const&) = delete;

    // The next line of standard output, without its newline; empty once the
    // output ends or the tool is silent for too long.
    std::string line() { return next(out_, pending_); }
    // The same for standard error.
    std::string errLine() { return next(err_, pendingErr_); }
    // Sends the signal (none: waits), then the exit status; -1 when the tool
    // did not exit by itself.
    int ended(int signal = 0) {
        if (signal) ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        out_text_ = pending_ + contents(out_);
        err_text_ = pendingErr_ + contents(err_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // What it wrote after the lines read, once it ended.
    std::string const& out() const { return out_text_; }
    std::string const& err() const { return err_text_; }

private:
    static std::string next(int fd, std::string& pending) {
        for (;;) {
            if (std::size_t nl = pending.find('\n'); nl != std::string::npos) {
                std::string text = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return text;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, patienceMs) != 1) return {};
            char buffer[4096];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return {};
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string pending_;
    std::string pendingErr_;
    std::string out_text_;
    std::string err_text_;
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the tool to its end.
inline Outcome run(char const* program, std::vector<std::string> const& args, RunOptions options = {}) {
    Running tool(program, args, options);
    int status = tool.ended();
    return {status, tool.out(), tool.err()};
}

} // namespace ToolTest
