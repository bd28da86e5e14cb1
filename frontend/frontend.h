// What both front ends share: the one reader of the engine's input, moves in the protocols'
// coordinate form (entry and text) and in standard algebraic notation, the record of the
// game played so far, opening books in the Polyglot format, the bench, the search-style
// arguments, the table of the options both front ends offer, and the strength levels.
//
// Key operations: InputReader, buildMove, validateMove, hasLegalMove, expectedReply,
// coordinateText, sanText, writeSanLine, GameRecord, polyglotKey, OpeningBook, benchDepth,
// runBench, printBenchTotals, benchMain, takeStyleArguments, engineOptions, findOption,
// printOptionLines, setOption, setUserBook, userBookMove, takeBookArgument, setTableOptions,
// takeTablebaseArgument, levelSettings, limitToLevel, thinkAtLevel, takeEloArgument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../board/board.h"
#include "../search/search.h"

// ---------------------------------------------------------------------------
// Input: one reader owns the engine's input and keeps its lines in order. A line is taken
// in pieces of at most the caller's array size less one (LINE_PIECE characters for the
// protocol engine), the line end included, each handled as a line.

constexpr int LINE_PIECE = 255;

class InputReader {
  public:
    // Reads from file descriptor fd (standard input unless a harness changes it) from now on.
    void attach(int fd);
    // Takes the next line into line (NUL-terminated), waiting for one; false when the input
    // has ended and no line is left.
    template <size_t N>
    bool nextLine(char (&line)[N]) {
        return take(line, static_cast<int>(N) - 1);
    }
    // Reads what has arrived, without waiting.
    void poll();
    // Waits until more input has arrived; false at once when no more can be read now: the
    // input has ended, or the buffer is full of lines not taken yet.
    bool wait();
    // Copies the next complete line that no earlier call has shown, leaving it waiting for
    // nextLine; false when there is none. Lets a search look at what arrives meanwhile.
    template <size_t N>
    bool peekNew(char (&line)[N]) {
        return peek(line, static_cast<int>(N) - 1);
    }
    // Whether a complete line (or a LINE_PIECE piece) waits, and whether the input has ended.
    bool hasLine() const;
    bool ended() const { return atEnd; }

  private:
    static constexpr int BUFFER_SIZE = 1 << 16;

    // Length of the piece of at most limit characters (held to the buffer's size) starting
    // at from, 0 when it is not complete yet.
    int pieceAt(int from, int limit) const;
    void readMore(bool wait);
    bool take(char* line, int limit);
    bool peek(char* line, int limit);

    int fd = 0;
    char buffer[BUFFER_SIZE];
    int begin = 0, end = 0, scanned = 0;
    bool atEnd = false;
};
extern InputReader input;

// ---------------------------------------------------------------------------
// Moves in coordinate form

// The Move for side's piece going from one square to another, 0 when there is none.
// promotion is the piece a pawn reaching the last rank becomes (QUEEN by default).
Move buildMove(const Position& board, int from, int to, Side side, int promotion = QUEEN);
// side's castle on the queen or king side as a move word (king takes its own rook in a
// Chess960 game, the king's two steps otherwise), to be validated; 0 without a king.
Move castleMove(const Position& board, Side side, bool queenSide);
// Whether side may play m now.
bool validateMove(Position& board, Move m, Side side);
// Whether side has any legal move.
bool hasLegalMove(Position& board, Side side);
// The reply expected once the side to move has played m, for pondering: next when the
// opponent may play it then, else the move the transposition table keeps for that
// position; 0 when neither is a legal reply. The Position is left as it was.
Move expectedReply(Position& board, const HashTable& table, Move m, Move next);

// The protocols' coordinate text of a move (e2e4, e1g1, e7e8q), NUL-terminated; "0000" for
// the move 0.
constexpr int COORDINATE_TEXT_SIZE = 6;
void coordinateText(Move m, char (&out)[COORDINATE_TEXT_SIZE]);

// ---------------------------------------------------------------------------
// Standard algebraic notation

// Whether m takes a piece (en passant included), and whether it castles.
bool isCapture(Move m);
bool isCastling(Move m);

// "e4", "Nbd7", "R1a3", "Qa1b2", "exd5", "e8=Q", "exf8=N+", "O-O-O", "Rd8#" (en passant is
// written as the pawn capture it is). A move that side cannot play now comes out in
// coordinate form (e2e4, 0000), and the answer is false. The Position is left as it was; the
// writer's own move stack makes it safe to call between a search's iterations.
constexpr int SAN_TEXT_SIZE = 8;
bool sanText(Position& board, Side side, Move m, char (&out)[SAN_TEXT_SIZE]);
// Writes side's line of length moves to out, each in SAN followed by a blank, up to the
// first move that cannot be played; returns the moves written.
int writeSanLine(Position& board, Side side, const Move* line, int length, std::FILE* out);

// ---------------------------------------------------------------------------
// The game record: the start position and the moves played since, shared by the game loop,
// the interpreter and the take-backs. It also keeps the signature of every position, for
// the repetition and draw rules.

constexpr int MAX_GAME_PLIES = 2048;

struct GameRecord {
    char startFen[128];
    Side startSide;
    int startFullmove;
    int count;
    Move moves[MAX_GAME_PLIES];
    uint64_t signatures[MAX_GAME_PLIES + 1];  // [i]: before move i; [count]: now

    // Starts a new record from the Position's position.
    void reset(const Position& board);
    // Plays m (a legal move of the side to move) on the Position and records it.
    void play(Position& board, Move m);
    // Takes back plies half-moves; false, changing nothing, when fewer were played.
    bool takeBack(Position& board, int plies);
    // Number of the full move now being played.
    int fullmoveNumber() const;
    // Index of the first position that can still come again: the one after the last
    // capture, pawn move or castling.
    int firstRepeatable() const;
    // How often the position now on the board has occurred, this time included.
    int occurrences() const;
    // Hands the positions before the current one, back to firstRepeatable, to the search.
    void setSearchHistory(SharedSearch& shared) const;
};
extern GameRecord game;

// Neither side can mate by any series of moves: bare kings, a king and one minor piece
// against a king, or bishops only, all on squares of one colour.
bool insufficientMaterial(const Position& board);
// The result line of a draw the rules give now in the record's game, board being its
// position, or nullptr: the third occurrence of a position, fifty moves of each side without
// a capture or a pawn move (unless the last of them mated), or material that cannot mate.
const char* drawByRule(const GameRecord& record, Position& board);

// ---------------------------------------------------------------------------
// Opening books in the Polyglot format: entries of 16 bytes, big-endian (the position's
// key, the move, a weight, a learning word), sorted by key. A book move is from-square,
// to-square and promotion (1 knight .. 4 queen) in 6 + 6 + 3 bits, castling written as the
// king taking its own rook (e1h1).

// The key table: 64 squares (a1 = 0) for each of the twelve kinds (black pawn, white pawn,
// black knight ... white king) from 0, the castling rights (white king side, white queen
// side, black king side, black queen side) from 768, the en-passant file from 772, white to
// move at 780.
constexpr int POLYGLOT_RANDOM_COUNT = 781;
extern const uint64_t polyglotRandom[POLYGLOT_RANDOM_COUNT];

// The book key of the position. The en-passant file counts only when a pawn of the side to
// move stands beside the pawn that has just made its double step.
uint64_t polyglotKey(const Position& board);

struct BookMove {
    Move move;
    int weight;
};

class OpeningBook {
  public:
    // Reads the whole book; false when the file cannot be read, is not whole entries or
    // its keys are not in order.
    bool open(const char* path);
    // The legal moves the book gives for the position, with their weights, in book order.
    // Entries that name no legal move are skipped.
    std::vector<BookMove> moves(Position& board) const;
    // A move chosen with probability proportional to its weight, by random (any 32-bit
    // number), 0 when the book has none (or all weights are 0).
    Move pick(Position& board, uint32_t random) const;
    size_t size() const { return keys.size(); }

  private:
    std::vector<uint64_t> keys;
    std::vector<uint16_t> bookMoves;
    std::vector<uint16_t> weights;
};

// ---------------------------------------------------------------------------
// The options both front ends offer: one table, from which the UCI session prints its
// "option name ..." lines and the xboard engine its "feature option=..." lines, and through
// which "setoption" and "option NAME=VALUE" set them. Each option's default, as printed, is
// the value in force (the command line's, until an option changes it), and setting an option
// to the value it already has does nothing: a GUI that sends every option back at start-up
// changes nothing it did not mean to.

// How an option is set: a check box, a whole number in a range (spin), one of a list of
// words (combo), a text, the name of a file or of a folder, or a button that acts at once.
enum OptionType : int {
    OPTION_CHECK,
    OPTION_SPIN,
    OPTION_COMBO,
    OPTION_STRING,
    OPTION_FILE,
    OPTION_PATH,
    OPTION_BUTTON
};
// The protocols that offer an option among their option lines; each front end passes its
// own as the protocol of the operations below.
enum : int { OFFER_UCI = 1, OFFER_XBOARD = 2, OFFER_BOTH = OFFER_UCI | OFFER_XBOARD };

// An option's value: number for a check box (0 or 1), a spin and a combo (the choice's
// index), text for a text, a file or a folder.
struct OptionValue {
    int64_t number;
    std::string text;
};

struct EngineOption {
    const char* name;
    int type;    // an OptionType
    int offers;  // OFFER_UCI, OFFER_XBOARD or both
    int64_t min, max;
    // A spin: what its number counts, for the message that refuses one out of range
    // ("Hash takes MiB from 1 to 65536"). A combo: its choices, separated by '|'.
    const char* words;
    // The value in force.
    OptionValue (*read)(const SearchThread& t);
    // Puts value in force; false, with the reason in why, when that cannot be done (true may
    // leave a note for the user in why). Called only when value differs from the one in
    // force (a button's each time it is pressed).
    bool (*write)(SearchThread& t, const OptionValue& value, std::string& why);
};
extern const EngineOption engineOptions[];
extern const int engineOptionCount;

// The option called name (in any case) that protocol offers; nullptr when there is none.
const EngineOption* findOption(const char* name, int protocol);
// The option's line for protocol (without its end), value given as the default: UCI
// "option name Hash type spin default 4 min 1 max 65536" ("<empty>" for an empty text),
// xboard "feature option=\"MultiPV -spin 1 1 32\"" (a combo's choice marked with '*').
std::string optionLine(const EngineOption& option, const OptionValue& value, int protocol);
// Writes the line of every option protocol offers, in the table's order, to standard output.
void printOptionLines(const SearchThread& t, int protocol);
// Reads text as protocol writes the option's values (see setOption); false, with the reason
// in why, when it is not a value the option takes.
bool readOptionValue(const EngineOption& option, int protocol, const char* text, OptionValue& value,
                     std::string& why);

// What setting an option came to.
enum OptionOutcome : int {
    OPTION_SET,      // in force (perhaps already)
    OPTION_UNKNOWN,  // protocol offers no option of that name
    OPTION_REFUSED,  // the value is not one the option takes, why says so; nothing changed
    OPTION_FAILED,   // the value could not be put in force, why says so
    OPTION_NOTED     // in force, and why holds what the user should hear of it
};
// Sets the option called name to text, the value as protocol writes it (nullptr when none
// came, as for a button): UCI "true" or "false", a number in the range (refused outside),
// "<empty>" for an empty text; xboard 0 or 1, a number (held to the range). A combo's
// choice is named in any case.
int setOption(SearchThread& t, int protocol, const char* name, const char* text, std::string& why);
// Puts value in force for option unless it is already (a button always acts), as setOption
// does once it has read the value.
int setOptionValue(SearchThread& t, const EngineOption& option, const OptionValue& value,
                   std::string& why);

// Lines searched and shown at once (MultiPV), 1 .. MAX_MULTI_PV.
extern int multiPvLines;
// Milliseconds kept back from every move for its way to the clock (Move Overhead), 0 ..
// MAX_MOVE_OVERHEAD_MS.
extern int64_t moveOverheadMs;
// Whether the games are Chess960 ones (UCI_Chess960, xboard's "variant fischerandom"): their
// positions are set up as Chess960, the standard start position too, and castle so.
extern bool chess960Game;
// setupFromFen's reading for a game's FEN: reading, Chess960 in a Chess960 game.
inline int gameFenReading(int reading) {
    return reading | (chess960Game ? FEN_CHESS960 : 0);
}
// The standard start position, set up for the kind of game being played.
void setupGameStart(Position& board);

// The user's opening book, off by default: OwnBook turns its use on, BookFile names it (the
// book Debian's gnuchess-book installs at first). The file is read when both are set.
struct UserBook {
    OpeningBook book;
    bool enabled;
    bool loaded;
    std::string path;
};
extern UserBook userBook;
// Sets whether the book is used and its file, reading the file when the book is to be used
// and is not read yet. False, with the reason in why, when the file cannot be read or is
// no book: the engine then plays without one.
bool setUserBook(bool enabled, const std::string& path, std::string& why);
// A move of the user's book for the side to move, chosen by the weights; 0 when the book
// is off, unread, or has no move here.
Move userBookMove(Position& board);
// Takes "--book FILE" out of argv (as takeStyleArguments does): the book is used from the
// start. A file that cannot be read is named on standard error and the engine plays
// without a book; false only when FILE is missing.
bool takeBookArgument(int& argc, char** argv);

// The endgame tables (tablebases/): GaviotaTbPath, the directories (separated by ';' or
// ':', none at first), and GaviotaTbCache, the MiB of their cache.
constexpr int DEFAULT_TABLE_CACHE_MB = 8;
constexpr int MAX_TABLE_CACHE_MB = 4096;
struct TableOptions {
    std::string path;
    int cacheMb;
    bool applied;  // the tables were set from path and cacheMb
};
extern TableOptions tableOptions;
// What a setting of the tables has to tell the user: the tables now in use ("" for none),
// and each directory left out, and why.
struct TableReport {
    std::string inUse;
    std::vector<std::string> problems;
};
// Sets the tables from path with a cache of cacheMb MiB (held to 1 .. MAX_TABLE_CACHE_MB).
// A setting that changes nothing does nothing and reports nothing, so that each problem is
// told once however often a GUI sends the options.
TableReport setTableOptions(const std::string& path, int cacheMb);
// Takes "--tb DIR" out of argv (as takeBookArgument does): the tables from the start. The
// problems are named on standard error and the engine plays on without what was at fault;
// false only when DIR is missing.
bool takeTablebaseArgument(int& argc, char** argv);
// The network file the evaluation reads (the option EvalFile, with Evaluation choosing the
// tapered evaluation or the network): BUILTIN_NETWORK_NAME (or empty) for the one compiled
// in. Loads the network of path; false, with why (the reason and the network that stays in
// use), when the file is refused. Between searches.
constexpr const char* BUILTIN_NETWORK_NAME = "<built-in>";
bool setEvalFile(const std::string& path, std::string& why);

// ---------------------------------------------------------------------------
// Strength levels: a weaker player on request (UCI_LimitStrength and UCI_Elo, --elo N). A
// level searches less (a depth cap, a node budget, a share of the time a full search would
// take) and plays one of its best root moves drawn by their scores, the more freely the
// lower the level, but never one that loses more than the level's bound against the best.
// The Elo is on the scale of Stockfish's UCI_Elo; at the top of the range the engine plays
// as it does without a limit but for a generous node budget.

constexpr int MIN_LEVEL_ELO = 1000;
constexpr int MAX_LEVEL_ELO = 2400;
constexpr int DEFAULT_LEVEL_ELO = 1500;

// Whether the limit is on and the Elo it plays at (held to the range). Off by default.
struct StrengthLimit {
    bool enabled;
    int elo;
};
extern StrengthLimit strengthLimit;
// elo held to MIN_LEVEL_ELO .. MAX_LEVEL_ELO.
int heldToLevelRange(int64_t elo);

// One level's settings.
struct LevelSettings {
    int elo;
    int depth;         // deepest iteration, MAX_PLY - 1 for no cap
    int64_t nodes;     // nodes a move
    int lines;         // best root moves the move is drawn from
    int temperature;   // centipawns: a line this far below the best is drawn e^-1 times as
                       // often; 0 plays the best
    int maxLoss;       // centipawns: a line further below the best is never drawn
    int timePercent;   // of the time a full search would plan for the move
    int pausePercent;  // of the level's soft time: the move comes no sooner
};
// The settings for elo (held to the range): the table's rows interpolated, the node budget
// geometrically; above the lowest level the bound on a line's loss is never looser than the
// second row's, so that only the lowest level may leave a piece to be taken.
LevelSettings levelSettings(int elo);

// A level needs its second ply to see a mate in one: it draws only from lines at least this
// deep, and plays the search's own move otherwise.
constexpr int LEAST_CHOICE_DEPTH = 2;
// The root lines of the last finished iteration, best first, as a level search reports them.
struct LevelLines {
    int depth;
    int count;
    int score[MAX_MULTI_PV];
    int length[MAX_MULTI_PV];
    Move moves[MAX_MULTI_PV][MAX_PLY];
};
// Passes a search's reports on to the front end's reporter (inner, may be null: the lines up
// to shownLines) and keeps the lines of the last finished iteration: a multi-line iteration
// reports all its lines at once, the best first, once every one is searched.
class LevelReporter : public SearchReporter {
  public:
    LevelReporter(SearchReporter* inner, int shownLines);
    void iteration(const IterationReport& r) override;
    bool stopRequested() override;
    void finished(const SearchResult& r) override;

    LevelLines lines;
    SearchResult result = {0, 0, 0, false};

  private:
    SearchReporter* inner;
    int shownLines;
};
// The line the level plays: drawn by random (any 32-bit number) among the lines within the
// level's bound of the best, each weighted by e^(-(best - score) / temperature).
int chooseLevelLine(const LevelLines& lines, const LevelSettings& level, uint32_t random);

// Narrows the limits of a move's search to the level in force: the depth, the node budget,
// the lines searched, the time. Nothing changes while the limit is off or for an analysis.
void limitToLevel(SearchLimits& limits);
// think within limits (as limitToLevel left them), reporting to reporter the lines the user
// asked to see (shownLines); with the limit on (and no analysis) the move is then the
// level's choice: pv row 0 holds its line, the reporter's result names it, and with a clock
// it comes no sooner than the level's pause (a stop request ends the pause). Returns the
// score of the line played.
int thinkAtLevel(SearchThread& t, Side side, const SearchLimits& limits, SearchReporter* reporter,
                 int shownLines);
// Takes "--elo N" out of argv (as takeStyleArguments does): the limit on at N, held to the
// range. False, after naming the bad value on standard error, when N is no number.
bool takeEloArgument(int& argc, char** argv);

// ---------------------------------------------------------------------------
// Search style on the command line

// Takes the style arguments out of argv (argc counts what is left, argv[argc] stays null):
// "--classic" selects the classic style, "--style NAME=VALUE" sets one field of the style
// in use (as search/search.h names them; after "--classic" it changes the classic row).
// Returns false, after naming the bad argument on standard error, when one is wrong.
bool takeStyleArguments(int& argc, char** argv, SearchStyle& style);
// Whether style is the classic row (its fields perhaps changed by --style).
bool isClassic(const SearchStyle& style);
// Takes "--threads N" out of argv the same way: the threads the search runs on (1 to
// MAX_THREADS). False, after naming the bad value on standard error, when it is wrong.
bool takeThreadsArgument(int& argc, char** argv, int& threads);
// What the "--NAME VALUE" arguments share: every pair with that name is taken out of argv,
// the rest kept in order (argv[argc] stays null), and take(value) is called for each in turn,
// value nullptr when the line ends after the name; false as soon as take refuses one (take
// says why on standard error).
template <typename Take>
bool takeValueArguments(int& argc, char** argv, const char* name, Take take) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        if (!take(i + 1 < argc ? argv[++i] : nullptr)) return false;
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// The bench: a fixed set of positions (openings, middlegames, endgames, sides in check,
// promotions, castling), each searched from a fresh search to one depth; in the default
// style a few games also go on by a move and a reply, searched on the same table. The total
// node count signs the search: it changes exactly when the searched tree changes. The
// classic style has its own positions and depth.

// 13: the first depth at which every setting of the default row acts below the root (the
// null move's verification, from depth 12, at the root's children).
constexpr int BENCH_DEPTH = 13;
constexpr int CLASSIC_BENCH_DEPTH = 4;
// The depth the bench searches to unless told: the classic style's or the default's.
int benchDepth(const SearchStyle& style);

struct BenchTotals {
    int64_t nodes;
    double seconds;
};
// Searches every position of the style in use to depth (the tables must be built), printing
// a line for each search to out unless it is null: number, name, best move, nodes, time.
// On threads threads, the node count is the sum of theirs.
BenchTotals runBench(int depth, const SearchStyle& style, std::FILE* out, int threads = 1);
// The depth, the total time and last "N nodes N nps", the line engine-testing frameworks
// read, on standard output.
void printBenchTotals(int depth, const BenchTotals& totals);
// "kestrava bench [DEPTH]", the same in kestrava-uci: runBench to standard output, then
// printBenchTotals. args are the words after "bench". Returns the exit status (2 for a bad
// depth).
int benchMain(const char* program, int argc, char** args, const SearchStyle& style, int threads);
