// Standard algebraic notation of moves and lines, over the legal moves of the position.
// The writer keeps a move stack of its own, so that it can describe a search's line between
// two iterations without touching the root moves the search keeps on the Position's stack.
#include <cstdio>
#include <cstring>

#include "../attacks/attacks.h"
#include "../movegen/movegen.h"
#include "frontend.h"

namespace {

const char pieceLetters[] = " PNBRQK";

// One per thread: the match runner writes the moves of several games at once.
thread_local MoveList notationList;

void legalMoves(Position& board, Side side, LegalMoves& legal) {
    generateLegalMoves(board, side, legal, notationList);
}

void putSquare(char*& p, int s) {
    *p++ = static_cast<char>('a' + fileOf(s));
    *p++ = static_cast<char>('1' + rankOf(s));
}

// side's line from index i on: each legal move's SAN and a blank, then the rest of the line
// from the position after it. Stops at the first move that cannot be played.
int writeFrom(Position& board, Side side, const Move* line, int i, int length, std::FILE* out) {
    if (i == length) return 0;
    char text[SAN_TEXT_SIZE];
    if (!sanText(board, side, line[i], text)) return 0;
    std::fprintf(out, "%s ", text);
    StateSnapshot snapshot(board);
    snapshot.save();
    makeMove(board, unscored, line[i]);
    const int written = 1 + writeFrom(board, static_cast<Side>(-side), line, i + 1, length, out);
    snapshot.restore();
    unmakeMove(board, line[i]);
    return written;
}

}  // namespace

bool isCastling(Move m) {
    return isChess960Castle(m) || (moveBx(m) == KING && (moveX(m) == E1 || moveX(m) == E8) &&
                                   (moveY(m) - moveX(m) == 2 || moveX(m) - moveY(m) == 2));
}

bool isCapture(Move m) {
    return moveBy(m) != 0 || (moveBx(m) == PAWN && fileOf(moveX(m)) != fileOf(moveY(m)));
}

bool sanText(Position& board, Side side, Move m, char (&out)[SAN_TEXT_SIZE]) {
    LegalMoves legal;
    legalMoves(board, side, legal);
    if (m == 0 || !legal.contains(m)) {
        char coordinates[COORDINATE_TEXT_SIZE];
        coordinateText(m, coordinates);
        std::memcpy(out, coordinates, sizeof coordinates);
        return false;
    }

    const int from = moveX(m), to = moveY(m), piece = moveBx(m);
    char* p = out;
    if (isCastling(m)) {
        const char* castling = to > from ? "O-O" : "O-O-O";
        std::memcpy(p, castling, std::strlen(castling));
        p += std::strlen(castling);
    } else if (piece == PAWN) {
        // En passant reads as any pawn capture: the from-file, "x", the to-square.
        if (isCapture(m)) {
            *p++ = static_cast<char>('a' + fileOf(from));
            *p++ = 'x';
        }
        putSquare(p, to);
        if (movePromotion(m)) {
            *p++ = '=';
            *p++ = pieceLetters[movePromotion(m)];
        }
    } else {
        *p++ = pieceLetters[piece];
        // Name the from-file, else the from-rank, else both, when another piece of the same
        // kind reaches the same square.
        bool rival = false, sameFile = false, sameRank = false;
        for (int i = 0; i < legal.count; ++i) {
            const Move other = legal.moves[i];
            if (other == m || moveBx(other) != piece || moveY(other) != to) continue;
            rival = true;
            if (fileOf(moveX(other)) == fileOf(from)) sameFile = true;
            if (rankOf(moveX(other)) == rankOf(from)) sameRank = true;
        }
        if (rival) {
            if (!sameFile)
                *p++ = static_cast<char>('a' + fileOf(from));
            else if (!sameRank)
                *p++ = static_cast<char>('1' + rankOf(from));
            else
                putSquare(p, from);
        }
        if (isCapture(m)) *p++ = 'x';
        putSquare(p, to);
    }

    StateSnapshot snapshot(board);
    snapshot.save();
    makeMove(board, unscored, m);
    const Side opponent = static_cast<Side>(-side);
    if (inCheck(board, opponent)) {
        LegalMoves replies;
        legalMoves(board, opponent, replies);
        *p++ = replies.count ? '+' : '#';
    }
    snapshot.restore();
    unmakeMove(board, m);
    *p = '\0';
    return true;
}

int writeSanLine(Position& board, Side side, const Move* line, int length, std::FILE* out) {
    return writeFrom(board, side, line, 0, length, out);
}
