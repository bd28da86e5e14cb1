// The game record: the start position, the moves played since and the signature of every
// position, for take-backs and the repetition and draw rules of both front ends.
#include "../attacks/attacks.h"
#include "../movegen/movegen.h"
#include "frontend.h"

// Keeps a game as a start position plus a list of moves, and answers from it the questions about
// repetition, take-backs and draws. reset must come first; play then adds each move to the board
// and the record together, so the two stay in step. Entry i of signatures is the position after i
// moves, which makes signatures[count] the current one. The repetition count and the history
// handed to the search both begin at the last move that cannot be undone.
GameRecord game;

void GameRecord::reset(const Position& board) {
    writeFen(board, startFen);
    startSide = board.sideToMove;
    startFullmove = board.fullmoveNumber;
    count = 0;
    signatures[0] = board.hashKey;
}

void GameRecord::play(Position& board, Move m) {
    makeMove(board, unscored, m);
    board.sideToMove = static_cast<Side>(-board.sideToMove);
    if (count == MAX_GAME_PLIES) {
        // A record this long starts again from here; take-backs reach back to this point.
        const int fullmove = fullmoveNumber();
        reset(board);
        startFullmove = fullmove;
        return;
    }
    moves[count++] = m;
    signatures[count] = board.hashKey;
}

bool GameRecord::takeBack(Position& board, int plies) {
    if (plies < 0 || plies > count) return false;
    // The position is set up afresh and the moves that stay are played again.
    setupFromFen(board, startFen, board.chess960 ? FEN_CHESS960 : FEN_LENIENT);
    // Signatures up to the new count still hold, so the replay rebuilds only the board.
    count -= plies;
    for (int i = 0; i < count; ++i) {
        makeMove(board, unscored, moves[i]);
        board.sideToMove = static_cast<Side>(-board.sideToMove);
    }
    return true;
}

int GameRecord::fullmoveNumber() const {
    // With Black to move at 10, one move gives 10 + (1 + 1) / 2 = 11.
    return startFullmove + (count + (startSide == BLACK ? 1 : 0)) / 2;
}

int GameRecord::firstRepeatable() const {
    for (int i = count - 1; i >= 0; --i) {
        const Move m = moves[i];
        const bool castling =
            isChess960Castle(m) ||
            (moveBx(m) == KING && (moveY(m) - moveX(m) == 2 || moveX(m) - moveY(m) == 2));
        // No position before a pawn move, capture or castling can recur, so counting starts at the
        // one right after it.
        if (moveBx(m) == PAWN || moveBy(m) != 0 || castling) return i + 1;
    }
    return 0;
}

int GameRecord::occurrences() const {
    int n = 0;
    // The current position counts itself, so the result is at least 1.
    for (int i = firstRepeatable(); i <= count; ++i) n += signatures[i] == signatures[count];
    return n;
}

void GameRecord::setSearchHistory(SharedSearch& shared) const {
    int first = firstRepeatable();
    // Too long a history loses its oldest positions; the current one is never included.
    if (count - first > MAX_GAME_HISTORY) first = count - MAX_GAME_HISTORY;
    shared.gameHistoryLength = count - first;
    for (int i = first; i < count; ++i) shared.gameHistory[i - first] = signatures[i];
}

bool insufficientMaterial(const Position& board) {
    const Bitboard kings = board.pieces(WHITE, KING) | board.pieces(BLACK, KING);
    const Bitboard bishops = board.pieces(WHITE, BISHOP) | board.pieces(BLACK, BISHOP);
    const Bitboard knights = board.pieces(WHITE, KNIGHT) | board.pieces(BLACK, KNIGHT);
    const Bitboard others = board.occupied & ~kings;
    if (others == 0) return true;
    if (others == knights && popCount(knights) == 1) return true;
    constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ull;
    // Any number of bishops, of either side, draws while all stand on one colour.
    return others == bishops && ((bishops & DARK_SQUARES) == 0 || (bishops & ~DARK_SQUARES) == 0);
}

const char* drawByRule(const GameRecord& record, Position& board) {
    if (record.occurrences() >= 3) return "1/2-1/2 {Draw by repetition}";
    // 100 half-moves are fifty by each side; checkmate on the last one still wins.
    if (board.halfmoveClock >= 100 &&
        !(inCheck(board, board.sideToMove) && !hasLegalMove(board, board.sideToMove)))
        return "1/2-1/2 {Draw by fifty move rule}";
    if (insufficientMaterial(board)) return "1/2-1/2 {Insufficient material}";
    return nullptr;
}
