// kestrava-datagen: training data for a learned evaluation, from the engine's games against
// itself. Each worker thread plays whole games with its own search at a node budget per
// move, from the start position varied by book and random plies, and keeps the quiet
// positions with the search's score; a game's records go to the file once its result is
// known.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "attacks/attacks.h"
#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

const char usage[] =
    "usage: kestrava-datagen --out FILE.kbin [--games N | --positions N] [--threads T]\n"
    "                        [--nodes N] [--random-plies R] [--book FILE [--book-plies P]]\n"
    "                        [--seed S]\n"
    "\n"
    "Plays the engine against itself on T threads (default 1) at N nodes a move (default\n"
    "5000: no new iteration once N nodes are searched, none past 8 N) and appends the quiet\n"
    "positions of each game, with the search's score and the game's result, to FILE as\n"
    "32-byte records. Games start from the start position after P plies of the Polyglot\n"
    "book FILE (default 16 with a book, by the book's weights) and R random plies (default\n"
    "8). Without --games or --positions it runs until interrupted; an interrupted run keeps\n"
    "every game already written. Progress goes to standard error.\n"
    "\n"
    "       kestrava-datagen --to-text FILE.kbin [--limit N]\n"
    "       kestrava-datagen --from-text FILE.txt --out FILE.kbin\n"
    "       kestrava-datagen --stats FILE.kbin\n"
    "\n"
    "--to-text prints the first N records (all by default) as \"FEN | score | result\"\n"
    "lines; --from-text appends the records of such lines to FILE.kbin; --stats prints the\n"
    "number of records, the results, the scores' mean and mean size, and the plies.\n";

// The rules that end a game early, and the filters of its start.
struct PlayRules {
    int winScore;       // a win when the score is at least this for the same side
    int winPlies;       // over this many successive plies
    int drawFromPly;    // a draw from this ply on when the score stays within
    int drawScore;      // this either way
    int drawPlies;      // over this many successive plies
    int maxPlies;       // a draw at this ply whatever the score
    int startScore;     // a start whose score is beyond this either way is not played
    int hardFactor;     // the hard node limit of a move is this many times its budget
    int hashMegabytes;  // each worker's transposition table
    int seenBits;       // the set of signatures written holds 2^seenBits keys
};
constexpr PlayRules RULES = {2000, 4, 160, 10, 8, 600, 400, 8, 16, 24};

struct Settings {
    std::string out;
    std::string toText, fromText, stats;  // the other modes' input files
    int64_t limit = 0;                    // --to-text: 0 for every record
    int64_t games = 0;                    // 0: no limit
    int64_t positions = 0;                // 0: no limit
    int64_t threads = 1;
    int64_t nodes = 5000;
    int64_t randomPlies = 8;
    std::string book;
    int64_t bookPlies = -1;  // -1: the default with a book
    int64_t seed = 1;
};

std::atomic<bool> interrupted{false};
void onSignal(int) {
    interrupted.store(true);
}

// The signatures of the positions written: one key a slot, by its low bits, a newer key
// taking the slot of an older one. The memory is fixed; a position whose slot has since
// been taken can come again.
class SeenKeys {
  public:
    explicit SeenKeys(int bits) : slots(size_t(1) << bits), mask((uint64_t(1) << bits) - 1) {}
    // True when key was not in the set (it is now).
    bool insert(uint64_t key) {
        return slots[key & mask].exchange(key, std::memory_order_relaxed) != key;
    }

  private:
    std::vector<std::atomic<uint64_t>> slots;
    uint64_t mask;
};

// The one writer of the file: whole games, each in one write, so that a run stopped at any
// moment leaves whole records.
class RecordWriter {
  public:
    bool open(const std::string& path, std::string& error) {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            error = "cannot open " + path + ": " + std::strerror(errno);
            return false;
        }
        if (st.st_size % TRAINING_RECORD_SIZE != 0) {
            error = path + " is not whole records (" + std::to_string(st.st_size) + " bytes)";
            return false;
        }
        return true;
    }
    ~RecordWriter() {
        if (fd >= 0) ::close(fd);
    }
    // Appends the records of a game and counts the game with its result.
    bool writeGame(const std::vector<uint8_t>& bytes, int result) {
        std::lock_guard<std::mutex> hold(lock);
        if (!append(bytes)) return false;
        positions += static_cast<int64_t>(bytes.size() / TRAINING_RECORD_SIZE);
        ++games;
        ++results[result];
        return true;
    }

    std::atomic<int64_t> positions{0};
    std::atomic<int64_t> games{0};
    std::atomic<int64_t> results[3] = {};

    bool append(const std::vector<uint8_t>& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

  private:
    int fd = -1;
    std::mutex lock;
};

// What the workers share.
struct Run {
    Run(const Settings& s, const OpeningBook* b, int plies)
        : settings(s), book(b), bookPlies(plies), seen(RULES.seenBits) {}

    const Settings& settings;
    const OpeningBook* book;
    int bookPlies;
    SeenKeys seen;
    RecordWriter writer;
    std::atomic<int64_t> gamesClaimed{0};
    std::atomic<int64_t> discardedStarts{0};
    std::atomic<int64_t> repeats{0};  // quiet positions not kept: written before
    std::atomic<bool> failed{false};
    std::atomic<int> active{0};

    bool done() const {
        if (interrupted.load() || failed.load()) return true;
        const int64_t limit = settings.positions;
        return limit > 0 && writer.positions.load() >= limit;
    }
};

// A position kept from the game being played, waiting for the game's result.
struct Kept {
    Position pos;
    int whiteScore;
    int ply;
};

// The worker's own search, game and moves: allocated once.
struct Worker {
    OwnedSearch search = newSearch();
    std::unique_ptr<GameRecord> game = std::make_unique<GameRecord>();
    std::unique_ptr<LegalMoves> legal = std::make_unique<LegalMoves>();
    std::vector<Kept> kept;
    std::vector<uint8_t> bytes;
    std::mt19937_64 random;
};

// The signature of what a record keeps of a position: the placement and the side to move,
// without castling rights or en passant, so that no two records of one run are the same.
uint64_t recordKey(const Position& pos) {
    Position kept = pos;
    kept.castleFlags = 0;
    kept.epSquare = 0;
    return computeHashKey(kept, pos.sideToMove);
}

// Searches the game's position at pos for its side to move within a budget of nodes: the
// move in move, the score from the mover's view.
int searchMove(Worker& w, const Position& pos, int64_t budget, Move& move) {
    SearchThread& t = *w.search.thread;
    t.pos = pos;
    w.game->setSearchHistory(t.shared);
    SearchLimits limits;
    limits.depth = MAX_PLY - 1;
    limits.softNodes = budget;
    limits.nodes = budget * RULES.hardFactor;
    const int score = think(t, pos.sideToMove, limits);
    move = t.pvLength[0] > 0 ? t.pv[0][0] : 0;
    return score;
}

Move randomMove(Worker& w, Position& pos) {
    generateLegalMoves(pos, pos.sideToMove, *w.legal);
    if (w.legal->count == 0) return 0;
    std::uniform_int_distribution<int> pick(0, w.legal->count - 1);
    return w.legal->moves[pick(w.random)];
}

// Plays the opening plies from the start position into the worker's game, with the search's
// tables cleared for it: false when the start is not to be played (the game is over, or a
// search at the game's budget finds one side far ahead).
bool playStart(Run& run, Worker& w, Position& pos) {
    setupStartPosition(pos);
    w.game->reset(pos);
    for (int i = 0; run.book && i < run.bookPlies; ++i) {
        const Move m = run.book->pick(pos, static_cast<uint32_t>(w.random()));
        if (m == 0) break;
        w.game->play(pos, m);
    }
    for (int i = 0; i < run.settings.randomPlies; ++i) {
        const Move m = randomMove(w, pos);
        if (m == 0) return false;
        w.game->play(pos, m);
    }
    if (!hasLegalMove(pos, pos.sideToMove) || drawByRule(*w.game, pos)) return false;
    clearSearchTables(*w.search.thread);
    Move m = 0;
    const int score = searchMove(w, pos, run.settings.nodes, m);
    return score <= RULES.startScore && score >= -RULES.startScore;
}

// Plays the game on from pos, keeping its positions in w.kept; returns its result, or -1
// when the run was stopped first.
int playGame(Run& run, Worker& w, Position& pos) {
    w.kept.clear();
    int winStreak = 0;  // successive plies won for white (> 0) or black (< 0)
    int drawStreak = 0;
    for (;;) {
        if (interrupted.load()) return -1;
        const Side side = pos.sideToMove;
        if (drawByRule(*w.game, pos)) return RESULT_DRAW;
        if (!hasLegalMove(pos, side)) {
            if (!inCheck(pos, side)) return RESULT_DRAW;
            return side == WHITE ? RESULT_BLACK_WINS : RESULT_WHITE_WINS;
        }
        const int ply = w.game->count;
        if (ply >= RULES.maxPlies) return RESULT_DRAW;
        Move m = 0;
        const int score = searchMove(w, pos, run.settings.nodes, m);
        if (m == 0) return -1;
        const int white = side == WHITE ? score : -score;
        // Quiet positions only: the score of a position whose best move captures or
        // promotes, or of a side in check, is the exchange's, not the position's.
        if (!inCheck(pos, side) && !isCapture(m) && movePromotion(m) == 0 && !isMateScore(score)) {
            if (run.seen.insert(recordKey(pos)))
                w.kept.push_back({pos, white, ply});
            else
                ++run.repeats;
        }
        if (white >= RULES.winScore)
            winStreak = winStreak > 0 ? winStreak + 1 : 1;
        else if (white <= -RULES.winScore)
            winStreak = winStreak < 0 ? winStreak - 1 : -1;
        else
            winStreak = 0;
        if (winStreak >= RULES.winPlies) return RESULT_WHITE_WINS;
        if (winStreak <= -RULES.winPlies) return RESULT_BLACK_WINS;
        drawStreak = white <= RULES.drawScore && white >= -RULES.drawScore ? drawStreak + 1 : 0;
        if (ply >= RULES.drawFromPly && drawStreak >= RULES.drawPlies) return RESULT_DRAW;
        w.game->play(pos, m);
    }
}

void runWorker(Run& run, int index) {
    auto w = std::make_unique<Worker>();
    w->random.seed(static_cast<uint64_t>(run.settings.seed) + static_cast<uint64_t>(index));
    setHashSize(*w->search.shared, RULES.hashMegabytes);
    Position pos;
    while (!run.done()) {
        if (run.settings.games > 0 && run.gamesClaimed.fetch_add(1) >= run.settings.games) break;
        bool started = false;
        while (!run.done() && !(started = playStart(run, *w, pos))) ++run.discardedStarts;
        if (!started) break;
        const int result = playGame(run, *w, pos);
        if (result < 0) break;
        w->bytes.resize(w->kept.size() * TRAINING_RECORD_SIZE);
        for (size_t i = 0; i < w->kept.size(); ++i) {
            const Kept& k = w->kept[i];
            uint8_t record[TRAINING_RECORD_SIZE];
            encodeTrainingRecord(k.pos, {k.whiteScore, result, k.ply}, record);
            std::memcpy(w->bytes.data() + i * TRAINING_RECORD_SIZE, record, sizeof record);
        }
        if (!run.writer.writeGame(w->bytes, result)) {
            std::fprintf(stderr, "kestrava-datagen: cannot write to %s: %s\n",
                         run.settings.out.c_str(), std::strerror(errno));
            run.failed.store(true);
        }
    }
    --run.active;
}

void printProgress(const Run& run, double elapsed) {
    const int64_t positions = run.writer.positions.load();
    std::fprintf(stderr,
                 "games %lld  positions %lld  positions/s %.1f  elapsed %.0f s  "
                 "(white %lld, draws %lld, black %lld)\n",
                 static_cast<long long>(run.writer.games.load()), static_cast<long long>(positions),
                 elapsed > 0 ? positions / elapsed : 0.0, elapsed,
                 static_cast<long long>(run.writer.results[RESULT_WHITE_WINS].load()),
                 static_cast<long long>(run.writer.results[RESULT_DRAW].load()),
                 static_cast<long long>(run.writer.results[RESULT_BLACK_WINS].load()));
}

int fail(const std::string& message) {
    std::fprintf(stderr, "kestrava-datagen: %s\n(kestrava-datagen --help shows the usage)\n",
                 message.c_str());
    return 2;
}

// The options that take a whole number, with their ranges.
struct NumberOption {
    const char* name;
    int64_t Settings::*field;
    int64_t low;
    int64_t high;
};
const NumberOption numberOptions[] = {
    {"--games", &Settings::games, 1, INT64_MAX / 2},
    {"--positions", &Settings::positions, 1, INT64_MAX / 2},
    {"--threads", &Settings::threads, 1, MAX_THREADS},
    {"--nodes", &Settings::nodes, 1, int64_t(1) << 40},
    {"--random-plies", &Settings::randomPlies, 0, 400},
    {"--book-plies", &Settings::bookPlies, 0, 400},
    {"--seed", &Settings::seed, 0, INT64_MAX / 2},
    {"--limit", &Settings::limit, 1, INT64_MAX / 2},
};

// The options that take a file name.
struct FileOption {
    const char* name;
    std::string Settings::*field;
};
const FileOption fileOptions[] = {
    {"--out", &Settings::out},        {"--book", &Settings::book},
    {"--to-text", &Settings::toText}, {"--from-text", &Settings::fromText},
    {"--stats", &Settings::stats},
};

// Calls each(index, record) for the records of a file in order until it returns false; false
// with error when the file cannot be read or is not whole records.
template <typename Each>
bool forEachRecord(const std::string& path, std::string& error, Each each) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<uint8_t> chunk(size_t(1) << 20);
    int64_t index = 0;
    bool going = true;
    size_t got = 0;
    while (going && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
        if (got % TRAINING_RECORD_SIZE != 0) break;
        for (size_t at = 0; going && at < got; at += TRAINING_RECORD_SIZE)
            going = each(index++, chunk.data() + at);
    }
    const bool whole = !std::ferror(file) && got % TRAINING_RECORD_SIZE == 0;
    std::fclose(file);
    if (!whole)
        error = path + " is not whole " + std::to_string(TRAINING_RECORD_SIZE) + "-byte records";
    return whole;
}

int printText(const Settings& settings) {
    std::string error, fault;
    Position board;
    TrainingFields fields;
    const bool read = forEachRecord(settings.toText, error, [&](int64_t i, const uint8_t* r) {
        if (settings.limit > 0 && i >= settings.limit) return false;
        if (!decodeTrainingRecord(r, board, fields, fault)) {
            error = "record " + std::to_string(i + 1) + ": " + fault;
            return false;
        }
        std::printf("%s\n", trainingRecordText(board, fields).c_str());
        return true;
    });
    if (!read) return fail(error);
    if (!error.empty()) {
        std::fprintf(stderr, "kestrava-datagen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int readText(const Settings& settings) {
    std::vector<std::string> lines;
    if (!readLines(settings.fromText, lines)) return fail("cannot read " + settings.fromText);
    std::vector<uint8_t> bytes;
    Position board;
    TrainingFields fields;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find_first_not_of(" \t") == std::string::npos) continue;
        std::string error;
        if (!parseTrainingText(lines[i], board, fields, error)) {
            std::fprintf(stderr, "kestrava-datagen: %s:%zu: %s\n", settings.fromText.c_str(), i + 1,
                         error.c_str());
            return 1;
        }
        uint8_t record[TRAINING_RECORD_SIZE];
        encodeTrainingRecord(board, fields, record);
        bytes.insert(bytes.end(), record, record + TRAINING_RECORD_SIZE);
    }
    RecordWriter writer;
    std::string error;
    if (!writer.open(settings.out, error)) return fail(error);
    if (!writer.append(bytes)) {
        std::fprintf(stderr, "kestrava-datagen: cannot write to %s\n", settings.out.c_str());
        return 1;
    }
    return 0;
}

int printStats(const Settings& settings) {
    // Plies in bands of 20, the last band open.
    constexpr int PLY_BAND = 20, BANDS = 10;
    int64_t count = 0, results[3] = {}, plies[BANDS] = {};
    double sum = 0, absSum = 0;
    std::string error;
    bool fieldsOk = true;
    const bool read = forEachRecord(settings.stats, error, [&](int64_t i, const uint8_t* r) {
        const TrainingFields f = trainingFields(r);
        if (f.result < 0 || f.result > 2) {
            error = "record " + std::to_string(i + 1) + ": result " + std::to_string(f.result);
            fieldsOk = false;
            return false;
        }
        ++count;
        ++results[f.result];
        sum += f.score;
        absSum += f.score < 0 ? -f.score : f.score;
        ++plies[f.ply / PLY_BAND < BANDS ? f.ply / PLY_BAND : BANDS - 1];
        return true;
    });
    if (!read) return fail(error);
    if (!fieldsOk) {
        std::fprintf(stderr, "kestrava-datagen: %s\n", error.c_str());
        return 1;
    }
    const auto share = [count](int64_t n) { return count > 0 ? 100.0 * n / count : 0.0; };
    std::printf("records %lld\n", static_cast<long long>(count));
    std::printf("results white %lld (%.1f%%)  draws %lld (%.1f%%)  black %lld (%.1f%%)\n",
                static_cast<long long>(results[2]), share(results[2]),
                static_cast<long long>(results[1]), share(results[1]),
                static_cast<long long>(results[0]), share(results[0]));
    std::printf("score mean %.1f  mean size %.1f\n", count > 0 ? sum / count : 0.0,
                count > 0 ? absSum / count : 0.0);
    std::printf("plies");
    for (int b = 0; b < BANDS; ++b) {
        if (b < BANDS - 1)
            std::printf("  %d-%d: %.1f%%", b * PLY_BAND, b * PLY_BAND + PLY_BAND - 1,
                        share(plies[b]));
        else
            std::printf("  %d+: %.1f%%", b * PLY_BAND, share(plies[b]));
    }
    std::printf("\n");
    return 0;
}

int generate(const Settings& settings) {
    OpeningBook book;
    if (!settings.book.empty() && !book.open(settings.book.c_str()))
        return fail("cannot read the book " + settings.book);
    const int bookPlies = settings.book.empty()    ? 0
                          : settings.bookPlies < 0 ? 16
                                                   : static_cast<int>(settings.bookPlies);
    auto run = std::make_unique<Run>(settings, settings.book.empty() ? nullptr : &book, bookPlies);
    std::string error;
    if (!run->writer.open(settings.out, error)) return fail(error);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const double start = nowSeconds();
    std::vector<std::thread> workers;
    run->active = static_cast<int>(settings.threads);
    for (int i = 0; i < settings.threads; ++i) workers.emplace_back(runWorker, std::ref(*run), i);
    double lastReport = start;
    while (run->active.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double now = nowSeconds();
        if (now - lastReport >= 5) {
            printProgress(*run, now - start);
            lastReport = now;
        }
    }
    for (std::thread& w : workers) w.join();
    printProgress(*run, nowSeconds() - start);
    std::fprintf(stderr, "starts discarded %lld  positions met again %lld%s\n",
                 static_cast<long long>(run->discardedStarts.load()),
                 static_cast<long long>(run->repeats.load()),
                 interrupted.load() ? "  (interrupted)" : "");
    return run->failed.load() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        const NumberOption* number = nullptr;
        for (const NumberOption& o : numberOptions)
            if (arg == o.name) number = &o;
        if (number != nullptr) {
            if (++i >= argc ||
                !parseNumber(argv[i], number->low, number->high, settings.*(number->field)))
                return fail(arg + " needs a whole number from " + std::to_string(number->low) +
                            " to " + std::to_string(number->high));
            continue;
        }
        const FileOption* file = nullptr;
        for (const FileOption& o : fileOptions)
            if (arg == o.name) file = &o;
        if (file == nullptr) return fail("unknown argument " + arg);
        if (++i >= argc || argv[i][0] == 0) return fail(arg + " needs a file name");
        settings.*(file->field) = argv[i];
    }
    const int modes =
        !settings.toText.empty() + !settings.fromText.empty() + !settings.stats.empty();
    if (modes > 1) return fail("--to-text, --from-text and --stats exclude each other");
    if (settings.limit > 0 && settings.toText.empty()) return fail("--limit goes with --to-text");
    initTables();
    if (!settings.toText.empty()) return printText(settings);
    if (!settings.stats.empty()) return printStats(settings);
    if (settings.out.empty()) return fail("--out FILE is needed");
    if (!settings.fromText.empty()) return readText(settings);
    if (settings.games > 0 && settings.positions > 0)
        return fail("--games and --positions exclude each other");
    if (settings.bookPlies >= 0 && settings.book.empty()) return fail("--book-plies needs --book");
    return generate(settings);
}
