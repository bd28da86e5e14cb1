// Endgame soak: won three-piece endings played out to mate by the engine against itself,
// both engines reading the Gaviota tables, through the protocol referee (tests/referee.h).
//
//   kestrava_tb_soak --engine PATH --tables DIR [--positions N] [--move-time SECONDS]
//                    [--seed S]
//
// For each won material (king and queen, king and rook, king and pawn against the bare
// king) and each colour of the stronger side, N positions (50 by default) are drawn from a
// seeded generator: the three pieces on random squares, white to move, legal, and won for
// the stronger side by the tables' own probe (drawn positions are drawn again). Each is
// played from "setboard" with "st" SECONDS a move (0.1 by default). Every game must end in
// the stronger side's mate before the fifty-move rule could draw it: the half-move clock,
// reset by the pawn's moves, below 100 in every position before the mate. Each material's
// line counts the games that took exactly the tables' distance (the quickest mate against
// the longest defence). The last line is the summary; the exit status is 1 when any game
// falls short, 77 (a skip for ctest) when there are no tables to read.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../referee.h"
#include "tablebases/tablebases.h"
#include "tables/tables.h"

namespace {

struct Options {
    std::string engine;
    std::string tables;
    int positions = 50;
    double moveSeconds = 0.1;
    unsigned seed = 20260104;
};

struct Material {
    const char* name;
    int piece;  // the stronger side's piece besides its king
};
const Material MATERIALS[] = {{"KQK", QUEEN}, {"KRK", ROOK}, {"KPK", PAWN}};

const char LETTERS[] = ".pnbrqk";

std::string fenOf(const int (&squares)[3], int piece, Side strong) {
    char board[64] = {};
    board[squares[0]] = strong == WHITE ? 'K' : 'k';
    board[squares[1]] =
        static_cast<char>(strong == WHITE ? LETTERS[piece] - 'a' + 'A' : LETTERS[piece]);
    board[squares[2]] = strong == WHITE ? 'k' : 'K';
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[rank * 8 + file];
            if (c == 0) {
                ++empty;
                continue;
            }
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    return fen + " w - - 0 1";
}

// A random position of the material, white to move, that the strict reading takes and the
// tables call won for strong; plies is the tables' distance to the mate.
std::string wonPosition(std::mt19937& random, int piece, Side strong, Position& board, int& plies) {
    for (;;) {
        int squares[3];
        for (int& s : squares) s = static_cast<int>(random() % 64);
        if (squares[0] == squares[1] || squares[0] == squares[2] || squares[1] == squares[2])
            continue;
        if (piece == PAWN && (rankOf(squares[1]) == 0 || rankOf(squares[1]) == 7)) continue;
        const std::string fen = fenOf(squares, piece, strong);
        if (!setupFromFen(board, fen.c_str(), FEN_STRICT)) continue;
        int result = TABLE_UNKNOWN;
        if (!probeDistanceToMate(board, WHITE, result, plies)) continue;
        if (result == (strong == WHITE ? TABLE_WIN : TABLE_LOSS)) return fen;
    }
}

// The highest half-move clock of the game's positions before its last: from 100 on, the
// fifty-move rule could have drawn the game before the mate.
int highestClock(const std::string& fen, const std::vector<std::string>& moves) {
    RulesGame rules;
    rules.setFen(fen);
    int highest = 0;
    for (const std::string& m : moves) {
        highest = std::max(highest, rules.board().halfmoveClock());
        rules.play(m);
    }
    return highest;
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--engine")
            options.engine = value;
        else if (flag == "--tables")
            options.tables = value;
        else if (flag == "--positions")
            options.positions = std::atoi(value);
        else if (flag == "--move-time")
            options.moveSeconds = std::atof(value);
        else if (flag == "--seed")
            options.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else
            return false;
    }
    return argc % 2 == 1 && !options.engine.empty() && !options.tables.empty() &&
           options.positions > 0 && options.moveSeconds > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --engine PATH --tables DIR [--positions N] [--move-time SECONDS]\n"
                     "       [--seed S]\n",
                     argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    initTables();
    const TablebaseSetting setting = setTablebases(options.tables, 8);
    if (setting.pieces < 3) {
        std::printf("tablebase soak: no three-piece tables in %s%s%s\n", options.tables.c_str(),
                    setting.problems.empty() ? "" : ": ",
                    setting.problems.empty() ? "" : setting.problems[0].c_str());
        return 77;
    }
    Position* board = new Position();
    std::mt19937 random(options.seed);
    char moveTime[32];
    std::snprintf(moveTime, sizeof moveTime, "st %g\n", options.moveSeconds);
    const referee::EngineSpec kestrava{{options.engine, "--tb", options.tables},
                                       std::string("xboard\nprotover 2\n") + moveTime};
    referee::GameOptions settings;
    settings.maxHalfMoves = 300;
    int games = 0, failures = 0;
    for (const Material& material : MATERIALS) {
        for (const Side strong : {WHITE, BLACK}) {
            const char* colour = strong == WHITE ? "white" : "black";
            int mated = 0, longest = 0, total = 0, inDistance = 0;
            for (int n = 0; n < options.positions; ++n) {
                int distance = 0;
                settings.fen = wonPosition(random, material.piece, strong, *board, distance);
                const referee::GameRecord record = referee::playGame(kestrava, kestrava, settings);
                ++games;
                const int plies = static_cast<int>(record.moves.size());
                const bool mates =
                    record.outcome ==
                    (strong == WHITE ? referee::Outcome::WhiteMates : referee::Outcome::BlackMates);
                const int clock = highestClock(settings.fen, record.moves);
                if (mates && clock < 100 && record.white.status == 0 && record.black.status == 0) {
                    ++mated;
                    longest = std::max(longest, plies);
                    total += plies;
                    inDistance += plies == distance;
                } else {
                    ++failures;
                    std::printf(
                        "%s, %s stronger, %s: not mated within the fifty-move rule "
                        "(clock %d)\n%s\n",
                        material.name, colour, settings.fen.c_str(), clock,
                        record.describe().c_str());
                }
            }
            std::printf(
                "%s, %s stronger: %d positions, %d mated, %.1f plies on average, %d at "
                "most, %d in the tables' distance\n",
                material.name, colour, options.positions, mated,
                mated > 0 ? double(total) / mated : 0.0, longest, inDistance);
        }
    }
    delete board;
    std::printf("tablebase soak summary (st %g, seed %u): games %d, not mated %d, %s\n",
                options.moveSeconds, options.seed, games, failures,
                failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
