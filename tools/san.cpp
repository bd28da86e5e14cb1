// Standard algebraic notation both ways: the writer is the front ends' (frontend/san.cpp),
// the reader matches a move's text against the legal moves of the position.
#include <cstring>

#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "tools/tools.h"

namespace {

// Converts between a move and its algebraic text. Writing is handed to sanText. Reading takes the
// text apart into piece, target square, origin hints and promotion, then filters the legal moves
// of the position by them. Exactly one move must remain; otherwise sanToMove returns 0 and puts
// the reason in error.
int promotionType(char c) {
    switch (c) {
        case 'N':
        case 'n':
            return KNIGHT;
        case 'B':
        case 'b':
            return BISHOP;
        case 'R':
        case 'r':
            return ROOK;
        case 'Q':
        case 'q':
            return QUEEN;
        default:
            return 0;
    }
}

// Capitals only, unlike promotionType: a small 'b' at the start is the b-file of a pawn move such
// as "bxc3".
int pieceTypeOfLetter(char c) {
    switch (c) {
        case 'N':
            return KNIGHT;
        case 'B':
            return BISHOP;
        case 'R':
            return ROOK;
        case 'Q':
            return QUEEN;
        case 'K':
            return KING;
        default:
            return 0;
    }
}

bool isFileChar(char c) {
    return c >= 'a' && c <= 'h';
}
bool isRankChar(char c) {
    return c >= '1' && c <= '8';
}
}  // namespace

std::string squareText(int s) {
    std::string text;
    text += static_cast<char>('a' + fileOf(s));
    text += static_cast<char>('1' + rankOf(s));
    return text;
}

std::string moveToSan(Position& board, Side side, Move m) {
    char text[SAN_TEXT_SIZE];
    sanText(board, side, m, text);
    return text;
}

Move sanToMove(Position& board, Side side, const std::string& text, std::string& error) {
    std::string s = text;
    while (!s.empty() && std::strchr("+#!?", s.back())) s.pop_back();
    if (s.empty()) {
        error = "\"" + text + "\" is not a move";
        return 0;
    }
    LegalMoves legal;
    generateLegalMoves(board, side, legal);

    int piece = PAWN, to = -1, fromFile = -1, fromRank = -1, promotion = 0;
    bool captureMark = false;
    bool castling = false;
    if (s == "O-O" || s == "0-0" || s == "O-O-O" || s == "0-0-0") {
        // The castle's word, in Chess960 the king taking its own rook.
        castling = true;
        piece = KING;
        // Long castling is the five-character form. Its target and origin become filters like
        // those of any other move.
        const Move castle = castleMove(board, side, s.size() == 5);
        to = moveY(castle);
        fromFile = fileOf(moveX(castle));
        fromRank = rankOf(moveX(castle));
    } else {
        size_t i = 0;
        if (pieceTypeOfLetter(s[0])) piece = pieceTypeOfLetter(s[i++]);
        size_t end = s.size();
        // A promotion letter counts only right after a rank digit, with or without '='. In "e8=Q"
        // k steps back from 3 to 2, finds the '8' before it, and end becomes 2, which leaves "e8"
        // as the target.
        if (end > i && promotionType(s[end - 1])) {
            size_t k = end - 1;
            if (k > i && s[k - 1] == '=') --k;
            if (k > i && isRankChar(s[k - 1])) {
                promotion = promotionType(s[end - 1]);
                end = k;
            }
        }
        if (end < i + 2 || !isFileChar(s[end - 2]) || !isRankChar(s[end - 1])) {
            error = "\"" + text + "\" is not a move in algebraic notation";
            return 0;
        }
        // The target is always the last two characters left: "e4" gives 4 + 8 * 3 = 28.
        to = (s[end - 2] - 'a') + 8 * (s[end - 1] - '1');
        size_t j = i;
        const size_t middleEnd = end - 2;
        // Between piece and target may stand a file, a rank and a capture mark, in this order:
        // "Nbd7" sets the file, "R1e2" the rank, "Qh4xe1" all three.
        if (j < middleEnd && isFileChar(s[j])) fromFile = s[j++] - 'a';
        if (j < middleEnd && isRankChar(s[j])) fromRank = s[j++] - '1';
        if (j < middleEnd && (s[j] == 'x' || s[j] == ':')) {
            captureMark = true;
            ++j;
        }
        // Characters left over in the middle, or a promotion by a piece other than a pawn, make
        // the text invalid.
        if (j != middleEnd || (promotion && piece != PAWN)) {
            error = "\"" + text + "\" is not a move in algebraic notation";
            return 0;
        }
    }

    Move found = 0;
    int matches = 0;
    for (int k = 0; k < legal.count; ++k) {
        const Move m = legal.moves[k];
        if (moveBx(m) != piece || moveY(m) != to || movePromotion(m) != promotion) continue;
        if (fromFile >= 0 && fileOf(moveX(m)) != fromFile) continue;
        if (fromRank >= 0 && rankOf(moveX(m)) != fromRank) continue;
        // The mark is a demand in one direction only: with 'x' the move must capture, but a piece
        // move written without it may capture too.
        if (captureMark && !isCapture(m)) continue;
        // Keeps a plain king move and a castle apart when both have the same target.
        if (castling != isCastling(m)) continue;
        // A pawn named without its file only pushes: "d5" is never a capture.
        if (piece == PAWN && fromFile < 0 && isCapture(m)) continue;
        found = m;
        ++matches;
    }
    // Two matches mean the text lacks a file or rank to tell the pieces apart, and no choice is
    // made between them.
    if (matches == 1) return found;
    error = "\"" + text + (matches ? "\" is ambiguous" : "\" matches no legal move");
    return 0;
}
