// An in-memory file holding one fuzz input at a time, for the engine's readers: the input
// reader takes its descriptor, the EPD reader opens it by name. One file serves a whole run;
// each input empties and refills it, which costs no file system work.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "frontend/frontend.h"

class MemoryFile {
  public:
    explicit MemoryFile(const char* name) : fd(memfd_create(name, 0)) {}
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the contents with size bytes of data, read from the start; false when the
    // file could not be made or written.
    bool fill(const void* data, size_t size) {
        if (fd < 0 || ftruncate(fd, 0) != 0) return false;
        const char* bytes = static_cast<const char*>(data);
        for (size_t done = 0; done < size;) {
            const ssize_t n = pwrite(fd, bytes + done, size - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return lseek(fd, 0, SEEK_SET) == 0;
    }
    int descriptor() const { return fd; }
    // A name that opens the file afresh, at its start.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }

  private:
    int fd;
};

// Runs session with the engine's input reader reading lines, then gives the reader standard
// input back. False, without running session, when the lines could not be stored.
template <class Session>
bool withInputLines(const std::string& lines, Session session) {
    static MemoryFile file("fuzz_input");
    if (!file.fill(lines.data(), lines.size())) return false;
    input.attach(file.descriptor());
    session();
    input.attach(0);
    return true;
}
