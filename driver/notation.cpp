// Move notation: the short form of the thinking lines and the protocol engine's move lines.
// All read the move word alone, never the position.
#include <cstdlib>
#include <iostream>

#include "driver.h"

namespace {

// Letters by PieceType; "?" where a type has no letter in that role.
constexpr char moverLetters[8] = {'?', '\0', 'N', 'B', 'R', 'Q', 'K', '?'};
constexpr char promotionLetters[8] = {'\0', '?', 'N', 'B', 'R', 'Q', '?', '?'};

void printSquare(int s) {
    std::cout << static_cast<char>('a' + fileOf(s)) << static_cast<char>('1' + rankOf(s));
}

}  // namespace

void printMove(Move m) {
    if (m == 0) {
        std::cout << "null ";
        return;
    }
    const int from = moveX(m), to = moveY(m), mover = moveBx(m), captured = moveBy(m);
    const int promotion = movePromotion(m);
    if (isChess960Castle(m)) {
        // Castling reads as the king's move, as in standard chess: Kg1, Kc8.
        std::cout << "K";
        printSquare(castleKingTarget(rankOf(from), to < from));
        std::cout << " ";
        return;
    }
    if (moverLetters[mover]) std::cout << moverLetters[mover];
    if (captured != 0) {
        if (mover == PAWN) printSquare(from);
        std::cout << "x";
    }
    printSquare(to);
    // A pawn that changes file without capturing on its to-square took en passant.
    if (mover == PAWN && captured == 0 && (to - from) % 8 != 0) std::cout << "ep";
    if (promotion != 0) std::cout << promotionLetters[promotion];
    std::cout << " ";
}

void printCoordinateMove(Move m) {
    if (m == 0) {
        std::cout << "null move " << std::endl;
        std::exit(1);
    }
    printSquare(moveX(m));
    printSquare(moveY(m));
    const int promotion = movePromotion(m);
    if (promotion != 0) std::cout << promotionLetters[promotion];
}

void announceMove(Move m) {
    if (!xboardMode) {
        // The console's move line; its prefix is the same for every move.
        std::cout << "1. ... ";
        printCoordinateMove(m);
        std::cout << std::endl;
        return;
    }
    if (m == 0) printCoordinateMove(m);
    // xboard writes a Chess960 castle as O-O or O-O-O, as it sends them.
    if (isChess960Castle(m)) {
        std::cout << "move " << (moveY(m) > moveX(m) ? "O-O" : "O-O-O") << std::endl;
        return;
    }
    char text[COORDINATE_TEXT_SIZE];
    coordinateText(m, text);
    std::cout << "move " << text << std::endl;
}
