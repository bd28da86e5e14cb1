// The Gaviota probing library behind the unit's door: setting the tables up from the
// directories found, and the probes. Built without the library, there are never tables.
#include "files.h"
#include "tablebases.h"

#ifdef KESTRAVA_GAVIOTA
#include <gtb-probe.h>
#endif

namespace {

// The tables in use, as the last setting left them: written only between searches.
int piecesInUse = 0;

}  // namespace

int tablebasePieces() {
    return piecesInUse;
}

#ifdef KESTRAVA_GAVIOTA

namespace {

// The directory list the library was started with: it keeps reading it until tb_done.
const char** libraryPaths = nullptr;

// Share of the cache, in 128ths, that keeps blocks of the win-draw-loss tables: the search's
// probes are those, the root's distance-to-mate probes take the rest.
constexpr int WDL_CACHE_SHARE = 96;

// The position in the library's form: each side's squares and pieces, king first, each list
// ending in tb_NOSQUARE and tb_NOPIECE.
struct LibraryPosition {
    unsigned stm, epsq;
    unsigned whiteSquares[17], blackSquares[17];
    unsigned char whitePieces[17], blackPieces[17];
};

void fillSide(const Position& board, Side side, unsigned* squares, unsigned char* pieces) {
    static const unsigned char types[] = {tb_KING,   tb_QUEEN,  tb_ROOK,
                                          tb_BISHOP, tb_KNIGHT, tb_PAWN};
    static const int ours[] = {KING, QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
    int n = 0;
    for (int k = 0; k < 6; ++k)
        for (Bitboard b = board.pieces(side, ours[k]); b != 0 && n < 16;) {
            squares[n] = static_cast<unsigned>(popLowest(b));
            pieces[n++] = types[k];
        }
    squares[n] = tb_NOSQUARE;
    pieces[n] = tb_NOPIECE;
}

LibraryPosition libraryPosition(const Position& board, Side side) {
    LibraryPosition p;
    p.stm = side == WHITE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
    // The square counts only where a pawn stands ready to take on it.
    p.epsq = enPassantKey(board) != 0 ? unsigned(board.epSquare) : unsigned(tb_NOSQUARE);
    fillSide(board, WHITE, p.whiteSquares, p.whitePieces);
    fillSide(board, BLACK, p.blackSquares, p.blackPieces);
    return p;
}

// The library's answer (white mates, black mates, draw) for side to move.
int resultFor(unsigned info, Side side) {
    switch (info) {
        case tb_DRAW:
            return TABLE_DRAW;
        case tb_WMATE:
            return side == WHITE ? TABLE_WIN : TABLE_LOSS;
        case tb_BMATE:
            return side == BLACK ? TABLE_WIN : TABLE_LOSS;
        default:
            return TABLE_UNKNOWN;
    }
}

void closeLibrary() {
    if (tb_is_initialized()) {
        tbcache_done();
        tb_done();
    }
    if (libraryPaths != nullptr) libraryPaths = tbpaths_done(libraryPaths);
    piecesInUse = 0;
}

}  // namespace

bool tablebasesBuiltIn() {
    return true;
}

TablebaseSetting setTablebases(const std::string& paths, int cacheMb) {
    closeLibrary();
    TablebaseSetting setting = {0, 0, {}};
    if (paths.find_first_not_of(" \t;:") == std::string::npos) return setting;
    TableDirectories found = findTableDirectories(paths);
    setting.problems = found.problems;
    if (!found.directories.empty()) {
        libraryPaths = tbpaths_init();
        for (const std::string& d : found.directories)
            libraryPaths = tbpaths_add(libraryPaths, d.c_str());
        // Verbosity 0: the library writes nothing.
        tb_init(0, found.scheme, libraryPaths);
        const size_t bytes = static_cast<size_t>(cacheMb < 1 ? 1 : cacheMb) << 20;
        if (!tbcache_init(bytes, WDL_CACHE_SHARE)) {
            setting.problems.push_back("no memory for a table cache of " + std::to_string(cacheMb) +
                                       " MiB");
        } else {
            // Bit 0: a table of three pieces is there, bit 2 of four, bit 4 of five.
            const unsigned available = tb_availability();
            piecesInUse = available & 16 ? 5 : available & 4 ? 4 : available & 1 ? 3 : 0;
            if (piecesInUse == 0)
                setting.problems.push_back("the probing library reads none of the tables in " +
                                           paths);
        }
        if (piecesInUse == 0) closeLibrary();
    }
    setting.pieces = piecesInUse;
    setting.files = piecesInUse > 0 ? found.files : 0;
    if (piecesInUse == 0) {
        if (setting.problems.empty()) setting.problems.push_back("no tables in " + paths);
        setting.problems.back() += "; playing without tables";
    }
    return setting;
}

int probeWinDrawLoss(const Position& board, Side side, bool hard) {
    const LibraryPosition p = libraryPosition(board, side);
    unsigned info = tb_UNKNOWN;
    const int known = hard ? tb_probe_WDL_hard(p.stm, p.epsq, tb_NOCASTLE, p.whiteSquares,
                                               p.blackSquares, p.whitePieces, p.blackPieces, &info)
                           : tb_probe_WDL_soft(p.stm, p.epsq, tb_NOCASTLE, p.whiteSquares,
                                               p.blackSquares, p.whitePieces, p.blackPieces, &info);
    return known ? resultFor(info, side) : TABLE_UNKNOWN;
}

bool probeDistanceToMate(const Position& board, Side side, int& result, int& plies) {
    const LibraryPosition p = libraryPosition(board, side);
    unsigned info = tb_UNKNOWN, distance = 0;
    if (!tb_probe_hard(p.stm, p.epsq, tb_NOCASTLE, p.whiteSquares, p.blackSquares, p.whitePieces,
                       p.blackPieces, &info, &distance))
        return false;
    result = resultFor(info, side);
    plies = static_cast<int>(distance);
    return result != TABLE_UNKNOWN;
}

#else

bool tablebasesBuiltIn() {
    return false;
}

TablebaseSetting setTablebases(const std::string& paths, int) {
    TablebaseSetting setting = {0, 0, {}};
    if (paths.find_first_not_of(" \t;:") != std::string::npos)
        setting.problems.push_back(
            "this build reads no tables: it was built without the Gaviota probing library "
            "(libgaviotatb-dev); playing without tables");
    return setting;
}

int probeWinDrawLoss(const Position&, Side, bool) {
    return TABLE_UNKNOWN;
}

bool probeDistanceToMate(const Position&, Side, int&, int&) {
    return false;
}

#endif
