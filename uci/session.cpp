// The UCI session: the command lines between searches, the position they set up, the
// options, and the program around them.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "../frontend/frontend.h"
#include "../tables/tables.h"
#include "uci.h"

namespace {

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
        setupGameStart(t.pos);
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
        if (!setupFromFen(t.pos, text, gameFenReading(FEN_STRICT), fault)) {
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

// "setoption name NAME [value VALUE]", for the options of the "uci" answer. The name is
// its words joined by single blanks; the value is the rest of the line, blanks and all
// (a file's name may hold them).
void setOptionLine(SearchThread& t, const char* p) {
    if (!nextWord(p).is("name")) {
        reportIgnored("setoption: name must follow");
        return;
    }
    char name[UCI_LINE + 1];
    int n = 0;
    bool valueGiven = false;
    for (Word w = nextWord(p); !w.empty(); w = nextWord(p)) {
        if (w.is("value")) {
            valueGiven = true;
            break;
        }
        if (n > 0) name[n++] = ' ';
        std::memcpy(name + n, w.text, static_cast<size_t>(w.length));
        n += w.length;
    }
    name[n] = '\0';
    while (*p && isBlank(*p)) ++p;
    std::string value(p);
    while (!value.empty() && isBlank(value.back())) value.pop_back();
    std::string why;
    switch (setOption(t, OFFER_UCI, name, valueGiven ? value.c_str() : nullptr, why)) {
        case OPTION_UNKNOWN:
            reportIgnored("setoption: no option named", Word{name, n});
            break;
        case OPTION_REFUSED:
            std::printf("info string setoption: %s\n", why.c_str());
            break;
        case OPTION_FAILED:
        case OPTION_NOTED:
            std::printf("info string %s\n", why.c_str());
            break;
        default:
            break;
    }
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
        printOptionLines(t, OFFER_UCI);
        std::printf("uciok\n");
    } else if (command.is("isready")) {
        if (readyAnswered > 0)
            --readyAnswered;
        else
            std::printf("readyok\n");
    } else if (command.is("ucinewgame")) {
        clearSearchTables(t);
        setupGameStart(t.pos);
        game.reset(t.pos);
    } else if (command.is("position")) {
        setPosition(t, p);
    } else if (command.is("go")) {
        return runGo(t, p);
    } else if (command.is("stop") || command.is("ponderhit")) {
        // No search runs: nothing to stop or go on with.
    } else if (command.is("setoption")) {
        setOptionLine(t, p);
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
        !takeBookArgument(argc, argv) || !takeTablebaseArgument(argc, argv) ||
        !takeEloArgument(argc, argv))
        return 2;
    const char usage[] =
        "usage: kestrava-uci [--classic] [--style NAME=VALUE]... [--threads N] [--book BOOK]\n"
        "                    [--tb DIR] [--elo N]\n"
        "       kestrava-uci [--classic] [--style NAME=VALUE]... [--threads N] bench [DEPTH]\n"
        "\n"
        "Speaks the Universal Chess Interface on standard input and output; give a UCI GUI\n"
        "its path. \"bench\" searches the bench positions to DEPTH (by default the depth of\n"
        "the style's signature) and ends with \"N nodes N nps\". --classic plays in the\n"
        "classic style, --style changes one setting of the style (see search/search.h),\n"
        "--threads searches on N threads (the option Threads sets it too). --book plays from\n"
        "the Polyglot opening book BOOK (the options OwnBook and BookFile set it too). --tb\n"
        "reads the Gaviota endgame tables in DIR (several separated by ';' or ':'; the option\n"
        "GaviotaTbPath sets them too). --elo plays at the strength level N, 1000 to 2400 (as\n"
        "UCI_LimitStrength and UCI_Elo do).\n";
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
