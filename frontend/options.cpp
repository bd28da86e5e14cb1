// The options both front ends offer, in one table, and the settings they write that have no
// other home: the lines shown at once, the time kept back for the move's way, the user's
// opening book, the endgame tables, the evaluation's network file.
#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <type_traits>

#include "../tablebases/tablebases.h"
#include "frontend.h"

int multiPvLines = 1;
int64_t moveOverheadMs = DEFAULT_MOVE_OVERHEAD_MS;
bool chess960Game = false;

UserBook userBook = {OpeningBook(), false, false, "/usr/share/games/gnuchess/book.bin"};
TableOptions tableOptions = {"", DEFAULT_TABLE_CACHE_MB, false};

namespace {

// Book moves vary from game to game: the generator starts from the clock and the system's
// random source.
std::mt19937& bookRandom() {
    // Seeded once, on the first call; later calls continue the same sequence.
    static std::mt19937 generator(static_cast<uint32_t>(
        std::random_device()() ^ std::chrono::steady_clock::now().time_since_epoch().count()));
    return generator;
}

}  // namespace

// Returns false with the reason in why when an enabled book cannot be used. The new path and the
// enabled flag are kept even then, but loaded stays false, so userBookMove gives 0.
bool setUserBook(bool enabled, const std::string& path, std::string& why) {
    if (path != userBook.path) userBook.loaded = false;
    userBook.enabled = enabled;
    userBook.path = path;
    // A disabled book's path is only remembered, and a book already loaded from the same path is
    // not read again.
    if (!enabled || userBook.loaded) return true;
    if (!userBook.book.open(path.c_str())) {
        // Opening the file a second time tells an unreadable file from one with the wrong format,
        // and leaves the cause in errno for the message.
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file) std::fclose(file);
        why = "opening book " + path +
              (file ? " is no Polyglot book (whole 16-byte entries sorted by key)"
                    : " cannot be read: " + std::string(std::strerror(errno))) +
              "; playing without a book";
        return false;
    }
    if (userBook.book.size() == 0) {
        why = "opening book " + path + " holds no moves; playing without a book";
        return false;
    }
    userBook.loaded = true;
    return true;
}

void setupGameStart(Position& board) {
    setupStartPosition(board);
    board.chess960 = chess960Game;
}

Move userBookMove(Position& board) {
    if (!userBook.enabled || !userBook.loaded) return 0;
    return userBook.book.pick(board, bookRandom()());
}

bool takeBookArgument(int& argc, char** argv) {
    return takeValueArguments(argc, argv, "--book", [argv](const char* file) {
        if (!file) {
            std::fprintf(stderr, "%s: --book needs a file\n", argv[0]);
            return false;
        }
        std::string why;
        if (!setUserBook(true, file, why)) std::fprintf(stderr, "%s: %s\n", argv[0], why.c_str());
        return true;
    });
}

TableReport setTableOptions(const std::string& path, int cacheMb) {
    if (cacheMb < 1) cacheMb = 1;
    if (cacheMb > MAX_TABLE_CACHE_MB) cacheMb = MAX_TABLE_CACHE_MB;
    TableReport report;
    if (tableOptions.applied && path == tableOptions.path && cacheMb == tableOptions.cacheMb)
        return report;
    tableOptions = {path, cacheMb, true};
    const TablebaseSetting setting = setTablebases(path, cacheMb);
    if (setting.pieces > 0)
        report.inUse = "endgame tables: " + std::to_string(setting.files) +
                       " Gaviota files of up to " + std::to_string(setting.pieces) +
                       " pieces, a cache of " + std::to_string(cacheMb) + " MiB";
    for (const std::string& problem : setting.problems)
        report.problems.push_back("endgame tables: " + problem);
    return report;
}

bool takeTablebaseArgument(int& argc, char** argv) {
    return takeValueArguments(argc, argv, "--tb", [argv](const char* directory) {
        if (!directory) {
            std::fprintf(stderr, "%s: --tb needs a directory\n", argv[0]);
            return false;
        }
        for (const std::string& problem : setTableOptions(directory, tableOptions.cacheMb).problems)
            std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
        return true;
    });
}

namespace {

// The current network's file, BUILTIN_NETWORK_NAME for the built-in one.
std::string networkFile = BUILTIN_NETWORK_NAME;

}  // namespace

bool setEvalFile(const std::string& path, std::string& why) {
    if (path.empty() || path == BUILTIN_NETWORK_NAME) {
        useBuiltinNetwork();
        networkFile = BUILTIN_NETWORK_NAME;
        return true;
    }
    std::string reason;
    if (!loadNetworkFile(path, reason)) {
        why = "network refused, " + reason + "; the network stays " + networkFile;
        return false;
    }
    networkFile = path;
    return true;
}

namespace {

// A setting that is one variable, read and written as the option's number.
template <auto& setting>
OptionValue readSetting(const SearchThread&) {
    return {static_cast<int64_t>(setting), ""};
}
template <auto& setting>
bool writeSetting(SearchThread&, const OptionValue& value, std::string&) {
    setting = static_cast<std::remove_reference_t<decltype(setting)>>(value.number);
    return true;
}

// The GUI says whether it will send "go ponder"; the engine needs nothing for it.
bool uciPonder = false;

OptionValue readHash(const SearchThread& t) {
    const uint64_t bytes = t.shared.hashTable.bucketCount() * sizeof(HashSlot[2]);
    return {static_cast<int64_t>(bytes >> 20), ""};
}
bool writeHash(SearchThread& t, const OptionValue& value, std::string& why) {
    if (setHashSize(t.shared, value.number)) return true;
    why = "no memory for a table of " + std::to_string(value.number) +
          " MiB, the table stays as it was";
    return false;
}

OptionValue readThreads(const SearchThread& t) {
    return {searchThreads(t.shared), ""};
}
bool writeThreads(SearchThread& t, const OptionValue& value, std::string&) {
    setSearchThreads(t.shared, static_cast<int>(value.number));
    return true;
}

OptionValue readNothing(const SearchThread&) {
    return {0, ""};
}
bool clearHash(SearchThread& t, const OptionValue&, std::string&) {
    clearSearchTables(t);
    return true;
}

// The Classic check box swaps the style in use with the one it put aside: the first time
// with the other row, from then on with the style it took the place of. Settings given with
// --style survive a round trip through the classic style.
SearchStyle styleAside;
bool styleAsideKept = false;

OptionValue readClassic(const SearchThread& t) {
    return {isClassic(t.shared.style) ? 1 : 0, ""};
}
bool writeClassic(SearchThread& t, const OptionValue& value, std::string&) {
    const SearchStyle before = t.shared.style;
    t.shared.style = styleAsideKept ? styleAside : value.number ? classicStyle : selectiveStyle;
    styleAside = before;
    styleAsideKept = true;
    return true;
}

OptionValue readOwnBook(const SearchThread&) {
    return {userBook.enabled ? 1 : 0, ""};
}
bool writeOwnBook(SearchThread&, const OptionValue& value, std::string& why) {
    return setUserBook(value.number != 0, userBook.path, why);
}
OptionValue readBookFile(const SearchThread&) {
    return {0, userBook.path};
}
bool writeBookFile(SearchThread&, const OptionValue& value, std::string& why) {
    return setUserBook(userBook.enabled, value.text, why);
}

// The endgame tables' directories and cache. What the user should hear goes back in why:
// the problems (the option fails: those directories are left out), or the tables in use.
bool tellTables(const TableReport& report, std::string& why) {
    if (report.problems.empty()) {
        why = report.inUse;
        return true;
    }
    for (const std::string& problem : report.problems) why += (why.empty() ? "" : "; ") + problem;
    return false;
}
OptionValue readTablePath(const SearchThread&) {
    return {0, tableOptions.path};
}
bool writeTablePath(SearchThread&, const OptionValue& value, std::string& why) {
    return tellTables(setTableOptions(value.text, tableOptions.cacheMb), why);
}
OptionValue readTableCache(const SearchThread&) {
    return {tableOptions.cacheMb, ""};
}
bool writeTableCache(SearchThread&, const OptionValue& value, std::string& why) {
    return tellTables(setTableOptions(tableOptions.path, static_cast<int>(value.number)), why);
}

// Evaluation: the style's evalNetwork, 0 the tapered evaluation, 1 the network.
OptionValue readEvaluation(const SearchThread& t) {
    return {t.shared.style.evalNetwork != 0 ? 1 : 0, ""};
}
bool writeEvaluation(SearchThread& t, const OptionValue& value, std::string&) {
    t.shared.style.evalNetwork = static_cast<int>(value.number);
    return true;
}
OptionValue readEvalFile(const SearchThread&) {
    return {0, networkFile};
}
bool writeEvalFile(SearchThread&, const OptionValue& value, std::string& why) {
    return setEvalFile(value.text, why);
}

// The strength level: whether the limit is on, and the Elo it plays at.
OptionValue readLimitStrength(const SearchThread&) {
    return {strengthLimit.enabled ? 1 : 0, ""};
}
bool writeLimitStrength(SearchThread&, const OptionValue& value, std::string&) {
    strengthLimit.enabled = value.number != 0;
    return true;
}
OptionValue readElo(const SearchThread&) {
    return {strengthLimit.elo, ""};
}
bool writeElo(SearchThread&, const OptionValue& value, std::string&) {
    strengthLimit.elo = heldToLevelRange(value.number);
    return true;
}

// A combo's choices: how many, and the one at index.
int comboCount(const EngineOption& option) {
    int count = 1;
    for (const char* at = option.words; (at = std::strchr(at, '|')) != nullptr; ++at) ++count;
    return count;
}
std::string comboText(const EngineOption& option, int64_t index) {
    const char* at = option.words;
    for (int64_t i = 0; i < index; ++i) at = std::strchr(at, '|') + 1;
    return std::string(at, std::strcspn(at, "|"));
}

}  // namespace

// One row per option: name, type, the protocols that offer it, the range of a spin, a spin's
// unit or a combo's choices ("a|b|c"), how its value is read and written. A row keeps no
// default of its own: the setting starts at it, and the lines show the value in force.
// Adding an option is one row here: plain variables take readSetting<variable> and
// writeSetting<variable>, other settings a reader and a writer of their own above. The UCI
// session shows the rows in this order, the xboard engine those it offers. Some settings
// xboard makes with commands of its own, not with options: the table's size with "memory"
// (Hash) and the threads with "cores" (Threads), both through these rows, and pondering
// with "hard" and "easy" (Ponder, which only tells a UCI engine whether "go ponder" may
// come).
const EngineOption engineOptions[] = {
    {"Hash", OPTION_SPIN, OFFER_UCI, 1, MAX_HASH_MB, "MiB", readHash, writeHash},
    {"Threads", OPTION_SPIN, OFFER_UCI, 1, MAX_THREADS, "a number", readThreads, writeThreads},
    {"Clear Hash", OPTION_BUTTON, OFFER_BOTH, 0, 0, nullptr, readNothing, clearHash},
    {"Classic", OPTION_CHECK, OFFER_BOTH, 0, 1, nullptr, readClassic, writeClassic},
    {"Ponder", OPTION_CHECK, OFFER_UCI, 0, 1, nullptr, readSetting<uciPonder>,
     writeSetting<uciPonder>},
    // A UCI GUI plays Chess960 under this option; xboard says so with "variant fischerandom".
    {"UCI_Chess960", OPTION_CHECK, OFFER_UCI, 0, 1, nullptr, readSetting<chess960Game>,
     writeSetting<chess960Game>},
    {"MultiPV", OPTION_SPIN, OFFER_BOTH, 1, MAX_MULTI_PV, "a number", readSetting<multiPvLines>,
     writeSetting<multiPvLines>},
    {"Move Overhead", OPTION_SPIN, OFFER_BOTH, 0, MAX_MOVE_OVERHEAD_MS, "milliseconds",
     readSetting<moveOverheadMs>, writeSetting<moveOverheadMs>},
    {"OwnBook", OPTION_CHECK, OFFER_BOTH, 0, 1, nullptr, readOwnBook, writeOwnBook},
    {"BookFile", OPTION_FILE, OFFER_BOTH, 0, 0, nullptr, readBookFile, writeBookFile},
    {"GaviotaTbPath", OPTION_PATH, OFFER_BOTH, 0, 0, nullptr, readTablePath, writeTablePath},
    {"GaviotaTbCache", OPTION_SPIN, OFFER_BOTH, 1, MAX_TABLE_CACHE_MB, "MiB", readTableCache,
     writeTableCache},
    {"Evaluation", OPTION_COMBO, OFFER_BOTH, 0, 1, "tapered|network", readEvaluation,
     writeEvaluation},
    {"EvalFile", OPTION_FILE, OFFER_BOTH, 0, 0, nullptr, readEvalFile, writeEvalFile},
    {"UCI_LimitStrength", OPTION_CHECK, OFFER_BOTH, 0, 1, nullptr, readLimitStrength,
     writeLimitStrength},
    {"UCI_Elo", OPTION_SPIN, OFFER_BOTH, MIN_LEVEL_ELO, MAX_LEVEL_ELO, "Elo", readElo, writeElo},
};
const int engineOptionCount = static_cast<int>(sizeof engineOptions / sizeof engineOptions[0]);

const EngineOption* findOption(const char* name, int protocol) {
    for (const EngineOption& option : engineOptions)
        if ((option.offers & protocol) != 0 && strcasecmp(option.name, name) == 0) return &option;
    return nullptr;
}

namespace {

// "option name Hash type spin default 4 min 1 max 65536".
std::string uciLine(const EngineOption& option, const OptionValue& value) {
    static const char* const types[] = {"check",  "spin",   "combo", "string",
                                        "string", "string", "button"};
    std::string line = std::string("option name ") + option.name + " type " + types[option.type];
    switch (option.type) {
        case OPTION_CHECK:
            return line + " default " + (value.number ? "true" : "false");
        case OPTION_SPIN:
            return line + " default " + std::to_string(value.number) + " min " +
                   std::to_string(option.min) + " max " + std::to_string(option.max);
        case OPTION_COMBO:
            line += " default " + comboText(option, value.number);
            for (int i = 0; i < comboCount(option); ++i) line += " var " + comboText(option, i);
            return line;
        case OPTION_BUTTON:
            return line;
        default:
            return line + " default " + (value.text.empty() ? "<empty>" : value.text);
    }
}

// feature option="MultiPV -spin 1 1 32"; a combo's choice in force is marked with '*'.
std::string xboardLine(const EngineOption& option, const OptionValue& value) {
    static const char* const types[] = {"-check", "-spin", "-combo", "-string",
                                        "-file",  "-path", "-button"};
    std::string line = std::string("feature option=\"") + option.name + " " + types[option.type];
    switch (option.type) {
        case OPTION_CHECK:
            line += value.number ? " 1" : " 0";
            break;
        case OPTION_SPIN:
            line += " " + std::to_string(value.number) + " " + std::to_string(option.min) + " " +
                    std::to_string(option.max);
            break;
        case OPTION_COMBO:
            for (int i = 0; i < comboCount(option); ++i)
                line += (i > 0 ? " /// " : " ") + std::string(i == value.number ? "*" : "") +
                        comboText(option, i);
            break;
        case OPTION_BUTTON:
            break;
        default:
            line += " " + value.text;
            break;
    }
    return line + "\"";
}

// A whole number written alone, as "-12" or "40"; false for anything else. A number too
// large for 64 bits comes out at the nearer end.
bool readWholeNumber(const char* text, int64_t& number) {
    const char* digits = text[0] == '-' ? text + 1 : text;
    if (digits[0] < '0' || digits[0] > '9') return false;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (*end != '\0') return false;
    number = n;
    return true;
}

}  // namespace

std::string optionLine(const EngineOption& option, const OptionValue& value, int protocol) {
    return protocol == OFFER_UCI ? uciLine(option, value) : xboardLine(option, value);
}

bool readOptionValue(const EngineOption& option, int protocol, const char* text, OptionValue& value,
                     std::string& why) {
    const bool uci = protocol == OFFER_UCI;
    value = {0, ""};
    if (option.type == OPTION_BUTTON) return true;
    if (text == nullptr) text = "";
    const std::string name = option.name;
    const std::string given = *text ? std::string(", not ") + text : ", not";
    switch (option.type) {
        case OPTION_CHECK:
            if (uci && (strcasecmp(text, "true") == 0 || strcasecmp(text, "false") == 0)) {
                value.number = strcasecmp(text, "true") == 0;
                return true;
            }
            if (!uci && readWholeNumber(text, value.number)) {
                value.number = value.number != 0;
                return true;
            }
            why = name + (uci ? " takes true or false" : " takes 0 or 1") + given;
            return false;
        case OPTION_SPIN: {
            int64_t n = 0;
            if (readWholeNumber(text, n) && (!uci || (n >= option.min && n <= option.max))) {
                value.number = n < option.min ? option.min : n > option.max ? option.max : n;
                return true;
            }
            why = name + " takes " + option.words + " from " + std::to_string(option.min) + " to " +
                  std::to_string(option.max) + given;
            return false;
        }
        case OPTION_COMBO: {
            std::string choices;
            for (int i = 0; i < comboCount(option); ++i) {
                const std::string choice = comboText(option, i);
                if (strcasecmp(choice.c_str(), text) == 0) {
                    value.number = i;
                    return true;
                }
                choices += (i > 0 ? ", " : "") + choice;
            }
            why = name + " takes one of " + choices + given;
            return false;
        }
        default:
            value.text = uci && std::strcmp(text, "<empty>") == 0 ? "" : text;
            return true;
    }
}

void printOptionLines(const SearchThread& t, int protocol) {
    for (const EngineOption& option : engineOptions)
        if ((option.offers & protocol) != 0)
            std::printf("%s\n", optionLine(option, option.read(t), protocol).c_str());
}

int setOptionValue(SearchThread& t, const EngineOption& option, const OptionValue& value,
                   std::string& why) {
    if (option.type != OPTION_BUTTON) {
        const OptionValue now = option.read(t);
        if (now.number == value.number && now.text == value.text) return OPTION_SET;
    }
    if (!option.write(t, value, why)) return OPTION_FAILED;
    return why.empty() ? OPTION_SET : OPTION_NOTED;
}

int setOption(SearchThread& t, int protocol, const char* name, const char* text, std::string& why) {
    const EngineOption* option = findOption(name, protocol);
    if (!option) return OPTION_UNKNOWN;
    OptionValue value;
    if (!readOptionValue(*option, protocol, text, value, why)) return OPTION_REFUSED;
    return setOptionValue(t, *option, value, why);
}
