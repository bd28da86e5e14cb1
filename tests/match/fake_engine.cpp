// A scripted engine for kestrava-match's tests: it speaks xboard or UCI, plays the first
// legal move of its rules board, and at its chosen move commits one fault.
//
//     fake_engine PROTOCOL MODE [MOVE]
//
// PROTOCOL is xboard or uci; MODE is good (no fault), illegal (plays a1a1, which no position
// allows), hang (stops answering), flag (answers 0.3 s after its clock has run out) or
// crash (dies of SIGSEGV). The fault comes at its MOVEth move (default 2). The settings it
// is sent (xboard's option and cores, UCI's setoption) are echoed on standard error.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/tools.h"

namespace {

const char startFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string mode;
int faultAt = 2;
int moved = 0;
long clockMs = 0;

void say(const std::string& line) {
    std::cout << line << std::endl;
}

void echoSetting(const std::string& command, const std::string& line) {
    if (command == "option" || command == "cores" || command == "setoption")
        std::cerr << line << std::endl;
}

// The engine's move: the first legal one, or the fault when its move has come.
std::string choose(const RulesBoard& board) {
    ++moved;
    if (moved == faultAt) {
        if (mode == "illegal") return "a1a1";
        if (mode == "hang") pause();
        if (mode == "crash") raise(SIGSEGV);
        if (mode == "flag") usleep(static_cast<useconds_t>((clockMs + 300) * 1000));
    }
    return board.legalMoves().front();
}

void xboard() {
    RulesBoard board;
    board.setFen(startFen);
    bool force = false;
    std::string line;
    auto reply = [&]() {
        const std::string m = choose(board);
        if (m != "a1a1") board.play(m);
        say("1 0 0 1 " + m);
        say("move " + m);
    };
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        echoSetting(command, line);
        if (command == "protover") {
            say("feature usermove=1 setboard=1 sigint=0 sigterm=0 myname=\"fake " + mode +
                "\" done=1");
        } else if (command == "new") {
            board.setFen(startFen);
            force = false;
        } else if (command == "force") {
            force = true;
        } else if (command == "setboard") {
            board.setFen(line.substr(9));
        } else if (command == "time") {
            words >> clockMs;
            clockMs *= 10;
        } else if (command == "go") {
            force = false;
            reply();
        } else if (command == "usermove") {
            std::string m;
            words >> m;
            board.play(m);
            if (!force) reply();
        } else if (command == "quit") {
            return;
        }
    }
}

void uci() {
    RulesBoard board;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        echoSetting(command, line);
        if (command == "uci") {
            say("id name fake " + mode);
            say("uciok");
        } else if (command == "isready") {
            say("readyok");
        } else if (command == "position") {
            std::string word;
            words >> word;
            if (word == "fen") {
                std::string fen, field;
                while (words >> field && field != "moves") fen += field + " ";
                board.setFen(fen);
            } else {
                board.setFen(startFen);
                words >> word;
            }
            while (words >> word) board.play(word);
        } else if (command == "go") {
            std::string key;
            long value;
            const char* mine = board.whiteToMove() ? "wtime" : "btime";
            while (words >> key >> value)
                if (key == mine) clockMs = value;
            const std::string m = choose(board);
            say("info depth 1 score cp 0 nodes 1 pv " + m);
            say("bestmove " + m);
        } else if (command == "quit") {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: fake_engine xboard|uci good|illegal|hang|flag|crash [MOVE]\n");
        return 2;
    }
    mode = argv[2];
    if (argc > 3) faultAt = std::atoi(argv[3]);
    if (std::string(argv[1]) == "uci")
        uci();
    else
        xboard();
    return 0;
}
