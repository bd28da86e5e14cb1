// A referee for games between two engine processes that speak the xboard protocol.
//
// The referee starts both engines with pipes on their standard input and output, sends each
// its set-up commands, tells the white engine to move, and from then on feeds every move one
// engine announces to the other as a coordinate move (lower case, e7e8q). It keeps its own
// board, written here from the rules of chess and sharing no code with the engine, so that it
// can judge every announced move (legal or not), see mate and stalemate, and compare the
// diagram an engine shows on "display" with the true position after each of its moves.
// A game ends on the board (mate, stalemate), at the move limit, or on a fault (an illegal
// move, a board that differs, an engine that stops answering); then both engines' input is
// closed and their closing output (result line, statistics) and exit status are collected.
//
// Usage:
//     referee::EngineSpec kestrava{{KESTRAVA_BINARY}, "xboard\nprotover 2\nsd 3\n"};
//     referee::GameOptions options;          // initial position, 200 half-moves at most
//     referee::GameRecord game = referee::playGame(kestrava, kestrava, options);
//     EXPECT_EQ(game.outcome, referee::Outcome::WhiteMates) << game.describe();
//
// EngineSpec says how to drive one engine: its argv, the lines sent at start, the lines that
// make it play white from the position on the board, whether it understands "display" with
// this engine family's diagram, and the prefixes of its move lines. The defaults fit
// Kestrava; another xboard engine needs its own, Fairy-Max for example
//     referee::EngineSpec{{"fairymax"}, "xboard\nprotover 2\nnew\nsd 3\n", "go\n", false,
//                         {"move "}}
// An engine that claims a result instead of moving (Fairy-Max knows repetitions and the
// fifty-move rule, Kestrava does not) ends the game as Outcome::Claimed; an engine that does
// not exit when its input ends is killed after GameOptions::endTimeoutMs.
//
// The referee ignores SIGPIPE for the whole process, so that an engine that dies cannot end
// the test run through a write into its closed pipe; a failed write is reported instead.
// playGame returns only when both engines have exited (or been killed after the timeout).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace referee {

// ---------------------------------------------------------------------------
// An engine process

class EngineProcess {
  public:
    EngineProcess() = default;
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Starts argv[0] (a path, or a name looked up in PATH) with the given arguments.
    bool start(const std::vector<std::string>& argv) {
        if (argv.empty()) return false;
        ::signal(SIGPIPE, SIG_IGN);
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0) return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only the two duplicated ends survive exec: every other pipe is close-on-exec,
            // so no engine holds the other's input open.
            ::dup2(toChild[0], 0);
            ::dup2(fromChild[1], 1);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (pid_ < 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return false;
        }
        in_ = toChild[1];
        out_ = fromChild[0];
        return true;
    }

    // Writes text to the engine's standard input; false when the engine no longer reads.
    bool send(const std::string& text) {
        if (in_ < 0) return false;
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Next line of output, without its line end. False at end of output or when nothing
    // complete arrives within timeoutMs.
    bool readLine(std::string& line, int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return true;
            }
            if (ended_) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (!fill(static_cast<int>(left.count()))) return false;
        }
    }

    // Closes the engine's standard input: the engine sees the end of its input.
    void closeInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    // Reads the rest of the output and waits for the exit. Returns the exit status, or -1
    // when the engine was killed by a signal or had to be killed after timeoutMs.
    int finish(int timeoutMs) {
        closeInput();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!ended_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !fill(static_cast<int>(left.count()))) break;
        }
        if (pid_ <= 0) return status_;
        if (!ended_) ::kill(pid_, SIGKILL);
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        pid_ = -1;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }

    // Whether the engine's output has ended (it exited or closed its standard output).
    bool ended() const { return ended_; }
    // Everything the engine wrote so far, lines already read included.
    const std::string& transcript() const { return transcript_; }
    // Output not yet taken by readLine (after finish: the closing output).
    const std::string& pending() const { return pending_; }

  private:
    // Waits up to timeoutMs for output and appends it; false on timeout or end of output.
    bool fill(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        const int ready = ::poll(&p, 1, timeoutMs);
        if (ready <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
        transcript_.append(buffer, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool ended_ = false;
    int status_ = -1;
    std::string pending_;
    std::string transcript_;
};

// ---------------------------------------------------------------------------
// The referee's own board: placement, side to move, castling rights, en passant.

class Position {
  public:
    // Placement and side to move of a FEN text. Castling rights come from the placement (a
    // king on its home square and a rook in the corner), as the engine's "setboard" takes
    // them; the en-passant field is not read. False for a placement that is not 64 squares.
    bool setFen(const std::string& fen) {
        std::fill(board_, board_ + 64, '.');
        int rank = 7, file = 0;
        size_t i = 0;
        for (; i < fen.size() && fen[i] != ' '; ++i) {
            const char c = fen[i];
            if (c == '/') {
                if (file != 8) return false;
                --rank;
                file = 0;
            } else if (c >= '1' && c <= '8') {
                file += c - '0';
            } else if (std::strchr("PNBRQKpnbrqk", c) && file < 8 && rank >= 0) {
                board_[8 * rank + file++] = c;
            } else {
                return false;
            }
            if (file > 8) return false;
        }
        if (rank != 0 || file != 8) return false;
        whiteToMove_ = !(i + 1 < fen.size() && fen[i + 1] == 'b');
        rights_[0] = board_[4] == 'K' && board_[7] == 'R';
        rights_[1] = board_[4] == 'K' && board_[0] == 'R';
        rights_[2] = board_[60] == 'k' && board_[63] == 'r';
        rights_[3] = board_[60] == 'k' && board_[56] == 'r';
        ep_ = -1;
        return true;
    }

    bool whiteToMove() const { return whiteToMove_; }

    // Every legal move in coordinate form, promotions with a lower-case letter.
    std::vector<std::string> legalMoves() const {
        std::vector<std::string> moves;
        for (const std::string& m : pseudoMoves()) {
            Position next = *this;
            next.apply(m);
            if (!next.attacked(next.kingSquare(whiteToMove_), !whiteToMove_)) moves.push_back(m);
        }
        return moves;
    }

    bool inCheck() const { return attacked(kingSquare(whiteToMove_), !whiteToMove_); }

    // The move in the referee's spelling: lower case, and a queen for a promotion that names
    // no piece. Empty when the text is no coordinate move.
    static std::string normalise(const std::string& text) {
        if (text.size() < 4 || text.size() > 5) return "";
        std::string m;
        for (char c : text) m += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (m[0] < 'a' || m[0] > 'h' || m[2] < 'a' || m[2] > 'h') return "";
        if (m[1] < '1' || m[1] > '8' || m[3] < '1' || m[3] > '8') return "";
        if (m.size() == 5 && !std::strchr("qrbn", m[4])) return "";
        return m;
    }

    // Plays a move known to be legal (one of legalMoves).
    void play(const std::string& move) {
        apply(move);
        whiteToMove_ = !whiteToMove_;
    }

    // The diagram exactly as the engine's "display" writes it.
    std::string diagram() const {
        std::string d = whiteToMove_ ? "White to move\n" : "Black to move\n";
        for (int rank = 7; rank >= 0; --rank) {
            d += static_cast<char>('1' + rank);
            d += ' ';
            for (int file = 0; file < 8; ++file) {
                d += board_[8 * rank + file];
                d += ' ';
            }
            d += '\n';
        }
        return d + "  a b c d e f g h\n";
    }

  private:
    static bool isWhite(char c) { return c >= 'A' && c <= 'Z'; }
    static bool isBlack(char c) { return c >= 'a' && c <= 'z'; }
    static int square(const std::string& m, int at) {
        return 8 * (m[at + 1] - '1') + (m[at] - 'a');
    }
    static std::string name(int s) {
        return std::string(1, static_cast<char>('a' + s % 8)) + static_cast<char>('1' + s / 8);
    }
    bool own(int s, bool white) const { return white ? isWhite(board_[s]) : isBlack(board_[s]); }

    int kingSquare(bool white) const {
        for (int s = 0; s < 64; ++s)
            if (board_[s] == (white ? 'K' : 'k')) return s;
        return -1;
    }

    // The square one step from s in direction (file step, rank step), -1 off the board.
    static int step(int s, int df, int dr) {
        const int f = s % 8 + df, r = s / 8 + dr;
        return f < 0 || f > 7 || r < 0 || r > 7 ? -1 : 8 * r + f;
    }

    // Whether a piece of the given colour attacks s (false for s = -1: no king, no check).
    bool attacked(int s, bool byWhite) const {
        if (s < 0) return false;
        auto is = [&](int t, char white) {
            return t >= 0 && board_[t] == (byWhite ? white : static_cast<char>(white + 32));
        };
        const int back = byWhite ? -1 : 1;  // pawns attack from behind s, seen from the mover
        if (is(step(s, -1, back), 'P') || is(step(s, 1, back), 'P')) return true;
        static const int knight[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                         {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
        for (const auto& d : knight)
            if (is(step(s, d[0], d[1]), 'N')) return true;
        for (int df = -1; df <= 1; ++df)
            for (int dr = -1; dr <= 1; ++dr) {
                if (df == 0 && dr == 0) continue;
                if (is(step(s, df, dr), 'K')) return true;
                const char slider = df == 0 || dr == 0 ? 'R' : 'B';
                for (int t = step(s, df, dr); t >= 0; t = step(t, df, dr)) {
                    if (board_[t] == '.') continue;
                    if (is(t, slider) || is(t, 'Q')) return true;
                    break;
                }
            }
        return false;
    }

    std::vector<std::string> pseudoMoves() const {
        std::vector<std::string> moves;
        const bool white = whiteToMove_;
        auto add = [&](int from, int to) { moves.push_back(name(from) + name(to)); };
        for (int s = 0; s < 64; ++s) {
            if (!own(s, white)) continue;
            const char type =
                static_cast<char>(std::toupper(static_cast<unsigned char>(board_[s])));
            if (type == 'P') {
                const int dir = white ? 1 : -1, lastRank = white ? 7 : 0;
                auto addPawn = [&](int to) {
                    if (to / 8 != lastRank) return add(s, to);
                    for (char piece : {'q', 'r', 'b', 'n'})
                        moves.push_back(name(s) + name(to) + piece);
                };
                const int one = step(s, 0, dir);
                if (one >= 0 && board_[one] == '.') {
                    addPawn(one);
                    const int two = step(one, 0, dir);
                    if (s / 8 == (white ? 1 : 6) && board_[two] == '.') add(s, two);
                }
                for (int df : {-1, 1}) {
                    const int to = step(s, df, dir);
                    if (to < 0) continue;
                    if (own(to, !white) || to == ep_) addPawn(to);
                }
                continue;
            }
            if (type == 'N') {
                static const int knight[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                                 {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
                for (const auto& d : knight) {
                    const int to = step(s, d[0], d[1]);
                    if (to >= 0 && !own(to, white)) add(s, to);
                }
                continue;
            }
            for (int df = -1; df <= 1; ++df)
                for (int dr = -1; dr <= 1; ++dr) {
                    if (df == 0 && dr == 0) continue;
                    const bool straight = df == 0 || dr == 0;
                    if ((type == 'R' && !straight) || (type == 'B' && straight)) continue;
                    for (int to = step(s, df, dr); to >= 0; to = step(to, df, dr)) {
                        if (own(to, white)) break;
                        add(s, to);
                        if (board_[to] != '.' || type == 'K') break;
                    }
                }
            if (type == 'K') addCastling(moves, s);
        }
        return moves;
    }

    void addCastling(std::vector<std::string>& moves, int king) const {
        const bool white = whiteToMove_;
        const int home = white ? 4 : 60;
        if (king != home || attacked(home, !white)) return;
        const bool* rights = rights_ + (white ? 0 : 2);
        if (rights[0] && board_[home + 1] == '.' && board_[home + 2] == '.' &&
            !attacked(home + 1, !white) && !attacked(home + 2, !white))
            moves.push_back(name(home) + name(home + 2));
        if (rights[1] && board_[home - 1] == '.' && board_[home - 2] == '.' &&
            board_[home - 3] == '.' && !attacked(home - 1, !white) && !attacked(home - 2, !white))
            moves.push_back(name(home) + name(home - 2));
    }

    // Moves the pieces of m (castling rook, en-passant victim, promotion included) and
    // updates rights and the en-passant square; the side to move stays.
    void apply(const std::string& m) {
        const int from = square(m, 0), to = square(m, 2);
        const char piece = board_[from];
        const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(piece)));
        if (type == 'P' && to == ep_ && board_[to] == '.')
            board_[to + (isWhite(piece) ? -8 : 8)] = '.';
        if (type == 'K' && (to - from == 2 || from - to == 2)) {
            const int rookFrom = to > from ? from + 3 : from - 4, rookTo = (from + to) / 2;
            board_[rookTo] = board_[rookFrom];
            board_[rookFrom] = '.';
        }
        board_[to] = piece;
        board_[from] = '.';
        if (m.size() == 5)
            board_[to] = static_cast<char>(
                isWhite(piece) ? std::toupper(static_cast<unsigned char>(m[4])) : m[4]);
        ep_ = type == 'P' && (to - from == 16 || from - to == 16) ? (from + to) / 2 : -1;
        static const int corner[4] = {7, 0, 63, 56};
        for (int r = 0; r < 4; ++r)
            if (from == corner[r] || to == corner[r] || from == (r < 2 ? 4 : 60))
                rights_[r] = false;
    }

    char board_[64] = {};
    bool whiteToMove_ = true;
    bool rights_[4] = {};  // white king side, white queen side, black king side, black queen side
    int ep_ = -1;
};

// ---------------------------------------------------------------------------
// Games

// How to drive one engine.
struct EngineSpec {
    std::vector<std::string> argv;               // program and arguments
    std::string startLines;                      // sent first (handshake, depth...)
    std::string playWhiteLines = "white\ngo\n";  // makes it play white, the side to move
    bool displays = true;                        // answers "display" with the diagram
    std::vector<std::string> movePrefixes = {"1. ... ", "move "};
};

struct GameOptions {
    std::string fen;              // start position, white to move; empty: the initial position
    int maxHalfMoves = 200;       // the game stops unfinished after this many
    bool compareDiagrams = true;  // ask the engine that moved for "display" after each move
    int moveTimeoutMs = 120000;   // longest wait for one move or diagram
    int endTimeoutMs = 30000;     // longest wait for an engine to close down
};

enum class Outcome {
    WhiteMates,
    BlackMates,
    Stalemate,
    MoveLimit,
    IllegalMove,    // an announced move is not legal in the referee's position
    BoardMismatch,  // a diagram differs from the referee's position
    NoMove,         // an engine stopped or fell silent while the game was going on
    Claimed,        // an engine claimed a result instead of moving (repetition, fifty moves)
    StartFailed,    // an engine could not be started, or the start position is bad
};

inline const char* outcomeName(Outcome o) {
    switch (o) {
        case Outcome::WhiteMates:
            return "white mates";
        case Outcome::BlackMates:
            return "black mates";
        case Outcome::Stalemate:
            return "stalemate";
        case Outcome::MoveLimit:
            return "move limit";
        case Outcome::IllegalMove:
            return "illegal move";
        case Outcome::BoardMismatch:
            return "board mismatch";
        case Outcome::NoMove:
            return "no move";
        case Outcome::Claimed:
            return "claimed";
        case Outcome::StartFailed:
            return "start failed";
    }
    return "?";
}

// What each engine wrote at the end of the game: its result line is the text of the line on
// which "Ellapsed time :" follows it, or that ends just before it.
struct EngineEnd {
    int status = -1;
    std::string closing;  // output after the last move the referee read
    std::string transcript;

    // "1-0", "0-1" or "1/2-1/2" from the engine's result line, empty when there is none.
    std::string result() const {
        const size_t at = transcript.rfind("Ellapsed time :");
        if (at == std::string::npos) return "";
        const std::string before = transcript.substr(0, at);
        const size_t start = before.rfind('\n', before.size() >= 2 ? before.size() - 2 : 0);
        const std::string line = before.substr(start == std::string::npos ? 0 : start + 1);
        if (line.find("1-0 {White mates}") != std::string::npos) return "1-0";
        if (line.find("0-1 {Black mates}") != std::string::npos) return "0-1";
        if (line.find("1/2-1/2 { Draw }") != std::string::npos) return "1/2-1/2";
        return "";
    }
};

struct GameRecord {
    Outcome outcome = Outcome::StartFailed;
    std::vector<std::string> moves;  // every half-move played, in the referee's spelling
    std::string detail;              // what went wrong, for a fault
    EngineEnd white, black;

    // The result the game deserves on the board: "1-0", "0-1", or "1/2-1/2" for stalemate
    // and an unfinished game; empty after a fault.
    std::string expectedResult() const {
        switch (outcome) {
            case Outcome::WhiteMates:
                return "1-0";
            case Outcome::BlackMates:
                return "0-1";
            case Outcome::Stalemate:
            case Outcome::MoveLimit:
                return "1/2-1/2";
            default:
                return "";
        }
    }

    std::string describe() const {
        std::string s = std::string(outcomeName(outcome)) + " after " +
                        std::to_string(moves.size()) + " half-moves:";
        for (const std::string& m : moves) s += " " + m;
        if (!detail.empty()) s += "\n" + detail;
        return s;
    }
};

namespace internal {

// What an engine said when it was to move: a move as written, or a result it claims (a
// line such as "1/2-1/2 {Draw by repetition}"); both empty when its output ended or nothing
// came in time.
struct Reply {
    std::string move;
    std::string claim;
};

inline Reply readMove(EngineProcess& engine, const EngineSpec& engineSpec, int timeoutMs) {
    std::string line;
    while (engine.readLine(line, timeoutMs)) {
        for (const std::string& prefix : engineSpec.movePrefixes) {
            const size_t at = line.find(prefix);
            // The first output after the banner may still follow the prompt "> ".
            if (at == 0 || (at == 2 && line.compare(0, 2, "> ") == 0)) {
                const std::string rest = line.substr(at + prefix.size());
                return {rest.substr(0, rest.find_first_of(" \t\r")), ""};
            }
        }
        for (const char* result : {"1-0 {", "0-1 {", "1/2-1/2 {"})
            if (line.find(result) != std::string::npos) return {"", line};
    }
    return {};
}

// Asks for "display" and reads the diagram that answers it; empty when none came.
inline std::string readDiagram(EngineProcess& engine, int timeoutMs) {
    if (!engine.send("display\n")) return "";
    std::string line;
    while (engine.readLine(line, timeoutMs)) {
        size_t at = line.find(" to move");
        if (at == std::string::npos || at < 5) continue;
        std::string diagram = line.substr(at - 5) + "\n";
        for (int i = 0; i < 9; ++i) {
            if (!engine.readLine(line, timeoutMs)) return "";
            diagram += line + "\n";
        }
        return diagram;
    }
    return "";
}

}  // namespace internal

// Plays one game; white's engine gets its playWhiteLines after the set-up.
inline GameRecord playGame(const EngineSpec& whiteSpec, const EngineSpec& blackSpec,
                           const GameOptions& options) {
    GameRecord game;
    Position position;
    const std::string fen =
        options.fen.empty() ? "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w" : options.fen;
    if (!position.setFen(fen) || !position.whiteToMove()) {
        game.detail = "start position must be a full placement with white to move: " + fen;
        return game;
    }
    EngineProcess engines[2];
    const EngineSpec* specs[2] = {&whiteSpec, &blackSpec};
    for (int i = 0; i < 2; ++i) {
        std::string setup = specs[i]->startLines;
        if (!options.fen.empty()) setup += "setboard " + options.fen + "\n";
        if (!engines[i].start(specs[i]->argv) || !engines[i].send(setup)) {
            game.detail = std::string(i == 0 ? "white" : "black") + " engine did not start";
            return game;
        }
    }

    auto fault = [&](Outcome o, const std::string& what) {
        game.outcome = o;
        game.detail = what;
    };
    auto diagramMatches = [&](int i) {
        if (!options.compareDiagrams || !specs[i]->displays) return true;
        const std::string shown = internal::readDiagram(engines[i], options.moveTimeoutMs);
        if (shown == position.diagram()) return true;
        fault(Outcome::BoardMismatch, std::string(i == 0 ? "white" : "black") + " engine shows\n" +
                                          shown + "referee has\n" + position.diagram());
        return false;
    };

    bool going =
        diagramMatches(0) && diagramMatches(1) && engines[0].send(whiteSpec.playWhiteLines);
    if (!going && game.detail.empty()) fault(Outcome::NoMove, "white engine does not read");
    int mover = 0;
    while (going) {
        const char* who = mover == 0 ? "white" : "black";
        const internal::Reply reply =
            internal::readMove(engines[mover], *specs[mover], options.moveTimeoutMs);
        const std::string& written = reply.move;
        if (!reply.claim.empty()) {
            fault(Outcome::Claimed, std::string(who) + " engine claims " + reply.claim);
            break;
        }
        if (written.empty()) {
            fault(Outcome::NoMove,
                  std::string(who) + " engine announced no move: " +
                      (engines[mover].ended()
                           ? "its output ended"
                           : "none came within " + std::to_string(options.moveTimeoutMs) + " ms"));
            break;
        }
        const std::string move = Position::normalise(written);
        const std::vector<std::string> legal = position.legalMoves();
        std::string played = move;
        // A promotion without a letter is a queen.
        if (move.size() == 4 && std::find(legal.begin(), legal.end(), move + "q") != legal.end())
            played = move + "q";
        if (std::find(legal.begin(), legal.end(), played) == legal.end()) {
            fault(Outcome::IllegalMove, std::string(who) + " engine played " + written);
            break;
        }
        position.play(played);
        game.moves.push_back(played);
        if (!diagramMatches(mover)) break;

        const bool over = position.legalMoves().empty();
        if (over) {
            game.outcome = !position.inCheck()      ? Outcome::Stalemate
                           : position.whiteToMove() ? Outcome::BlackMates
                                                    : Outcome::WhiteMates;
        } else if (static_cast<int>(game.moves.size()) >= options.maxHalfMoves) {
            game.outcome = Outcome::MoveLimit;
            break;
        }
        // The opponent sees the final position too: it then finds no move and ends the game.
        if (!engines[1 - mover].send(played + "\n")) {
            if (!over)
                fault(Outcome::NoMove,
                      std::string(mover == 0 ? "black" : "white") + " engine does not read");
            break;
        }
        if (over) break;
        mover = 1 - mover;
    }

    EngineEnd* ends[2] = {&game.white, &game.black};
    for (int i = 0; i < 2; ++i) {
        ends[i]->status = engines[i].finish(options.endTimeoutMs);
        ends[i]->closing = engines[i].pending();
        ends[i]->transcript = engines[i].transcript();
    }
    return game;
}

}  // namespace referee
