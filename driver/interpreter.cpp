// The command interpreter: the engine's side of the xboard protocol, one line at a time.
//
//   protover N         the feature lines         xboard      "feature done=0"
//   new                the initial position, the engine plays black
//   force              the engine plays neither side; moves are only played
//   go                 the engine plays the side to move, now and from then on
//   white, black       that side is to move, the engine plays the other
//   playother          the engine plays the side not to move
//   undo, remove       take back one or two half-moves
//   setboard FEN       a position          analyze, exit    analysis on and off
//   variant NAME       fischerandom (Chess960, castling O-O and O-O-O) or normal
//   sd N  st S  time N  otim N  level MPS BASE INC          depth and clock
//   ping N             "pong N"            ?  .    move now; analysis status (while searching)
//   hard, easy         pondering on, off   hint        "Hint: " the reply expected
//   option NAME=VALUE  the options of the feature lines (the front ends' table)
//   egtpath gaviota D  the Gaviota endgame tables in D (several separated by ';' or ':')
//   memory N           the table's size in MB
//   cores N            the threads the search runs on
//   display  help  quit                    e2e4, e7e8q      a move of the side to move
//
// Commands of the protocol that need no action here are taken without an answer; any other
// word gets "Error (unknown command): WORD", a move that cannot be played "Illegal move".
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../movegen/movegen.h"
#include "../search/search.h"
#include "driver.h"

namespace {

constexpr int MAX_SETBOARD_FIELDS = 10;

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

const char* skipBlanks(const char* p) {
    while (*p && isBlank(*p)) ++p;
    return p;
}

// Reads a decimal integer at p as formatted input would (blanks, sign, digits) and moves p
// past it. False when no number is there. A value outside lo..hi, however large, is held at
// the nearer end.
bool readNumber(const char*& p, int lo, int hi, int& value) {
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
    value = v < lo ? lo : v > hi ? hi : static_cast<int>(v);
    return true;
}

// A number of seconds, fractions allowed, into milliseconds held to 0 .. a year.
bool readSeconds(const char*& p, int64_t& ms) {
    char* end = nullptr;
    const double seconds = std::strtod(p, &end);
    if (end == p || !std::isfinite(seconds)) return false;
    p = end;
    constexpr double YEAR_MS = 365.0 * 24 * 3600 * 1000;
    const double v = seconds * 1000;
    ms = v <= 0 ? 0 : v >= YEAR_MS ? static_cast<int64_t>(YEAR_MS) : static_cast<int64_t>(v);
    return true;
}

// The base time of "level": minutes, or minutes:seconds.
bool readBase(const char*& p, int64_t& ms) {
    int64_t minutes = 0;
    if (!readSeconds(p, minutes)) return false;
    ms = minutes * 60;
    if (*p == ':') {
        ++p;
        int64_t seconds = 0;
        if (!readSeconds(p, seconds)) return false;
        ms += seconds;
    }
    return true;
}

int promotionPiece(char c) {
    switch (c) {
        case 'q':
        case 'Q':
            return QUEEN;
        case 'r':
        case 'R':
            return ROOK;
        case 'b':
        case 'B':
            return BISHOP;
        case 'n':
        case 'N':
            return KNIGHT;
        default:
            return QUEEN;
    }
}

// Whether a word is meant as a move: it starts like a square.
bool looksLikeMove(const char* word) {
    return word[0] >= 'a' && word[0] <= 'h' && word[1] >= '0' && word[1] <= '9';
}

// A coordinate move such as e2e4 or e7e8n, the whole word, for the side to move; 0 when it
// cannot be played or the word is more than a move (e2e44, e2e4q for no promotion).
Move enteredMove(SearchThread& t, const char* word, size_t length) {
    if (length != 4 && (length != 5 || !std::strchr("qrbnQRBN", word[4]))) return 0;
    if (word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8') return 0;
    if (word[2] < 'a' || word[2] > 'h' || word[3] < '1' || word[3] > '8') return 0;
    const int from = 8 * (word[1] - '1') + (word[0] - 'a');
    const int to = 8 * (word[3] - '1') + (word[2] - 'a');
    const int promotion = length > 4 ? promotionPiece(word[4]) : QUEEN;
    const Move m = buildMove(t.pos, from, to, t.pos.sideToMove, promotion);
    if (length == 5 && movePromotion(m) == 0) return 0;
    return validateMove(t.pos, m, t.pos.sideToMove) ? m : 0;
}

// Joins at most ten blank-separated fields after "setboard" with one blank between them.
void setBoard(SearchThread& t, const char* rest) {
    char text[LINE_PIECE + 1];
    size_t n = 0;
    const char* p = skipBlanks(rest);
    for (int field = 0; field < MAX_SETBOARD_FIELDS && *p; ++field) {
        if (field > 0) text[n++] = ' ';
        while (*p && !isBlank(*p)) text[n++] = *p++;
        p = skipBlanks(p);
    }
    text[n] = '\0';
    setupFromFen(t.pos, text, gameFenReading(FEN_LENIENT));
    game.reset(t.pos);
}

// "variant NAME": fischerandom makes this game and the next ones Chess960 games, on the
// position as it stands (xboard sends it after "new", then the start position by
// "setboard"); normal makes them standard ones.
void setVariant(SearchThread& t, const char* rest) {
    char name[LINE_PIECE + 1];
    commandWord(rest, name);
    if (std::strcmp(name, "fischerandom") != 0 && std::strcmp(name, "normal") != 0) {
        std::printf("Error (unsupported variant): %s\n", name);
        return;
    }
    chess960Game = std::strcmp(name, "fischerandom") == 0;
    char fen[FEN_TEXT_SIZE];
    writeFen(t.pos, fen);
    setupFromFen(t.pos, fen, gameFenReading(FEN_LENIENT));
    game.reset(t.pos);
}

// Castling as xboard writes it, O-O or O-O-O (with zeros too), for the side to move; 0 for
// another word or a castle that cannot be played.
bool isCastlingWord(const char* word) {
    return std::strcmp(word, "O-O") == 0 || std::strcmp(word, "0-0") == 0 ||
           std::strcmp(word, "O-O-O") == 0 || std::strcmp(word, "0-0-0") == 0;
}
Move castlingEntered(SearchThread& t, const char* word) {
    if (!isCastlingWord(word)) return 0;
    const Move m = castleMove(t.pos, t.pos.sideToMove, std::strlen(word) == 5);
    return m != 0 && validateMove(t.pos, m, t.pos.sideToMove) ? m : 0;
}

// "white" and "black": side is to move. A side that really changes makes a new position,
// from which the game record starts again.
void setSideToMove(SearchThread& t, Side side) {
    if (t.pos.sideToMove == side) return;
    t.pos.sideToMove = side;
    t.pos.epSquare = 0;
    t.pos.hashKey = computeHashKey(t.pos, side);
    game.reset(t.pos);
}

void playSide(Side side) {
    engineWhite = side == WHITE;
    engineBlack = side == BLACK;
}

void printFeatures(const SearchThread& t) {
    std::printf("feature myname=\"Kestrava %s by Velmorix\"\n", KESTRAVA_VERSION);
    std::printf("feature time=1\n");
    std::printf("feature pause=0\n");
    std::printf("feature sigint=0\n");
    std::printf("feature sigterm=0\n");
    std::printf("feature reuse=0\n");
    std::printf("feature setboard=1\n");
    std::printf("feature analyze=1\n");
    std::printf("feature colors=1\n");
    std::printf("feature variants=\"normal,fischerandom\"\n");
    printOptionLines(t, OFFER_XBOARD);
    std::printf("feature egt=\"gaviota\"\n");
    std::printf("feature memory=1\n");
    std::printf("feature smp=1\n");
    std::printf("feature done=1\n");
}

// Tells the GUI why a setting could not be put in force.
void tellUser(const std::string& why) {
    std::printf("telluser Kestrava: %s\n", why.c_str());
}

// "option NAME=VALUE" (a button without "=VALUE"), for the options of the feature lines.
void setOptionLine(SearchThread& t, const char* rest) {
    char text[LINE_PIECE + 1];
    std::strcpy(text, skipBlanks(rest));
    // The line end and trailing blanks are no part of the value.
    size_t n = std::strlen(text);
    while (n > 0 && isBlank(text[n - 1])) text[--n] = '\0';
    const std::string line = text;
    char* value = std::strchr(text, '=');
    if (value != nullptr) *value++ = '\0';
    std::string why;
    switch (setOption(t, OFFER_XBOARD, text, value, why)) {
        case OPTION_UNKNOWN:
            std::printf("Error (unknown option): %s\n", line.c_str());
            break;
        case OPTION_REFUSED:
            std::printf("Error (%s): option %s\n", why.c_str(), line.c_str());
            break;
        case OPTION_FAILED:
            tellUser(why);
            break;
        case OPTION_NOTED:  // the tables in use: nothing to interrupt the user with
            break;
        default:
            break;
    }
}

// "memory" and "cores": the protocol's own commands for the table's size and the threads,
// which set the options UCI calls Hash and Threads. A number out of range is held to it.
void setNumberOption(SearchThread& t, const char* command, const char* name, const char* rest,
                     const std::string& need) {
    const EngineOption& option = *findOption(name, OFFER_UCI);
    const char* p = rest;
    int number = 0;
    std::string why;
    if (!readNumber(p, static_cast<int>(option.min), static_cast<int>(option.max), number))
        std::printf("Error (%s needs %s): %s\n", command, need.c_str(), command);
    else if (setOptionValue(t, option, {number, ""}, why) == OPTION_FAILED)
        tellUser(why);
}

void printHelp() {
    std::printf(
        "Commands:\n"
        "  e2e4, e7e8n      a move (a pawn reaching the last rank becomes a queen unless named)\n"
        "  new              a new game from the initial position; the engine plays black\n"
        "  go               the engine plays the side to move, now and from then on\n"
        "  force            the engine plays neither side (moves are only played)\n"
        "  white, black     that side is to move and the engine plays the other\n"
        "  playother        the engine plays the side not to move\n"
        "  undo, remove     take back one or two half-moves\n"
        "  setboard FEN     set up a position\n"
        "  variant NAME     fischerandom (Chess960) or normal\n"
        "  analyze, exit    analyse the position until exit (moves and undo go on with it)\n"
        "  sd N             search N plies deep\n"
        "  st S             think S seconds a move\n"
        "  level M B I      M moves in B minutes (or min:sec), I seconds added a move\n"
        "  time N, otim N   the engine's and the opponent's clocks in centiseconds\n"
        "  ?                while the engine thinks: play the best move now\n"
        "  hard, easy       think on the opponent's time, or not (the default)\n"
        "  hint             the reply the engine expects\n"
        "  memory N         a transposition table of N MB (4 at first)\n"
        "  cores N          search on N threads (1 at first)\n"
        "  option MultiPV=N search and show N lines (1 to 32)\n"
        "  egtpath gaviota D  read the Gaviota endgame tables in directory D\n"
        "  option UCI_Elo=N play at the strength N (1000 to 2400) once UCI_LimitStrength=1\n"
        "  display          show the board\n"
        "  quit             end at once\n");
}

// Commands of the protocol that need no action here.
bool isSilentCommand(const char* word) {
    static const char* const silent[] = {"post",   "nopost", "random",   "computer", "name",
                                         "rating", "ics",    "accepted", "rejected", "draw",
                                         "exit",   "?",      "."};
    for (const char* command : silent)
        if (std::strcmp(command, word) == 0) return true;
    return false;
}

}  // namespace

const char* commandWord(const char* line, char (&word)[LINE_PIECE + 1]) {
    const char* p = skipBlanks(line);
    int n = 0;
    while (p[n] && !isBlank(p[n])) {
        word[n] = p[n];
        ++n;
    }
    word[n] = '\0';
    return p + n;
}

bool handleCommand(SearchThread& t, const char* line) {
    char word[LINE_PIECE + 1];
    const char* rest = commandWord(line, word);
    if (word[0] == '\0') return false;
    auto is = [&](const char* command) { return std::strcmp(word, command) == 0; };

    if (is("protover")) {
        printFeatures(t);
    } else if (is("xboard")) {
        xboardMode = 1;
        std::printf("feature done=0\n");
    } else if (is("new")) {
        hintMove = 0;
        setupGameStart(t.pos);
        game.reset(t.pos);
        playSide(BLACK);
    } else if (is("setboard")) {
        hintMove = 0;
        setBoard(t, rest);
    } else if (is("variant")) {
        hintMove = 0;
        setVariant(t, rest);
    } else if (is("analyze")) {
        analyzeMode = 1;
    } else if (is("exit") && analyzeMode) {
        analyzeMode = 0;
    } else if (is("quit")) {
        std::fflush(stdout);
        std::exit(0);
    } else if (is("display")) {
        displayBoard(t.pos);
    } else if (is("help")) {
        printHelp();
    } else if (is("force")) {
        engineWhite = 0;
        engineBlack = 0;
    } else if (is("go")) {
        playSide(t.pos.sideToMove);
        return true;
    } else if (is("playother")) {
        playSide(static_cast<Side>(-t.pos.sideToMove));
    } else if (is("white")) {
        setSideToMove(t, WHITE);
        playSide(BLACK);
    } else if (is("black")) {
        setSideToMove(t, BLACK);
        playSide(WHITE);
    } else if (is("undo") || is("remove")) {
        const int plies = is("undo") ? 1 : 2;
        hintMove = 0;
        if (!game.takeBack(t.pos, plies)) std::printf("Error (no move to take back): %s\n", word);
    } else if (is("result")) {
        // The game is over: the engine plays on for neither side.
        engineWhite = 0;
        engineBlack = 0;
    } else if (is("memory")) {
        // The megabytes the GUI grants the engine's tables: the transposition table's size.
        setNumberOption(t, "memory", "Hash", rest, "a number of megabytes");
    } else if (is("cores")) {
        // The processors the GUI grants the engine: the threads of its search.
        setNumberOption(t, "cores", "Threads", rest,
                        "a number from 1 to " + std::to_string(MAX_THREADS));
    } else if (is("egtpath")) {
        // "egtpath TYPE PATH": the engine reads the Gaviota kind only (feature egt).
        char type[LINE_PIECE + 1];
        const char* path = skipBlanks(commandWord(rest, type));
        std::string directories = path;
        while (!directories.empty() && isBlank(directories.back())) directories.pop_back();
        if (std::strcmp(type, "gaviota") != 0)
            std::printf("Error (no tables of that kind): egtpath %s\n", type);
        else
            for (const std::string& problem :
                 setTableOptions(directories, tableOptions.cacheMb).problems)
                tellUser(problem);
    } else if (is("hint")) {
        printHint();
    } else if (is("hard") || is("easy")) {
        ponderMode = is("hard");
    } else if (is("option")) {
        setOptionLine(t, rest);
    } else if (is("ping")) {
        char number[LINE_PIECE + 1];
        commandWord(rest, number);
        std::printf("pong %s\n", number);
    } else if (is("sd")) {
        // Without a number the depth stays as it was; any number is taken as given, the
        // search holds it to what it can do.
        const char* p = rest;
        int depth = 0;
        if (readNumber(p, INT_MIN, INT_MAX, depth)) {
            searchDepth = depth;
            fixedDepth = 1;
            std::printf("\ndepth set to %d\n", depth);
        }
    } else if (is("time")) {
        const char* p = rest;
        int centiseconds = 0;
        if (readNumber(p, 0, INT_MAX, centiseconds)) {
            timeLeft = centiseconds;
            clockSettings.inUse = true;
        }
    } else if (is("otim")) {
        const char* p = rest;
        int centiseconds = 0;
        if (readNumber(p, 0, INT_MAX, centiseconds)) clockSettings.opponentTime = centiseconds;
    } else if (is("level")) {
        // "level MPS BASE INC": moves per control, minutes or min:sec, seconds added a move.
        const char* p = rest;
        int moves = 0;
        int64_t base = 0, increment = 0;
        if (readNumber(p, 0, INT_MAX, moves) && readBase(p, base) && readSeconds(p, increment)) {
            clockSettings = {true, moves, increment, base, 0, clockSettings.opponentTime};
            const int64_t centiseconds = base / 10;
            timeLeft = centiseconds > INT_MAX ? INT_MAX : static_cast<int32_t>(centiseconds);
        }
    } else if (is("st")) {
        const char* p = rest;
        int64_t ms = 0;
        if (readSeconds(p, ms) && ms > 0) {
            clockSettings.inUse = true;
            clockSettings.moveTimeMs = ms;
        }
    } else if (isSilentCommand(word)) {
        // Taken without an answer.
    } else if (looksLikeMove(word) || is("usermove") || isCastlingWord(word)) {
        char moveText[LINE_PIECE + 1];
        if (is("usermove"))
            rest = commandWord(rest, moveText);
        else
            std::strcpy(moveText, word);
        // A move is the last word of its line: anything after it is refused with the move.
        const char* after = skipBlanks(rest);
        if (*after) {
            std::printf("Illegal move (text after the move): %s %s", moveText, after);
            if (after[std::strlen(after) - 1] != '\n') std::printf("\n");
            return false;
        }
        Move m = castlingEntered(t, moveText);
        if (m == 0) m = enteredMove(t, moveText, std::strlen(moveText));
        if (!m) {
            std::printf("Illegal move: %s\n", moveText);
            return false;
        }
        game.play(t.pos, m);
        return t.pos.sideToMove == WHITE ? engineWhite != 0 : engineBlack != 0;
    } else {
        std::printf("Error (unknown command): %s\n", word);
    }
    return false;
}

void endPromptLine() {
    static bool promptOpen = true;
    if (promptOpen) std::printf("\n");
    promptOpen = false;
}

bool nextInputLine(char (&line)[LINE_PIECE + 1]) {
    const bool read = input.nextLine(line);
    endPromptLine();
    return read;
}

bool interpretCommands(SearchThread& t) {
    char line[LINE_PIECE + 1];
    for (;;) {
        if (!nextInputLine(line)) return false;
        if (handleCommand(t, line) || analyzeMode) return true;
    }
}
