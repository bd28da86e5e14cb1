// A child process driven over pipes: lines to its standard input, lines from its standard
// output with a time limit, and its exit status. Standard error is shared with the caller,
// so that sanitizer reports of the child show in the caller's log.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class Process {
  public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        closeInput();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // Starts argv[0] with the given arguments. False when the pipes or the fork fail; a
    // program that cannot be run exits at once with status 127.
    bool start(const std::vector<std::string>& argv) {
        // Close-on-exec: a later child must not hold this one's pipe ends, or closing the
        // input would never reach it.
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0) return false;
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            close(toChild[0]);
            close(toChild[1]);
            return false;
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
            execv(args[0], args.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        return true;
    }

    // Sends one line; a child that has gone away is noticed by the next read.
    void writeLine(const std::string& line) {
        if (in_ < 0) return;
        if (trace()) std::fprintf(stderr, "[%d <] %s\n", static_cast<int>(pid_), line.c_str());
        const std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(in_, text.data() + done, text.size() - done);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    // The next line of output without its line end. False when the output has ended or
    // nothing came within timeoutMs (timedOut() tells which).
    bool readLine(std::string& line, int timeoutMs) {
        timedOut_ = false;
        const long deadline = nowMs() + timeoutMs;
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (trace())
                    std::fprintf(stderr, "[%d >] %s\n", static_cast<int>(pid_), line.c_str());
                return true;
            }
            if (out_ < 0) {
                if (buffer_.empty()) return false;
                line.swap(buffer_);
                buffer_.clear();
                return true;
            }
            const long left = deadline - nowMs();
            if (left <= 0) {
                timedOut_ = true;
                return false;
            }
            pollfd p = {out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) {
                close(out_);
                out_ = -1;
                continue;
            }
            buffer_.append(chunk, static_cast<size_t>(n));
            transcript_.append(chunk, static_cast<size_t>(n));
        }
    }

    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // The exit status; -1 when the child was ended by a signal, or did not end within
    // timeoutMs and was killed.
    int wait(int timeoutMs) {
        if (pid_ <= 0) return status_;
        const long deadline = nowMs() + timeoutMs;
        int raw = 0;
        for (;;) {
            const pid_t done = waitpid(pid_, &raw, WNOHANG);
            if (done == pid_) break;
            if (nowMs() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &raw, 0);
                raw = -1;
                break;
            }
            usleep(2000);
        }
        pid_ = -1;
        status_ = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }

    bool timedOut() const { return timedOut_; }
    // Everything the child wrote so far.
    const std::string& transcript() const { return transcript_; }

  private:
    // PROCESS_TRACE=1 in the environment logs every line on standard error.
    static bool trace() {
        static const bool on = std::getenv("PROCESS_TRACE") != nullptr;
        return on;
    }
    static long nowMs() {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int status_ = -1;
    bool timedOut_ = false;
    std::string buffer_;
    std::string transcript_;
};
