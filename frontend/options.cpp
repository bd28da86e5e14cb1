// The settings both front ends offer as options: the lines shown at once and the user's
// opening book.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

#include "frontend.h"

int multiPvLines = 1;
int64_t moveOverheadMs = DEFAULT_MOVE_OVERHEAD_MS;
bool chess960Game = false;

UserBook userBook = {OpeningBook(), false, false, "/usr/share/games/gnuchess/book.bin"};

namespace {

// Book moves vary from game to game: the generator starts from the clock and the system's
// random source.
std::mt19937& bookRandom() {
    static std::mt19937 generator(static_cast<uint32_t>(
        std::random_device()() ^ std::chrono::steady_clock::now().time_since_epoch().count()));
    return generator;
}

}  // namespace

bool setUserBook(bool enabled, const std::string& path, std::string& why) {
    if (path != userBook.path) userBook.loaded = false;
    userBook.enabled = enabled;
    userBook.path = path;
    if (!enabled || userBook.loaded) return true;
    if (!userBook.book.open(path.c_str())) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file) std::fclose(file);
        why = "opening book " + path +
              (file ? " is no Polyglot book (whole 16-byte entries sorted by key)"
                    : " cannot be read: " + std::string(std::strerror(errno))) +
              "; playing without a book";
        return false;
    }
    if (userBook.book.size() == 0) {
        why = "opening book " + path + " holds no moves; playing without a book";
        return false;
    }
    userBook.loaded = true;
    return true;
}

void setupGameStart(Position& board) {
    setupStartPosition(board);
    board.chess960 = chess960Game;
}

Move userBookMove(Position& board) {
    if (!userBook.enabled || !userBook.loaded) return 0;
    return userBook.book.pick(board, bookRandom()());
}

bool takeBookArgument(int& argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--book") != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "%s: --book needs a file\n", argv[0]);
            return false;
        }
        std::string why;
        if (!setUserBook(true, argv[++i], why))
            std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}
