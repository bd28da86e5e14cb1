// An engine as a child process with pipes on its standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "tools/tools.h"

// Starts a program with fork and exec and exchanges lines with it under time limits. Output enters
// through fill, which appends it to pending_ and transcript_; readLine cuts lines from pending_,
// and waitFor builds on readLine. finish closes the input, drains the output and collects the
// child, then sets pid_ to -1. A child that was not collected that way is killed and reaped here,
// so no process or zombie outlives the object.
EngineProcess::~EngineProcess() {
    closeInput();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
}

bool EngineProcess::start(const std::vector<std::string>& argv, bool quiet) {
    if (argv.empty()) return false;
    ::signal(SIGPIPE, SIG_IGN);
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    const int devNull = quiet ? ::open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
    // execvp needs a null-terminated array. The pointers borrow the strings of argv, and the array
    // is built before the fork so that the child need not allocate memory.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    // A failed exec does not show in the result of start, which is still true: the child leaves
    // with 127, and finish returns that as its status.
    if (pid_ == 0) {
        // Only the duplicated ends survive exec: every other pipe is close-on-exec, so no
        // engine holds another's input open.
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        if (devNull >= 0) ::dup2(devNull, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // The parent must give up the child's ends. If it kept the write end of fromChild, reading
    // would never meet the end of the output.
    if (devNull >= 0) ::close(devNull);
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

bool EngineProcess::send(const std::string& text) {
    if (in_ < 0) return false;
    size_t done = 0;
    // A write may take only part of the text, so the loop continues from what was taken. With
    // SIGPIPE ignored, a child that has gone makes write fail and send return false instead of
    // ending this process.
    while (done < text.size()) {
        const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool EngineProcess::readLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is searched before ended_ and the deadline are looked at, so complete lines
        // already received are still handed out after the child has exited.
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending_.erase(0, end + 1);
            return true;
        }
        if (ended_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // One fill may bring half a line or several, hence the new search of the buffer after
        // each.
        if (!fill(static_cast<int>(left.count()))) return false;
    }
}

std::string EngineProcess::waitFor(const std::string& prefix, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The deadline covers the whole wait, so a stream of other lines cannot extend it. Lines
        // that do not match are consumed.
        if (left.count() <= 0 || !readLine(line, static_cast<int>(left.count()))) return "";
        // A prompt may stand before the answer on the same line: "> move e2e4" is matched and
        // returned as "move e2e4".
        if (line.compare(0, 2, "> ") == 0) line = line.substr(2);
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
}

void EngineProcess::closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

int EngineProcess::finish(int timeoutMs) {
    closeInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Draining comes before waiting: a child blocked on a full pipe could not exit. What is read
    // stays available in pending_ and transcript_.
    while (!ended_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(static_cast<int>(left.count()))) break;
    }
    // Nothing to collect, as after an earlier finish: the stored status is returned again.
    if (pid_ <= 0) return status_;
    // An engine that closed its output may still be running: it gets the rest of the time.
    for (;;) {
        // WNOHANG returns at once with 0 while the child runs, so the deadline can be checked
        // between short sleeps.
        const pid_t done = ::waitpid(pid_, &rawStatus_, WNOHANG);
        if (done == pid_) break;
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            killed_ = true;
            ::waitpid(pid_, &rawStatus_, 0);
            break;
        }
        ::usleep(2000);
    }
    pid_ = -1;
    // Only a normal exit gives its own code; a child ended by a signal or killed here gives -1.
    status_ = !killed_ && WIFEXITED(rawStatus_) ? WEXITSTATUS(rawStatus_) : -1;
    return status_;
}

std::string EngineProcess::exitText() const {
    if (killed_) return "killed after the timeout";
    if (WIFEXITED(rawStatus_)) return "exit status " + std::to_string(WEXITSTATUS(rawStatus_));
    if (WIFSIGNALED(rawStatus_)) {
        const int signal = WTERMSIG(rawStatus_);
        return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    }
    return "still running";
}

// Waits up to timeoutMs for output and appends it; false on timeout or end of output.
bool EngineProcess::fill(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    // A timeout leaves ended_ unset, so a later call can still read. A closed pipe counts as
    // ready, and the read below then returns 0, which marks the end.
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
