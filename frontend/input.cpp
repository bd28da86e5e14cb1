// The input reader: the engine's one reader of its input. Lines wait in a fixed buffer, in
// the order they came, until the interpreter takes them; a search may look at them meanwhile
// without taking them, and reads only what has already arrived.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "frontend.h"

InputReader input;

void InputReader::attach(int descriptor) {
    fd = descriptor;
    begin = end = scanned = 0;
    atEnd = false;
}

int InputReader::pieceAt(int from, int limit) const {
    if (limit > BUFFER_SIZE) limit = BUFFER_SIZE;
    const int available = end - from;
    const int scan = available < limit ? available : limit;
    for (int i = 0; i < scan; ++i)
        if (buffer[from + i] == '\n') return i + 1;
    if (available >= limit) return limit;
    // At the end of the input the last characters are a line without its line end.
    return atEnd ? available : 0;
}

bool InputReader::hasLine() const {
    return pieceAt(begin, LINE_PIECE) > 0;
}

void InputReader::readMore(bool wait) {
    if (atEnd) return;
    if (!wait) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return;
    }
    // Lines already taken make room at the front.
    if (begin > 0) {
        std::memmove(buffer, buffer + begin, static_cast<size_t>(end - begin));
        end -= begin;
        scanned -= begin;
        begin = 0;
    }
    // A full buffer holds many complete lines: nothing is read until some are taken.
    if (end == static_cast<int>(sizeof buffer)) return;
    for (;;) {
        const ssize_t n = ::read(fd, buffer + end, sizeof buffer - static_cast<size_t>(end));
        if (n > 0) {
            end += static_cast<int>(n);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        atEnd = true;
        return;
    }
}

void InputReader::poll() {
    readMore(false);
}

bool InputReader::wait() {
    const int waiting = end - begin;
    readMore(true);
    return end - begin > waiting;
}

bool InputReader::take(char* line, int limit) {
    int length;
    while ((length = pieceAt(begin, limit)) == 0) {
        if (atEnd) return false;
        readMore(true);
    }
    std::memcpy(line, buffer + begin, static_cast<size_t>(length));
    line[length] = '\0';
    begin += length;
    if (scanned < begin) scanned = begin;
    return true;
}

bool InputReader::peek(char* line, int limit) {
    if (scanned < begin) scanned = begin;
    const int length = pieceAt(scanned, limit);
    if (length == 0) return false;
    std::memcpy(line, buffer + scanned, static_cast<size_t>(length));
    line[length] = '\0';
    scanned += length;
    return true;
}
