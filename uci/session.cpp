// The UCI session: the command lines between searches, the position they set up, the one
// option, and the program around them.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "../frontend/frontend.h"
#include "../tables/tables.h"
#include "uci.h"

namespace {

const char* const CLEAR_HASH = "Clear Hash";

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A move in the interface's form (e2e4, e1g1, e7e8q) for the side to move; 0 when it is
// not written so or cannot be played.
Move readMove(SearchThread& t, Word w) {
    if (w.length != 4 && w.length != 5) return 0;
    int squares[2];
    for (int k = 0; k < 2; ++k) {
        const char file = w.text[2 * k], rank = w.text[2 * k + 1];
        if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return 0;
        squares[k] = 8 * (rank - '1') + (file - 'a');
    }
    int promotion = 0;
    if (w.length == 5) {
        static const char letters[] = "nbrq";  // KNIGHT .. QUEEN
        const char* at = std::strchr(letters, w.text[4]);
        if (!at) return 0;
        promotion = KNIGHT + static_cast<int>(at - letters);
    }
    const Side side = t.pos.sideToMove;
    const Move m = buildMove(t.pos, squares[0], squares[1], side, promotion);
    // A letter after a move that promotes nothing is refused, as a promotion without one.
    if (m == 0 || (promotion != 0 && movePromotion(m) == 0)) return 0;
    return validateMove(t.pos, m, side) ? m : 0;
}

// "position startpos|fen FEN [moves ...]". A FEN that cannot be set up leaves the position
// as it was; an illegal move leaves it after the moves before it.
void setPosition(SearchThread& t, const char* p) {
    const Word kind = nextWord(p);
    if (kind.is("startpos")) {
        setupStartPosition(t.pos);
        game.reset(t.pos);
    } else if (kind.is("fen")) {
        // The fields up to "moves", joined by single blanks, for the strict reading.
        char text[UCI_LINE + 1];
        int n = 0;
        const char* before = p;
        for (Word w = nextWord(p); !w.empty() && !w.is("moves"); w = nextWord(p)) {
            if (n > 0) text[n++] = ' ';
            std::memcpy(text + n, w.text, static_cast<size_t>(w.length));
            n += w.length;
            before = p;
        }
        p = before;
        text[n] = '\0';
        char fault[FEN_FAULT_SIZE];
        if (!setupFromFen(t.pos, text, FEN_STRICT, fault)) {
            reportIgnored("position: FEN not set up:",
                          Word{fault, static_cast<int>(std::strlen(fault))});
            return;
        }
        game.reset(t.pos);
    } else {
        reportIgnored("position: startpos or fen must follow");
        return;
    }

    Word w = nextWord(p);
    if (w.empty()) return;
    if (!w.is("moves")) {
        reportIgnored("position: moves expected, the rest is ignored from", w);
        return;
    }
    for (w = nextWord(p); !w.empty(); w = nextWord(p)) {
        const Move m = readMove(t, w);
        if (m == 0) {
            reportIgnored("position: the position stays before the illegal move", w);
            return;
        }
        game.play(t.pos, m);
    }
}

// A spin option's value: a whole number from min to max, written in digits alone; -1 for
// anything else.
int64_t spinValue(const Word& value, int64_t min, int64_t max) {
    int64_t n = 0;
    for (int i = 0; i < value.length && n <= max; ++i)
        n = value.text[i] >= '0' && value.text[i] <= '9' ? n * 10 + value.text[i] - '0' : max + 1;
    return !value.empty() && n >= min && n <= max ? n : -1;
}

// "setoption name NAME [value VALUE]": the spin "Hash" (the table's MiB), the button
// "Clear Hash", the check box "Classic", the book's check box "OwnBook" and string "BookFile",
// which selects the classic search style, "Ponder" (taken: the GUI says whether it sends
// "go ponder"), the spins "Threads", "MultiPV" and "Move Overhead", and the strength level's
// check box "UCI_LimitStrength" and spin "UCI_Elo".
void setOption(SearchThread& t, const char* p) {
    if (!nextWord(p).is("name")) {
        reportIgnored("setoption: name must follow");
        return;
    }
    char name[UCI_LINE + 1];
    int n = 0;
    for (Word w = nextWord(p); !w.empty() && !w.is("value"); w = nextWord(p)) {
        if (n > 0) name[n++] = ' ';
        std::memcpy(name + n, w.text, static_cast<size_t>(w.length));
        n += w.length;
    }
    name[n] = '\0';
    if (strcasecmp(name, CLEAR_HASH) == 0) {
        clearSearchTables(t);
        return;
    }
    if (strcasecmp(name, "Classic") == 0) {
        const Word value = nextWord(p);
        t.shared.style = value.is("true") ? classicStyle : selectiveStyle;
        return;
    }
    if (strcasecmp(name, "Threads") == 0) {
        const Word value = nextWord(p);
        const int64_t threads = spinValue(value, 1, MAX_THREADS);
        if (threads < 0)
            reportIgnored("setoption: Threads takes a number from 1 to 256, not", value);
        else
            setSearchThreads(t.shared, static_cast<int>(threads));
        return;
    }
    if (strcasecmp(name, "Hash") == 0) {
        const Word value = nextWord(p);
        const int64_t mebibytes = spinValue(value, 1, MAX_HASH_MB);
        if (mebibytes < 0)
            reportIgnored("setoption: Hash takes MiB from 1 to 65536, not", value);
        else if (!setHashSize(t.shared, mebibytes))
            reportIgnored("setoption: no memory for a table of that size, it stays as it was:",
                          value);
        return;
    }
    if (strcasecmp(name, "OwnBook") == 0 || strcasecmp(name, "BookFile") == 0) {
        const bool own = strcasecmp(name, "OwnBook") == 0;
        // The file's name is the rest of the line, blanks and all.
        while (*p && isBlank(*p)) ++p;
        std::string path = own ? userBook.path : std::string(p);
        while (!path.empty() && isBlank(path.back())) path.pop_back();
        std::string why;
        if (!setUserBook(own ? nextWord(p).is("true") : userBook.enabled, path, why))
            std::printf("info string %s\n", why.c_str());
        return;
    }
    // The GUI tells whether it will send "go ponder"; the engine needs nothing for it.
    if (strcasecmp(name, "Ponder") == 0) return;
    if (strcasecmp(name, "MultiPV") == 0) {
        const Word value = nextWord(p);
        const int64_t lines = spinValue(value, 1, MAX_MULTI_PV);
        if (lines < 0)
            reportIgnored("setoption: MultiPV takes a number from 1 to 32, not", value);
        else
            multiPvLines = static_cast<int>(lines);
        return;
    }
    if (strcasecmp(name, "UCI_LimitStrength") == 0) {
        strengthLimit.enabled = nextWord(p).is("true");
        return;
    }
    if (strcasecmp(name, "UCI_Elo") == 0) {
        // A GUI's slider may reach past the range: its value is held to it.
        const Word value = nextWord(p);
        const int64_t elo = spinValue(value, 0, 999999999);
        if (elo < 0) {
            reportIgnored("setoption: UCI_Elo takes a number, not", value);
            return;
        }
        strengthLimit.elo = heldToLevelRange(elo);
        if (strengthLimit.elo != elo)
            std::printf("info string UCI_Elo held to %d\n", strengthLimit.elo);
        return;
    }
    if (strcasecmp(name, "Move Overhead") == 0) {
        const Word value = nextWord(p);
        const int64_t ms = spinValue(value, 0, MAX_MOVE_OVERHEAD_MS);
        if (ms < 0)
            reportIgnored("setoption: Move Overhead takes milliseconds from 0 to 5000, not", value);
        else
            moveOverheadMs = ms;
        return;
    }
    reportIgnored("setoption: no option named", Word{name, n});
}

}  // namespace

bool Word::is(const char* literal) const {
    return std::strncmp(text, literal, static_cast<size_t>(length)) == 0 && literal[length] == '\0';
}

Word nextWord(const char*& p) {
    while (*p && isBlank(*p)) ++p;
    const char* start = p;
    while (*p && !isBlank(*p)) ++p;
    return {start, static_cast<int>(p - start)};
}

void reportIgnored(const char* text, Word word) {
    if (word.empty())
        std::printf("info string %s\n", text);
    else
        std::printf("info string %s %.*s\n", text, word.length, word.text);
}

bool handleUciLine(SearchThread& t, const char* line) {
    const char* p = line;
    const Word command = nextWord(p);
    if (command.empty()) return true;
    if (command.is("uci")) {
        std::printf("id name Kestrava %s\n", KESTRAVA_VERSION);
        std::printf("id author Velmorix\n");
        std::printf("option name Hash type spin default %lld min 1 max %lld\n",
                    static_cast<long long>(DEFAULT_HASH_MB), static_cast<long long>(MAX_HASH_MB));
        std::printf("option name Threads type spin default 1 min 1 max %d\n", MAX_THREADS);
        std::printf("option name %s type button\n", CLEAR_HASH);
        std::printf("option name Classic type check default false\n");
        std::printf("option name Ponder type check default false\n");
        std::printf("option name MultiPV type spin default 1 min 1 max %d\n", MAX_MULTI_PV);
        std::printf("option name Move Overhead type spin default %lld min 0 max %lld\n",
                    static_cast<long long>(DEFAULT_MOVE_OVERHEAD_MS),
                    static_cast<long long>(MAX_MOVE_OVERHEAD_MS));
        std::printf("option name OwnBook type check default %s\n",
                    userBook.enabled ? "true" : "false");
        std::printf("option name BookFile type string default %s\n", userBook.path.c_str());
        std::printf("option name UCI_LimitStrength type check default %s\n",
                    strengthLimit.enabled ? "true" : "false");
        std::printf("option name UCI_Elo type spin default %d min %d max %d\n", strengthLimit.elo,
                    MIN_LEVEL_ELO, MAX_LEVEL_ELO);
        std::printf("uciok\n");
    } else if (command.is("isready")) {
        if (readyAnswered > 0)
            --readyAnswered;
        else
            std::printf("readyok\n");
    } else if (command.is("ucinewgame")) {
        clearSearchTables(t);
        setupStartPosition(t.pos);
        game.reset(t.pos);
    } else if (command.is("position")) {
        setPosition(t, p);
    } else if (command.is("go")) {
        return runGo(t, p);
    } else if (command.is("stop") || command.is("ponderhit")) {
        // No search runs: nothing to stop or go on with.
    } else if (command.is("setoption")) {
        setOption(t, p);
    } else if (command.is("debug")) {
        const Word mode = nextWord(p);
        if (!mode.is("on") && !mode.is("off")) reportIgnored("debug: on or off must follow");
    } else if (command.is("quit")) {
        return false;
    } else {
        reportIgnored("unknown command", command);
    }
    return true;
}

void uciLoop(SearchThread& t) {
    readyAnswered = 0;
    setupStartPosition(t.pos);
    game.reset(t.pos);
    char line[UCI_LINE + 1];
    while (input.nextLine(line))
        if (!handleUciLine(t, line)) return;
}

int uciMain(int argc, char** argv) {
    // Line-buffered: every line goes out whole and at once.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    SearchStyle style = selectiveStyle;
    int threads = 1;
    if (!takeStyleArguments(argc, argv, style) || !takeThreadsArgument(argc, argv, threads) ||
        !takeBookArgument(argc, argv) || !takeEloArgument(argc, argv))
        return 2;
    const char usage[] =
        "usage: kestrava-uci [--classic] [--style NAME=VALUE]... [--threads N] [--book BOOK]\n"
        "                    [--elo N]\n"
        "       kestrava-uci [--classic] [--style NAME=VALUE]... [--threads N] bench [DEPTH]\n"
        "\n"
        "Speaks the Universal Chess Interface on standard input and output; give a UCI GUI\n"
        "its path. \"bench\" searches the bench positions to DEPTH (by default the depth of\n"
        "the style's signature) and ends with \"N nodes N nps\". --classic plays in the\n"
        "classic style, --style changes one setting of the style (see search/search.h),\n"
        "--threads searches on N threads (the option Threads sets it too). --book plays from\n"
        "the Polyglot opening book BOOK (the options OwnBook and BookFile set it too). --elo\n"
        "plays at the strength level N, 1000 to 2400 (as UCI_LimitStrength and UCI_Elo do).\n";
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    const bool bench = argc > 1 && std::strcmp(argv[1], "bench") == 0;
    if (argc > 1 && !bench) {
        std::fprintf(stderr, "kestrava-uci: unknown argument \"%s\"\n%s", argv[1], usage);
        return 2;
    }
    initTables();
    if (bench) return benchMain("kestrava-uci", argc - 2, argv + 2, style, threads);
    // The search and its thread live until the process ends; static pointers keep them
    // reachable.
    static SharedSearch* shared = new SharedSearch;
    shared->style = style;
    setSearchThreads(*shared, threads);
    static SearchThread* thread = new SearchThread(*shared);
    uciLoop(*thread);
    return 0;
}
