// An engine started as a child process with pipes on its standard input and output: lines
// are sent to it and read back with a timeout, and its exit status is collected. The
// process ignores SIGPIPE once an engine is started, so that an engine that dies cannot end
// the test run through a write into its closed pipe; a failed write is reported instead.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace referee {

// ---------------------------------------------------------------------------
// An engine process

class EngineProcess {
  public:
    EngineProcess() = default;
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Starts argv[0] (a path, or a name looked up in PATH) with the given arguments.
    bool start(const std::vector<std::string>& argv) {
        if (argv.empty()) return false;
        ::signal(SIGPIPE, SIG_IGN);
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only the two duplicated ends survive exec: every other pipe is close-on-exec,
            // so no engine holds the other's input open.
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (pid_ < 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return false;
        }
        in_ = toChild[1];
        out_ = fromChild[0];
        return true;
    }

    // Writes text to the engine's standard input; false when the engine no longer reads.
    bool send(const std::string& text) {
        if (in_ < 0) return false;
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Next line of output, without its line end. False at end of output or when nothing
    // complete arrives within timeoutMs.
    bool readLine(std::string& line, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            if (ended_) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (!fill(static_cast<int>(left.count()))) return false;
        }
    }

    // The next line that starts with prefix, after the prompt "> " that the first output
    // may follow; the lines before it are skipped. Empty when none comes within timeoutMs.
    std::string waitFor(const std::string& prefix, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readLine(line, static_cast<int>(left.count()))) return "";
            if (line.compare(0, 2, "> ") == 0) line = line.substr(2);
            if (line.compare(0, prefix.size(), prefix) == 0) return line;
        }
    }

    // Closes the engine's standard input: the engine sees the end of its input.
    void closeInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    // Reads the rest of the output and waits for the exit. Returns the exit status, or -1
    // when the engine was killed by a signal or had to be killed after timeoutMs.
    int finish(int timeoutMs) {
        closeInput();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!ended_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !fill(static_cast<int>(left.count()))) break;
        }
        if (pid_ <= 0) return status_;
        if (!ended_) ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        pid_ = -1;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }

    // Whether the engine's output has ended (it exited or closed its standard output).
    bool ended() const { return ended_; }
    // Everything the engine wrote so far, lines already read included.
    const std::string& transcript() const { return transcript_; }
    // Output not yet taken by readLine (after finish: the closing output).
    const std::string& pending() const { return pending_; }

  private:
    // Waits up to timeoutMs for output and appends it; false on timeout or end of output.
    bool fill(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
        transcript_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool ended_ = false;
    int status_ = -1;
    std::string pending_;
    std::string transcript_;
};

}  // namespace referee
