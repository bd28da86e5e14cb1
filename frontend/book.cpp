// Opening books in the Polyglot format: the book key of a position and the book's moves.
#include <algorithm>
#include <cstdio>

#include "frontend.h"

namespace {

// The kind of a PieceCode in the key table: black pawn 0, white pawn 1 ... white king 11.
int polyglotKind(int code) {
    return code > BLACK_OFFSET ? 2 * (code - BLACK_OFFSET - 1) : 2 * (code - 1) + 1;
}

uint64_t bigEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// The book move as the engine's Move for the side to move, 0 when it names no legal move.
Move bookMoveToMove(Position& board, uint16_t word) {
    const int to = word & 63, from = (word >> 6) & 63, promotion = (word >> 12) & 7;
    const Side side = board.sideToMove;
    int target = to;
    // Castling is written as the king taking its own rook.
    if (board.pieceTypeAt(from) == KING && (from == E1 || from == E8) &&
        board.pieceCodeAt(to) == board.pieceCodeAt(from) - KING + ROOK) {
        if (to == from + 3) target = from + 2;
        if (to == from - 4) target = from - 2;
    }
    const Move m = buildMove(board, from, target, side, promotion ? promotion + 1 : QUEEN);
    if (m == 0 || (promotion && movePromotion(m) != promotion + 1)) return 0;
    return validateMove(board, m, side) ? m : 0;
}

}  // namespace

uint64_t polyglotKey(const Position& board) {
    uint64_t key = 0;
    for (int s = 0; s < 64; ++s) {
        const int code = board.pieceCodeAt(s);
        if (code != 0) key ^= polyglotRandom[64 * polyglotKind(code) + s];
    }
    static const uint8_t rights[4] = {WHITE_KING_SIDE, WHITE_QUEEN_SIDE, BLACK_KING_SIDE,
                                      BLACK_QUEEN_SIDE};
    for (int i = 0; i < 4; ++i)
        if (board.castleFlags & rights[i]) key ^= polyglotRandom[768 + i];
    if (board.epSquare != 0) {
        const Side side = board.sideToMove;
        const int pawn = board.epSquare + (side == WHITE ? -8 : 8);  // the double-stepped pawn
        const Bitboard capturers = board.pieces(side, PAWN);
        const int file = fileOf(pawn);
        if ((file > 0 && testBit(capturers, pawn - 1)) ||
            (file < 7 && testBit(capturers, pawn + 1)))
            key ^= polyglotRandom[772 + fileOf(board.epSquare)];
    }
    if (board.sideToMove == WHITE) key ^= polyglotRandom[780];
    return key;
}

bool OpeningBook::open(const char* path) {
    keys.clear();
    bookMoves.clear();
    weights.clear();
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    unsigned char entry[16];
    size_t got;
    while ((got = std::fread(entry, 1, sizeof entry, file)) == sizeof entry) {
        keys.push_back(bigEndian(entry, 8));
        bookMoves.push_back(static_cast<uint16_t>(bigEndian(entry + 8, 2)));
        weights.push_back(static_cast<uint16_t>(bigEndian(entry + 10, 2)));
    }
    const bool whole = got == 0 && !std::ferror(file);
    std::fclose(file);
    // A book is looked up by halving: its keys must be in order.
    return whole && std::is_sorted(keys.begin(), keys.end());
}

std::vector<BookMove> OpeningBook::moves(Position& board) const {
    std::vector<BookMove> found;
    const uint64_t key = polyglotKey(board);
    for (auto at = std::lower_bound(keys.begin(), keys.end(), key); at != keys.end() && *at == key;
         ++at) {
        const size_t i = static_cast<size_t>(at - keys.begin());
        const Move m = bookMoveToMove(board, bookMoves[i]);
        if (m != 0) found.push_back({m, weights[i]});
    }
    return found;
}

Move OpeningBook::pick(Position& board, uint32_t random) const {
    const std::vector<BookMove> found = moves(board);
    uint64_t total = 0;
    for (const BookMove& b : found) total += static_cast<uint64_t>(b.weight);
    if (total == 0) return 0;
    uint64_t at = random % total;
    for (const BookMove& b : found) {
        if (at < static_cast<uint64_t>(b.weight)) return b.move;
        at -= static_cast<uint64_t>(b.weight);
    }
    return 0;
}
