// One game between two engine processes, each speaking xboard (protocol version 2) or UCI.
// The referee's rules board judges every move; the engine's position beside it gives the moves'
// standard notation for the record and for engines that want it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "eval/eval.h"
#include "frontend/frontend.h"
#include "tools/match.h"
#include "tools/tools.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t msSince(Clock::time_point start) {
    // The cast drops the fraction of a millisecond, so 99.9 ms count as 99. The steady clock keeps
    // changes of the system time out of the engines' clocks.
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

bool startsWith(const std::string& text, const char* prefix) {
    // compare clamps the length to the text's own, so a text shorter than the prefix simply
    // compares unequal and no length check is needed before the call.
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string firstWord(const std::string& text) {
    // Leading blanks are skipped and the word ends at the next blank: " e2e4 ponder e7e5" gives
    // "e2e4". A text that is empty or all blanks gives an empty string, which callers must expect.
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    const size_t end = text.find_first_of(" \t", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// A mate score in the adjudication's scale: beyond every material score, nearer mates
// higher.
int mateScore(int mate) {
    // Mate in 3 gives 99997, being mated in 2 gives -99998 and in 1 gives -99999, so a later mate
    // is the lesser evil. The argument must not be 0, which stands for no mate and would come out
    // as -100000.
    return mate > 0 ? 100000 - mate : -100000 - mate;
}

// Compared as text with what writeFen gives, so it has to keep that spelling to the letter,
// counters included.
const char initialFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Both tables go by the side index used throughout playGame, 0 for white and 1 for black, which is
// also GameOutcome's faultSide. The small letters go into fault texts, the capitals into results.
const char* const sideNames[2] = {"white", "black"};
const char* const colourNames[2] = {"White", "Black"};

// What an engine said when it was to move.
struct Reply {
    // Silent means the deadline passed with the process still there, Ended that its output came to
    // an end, Stopped that the match was called off. These three carry no text.
    enum Kind { Move, Resign, Claim, Rejected, Silent, Ended, Stopped } kind = Silent;
    std::string text;  // the move, the claim or the complaint
};

// One engine in one game: its process, what its protocol's features allow, and its last
// thinking line.
struct Session {
    // Borrowed from playGame's caller and set before the handshake. uci() reads through it, so
    // nearly every method needs it in place.
    const EngineConfig* config = nullptr;
    EngineProcess process;
    // Filled from the configuration by playGame. The engine's own "myname" is taken only when that
    // is empty.
    std::string name;
    // xboard features
    bool usermove = false, setboard = false, san = false, timeCommands = true;
    // This default stands when the engine sends no variants feature, and such an engine is then
    // turned down for a Chess960 game.
    std::string variants = "normal";
    bool chess960 = false;  // the game is a Chess960 one
    // ask clears it with the first "go". Until then a move sent to the engine is only put on its
    // board, afterwards it also sets the engine thinking.
    bool forceMode = true;  // xboard: not yet told to "go"
    // The last thinking line of the current move.
    bool scored = false;
    // ask clears these with scored before every request, so a move that comes without a thinking
    // line is recorded as unscored and not with the scores of the move before.
    int score = 0, mate = 0, depth = 0;

    bool uci() const { return config->protocol == Protocol::Uci; }

    // Reads a line before deadline, looking at stop every quarter second. False on
    // timeout, end of output or stop; stopped says which.
    bool readLine(std::string& line, Clock::time_point deadline, const std::atomic<bool>& stop,
                  bool& stopped) {
        stopped = false;
        for (;;) {
            // Looked at before the time and the input, so a stop wins even when a line is already
            // waiting.
            if (stop.load()) {
                stopped = true;
                return false;
            }
            // Worked out anew on each pass, because a pass may wait for only part of the time.
            // Less than a whole millisecond left counts as none.
            const int64_t left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) return false;
            // The cap of 250 ms bounds how late a stop is noticed, and it also keeps the cast to
            // int in range however far off the deadline is.
            if (process.readLine(line, static_cast<int>(std::min<int64_t>(left, 250)))) return true;
            // Asked only after a read has failed, so a line that could still be read is handed out
            // before the end of the process counts.
            if (process.ended()) return false;
        }
    }

    // The handshake: "uci" to "uciok" with the options, or "xboard", "protover 2" and the
    // features up to "done=1" (an engine that sends none is taken as protocol version 1
    // after two seconds). Empty when it went well, else what went wrong.
    std::string handshake(const GameSettings& settings, const std::atomic<bool>& stop) {
        if (!process.start(config->argv, settings.quiet)) return "could not be started";
        std::string line;
        bool stopped = false;
        if (uci()) {
            if (!process.send("uci\n")) return "does not read its input";
            // One deadline for the whole answer: the lines that arrive do not extend it, so an
            // engine that chatters without ever sending uciok still fails.
            const auto deadline = Clock::now() + std::chrono::seconds(30);
            bool offersChess960 = false;
            for (;;) {
                // A stop comes out as this same error text. playGame therefore looks at the stop
                // flag before it blames the engine.
                if (!readLine(line, deadline, stop, stopped)) return "sent no uciok";
                if (line == "uciok" || startsWith(line, "uciok ")) break;
                // The blank at the end of the pattern keeps out options whose names merely begin
                // the same way.
                if (startsWith(line, "option name UCI_Chess960 ")) offersChess960 = true;
            }
            // The options go out in one piece with "ucinewgame" and "isready", so readyok also
            // tells that the engine has worked through them. The wait for it gets a deadline of
            // its own.
            std::string setup;
            if (chess960) {
                if (!offersChess960) return "offers no UCI_Chess960";
                setup += "setoption name UCI_Chess960 value true\n";
            }
            for (const auto& option : config->options)
                setup += "setoption name " + option.first + " value " + option.second + "\n";
            if (!process.send(setup + "ucinewgame\nisready\n")) return "does not read its input";
            const auto ready = Clock::now() + std::chrono::seconds(60);
            for (;;) {
                if (!readLine(line, ready, stop, stopped)) return "sent no readyok";
                if (line == "readyok") break;
            }
            return "";
        }
        if (!process.send("xboard\nprotover 2\n")) return "does not read its input";
        // Two seconds for the first feature line. That line moves the deadline once, to ten
        // seconds from its arrival, and "done=0" moves it to ten minutes for an engine that needs
        // long to start.
        auto deadline = Clock::now() + std::chrono::seconds(2);
        bool features = false;
        for (;;) {
            // Running out of time is no error here: the loop ends and the features keep the values
            // they have, the defaults if none came. Only an engine that has exited fails at this
            // point.
            if (!readLine(line, deadline, stop, stopped)) {
                if (process.ended()) return "ended during the handshake";
                break;
            }
            if (!startsWith(line, "feature ")) continue;
            if (!features) deadline = Clock::now() + std::chrono::seconds(10);
            features = true;
            std::string reply;
            bool done = false;
            // The length of "feature ". From here the line is cut into key=value pairs: in
            // "feature san=1 myname="A B" done=1" the first pass takes san with 1 and stops at the
            // blank before myname, which firstWord then skips.
            size_t at = 8;
            while (at < line.size()) {
                const size_t equals = line.find('=', at);
                if (equals == std::string::npos) break;
                const std::string key = firstWord(line.substr(at, equals - at));
                std::string value;
                size_t next;
                // A quoted value may hold blanks, so it runs to the closing quote. If that quote
                // is missing, the rest of the line is the value and the scan ends.
                if (equals + 1 < line.size() && line[equals + 1] == '"') {
                    const size_t close = line.find('"', equals + 2);
                    value =
                        line.substr(equals + 2, close == std::string::npos ? std::string::npos
                                                                           : close - equals - 2);
                    next = close == std::string::npos ? line.size() : close + 1;
                } else {
                    // find gives npos for the last pair on the line, and min turns that into the
                    // line's end.
                    next = std::min(line.find(' ', equals), line.size());
                    value = line.substr(equals + 1, next - equals - 1);
                }
                at = next;
                // done steers the handshake itself and is not answered with "accepted"; the other
                // keys are. The continue lets the pairs after it on the line still be read.
                if (key == "done") {
                    if (value == "0") deadline = Clock::now() + std::chrono::minutes(10);
                    done = value == "1";
                    continue;
                }
                if (key == "usermove") usermove = value == "1";
                if (key == "setboard") setboard = value == "1";
                if (key == "san") san = value == "1";
                if (key == "variants") variants = value;
                if (key == "time") timeCommands = value != "0";
                if (key == "myname" && name.empty()) name = value;
                reply += "accepted " + key + "\n";
            }
            // The whole line is answered before done ends the loop, so pairs that share a line
            // with "done=1" are accepted as well.
            if (!process.send(reply)) return "does not read its input";
            if (done) break;
        }
        // Commas put around both the list and the name make the search match whole entries only,
        // at the list's beginning and end too: "normal,fischerandom" is searched as
        // ",normal,fischerandom,".
        if (chess960 && ("," + variants + ",").find(",fischerandom,") == std::string::npos)
            return "plays no fischerandom (variants \"" + variants + "\")";
        // Threads is the protocol's own command; the others are the engine's options.
        std::string setup;
        for (const auto& option : config->options)
            setup += option.first == "Threads"
                         ? "cores " + option.second + "\n"
                         : "option " + option.first + "=" + option.second + "\n";
        return process.send(setup) ? "" : "does not read its input";
    }

    // xboard: a move as the engine wants it written.
    // xboard: a move as the engine wants it written; a Chess960 castle as O-O or O-O-O,
    // as xboard sends it.
    std::string moveLine(const std::string& coordinate, const std::string& sanText) const {
        // The Chess960 castle overrides the choice between SAN and coordinates, and rebuilding the
        // text drops a check or mate sign: "O-O-O+" goes out as "O-O-O". The long form is tested
        // first since "O-O" is a prefix of it.
        std::string text = san ? sanText : coordinate;
        if (chess960 && startsWith(sanText, "O-O"))
            text = startsWith(sanText, "O-O-O") ? "O-O-O" : "O-O";
        return (usermove ? "usermove " : "") + text + "\n";
    }

    // Sets up the game: the limits, the start position and the opening moves; the engine
    // waits in force mode (xboard) or for its first "position" (UCI).
    bool newGame(const GameSettings& settings, const Position& start,
                 const std::vector<std::string>& coordinates, const std::vector<std::string>& sans,
                 std::string& error) {
        // A UCI engine is told nothing here because ask sends it the start position with all the
        // moves every time.
        if (uci()) return true;
        // "new" puts the engine back to normal chess, so the variant has to follow it. "force"
        // keeps it from answering the opening moves below, "easy" turns off thinking on the
        // opponent's time, and "post" turns on the lines that readThinking needs.
        std::string s = chess960 ? "new\nvariant fischerandom\nforce\neasy\npost\n"
                                 : "new\nforce\neasy\npost\n";
        const TimeControl& tc = settings.tc;
        if (tc.clock()) {
            // The level command takes minutes and seconds: 90500 ms become 90 seconds and are
            // written "1:30", the half second being dropped. The increment keeps its fraction,
            // 2500 ms being written as 2.5.
            const int64_t seconds = tc.baseMs / 1000;
            char level[96];
            std::snprintf(level, sizeof level, "level %d %lld:%02lld %g\n", tc.moves,
                          static_cast<long long>(seconds / 60),
                          static_cast<long long>(seconds % 60), tc.incrementMs / 1000.0);
            s += level;
        } else if (tc.moveTimeMs > 0) {
            s += "st " + std::to_string(tc.moveTimeMs / 1000) + "\n";
        }
        if (settings.depth > 0) s += "sd " + std::to_string(settings.depth) + "\n";
        char fen[FEN_TEXT_SIZE];
        writeFen(start, fen);
        // A Chess960 game always gives its start position, the standard one too.
        if (chess960 || std::string(fen) != initialFen) {
            if (setboard) {
                s += std::string("setboard ") + fen + "\n";
            } else {
                s += editCommands(start);
            }
        }
        // The two lists run in parallel, one entry per move, and hold just the opening at this
        // time. The position must be set before them, since they are played from it.
        for (size_t i = 0; i < coordinates.size(); ++i) s += moveLine(coordinates[i], sans[i]);
        if (!process.send(s)) {
            error = "does not read its input";
            return false;
        }
        return true;
    }

    // The position in xboard's edit mode, for an engine without setboard: after a first
    // move that hands the move to black when black is to move, the board is cleared and
    // the white pieces placed, then ("c") the black ones.
    static std::string editCommands(const Position& board) {
        // The move works because newGame has put the engine in force mode, where it plays the move
        // without replying. Clearing the board afterwards takes the moved pawn away again.
        std::string s = board.sideToMove == BLACK ? "a2a3\n" : "";
        s += "edit\n#\n";
        // Indexed by piece code, with the blank filling the place of the empty square. A black
        // piece's code is first brought down by BLACK_OFFSET, so one table serves both colours;
        // code 2 on square 6 gives "Ng1".
        static const char letters[] = " PNBRQK";
        for (int colour = 0; colour < 2; ++colour) {
            if (colour == 1) s += "c\n";
            for (int sq = 0; sq < 64; ++sq) {
                const int code = board.pieceCodeAt(sq);
                // Takes the squares whose piece has the colour of this pass: the left comparison
                // is true for a black piece, the right one in the second pass.
                if (code == 0 || (code > BLACK_OFFSET) != (colour == 1)) continue;
                s += letters[code > BLACK_OFFSET ? code - BLACK_OFFSET : code];
                s += squareText(sq) + "\n";
            }
        }
        // The dot leaves edit mode. Without it the engine would read the commands that follow as
        // more pieces.
        return s + ".\n";
    }

    // Asks for a move: the opponent's last move (if any), the clocks, the limits.
    // lastSan is empty while no move has been played since the opening; an xboard engine
    // has the opening from newGame and every later move but the last one.
    bool ask(const GameSettings& settings, const std::string& startFen,
             const std::vector<std::string>& coordinates, const std::string& lastSan,
             const int64_t clocks[2], int me, int movesToGo, bool whiteToMove) {
        // Cleared before anything is sent, so that whatever is set when the move arrives belongs
        // to this move.
        scored = false;
        score = mate = depth = 0;
        const TimeControl& tc = settings.tc;
        if (uci()) {
            std::string s = startFen.empty() ? "position startpos" : "position fen " + startFen;
            if (!coordinates.empty()) {
                s += " moves";
                for (const std::string& m : coordinates) s += " " + m;
            }
            s += "\ngo";
            if (tc.clock()) {
                // The clocks are indexed by side while wtime and btime go by colour; whoever is to
                // move and the colour to move together tell which entry is White's.
                const int white = whiteToMove ? me : 1 - me;
                // The margin lets an engine overstep a little and play on, so a clock can fall to
                // zero or below: 30 ms left, 50 used and no increment leave -20, sent as 1.
                auto ms = [](int64_t t) { return std::to_string(std::max<int64_t>(t, 1)); };
                s += " wtime " + ms(clocks[white]) + " btime " + ms(clocks[1 - white]) + " winc " +
                     std::to_string(tc.incrementMs) + " binc " + std::to_string(tc.incrementMs);
                if (movesToGo > 0) s += " movestogo " + std::to_string(movesToGo);
            } else if (tc.moveTimeMs > 0) {
                s += " movetime " + std::to_string(tc.moveTimeMs);
            }
            if (settings.depth > 0) s += " depth " + std::to_string(settings.depth);
            if (settings.nodes > 0) s += " nodes " + std::to_string(settings.nodes);
            return process.send(s + "\n");
        }
        std::string s;
        const bool hasLast = !lastSan.empty();
        // The engine's first turn: it must get the opponent's move while still in force mode,
        // because "go" makes it play the side to move at that moment. Sent the other way round, it
        // would start thinking for the opponent.
        if (forceMode && hasLast) s += moveLine(coordinates.back(), lastSan);
        if (tc.clock() && timeCommands) {
            // The protocol counts in centiseconds, so 61234 ms are sent as 6123. An overdrawn
            // clock is sent as 0.
            auto cs = [](int64_t t) { return std::to_string(std::max<int64_t>(t, 0) / 10); };
            s += "time " + cs(clocks[me]) + "\notim " + cs(clocks[1 - me]) + "\n";
        }
        if (forceMode) {
            s += "go\n";
            // From now on the opponent's move alone makes the engine think, which is why the time
            // lines stand before the move: coming after it, they would reach an engine already
            // searching.
            forceMode = false;
        } else if (hasLast) {
            s += moveLine(coordinates.back(), lastSan);
        }
        return process.send(s);
    }

    // Takes a thinking line: xboard "ply score time nodes pv", UCI "info ... depth D ...
    // score cp S | mate M ...".
    void readThinking(const std::string& line) {
        if (uci()) {
            if (!startsWith(line, "info ")) return;
            const size_t at = line.find(" score ");
            // The blank in front keeps " seldepth " from being taken for the depth.
            const size_t d = line.find(" depth ");
            // A score marked as a bound is not exact, so the line is dropped and the last exact
            // score stays.
            if (at == std::string::npos || line.find(" lowerbound", at) != std::string::npos ||
                line.find(" upperbound", at) != std::string::npos)
                return;
            char kind[8] = {};
            int value = 0;
            // The width of 7 leaves room for the closing zero in kind. Both the kind and the
            // number must be there, otherwise the earlier thinking stays untouched.
            if (std::sscanf(line.c_str() + at, " score %7s %d", kind, &value) != 2) return;
            scored = true;
            // "mate 0" means the mover is already mated. It is stored as -1 because 0 in this
            // field stands for no mate; its score becomes -99999.
            mate = std::string(kind) == "mate" ? (value == 0 ? -1 : value) : 0;
            score = mate ? mateScore(mate) : value;
            if (d != std::string::npos) depth = std::atoi(line.c_str() + d + 7);
            return;
        }
        int ply = 0, value = 0;
        long long centiseconds = 0, nodes = 0;
        // Asking for all four numbers at the start of the line keeps other output from passing as
        // thinking. "12 34 150 20000 e2e4" gives depth 12 and score 34; time and nodes are read
        // only for this test.
        if (std::sscanf(line.c_str(), "%d %d %lld %lld", &ply, &value, &centiseconds, &nodes) ==
                4 &&
            ply > 0) {
            scored = true;
            depth = ply;
            score = value;
            mate = 0;
        }
    }

    // Waits for the move until deadline.
    Reply await(Clock::time_point deadline, const std::atomic<bool>& stop) {
        std::string line;
        bool stopped = false;
        while (readLine(line, deadline, stop, stopped)) {
            if (uci()) {
                // Text after the move is ignored: "bestmove e2e4 ponder e7e5" gives "e2e4". A bare
                // "bestmove" gives an empty move, which is left to the referee to judge.
                if (startsWith(line, "bestmove")) return {Reply::Move, firstWord(line.substr(8))};
                readThinking(line);
                continue;
            }
            std::string text = startsWith(line, "> ") ? line.substr(2) : line;
            if (startsWith(text, "move ")) return {Reply::Move, firstWord(text.substr(5))};
            if (startsWith(text, "My move is")) {
                const size_t colon = text.find(':');
                // Without a colon the line is no move and falls through to the tests below.
                if (colon != std::string::npos)
                    return {Reply::Move, firstWord(text.substr(colon + 1))};
            }
            if (startsWith(text, "resign")) return {Reply::Resign, text};
            if (startsWith(text, "1-0") || startsWith(text, "0-1") || startsWith(text, "1/2-1/2"))
                return {Reply::Claim, text};
            // "Error (...)" answers a command the engine does not know, which costs nothing;
            // refusing one of the moves is a fault.
            if (startsWith(text, "Illegal move")) return {Reply::Rejected, text};
            readThinking(text);
        }
        // readLine returns false for three reasons, told apart here, the stop first: a game called
        // off must not be booked as a crash or a hang.
        if (stopped) return {Reply::Stopped, ""};
        return {process.ended() ? Reply::Ended : Reply::Silent, ""};
    }

    // Ends the game for the engine and waits waitMs for its exit.
    void close(const std::string& result, const std::string& reason, int waitMs) {
        // A game without a result, such as one that was stopped, sends only "quit".
        if (!uci() && result != "*") process.send("result " + result + " {" + reason + "}\n");
        process.send("quit\n");
        process.finish(waitMs);
    }
};

}  // namespace

// Each Fault has its case here and FAULT_KINDS in match.h counts them, so a new one needs both
// changed. The last return is for a value outside the enumeration.
const char* faultName(Fault fault) {
    switch (fault) {
        case Fault::None:
            return "none";
        case Fault::StartFailed:
            return "did not start";
        case Fault::Crash:
            return "crash";
        case Fault::Hang:
            return "hang";
        case Fault::IllegalMove:
            return "illegal move";
        case Fault::TimeLoss:
            return "time loss";
        case Fault::FalseClaim:
            return "false claim";
        case Fault::Rejected:
            return "rejected a legal move";
    }
    return "?";
}

GameOutcome playGame(const EngineConfig* engines[2], const Opening& opening,
                     const GameSettings& settings, const std::atomic<bool>& stop) {
    GameOutcome game;
    // This board follows the game through record.play, side by side with the referee's rules. Both
    // must get the same moves, which is why play is the one place where moves are made.
    auto board = std::make_unique<Position>();
    if (opening.fen.empty()) {
        setupStartPosition(*board);
    } else {
        std::string error;
        // A bad position ends the game before any process is started, so it is no engine's fault.
        if (!setupPosition(*board, opening.fen, error, settings.chess960)) {
            game.aborted = true;
            game.reason = "bad opening position: " + error;
            return game;
        }
    }
    char fen[FEN_TEXT_SIZE];
    writeFen(*board, fen);
    const std::string startFen = fen;
    // setupStartPosition, unlike setupPosition, is not given the variant, so the flag is set here,
    // before the record starts from this board.
    if (opening.fen.empty()) board->chess960 = settings.chess960;
    // Empty makes ask send "startpos". In a Chess960 game the FEN is kept even for the standard
    // array.
    game.startFen = startFen == initialFen && !settings.chess960 ? "" : startFen;
    game.chess960 = settings.chess960;
    RulesGame rules;
    rules.setFen(startFen, settings.chess960);
    GameRecord record;
    record.reset(*board);
    // A second board that stays at the start: the first one moves on through the opening, while
    // newGame needs the position the opening begins from.
    auto startBoard = std::make_unique<Position>();
    setupFromFen(*startBoard, fen, settings.chess960 ? FEN_CHESS960 : FEN_LENIENT);

    // Every move from the start position, in coordinate form and in SAN.
    std::vector<std::string> coordinates, sans;
    // Plays a move the rules board found legal on both boards; false when the engine's board
    // does not take it, which would be a fault of the referee's own.
    auto play = [&](const std::string& coordinate, MoveRecord move) {
        const Side side = board->sideToMove;
        // Squares count from a1 as 0, eight to a rank: "e2e4" goes from 8*1+4 = 12 to 8*3+4 = 28.
        // The text must come from rules.legalMove, since its length is not checked here.
        const int from = 8 * (coordinate[1] - '1') + (coordinate[0] - 'a');
        const int to = 8 * (coordinate[3] - '1') + (coordinate[2] - 'a');
        static const char promotions[] = "nbrq";
        // The letters stand in the order of the piece codes from KNIGHT up: in "e7e8r" the r has
        // index 2, giving the rook. With no fifth letter QUEEN is passed.
        const char* p = coordinate.size() == 5 ? std::strchr(promotions, coordinate[4]) : nullptr;
        const Move m = buildMove(*board, from, to, side,
                                 p ? static_cast<int>(p - promotions) + KNIGHT : QUEEN);
        // Checked before anything changes, so a refused move leaves both boards and the lists as
        // they were.
        if (m == 0 || !validateMove(*board, m, side)) return false;
        // The notation depends on the position before the move, so it has to be made before
        // record.play changes the board.
        move.san = moveToSan(*board, side, m);
        record.play(*board, m);
        rules.play(coordinate);
        coordinates.push_back(coordinate);
        sans.push_back(move.san);
        game.moves.push_back(move);
        return true;
    };
    for (const std::string& m : opening.moves) {
        const std::string legal = rules.legalMove(m);
        MoveRecord book;
        book.book = true;
        if (legal.empty() || !play(legal, book)) {
            game.aborted = true;
            game.reason = "opening move " + m + " is not legal";
            return game;
        }
    }
    // Marks where the opening ends in sans. Until a move is played beyond it, lastSan stays empty
    // and an xboard engine is not sent the last opening move twice.
    const size_t bookPlies = game.moves.size();

    Session sessions[2];
    for (int i = 0; i < 2; ++i) {
        sessions[i].config = engines[i];
        sessions[i].name = engines[i]->name;
        sessions[i].chess960 = settings.chess960;
    }
    auto finish = [&](const std::string& result, const std::string& reason,
                      const std::string& termination) {
        game.result = result;
        game.reason = reason;
        game.termination = termination;
    };
    // The engine on side i loses by a fault.
    auto lose = [&](int i, Fault fault, const std::string& text, const std::string& reason,
                    const std::string& termination) {
        game.faultSide = i;
        game.fault = fault;
        game.faultText = sessions[i].name + " (" + sideNames[i] + ") " + text;
        finish(i == 0 ? "0-1" : "1-0", reason, termination);
    };
    // A game whose engine does not start is no chess result: it is not played.
    for (int i = 0; i < 2 && !game.aborted; ++i) {
        // The engines start one after the other, and a failure of the first keeps the second from
        // being started at all.
        std::string error = sessions[i].handshake(settings, stop);
        if (error.empty()) sessions[i].newGame(settings, *startBoard, coordinates, sans, error);
        if (!error.empty()) {
            game.aborted = true;
            // A handshake cut short by a stop also reports an error, so the game is left aborted
            // without a fault against the engine.
            if (stop.load()) break;
            // Gives the process up to a second to exit before exitText is asked how it ended.
            sessions[i].process.finish(1000);
            game.faultSide = i;
            game.fault = Fault::StartFailed;
            game.faultText = sessions[i].name + " (" + sideNames[i] + ") did not start: " + error +
                             " (" + sessions[i].process.exitText() + ")";
            game.reason = game.faultText;
        }
    }

    const TimeControl& tc = settings.tc;
    int64_t clocks[2] = {tc.baseMs, tc.baseMs};
    // Counts the moves made by the engines themselves; those of the opening do not use up the time
    // control.
    int movesMade[2] = {0, 0};
    int side = board->sideToMove == WHITE ? 0 : 1;
    while (game.result == "*" && !game.aborted) {
        Session& mover = sessions[side];
        const std::string lastSan = sans.size() > bookPlies ? sans.back() : "";
        // Counts down to the next renewal: with 40 moves to a period, 39 made leave 1 and 40 made
        // give 40 again. 0 means there is no renewal.
        const int movesToGo = tc.moves > 0 ? tc.moves - movesMade[side] % tc.moves : 0;
        if (!mover.ask(settings, game.startFen, coordinates, lastSan, clocks, side, movesToGo,
                       board->sideToMove == WHITE)) {
            mover.process.finish(1000);
            lose(side, Fault::Crash, "no longer reads its input (" + mover.process.exitText() + ")",
                 std::string(colourNames[side]) + "'s engine crashed", "abandoned");
            break;
        }
        // Taken after the request is written, so the engine is not charged for the sending.
        const auto asked = Clock::now();
        int64_t allowedMs = 0;  // past this the move is late
        if (tc.clock())
            allowedMs = clocks[side] + settings.marginMs;
        else if (tc.moveTimeMs > 0)
            allowedMs = tc.moveTimeMs + settings.marginMs;
        // Waiting past the allowed time tells a slow engine from a hung one. With 5000 ms on the
        // clock, a margin of 100 and a timeout of 10000, a move after 5200 ms loses on time, while
        // silence until 15100 ms is a hang. With no time limit the timeout alone counts.
        const auto deadline = asked + std::chrono::milliseconds(allowedMs + settings.timeoutMs);
        const Reply reply = mover.await(deadline, stop);
        const int64_t used = msSince(asked);
        if (reply.kind == Reply::Stopped) {
            game.aborted = true;
            break;
        }
        if (reply.kind == Reply::Ended) {
            mover.process.finish(1000);
            lose(side, Fault::Crash,
                 "crashed: " + mover.process.exitText() + " at move " +
                     std::to_string(record.fullmoveNumber()),
                 std::string(colourNames[side]) + "'s engine crashed", "abandoned");
            break;
        }
        if (reply.kind == Reply::Silent) {
            lose(side, Fault::Hang,
                 "hangs: no move within " + std::to_string(used) + " ms at move " +
                     std::to_string(record.fullmoveNumber()),
                 std::string(colourNames[side]) + "'s engine hangs", "stalled connection");
            break;
        }
        // Stands ahead of the tests on the reply's content, so a late resignation, claim or move
        // loses on time alike. Using exactly the allowed time is still in time, and 0 turns the
        // test off.
        if (allowedMs > 0 && used > allowedMs) {
            lose(side, Fault::TimeLoss,
                 "lost on time: " + std::to_string(used) + " ms used with " +
                     std::to_string(tc.clock() ? clocks[side] : tc.moveTimeMs) +
                     " ms to spend at move " + std::to_string(record.fullmoveNumber()),
                 std::string(colourNames[side]) + " loses on time", "time forfeit");
            break;
        }
        if (reply.kind == Reply::Resign) {
            finish(side == 0 ? "0-1" : "1-0", std::string(colourNames[side]) + " resigns",
                   "normal");
            break;
        }
        if (reply.kind == Reply::Rejected) {
            lose(side, Fault::Rejected,
                 "refused a legal move: \"" + reply.text + "\" after " +
                     (coordinates.empty() ? std::string("the start") : coordinates.back()),
                 std::string(colourNames[side]) + "'s engine refused a legal move",
                 "rules infraction");
            break;
        }
        if (reply.kind == Reply::Claim) {
            // Drops the comment engines add: "1-0 {White mates}" gives "1-0".
            const std::string claim = firstWord(reply.text);
            const std::string own = side == 0 ? "0-1" : "1-0";
            // Claiming the opponent's win is a resignation. A claim of the engine's own win is
            // false at this point, because a mate on the board has already ended the game through
            // rules.end.
            if (claim == own) {
                finish(own, std::string(colourNames[side]) + " resigns", "normal");
            } else if (claim == "1/2-1/2" && rules.drawClaimHolds()) {
                finish("1/2-1/2", "Draw claimed", "normal");
            } else {
                lose(side, Fault::FalseClaim, "claimed \"" + reply.text + "\" falsely",
                     std::string(colourNames[side]) + " makes a false claim", "rules infraction");
            }
            break;
        }
        // The move, in coordinate form or (for an engine with the san feature) in SAN.
        std::string written = reply.text;
        if (!mover.uci() && mover.san) {
            std::string error;
            const Move m = sanToMove(*board, board->sideToMove, written, error);
            // Text that cannot be read as SAN stays as it is and goes to the referee, so such an
            // engine may also answer in coordinate form.
            if (m != 0) {
                char text[COORDINATE_TEXT_SIZE];
                coordinateText(m, text);
                written = text;
            }
        }
        const std::string move = rules.legalMove(written);
        if (move.empty()) {
            lose(side, Fault::IllegalMove,
                 "played an illegal move: " + reply.text + " at move " +
                     std::to_string(record.fullmoveNumber()),
                 std::string(colourNames[side]) + " makes an illegal move: " + reply.text,
                 "rules infraction");
            break;
        }
        if (tc.clock()) {
            // From 60000 ms with an increment of 1000, a move of 3000 leaves 58000. A move within
            // the margin may take the clock below zero.
            clocks[side] += tc.incrementMs - used;
            // The count goes up only when periods are in use. The move that completes one adds the
            // base time to what is left.
            if (tc.moves > 0 && ++movesMade[side] % tc.moves == 0) clocks[side] += tc.baseMs;
        }
        MoveRecord played;
        // Copied now because the mover's next ask clears these fields.
        played.scored = mover.scored;
        played.score = mover.score;
        played.mate = mover.mate;
        played.depth = mover.depth;
        played.timeMs = used;
        if (!play(move, played)) {
            game.aborted = true;
            game.reason = "the engine's board refused " + move + ", which the referee allowed";
            break;
        }
        // side still names the engine that has just moved, so a checkmate is its win.
        switch (rules.end()) {
            case RulesEnd::Checkmate:
                finish(side == 0 ? "1-0" : "0-1", std::string(colourNames[side]) + " mates",
                       "normal");
                break;
            case RulesEnd::Stalemate:
                finish("1/2-1/2", "Draw by stalemate", "normal");
                break;
            case RulesEnd::Repetition:
                finish("1/2-1/2", "Draw by repetition", "normal");
                break;
            case RulesEnd::FiftyMoves:
                finish("1/2-1/2", "Draw by fifty moves rule", "normal");
                break;
            case RulesEnd::Material:
                finish("1/2-1/2", "Draw by insufficient material", "normal");
                break;
            case RulesEnd::None:
                break;
        }
        // The rules come before the scores: a game ended on the board is not adjudicated.
        if (game.result != "*") break;

        // Adjudication by the engines' own scores: the last count moves of engine i all pass
        // the test.
        const Adjudication& a = settings.adjudication;
        auto recent = [&](int i, int count, auto test) {
            for (int k = 0; k < count; ++k) {
                const int at =
                    static_cast<int>(game.moves.size()) - 1 - 2 * k - (i == side ? 0 : 1);
                // Each side's moves lie two entries apart, ending at the last entry for the mover
                // and one before it for the other. With ten moves stored the mover's are 9, 7, 5
                // and the opponent's 8, 6, 4. Opening moves are unscored, so they fail the test,
                // as does running out of moves.
                if (at < 0 || !game.moves[at].scored || !test(game.moves[at].score)) return false;
            }
            return true;
        };
        if (a.resignMoveCount > 0 &&
            recent(side, a.resignMoveCount, [&](int s) { return s <= -a.resignScore; })) {
            finish(side == 0 ? "0-1" : "1-0",
                   std::string(colourNames[side]) + " loses by adjudication (score)",
                   "adjudication");
            break;
        }
        // The number read here is the one after the move and goes up with Black's. With a limit of
        // 40 the test first applies once Black has played move 40.
        if (a.drawMoveCount > 0 && record.fullmoveNumber() > a.drawMoveNumber) {
            // Mate scores lie near 100000 in size, so a forced mate does not pass for a level
            // position.
            auto small = [&](int s) { return std::abs(s) <= a.drawScore; };
            if (recent(0, a.drawMoveCount, small) && recent(1, a.drawMoveCount, small)) {
                finish("1/2-1/2", "Draw by adjudication (score)", "adjudication");
                break;
            }
        }
        side = 1 - side;
    }
    // A hung engine is not waited for again.
    for (int i = 0; i < 2; ++i)
        sessions[i].close(game.result, game.reason,
                          game.fault == Fault::Hang && game.faultSide == i ? 0 : 3000);
    return game;
}
