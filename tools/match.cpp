// kestrava-match: plays games between two engines (xboard or UCI), several at once, judges
// every move on its own board, writes the games as PGN and keeps the score: W/D/L, Elo with
// its interval and, for an SPRT, the log-likelihood ratio after every game.
#include "tools/match.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "eval/eval.h"
#include "frontend/frontend.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

// The defaults quoted in this text (2 games, 50 ms, 5 or 300 seconds, 8 plies, 0.05) are set
// separately in main and in Sprt, so a change in one place has to be made in the other as well.
const char usage[] =
    "usage: kestrava-match --engine cmd=PROGRAM [arg=ARG]... [proto=xboard|uci] [name=NAME]\n"
    "                          [option.NAME=VALUE]...\n"
    "                      --engine ... (the second engine)\n"
    "                      [--tc [MOVES/]BASE[+INC] | --tc st=SECONDS] [--depth N] [--nodes N]\n"
    "                      [--games N] [--concurrency N] [--pgn FILE]\n"
    "                      [--openings FILE.epd|FILE.pgn | --book FILE.bin] [--book-plies N]\n"
    "                      [--timemargin MS] [--timeout SECONDS] [--seed N]\n"
    "                      [--draw movenumber=N movecount=N score=CP]\n"
    "                      [--resign movecount=N score=CP]\n"
    "                      [--sprt elo0=E0 elo1=E1 [alpha=0.05] [beta=0.05]] [--quiet]\n"
    "                      [--variant fischerandom]\n"
    "\n"
    "Plays --games games (default 2) between the two engines, --concurrency at a time (default\n"
    "the processors less one), each with fresh engine processes. Each opening is played twice,\n"
    "the colours reversed; the first engine has white in the odd games. The time control is in\n"
    "seconds: 10+0.1 (10 s and 0.1 s a move), 40/60 (60 s for every 40 moves), st=1 (1 s a\n"
    "move); --depth and --nodes (UCI) limit the search with or without a clock. A move later\n"
    "than the clock plus --timemargin (default 50 ms) loses on time; an engine silent for\n"
    "--timeout seconds beyond that (default 5, or 300 a move without a clock) hangs and loses.\n"
    "\n"
    "option.Threads=N goes to a UCI engine as its option and to an xboard engine as \"cores N\".\n"
    "When the games at once times the larger Threads exceed the processors, a warning says so.\n"
    "\n"
    "Openings come from an EPD or PGN file (used in order, from the start again when they run\n"
    "out; --book-plies cuts PGN lines) or from a Polyglot book, walked from the start position\n"
    "for --book-plies plies (default 8) with moves drawn by their weights (--seed).\n"
    "--draw and --resign adjudicate by the engines' own scores (centipawns, their view).\n"
    "--sprt stops once the log-likelihood ratio over game pairs crosses a bound.\n"
    "--variant fischerandom plays Chess960: each pair starts from a start position drawn by\n"
    "number from the seed (or from --openings, read as Chess960 positions); UCI engines get\n"
    "UCI_Chess960, xboard engines \"variant fischerandom\" (they must offer it), castles go\n"
    "as the king taking its rook (UCI) and O-O/O-O-O (xboard), the PGN has the Variant tag.\n"
    "Progress goes to standard output, one line a game; faults of an engine (crash, hang,\n"
    "illegal move, time loss, false claim) are reported there by name with the game number.\n"
    "A game in which an engine does not start is not counted; three such games in a row of\n"
    "one engine stop the match with exit status 1.\n";

// Returns the exit status 2 so that main can write "return fail(...)". The message goes to
// standard error, which keeps it apart from the progress lines on standard output.
int fail(const std::string& message) {
    std::fprintf(stderr, "kestrava-match: %s\n(kestrava-match --help shows the usage)\n",
                 message.c_str());
    return 2;
}

// Splits "key=value"; false when there is no '='.
bool keyValue(const std::string& text, std::string& key, std::string& value) {
    // The split is at the first '=', so the value may hold more of them: "arg=--hash=64" gives the
    // key "arg" and the value "--hash=64". When the result is false, key and value keep what they
    // had.
    const size_t at = text.find('=');
    if (at == std::string::npos || at == 0) return false;
    key = text.substr(0, at);
    value = text.substr(at + 1);
    return true;
}

// Accepts the text only if the whole of it is a number within low and high, both included: "10x"
// fails because strtod stops at the 'x'. On failure value is left as it was.
bool parseDouble(const std::string& text, double low, double high, double& value) {
    // Empty text needs its own test: strtod would return 0 with end at the terminating zero, which
    // looks like a complete number.
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is refused too.
    if (*end != '\0' || !(v >= low && v <= high)) return false;
    value = v;
    return true;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = text.find_first_of(" \t", at);
        words.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // After the last word end is npos, and a search from npos finds nothing, which ends the
        // loop.
        at = end;
    }
    return words;
}

// "10+0.1", "40/60", "40/60+1", "60", "st=1".
bool parseTimeControl(const std::string& text, TimeControl& tc) {
    // Starting from a fresh value makes a second --tc replace the first one instead of mixing with
    // it. When parsing fails, tc may be left half filled, so the caller must not go on with it.
    tc = TimeControl();
    double seconds;
    if (text.compare(0, 3, "st=") == 0) {
        if (!parseDouble(text.substr(3), 0.001, 1e6, seconds)) return false;
        tc.moveTimeMs = static_cast<int64_t>(std::llround(seconds * 1000));
        return true;
    }
    // The text is taken apart from the outside in. For "40/60+1" the slash gives moves 40 and
    // leaves "60+1", the plus gives an increment of 1000 ms and leaves "60", and that becomes a
    // base of 60000 ms.
    std::string rest = text;
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        int64_t moves;
        if (!parseNumber(rest.substr(0, slash).c_str(), 1, 10000, moves)) return false;
        tc.moves = static_cast<int>(moves);
        rest = rest.substr(slash + 1);
    }
    const size_t plus = rest.find('+');
    if (plus != std::string::npos) {
        if (!parseDouble(rest.substr(plus + 1), 0, 1e6, seconds)) return false;
        // Rounding rather than truncating matters because a decimal fraction such as 0.1 has no
        // exact double, and a product just under a whole number would lose a millisecond. The
        // increment may be 0; the base may not.
        tc.incrementMs = static_cast<int64_t>(std::llround(seconds * 1000));
        rest = rest.substr(0, plus);
    }
    // The lower limit of 0.001 s keeps the base at 1 ms or more. It also refuses text with nothing
    // left for the base, such as "+5" or "40/".
    if (!parseDouble(rest, 0.001, 1e7, seconds)) return false;
    tc.baseMs = static_cast<int64_t>(std::llround(seconds * 1000));
    return true;
}

// The PGN TimeControl tag.
std::string timeControlTag(const TimeControl& tc) {
    char text[64];
    // With moves 40, baseMs 60000 and incrementMs 1000 the tag reads "40/60+1", the same form --tc
    // takes. %g drops needless zeros, so 500 ms is written 0.5. Without a clock the tag is "-".
    if (tc.clock()) {
        std::string s = tc.moves > 0 ? std::to_string(tc.moves) + "/" : "";
        std::snprintf(text, sizeof text, "%g", tc.baseMs / 1000.0);
        s += text;
        if (tc.incrementMs > 0) {
            std::snprintf(text, sizeof text, "+%g", tc.incrementMs / 1000.0);
            s += text;
        }
        return s;
    }
    return "-";
}

// ---------------------------------------------------------------------------
// Openings

// A PGN file's games as openings: the FEN tag's position and the main line's moves (all, or
// the first maxPlies).
bool readPgnOpenings(const std::vector<std::string>& lines, int maxPlies, bool chess960,
                     std::vector<Opening>& openings, std::string& error) {
    // One board and one game record serve all the games; both are set up again at the start of
    // each, so nothing carries over from the line before.
    auto board = std::make_unique<Position>();
    auto line = std::make_unique<GameRecord>();
    for (const PgnGame& game : readPgnGames(lines)) {
        // One game that cannot be set up or has an unreadable move rejects the whole file, so a
        // match does not start with some of its openings silently dropped.
        if (!setupPgnStart(*board, game, error, chess960)) return false;
        line->reset(*board);
        Opening opening;
        opening.fen = game.fen;
        for (const PgnMove& move : game.moves) {
            // A maxPlies of 0 means the whole line. With 8 the loop stops after four moves by each
            // side, and the moves behind the cut are not checked.
            if (maxPlies > 0 && static_cast<int>(opening.moves.size()) >= maxPlies) break;
            // SAN such as "Nf3" has a meaning only in its position, so each move is resolved on
            // the board and then played there before the next is read. The opening keeps the moves
            // as coordinate text.
            const Move m = sanToMove(*board, board->sideToMove, move.san, error);
            if (m == 0) {
                // The old text of error is read on the right before the assignment replaces it, so
                // the message carries the PGN line, the move and the reason given by sanToMove.
                error = "line " + std::to_string(move.line) + ": \"" + move.san + "\": " + error;
                return false;
            }
            char text[COORDINATE_TEXT_SIZE];
            coordinateText(m, text);
            opening.moves.push_back(text);
            line->play(*board, m);
        }
        openings.push_back(opening);
    }
    return true;
}

bool readOpenings(const std::string& file, int maxPlies, bool chess960,
                  std::vector<Opening>& openings, std::string& error) {
    std::vector<std::string> lines;
    if (!readLines(file, lines)) {
        error = "cannot read " + file;
        return false;
    }
    // A file is read as PGN if its name ends in ".pgn" (lower case only) or if some line starts
    // with '[', as PGN tags do. Anything else is read as EPD.
    bool pgn = file.size() > 4 && file.compare(file.size() - 4, 4, ".pgn") == 0;
    for (const std::string& line : lines)
        if (!line.empty() && line[0] == '[') pgn = true;
    if (pgn) return readPgnOpenings(lines, maxPlies, chess960, openings, error);
    auto board = std::make_unique<Position>();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isRecordLine(lines[i])) continue;
        EpdRecord record;
        // The board is used here only to check that the position can be set up. A bad record is
        // therefore reported with its line number before the match starts, not in the middle of
        // it.
        if (!parseEpdRecord(lines[i], record, error) ||
            !setupPosition(*board, record.position.fen(), error, chess960)) {
            error = file + " line " + std::to_string(i + 1) + ": " + error;
            return false;
        }
        // An EPD opening is a position without moves, so maxPlies has no effect on it.
        openings.push_back({record.position.fen(), {}});
    }
    return true;
}

// The line of a pair's opening from a Polyglot book: plies moves from the start, each drawn
// by its weight.
Opening bookOpening(const OpeningBook& book, Position& board, GameRecord& line, int plies,
                    std::mt19937& random) {
    Opening opening;
    setupStartPosition(board);
    line.reset(board);
    for (int ply = 0; ply < plies; ++ply) {
        // One random number is drawn for each ply, so the same book, seed and number of plies give
        // the same lines again.
        const Move m = book.pick(board, static_cast<uint32_t>(random()));
        // The book has no move here. The line just ends shorter than plies, and it may even be
        // empty.
        if (m == 0) break;
        char text[COORDINATE_TEXT_SIZE];
        coordinateText(m, text);
        opening.moves.push_back(text);
        line.play(board, m);
    }
    return opening;
}

// ---------------------------------------------------------------------------
// The record

std::string scoreComment(const MoveRecord& m) {
    // The cases go from the most special to the plainest: a book move has no score or time to
    // show, a move without a score shows only its time, and a mate takes precedence over
    // centipawns.
    if (m.book) return "book";
    char text[64];
    if (!m.scored) {
        std::snprintf(text, sizeof text, "%.3fs", m.timeMs / 1000.0);
    } else if (m.mate != 0) {
        // The sign is written apart from the number so that it stands before the M: mate -3 at
        // depth 12 after 1500 ms gives "-M3/12 1.500s".
        std::snprintf(text, sizeof text, "%sM%d/%d %.3fs", m.mate > 0 ? "+" : "-", std::abs(m.mate),
                      m.depth, m.timeMs / 1000.0);
    } else {
        // The score is in centipawns and is shown in pawns with its sign: 35 at depth 14 after 250
        // ms gives "+0.35/14 0.250s".
        std::snprintf(text, sizeof text, "%+.2f/%d %.3fs", m.score / 100.0, m.depth,
                      m.timeMs / 1000.0);
    }
    return text;
}

// Builds one complete PGN game: the tags, an empty line, the moves with their comments wrapped
// into lines, the result and a closing empty line. It uses only its arguments, so the caller can
// append the text to the file in one piece.
std::string pgnText(const GameOutcome& g, int round, const std::string& white,
                    const std::string& black, const std::string& timeControl,
                    const std::string& date) {
    std::string s;
    auto tag = [&](const char* name, const std::string& value) {
        std::string escaped;
        for (char c : value) {
            // PGN strings are delimited by quotes, so a quote or backslash in a value, an engine
            // name for instance, needs a backslash before it or the tag would end early.
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c;
        }
        s += std::string("[") + name + " \"" + escaped + "\"]\n";
    };
    tag("Event", "kestrava-match");
    tag("Site", "?");
    tag("Date", date);
    tag("Round", std::to_string(round));
    tag("White", white);
    tag("Black", black);
    tag("Result", g.result);
    if (g.chess960) tag("Variant", "fischerandom");
    // FEN and SetUp belong together and are written only for a game with its own start position.
    // Without them a reader assumes the standard one.
    if (!g.startFen.empty()) {
        tag("FEN", g.startFen);
        tag("SetUp", "1");
    }
    tag("TimeControl", timeControl);
    tag("Termination", g.termination.empty() ? "unterminated" : g.termination);
    tag("PlyCount", std::to_string(g.moves.size()));
    s += "\n";
    // Move numbers from the start position's.
    bool blackFirst = false;
    int number = 1;
    if (!g.startFen.empty()) {
        // In a FEN the second field is the side to move and the sixth the full move number. A
        // shorter FEN keeps the defaults, white to move and move 1.
        const std::vector<std::string> fields = splitWords(g.startFen);
        blackFirst = fields.size() > 1 && fields[1] == "b";
        // atoi gives 0 for text that is not a number, and some positions carry a move number of 0;
        // both are raised to 1.
        if (fields.size() > 5) number = std::max(1, std::atoi(fields[5].c_str()));
    }
    std::string line;
    auto word = [&](const std::string& w) {
        // The 1 stands for the space before the word, so no line grows past 79 characters by
        // adding to it. A comment is passed as one word and is not broken at its spaces; one
        // longer than 79 gets a line that is longer.
        if (!line.empty() && line.size() + 1 + w.size() > 79) {
            s += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    };
    bool whiteMoves = !blackFirst;
    // White's moves get "12." and Black's get no number, except that a game starting with Black to
    // move opens with "12...". The number goes up after Black's move, so both moves of a pair
    // share it.
    for (size_t i = 0; i < g.moves.size(); ++i) {
        if (whiteMoves)
            word(std::to_string(number) + ".");
        else if (i == 0)
            word(std::to_string(number) + "...");
        word(g.moves[i].san);
        word("{" + scoreComment(g.moves[i]) + "}");
        if (!whiteMoves) ++number;
        whiteMoves = !whiteMoves;
    }
    if (!g.reason.empty()) word("{" + g.reason + "}");
    word(g.result);
    // The last line has not been written by word, which flushes only when the next word does not
    // fit. The empty line after it separates this game from the next one in the file.
    s += line + "\n\n";
    return s;
}

// ---------------------------------------------------------------------------
// The match

struct Sprt {
    bool on = false;
    double elo0 = 0, elo1 = 0, alpha = 0.05, beta = 0.05;
};

// The running score shared by all workers: they touch it only while holding main's lock, and main
// reads it without the lock only after joining them. The game counts can run ahead of the pair
// counts, since a pair enters pairs only when its second game is finished.
struct Tally {
    GameCounts games;  // the first engine's
    PairCounts pairs;
    int counted = 0;
    int faults[2][FAULT_KINDS] = {};  // by engine (first, second) and kind
    std::vector<double> pairPoints;   // the first engine's points in each pair, -1 while open
    std::vector<int> pairGames;       // games finished in each pair
};

std::string eloText(double elo) {
    // A score of 0 or 100 percent corresponds to an unbounded Elo difference, which is spelled out
    // here rather than left to printf.
    if (std::isinf(elo)) return elo > 0 ? "+inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", elo + 0.0);  // + 0.0 turns -0 into 0
    return text;
}

// The search threads an engine is told to use: its option Threads, 1 without one.
int64_t engineThreads(const EngineConfig& e) {
    int64_t threads = 1;
    // The search goes through the whole list, so if Threads is given more than once the last value
    // read counts.
    for (const auto& option : e.options)
        if (option.first == "Threads") parseNumber(option.second.c_str(), 1, 1 << 20, threads);
    return threads;
}

}  // namespace

// Reads and checks the command line, prepares all openings, then lets worker threads play the
// games and prints the summary. The exit status is 0 for a match that ran, 1 when an engine kept
// failing to start and 2 for a bad command line or an unusable file.
int main(int argc, char** argv) {
    std::vector<EngineConfig> engines;
    TimeControl tc;
    bool tcGiven = false;
    GameSettings settings;
    settings.marginMs = 50;
    // Values that the parsers below cannot produce mark an option as not given: 0 for concurrency,
    // depth and nodes, -1 for bookPlies. The seed is different: 0 is accepted and has the same
    // effect as leaving --seed out.
    int64_t games = 2, concurrency = 0, depth = 0, nodes = 0, bookPlies = -1, seed = 0;
    int64_t marginMs = 50;
    double timeoutSeconds = -1;
    std::string pgnFile, openingsFile, bookFile;
    Sprt sprt;

    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the next argument as the value and moves i past it, so the loop does not read it
        // as an option. At the end of the line it returns false and leaves value alone.
        auto next = [&](std::string& value) {
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        // The key=value words that follow an option.
        auto pairs = [&]() {
            std::vector<std::string> words;
            // The words end at the first argument without '=' or with a leading '-', which is the
            // next option. A negative value is no obstacle: in "elo0=-3" the word itself starts
            // with 'e'.
            while (i + 1 < argc && std::strchr(argv[i + 1], '=') && argv[i + 1][0] != '-')
                words.push_back(argv[++i]);
            return words;
        };
        std::string value;
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (a == "--engine") {
            EngineConfig e;
            std::vector<std::string> extra;
            for (const std::string& w : pairs()) {
                std::string key, v;
                // The result can be ignored: pairs() returns only words with an '=', so the split
                // fails only for a word like "=x". The key then stays empty and ends in the error
                // for an unknown setting.
                keyValue(w, key, v);
                if (key == "cmd") {
                    const std::vector<std::string> words = splitWords(v);
                    // cmd is split at blanks, without any quoting, and goes to the front so that
                    // the program is argv[0]. An arg value is kept whole, which makes it the way
                    // to pass an argument containing a space.
                    e.argv.insert(e.argv.begin(), words.begin(), words.end());
                } else if (key == "arg") {
                    extra.push_back(v);
                } else if (key == "proto") {
                    if (v != "xboard" && v != "uci") return fail("proto is xboard or uci: " + w);
                    e.protocol = v == "uci" ? Protocol::Uci : Protocol::Xboard;
                } else if (key == "name") {
                    e.name = v;
                } else if (key.compare(0, 7, "option.") == 0 && key.size() > 7) {
                    e.options.push_back({key.substr(7), v});
                } else {
                    return fail("unknown engine setting " + w);
                }
            }
            if (e.argv.empty()) return fail("--engine needs cmd=PROGRAM");
            // The arg values are added only now, so they follow the words of cmd even when they
            // were written before it.
            e.argv.insert(e.argv.end(), extra.begin(), extra.end());
            if (e.name.empty()) {
                const std::string& program = e.argv[0];
                // For "/opt/bin/foo" this gives "foo". Without a slash rfind returns npos, and
                // npos + 1 wraps to 0, which takes the whole name.
                e.name = program.substr(program.rfind('/') + 1);
            }
            engines.push_back(e);
        } else if (a == "--tc") {
            if (!next(value) || !parseTimeControl(value, tc)) return fail("bad --tc " + value);
            tcGiven = true;
        } else if (a == "--depth") {
            if (!next(value) || !parseNumber(value.c_str(), 1, 200, depth))
                return fail("bad --depth " + value);
        } else if (a == "--nodes") {
            if (!next(value) || !parseNumber(value.c_str(), 1, int64_t(1) << 50, nodes))
                return fail("bad --nodes " + value);
        } else if (a == "--games") {
            if (!next(value) || !parseNumber(value.c_str(), 1, 100000000, games))
                return fail("bad --games " + value);
        } else if (a == "--concurrency") {
            if (!next(value) || !parseNumber(value.c_str(), 1, 1024, concurrency))
                return fail("bad --concurrency " + value);
        } else if (a == "--pgn") {
            if (!next(pgnFile)) return fail("--pgn needs a file");
        } else if (a == "--openings") {
            if (!next(openingsFile)) return fail("--openings needs a file");
        } else if (a == "--book") {
            if (!next(bookFile)) return fail("--book needs a file");
        } else if (a == "--book-plies") {
            if (!next(value) || !parseNumber(value.c_str(), 0, 1000, bookPlies))
                return fail("bad --book-plies " + value);
        } else if (a == "--timemargin") {
            if (!next(value) || !parseNumber(value.c_str(), 0, 10000000, marginMs))
                return fail("bad --timemargin " + value);
        } else if (a == "--timeout") {
            if (!next(value) || !parseDouble(value, 0.01, 1e6, timeoutSeconds))
                return fail("bad --timeout " + value);
        } else if (a == "--seed") {
            if (!next(value) || !parseNumber(value.c_str(), 0, INT64_MAX / 2, seed))
                return fail("bad --seed " + value);
        } else if (a == "--variant") {
            if (!next(value) || (value != "fischerandom" && value != "normal"))
                return fail("--variant takes fischerandom or normal");
            settings.chess960 = value == "fischerandom";
        } else if (a == "--quiet") {
            settings.quiet = true;
        } else if (a == "--draw" || a == "--resign") {
            const bool draw = a == "--draw";
            Adjudication& adj = settings.adjudication;
            for (const std::string& w : pairs()) {
                std::string key, v;
                int64_t n;
                keyValue(w, key, v);
                if (!parseNumber(v.c_str(), 0, 1000000, n)) return fail("bad " + a + " " + w);
                if (draw && key == "movenumber")
                    adj.drawMoveNumber = static_cast<int>(n);
                else if (key == "movecount")
                    (draw ? adj.drawMoveCount : adj.resignMoveCount) = static_cast<int>(n);
                else if (key == "score")
                    (draw ? adj.drawScore : adj.resignScore) = static_cast<int>(n);
                else
                    return fail("unknown " + a + " setting " + w);
            }
            // Without a movecount the adjudication would have no run of moves to wait for, so a
            // missing or zero count is an error and not a way to switch the rule off.
            if ((draw ? adj.drawMoveCount : adj.resignMoveCount) <= 0)
                return fail(a + " needs movecount=N");
        } else if (a == "--sprt") {
            sprt.on = true;
            bool have0 = false, have1 = false;
            for (const std::string& w : pairs()) {
                std::string key, v;
                double d;
                keyValue(w, key, v);
                if (!parseDouble(v, -2000, 2000, d)) return fail("bad --sprt " + w);
                if (key == "elo0") {
                    sprt.elo0 = d;
                    have0 = true;
                } else if (key == "elo1") {
                    sprt.elo1 = d;
                    have1 = true;
                } else if (key == "alpha" && d > 0 && d < 0.5) {
                    sprt.alpha = d;
                } else if (key == "beta" && d > 0 && d < 0.5) {
                    sprt.beta = d;
                } else {
                    return fail("bad --sprt " + w);
                }
            }
            if (!have0 || !have1 || sprt.elo1 <= sprt.elo0)
                return fail("--sprt needs elo0=E0 elo1=E1 with E1 above E0");
        } else {
            return fail("unknown argument " + a);
        }
    }
    if (engines.size() != 2) return fail("give exactly two --engine");
    if (!tcGiven && depth == 0 && nodes == 0) return fail("give --tc, --depth or --nodes");
    // Reports and PGN tags tell the engines apart by name alone, so an engine playing itself needs
    // two different names.
    if (engines[0].name == engines[1].name) {
        engines[0].name += " (1)";
        engines[1].name += " (2)";
    }
    // These checks wait until all arguments are read because options may come in any order, for
    // example --nodes before the engine it does not suit.
    for (const EngineConfig& e : engines) {
        if (e.protocol != Protocol::Xboard) continue;
        if (nodes > 0) return fail("--nodes needs UCI engines: " + e.name + " speaks xboard");
        // The xboard command st carries whole seconds, so st=1.5 (1500 ms) is refused instead of
        // being rounded without notice.
        if (tc.moveTimeMs % 1000 != 0)
            return fail("xboard's st takes whole seconds: " + e.name + " speaks xboard");
    }
    if (!openingsFile.empty() && !bookFile.empty()) return fail("give --openings or --book");
    if (settings.chess960 && !bookFile.empty())
        return fail("--book gives standard openings: give --openings for Chess960");
    settings.tc = tc;
    settings.depth = static_cast<int>(depth);
    settings.nodes = nodes;
    settings.marginMs = marginMs;
    // timeoutSeconds is still -1 when --timeout was not given. The default is then 5 seconds if
    // the moves are timed, and 300 if only depth or nodes limit the search, since such a search
    // can take long.
    settings.timeoutMs = static_cast<int64_t>(1000 * (timeoutSeconds > 0            ? timeoutSeconds
                                                      : tc.clock() || tc.moveTimeMs ? 5
                                                                                    : 300));
    const int processors = availableProcessors();
    // One processor is left free for the rest of the system, but a machine with a single one still
    // plays one game at a time.
    if (concurrency == 0) concurrency = processors > 1 ? processors - 1 : 1;
    // The seed chosen from the clock is printed in the opening line, so the openings of such a run
    // can be drawn again with --seed.
    if (seed == 0) seed = static_cast<int64_t>(std::time(nullptr));

    initTables();
    // Rounded up: 5 games make 3 pairs. The last of these gets only one game, so it counts in the
    // W/D/L score but not among the pairs.
    const int64_t pairCount = (games + 1) / 2;
    std::vector<Opening> openings;
    std::string error;
    if (!openingsFile.empty()) {
        // Here a missing --book-plies becomes 0, the whole PGN line, whereas for a book it becomes
        // 8.
        if (!readOpenings(openingsFile, static_cast<int>(std::max<int64_t>(bookPlies, 0)),
                          settings.chess960, openings, error))
            return fail(error);
        if (openings.empty()) return fail("no openings in " + openingsFile);
    } else if (!bookFile.empty()) {
        OpeningBook book;
        if (!book.open(bookFile.c_str())) return fail("cannot read the book " + bookFile);
        auto board = std::make_unique<Position>();
        auto line = std::make_unique<GameRecord>();
        std::mt19937 random(static_cast<uint32_t>(seed));
        // All lines are drawn before the first thread starts. They depend on the seed alone and
        // not on which game finishes first, and the workers only read the list.
        for (int64_t p = 0; p < pairCount; ++p)
            openings.push_back(bookOpening(
                book, *board, *line, static_cast<int>(bookPlies < 0 ? 8 : bookPlies), random));
    } else if (settings.chess960) {
        // Start positions by number, one a pair.
        std::mt19937 random(static_cast<uint32_t>(seed));
        for (int64_t p = 0; p < pairCount; ++p) {
            char fen[FEN_TEXT_SIZE];
            chess960StartFen(static_cast<int>(random() % 960), fen);
            openings.push_back({fen, {}});
        }
    } else {
        // A single empty opening stands for the standard start position. The list must not be
        // empty, because the workers take the pair number modulo its size.
        openings.push_back(Opening());
    }

    FILE* pgn = nullptr;
    if (!pgnFile.empty()) {
        // Mode "w" empties an existing file, so it is opened only after the arguments and openings
        // have passed their checks: a mistyped option does not cost the games of an earlier run.
        pgn = std::fopen(pgnFile.c_str(), "w");
        if (!pgn) return fail("cannot write " + pgnFile);
    }
    char date[16];
    const std::time_t now = std::time(nullptr);
    // Taken once before the threads start, so all games carry the day the match began. The ten
    // characters of "2024.01.31" fit in the buffer.
    std::strftime(date, sizeof date, "%Y.%m.%d", std::localtime(&now));
    const std::string timeControl = timeControlTag(tc);
    const SprtBounds bounds = sprtBounds(sprt.alpha, sprt.beta);

    std::printf("kestrava-match: %s vs %s, %lld games, concurrency %lld, seed %lld\n",
                engines[0].name.c_str(), engines[1].name.c_str(), static_cast<long long>(games),
                static_cast<long long>(concurrency), static_cast<long long>(seed));
    // Only the engine to move thinks (no pondering), so a game keeps at most its engines'
    // largest Threads busy.
    const int64_t atOnce = std::min(concurrency, games);
    const int64_t mostThreads = std::max(engineThreads(engines[0]), engineThreads(engines[1]));
    if (atOnce * mostThreads > processors)
        std::printf(
            "kestrava-match: warning: concurrency %lld times %lld threads needs %lld processors, "
            "this run may use %d: the engines will share them\n",
            static_cast<long long>(atOnce), static_cast<long long>(mostThreads),
            static_cast<long long>(atOnce * mostThreads), processors);
    if (sprt.on)
        std::printf("SPRT: elo0 %.2f elo1 %.2f alpha %.3f beta %.3f, bounds %.2f %.2f\n", sprt.elo0,
                    sprt.elo1, sprt.alpha, sprt.beta, bounds.lower, bounds.upper);
    std::fflush(stdout);

    Tally tally;
    // The points of a pair are summed from 0. Whether a pair is complete is told by pairGames
    // reaching 2, not by the points, as 0 is also the sum of two losses.
    tally.pairPoints.assign(static_cast<size_t>(pairCount), 0);
    tally.pairGames.assign(static_cast<size_t>(pairCount), 0);
    std::mutex lock;
    std::atomic<int64_t> nextGame{0};
    std::atomic<bool> stop{false};
    std::string verdict;
    int startFailures[2] = {0, 0};  // games in a row each engine did not start in
    int status = 0;
    const double started = nowSeconds();

    // Each worker claims the next game number, plays that game without the lock so that games
    // overlap, then records it under the lock. The lock covers the tally, the PGN file, the
    // output, the verdict and the start failures, so the lines of two games do not mix.
    auto worker = [&]() {
        for (;;) {
            // The atomic increment gives each number to one worker. A number taken after stop was
            // set is simply dropped.
            const int64_t g = nextGame++;
            if (g >= games || stop.load()) return;
            // Games 0 and 1 form pair 0, games 2 and 3 pair 1, and so on. Both games of a pair use
            // the same opening, and the first engine has white in the even index, which is printed
            // as an odd game number.
            const int64_t pair = g / 2;
            const bool firstIsWhite = g % 2 == 0;
            const EngineConfig* players[2] = {&engines[firstIsWhite ? 0 : 1],
                                              &engines[firstIsWhite ? 1 : 0]};
            // When there are fewer openings than pairs they start again from the top: with 3
            // openings, pair 4 gets opening 1.
            const Opening& opening = openings[static_cast<size_t>(pair) % openings.size()];
            const GameOutcome game = playGame(players, opening, settings, stop);

            std::lock_guard<std::mutex> guard(lock);
            const long long number = static_cast<long long>(g + 1);
            // An aborted game adds nothing to the score, and its pair stays incomplete, so the
            // partner game counts in W/D/L but not in the SPRT.
            if (game.aborted) {
                if (game.fault == Fault::StartFailed) {
                    // A wrong command line would fail every game: three failures in a row
                    // end the match.
                    const int engine = (game.faultSide == 0) == firstIsWhite ? 0 : 1;
                    ++tally.faults[engine][static_cast<int>(Fault::StartFailed)];
                    // "In a row" follows the order in which games finish. The test for exactly 3
                    // keeps the message from being repeated when games already running push the
                    // count further.
                    if (++startFailures[engine] == 3 && !stop.load()) {
                        std::printf(
                            "kestrava-match: %s did not start in 3 games in a row: the "
                            "match stops\n",
                            engines[engine].name.c_str());
                        stop = true;
                        status = 1;
                    }
                }
                // Games cut short because the match is stopping are not listed one by one; failed
                // starts are still reported, as they explain the stop.
                if (!game.reason.empty() && (!stop.load() || game.fault == Fault::StartFailed))
                    std::printf("Game %lld not played: %s\n", number, game.reason.c_str());
                std::fflush(stdout);
                continue;
            }
            // A finished game shows that both engines started, so both runs of failures end here.
            for (int i = 0; i < 2; ++i) startFailures[i] = 0;
            if (game.fault != Fault::None) {
                const int engine = (game.faultSide == 0) == firstIsWhite ? 0 : 1;
                ++tally.faults[engine][static_cast<int>(game.fault)];
                std::printf("Game %lld: %s\n", number, game.faultText.c_str());
            }
            double points = game.result == "1-0" ? 1 : game.result == "0-1" ? 0 : 0.5;
            // The result is from White's view and the tally from the first engine's: a "1-0" with
            // the first engine as Black turns 1 into 0, and a draw stays 0.5. These values are
            // exact in a double, so comparing them with == is sound.
            if (!firstIsWhite) points = 1 - points;
            if (points == 1)
                ++tally.games.wins;
            else if (points == 0)
                ++tally.games.losses;
            else
                ++tally.games.draws;
            ++tally.counted;
            tally.pairPoints[pair] += points;
            if (++tally.pairGames[pair] == 2)
                ++tally.pairs.counts[static_cast<int>(std::lround(2 * tally.pairPoints[pair]))];
            if (pgn) {
                std::fputs(pgnText(game, static_cast<int>(number), players[0]->name,
                                   players[1]->name, timeControl, date)
                               .c_str(),
                           pgn);
                // Flushing after each game keeps the finished games on file if the match is
                // interrupted.
                std::fflush(pgn);
            }
            const EloEstimate e = eloEstimate(tally.games);
            std::printf("Game %lld (%s vs %s): %s {%s} | %s %lld-%lld-%lld (W-D-L) %.1f/%d, Elo %s",
                        number, players[0]->name.c_str(), players[1]->name.c_str(),
                        game.result.c_str(), game.reason.c_str(), engines[0].name.c_str(),
                        static_cast<long long>(tally.games.wins),
                        static_cast<long long>(tally.games.draws),
                        static_cast<long long>(tally.games.losses), e.score * tally.counted,
                        tally.counted, eloText(e.elo).c_str());
            if (sprt.on) {
                // The ratio is computed from complete pairs only, so it moves when a pair's second
                // game is recorded and is merely printed again after the first.
                const double llr = sprtLlr(tally.pairs, sprt.elo0, sprt.elo1);
                std::printf(", LLR %.2f (%.2f, %.2f)", llr, bounds.lower, bounds.upper);
                // The first crossing decides. Games that still finish after it are recorded and
                // can move the ratio, but the verdict stays.
                if (verdict.empty() && (llr >= bounds.upper || llr <= bounds.lower)) {
                    verdict = llr >= bounds.upper ? "H1 accepted" : "H0 accepted";
                    stop = true;
                }
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> threads;
    for (int64_t t = 0; t < std::min(concurrency, games); ++t) threads.emplace_back(worker);
    // After the joins no other thread is left, so the summary can read the tally, the verdict and
    // the status without the lock.
    for (std::thread& t : threads) t.join();
    if (pgn) std::fclose(pgn);

    const double wall = nowSeconds() - started;
    // Computed again for the summary because the estimate in the worker is local to each game. The
    // score is a fraction, so multiplying it by the games counted gives back the points.
    const EloEstimate e = eloEstimate(tally.games);
    std::printf("\nFinished: %s vs %s, %d games in %.1f s (%.1f games per minute)\n",
                engines[0].name.c_str(), engines[1].name.c_str(), tally.counted, wall,
                wall > 0 ? tally.counted * 60.0 / wall : 0.0);
    std::printf("%s: %lld wins, %lld draws, %lld losses, score %.1f/%d (%.1f %%)\n",
                engines[0].name.c_str(), static_cast<long long>(tally.games.wins),
                static_cast<long long>(tally.games.draws),
                static_cast<long long>(tally.games.losses), e.score * tally.counted, tally.counted,
                100 * e.score);
    std::printf("Elo difference: %s, 95 %% interval [%s, %s], draw ratio %.1f %%\n",
                eloText(e.elo).c_str(), eloText(e.low).c_str(), eloText(e.high).c_str(),
                100 * e.drawRatio);
    std::printf("Pairs by %s's points (0, 0.5, 1, 1.5, 2): %lld %lld %lld %lld %lld\n",
                engines[0].name.c_str(), static_cast<long long>(tally.pairs.counts[0]),
                static_cast<long long>(tally.pairs.counts[1]),
                static_cast<long long>(tally.pairs.counts[2]),
                static_cast<long long>(tally.pairs.counts[3]),
                static_cast<long long>(tally.pairs.counts[4]));
    if (sprt.on)
        std::printf("SPRT elo0=%g elo1=%g: LLR %.2f (%.2f, %.2f), %s\n", sprt.elo0, sprt.elo1,
                    sprtLlr(tally.pairs, sprt.elo0, sprt.elo1), bounds.lower, bounds.upper,
                    verdict.empty() ? "no decision" : verdict.c_str());
    for (int i = 0; i < 2; ++i) {
        std::string list;
        for (int k = 1; k < FAULT_KINDS; ++k)
            if (tally.faults[i][k] > 0)
                list += (list.empty() ? " " : ", ") + std::to_string(tally.faults[i][k]) + " " +
                        faultName(static_cast<Fault>(k));
        std::printf("Faults of %s:%s\n", engines[i].name.c_str(),
                    list.empty() ? " none" : list.c_str());
    }
    // Crashes, time losses and other faults during games do not change the status; only repeated
    // failures to start set it to 1.
    return status;
}
