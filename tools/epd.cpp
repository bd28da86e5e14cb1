// kestrava-epd: scores the search on an EPD test suite (bm / am records).
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "search/search.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

const char usage[] =
    "usage: kestrava-epd FILE.epd [--depth N] [--first K] [--csv OUT]\n"
    "\n"
    "Sets up each record of FILE.epd on a fresh board (empty transposition table, no\n"
    "killers), searches it to depth N (1 to 32, default 9) and judges the first move of the\n"
    "principal variation: solved when it is one of the record's bm moves and none of its am\n"
    "moves. Moves are read and written in standard algebraic notation; the castling and\n"
    "en-passant fields are honoured.\n"
    "\n"
    "  --depth N   search depth\n"
    "  --first K   only the first K records\n"
    "  --csv OUT   also write the per-record lines to OUT as CSV with a header\n"
    "\n"
    "Standard output gets one line per record (id, expected, found, solved, depth, nodes,\n"
    "time) and a summary; standard error a progress bar. Malformed records and moves that\n"
    "match no legal move are reported with their line number and skipped.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "kestrava-epd: %s\n(kestrava-epd --help shows the usage)\n",
                 message.c_str());
    return 2;
}

// A record ready to search: the moves it names, as the engine's moves.
struct Problem {
    std::string id;
    std::string expected;
    std::vector<Move> best;
    std::vector<Move> avoid;
};

bool readMoves(Board& board, const EpdRecord& record, const char* opcode, std::vector<Move>& moves,
               std::string& expected, std::string& error) {
    const EpdOperation* operation = findOperation(record, opcode);
    if (!operation) return true;
    if (operation->operands.empty()) {
        error = std::string(opcode) + " names no move";
        return false;
    }
    if (!expected.empty()) expected += ' ';
    expected += opcode;
    for (const std::string& san : operation->operands) {
        const Move m = sanToMove(board, board.sideToMove, san, error);
        if (!m) {
            error = std::string(opcode) + " " + error;
            return false;
        }
        moves.push_back(m);
        expected += ' ' + san;
    }
    return true;
}

bool contains(const std::vector<Move>& moves, Move m) {
    for (Move k : moves)
        if (k == m) return true;
    return false;
}

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

class ProgressBar {
  public:
    ProgressBar(int total, double start) : total(total), start(start), terminal(isatty(2)) {}

    void show(int done, int solved) const {
        constexpr int WIDTH = 30;
        const int filled = total > 0 ? done * WIDTH / total : WIDTH;
        std::string bar(filled, '#');
        bar.append(WIDTH - filled, '.');
        std::fprintf(stderr, "\r[%s] %d/%d solved %d elapsed %.1f s", bar.c_str(), done, total,
                     solved, nowSeconds() - start);
        if (!terminal) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    // Clears the bar on a terminal so that a line of standard output can take its place.
    void clear() const {
        if (terminal) std::fputs("\r\033[K", stderr);
    }
    void finish() const {
        if (terminal) std::fputc('\n', stderr);
    }

  private:
    int total;
    double start;
    bool terminal;
};

}  // namespace

int main(int argc, char** argv) {
    std::string fileName, csvName;
    int64_t depth = 9, first = 0;
    bool haveFile = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--depth") {
            if (++i >= argc || !parseNumber(argv[i], 1, 32, depth))
                return fail("--depth needs a depth from 1 to 32");
        } else if (arg == "--first") {
            if (++i >= argc || !parseNumber(argv[i], 1, 1000000000, first))
                return fail("--first needs a positive number of records");
        } else if (arg == "--csv") {
            if (++i >= argc) return fail("--csv needs a file name");
            csvName = argv[i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + arg);
        } else if (haveFile) {
            return fail("only one EPD file, not also " + arg);
        } else {
            fileName = arg;
            haveFile = true;
        }
    }
    if (!haveFile) return fail("missing EPD file");

    std::vector<std::string> lines;
    if (!readLines(fileName, lines)) return fail("cannot read " + fileName);
    std::FILE* csv = nullptr;
    if (!csvName.empty()) {
        csv = std::fopen(csvName.c_str(), "w");
        if (!csv) return fail("cannot write " + csvName);
        std::fputs("id,expected,found,solved,depth,nodes,time_s\n", csv);
    }

    std::vector<size_t> recordLines;
    for (size_t n = 0; n < lines.size(); ++n)
        if (isRecordLine(lines[n])) recordLines.push_back(n);
    if (first > 0 && recordLines.size() > static_cast<size_t>(first)) recordLines.resize(first);

    initTables();
    SearchLimits limits;
    limits.depth = static_cast<int>(depth);
    const double start = nowSeconds();
    const ProgressBar progress(static_cast<int>(recordLines.size()), start);
    int done = 0, solved = 0, scored = 0, skipped = 0;
    int64_t totalNodes = 0;
    double searchSeconds = 0;
    progress.show(0, 0);
    for (size_t n : recordLines) {
        const int lineNumber = static_cast<int>(n + 1);
        auto board = std::make_unique<Board>();
        EpdRecord record;
        Problem problem;
        std::string error;
        bool ok = parseEpdRecord(lines[n], record, error) &&
                  setupPosition(*board, record.position, error) &&
                  readMoves(*board, record, "bm", problem.best, problem.expected, error) &&
                  readMoves(*board, record, "am", problem.avoid, problem.expected, error);
        if (ok && problem.expected.empty()) {
            error = "neither bm nor am";
            ok = false;
        }
        progress.clear();
        if (!ok) {
            std::printf("line %d: skipped: %s\n", lineNumber, error.c_str());
            ++skipped;
        } else {
            const EpdOperation* id = findOperation(record, "id");
            problem.id = id && !id->operands.empty() ? id->operands[0]
                                                     : "line " + std::to_string(lineNumber);
            nodeCount = 0;
            leafCount = 0;
            const double searchStart = nowSeconds();
            think(*board, board->sideToMove, limits);
            const double seconds = nowSeconds() - searchStart;
            const int64_t nodes = nodeCount + leafCount;
            const Move m = board->pvLength[0] > 0 ? board->pv[0][0] : 0;
            const std::string found = m ? moveToSan(*board, board->sideToMove, m) : "none";
            const bool good = m && (problem.best.empty() || contains(problem.best, m)) &&
                              !contains(problem.avoid, m);
            ++scored;
            solved += good;
            totalNodes += nodes;
            searchSeconds += seconds;
            std::printf("%-12s %-22s found %-8s %-8s depth %lld nodes %10lld time %.3f s\n",
                        problem.id.c_str(), problem.expected.c_str(), found.c_str(),
                        good ? "solved" : "missed", static_cast<long long>(depth),
                        static_cast<long long>(nodes), seconds);
            if (csv)
                std::fprintf(csv, "%s,%s,%s,%s,%lld,%lld,%.3f\n", csvField(problem.id).c_str(),
                             csvField(problem.expected).c_str(), csvField(found).c_str(),
                             good ? "yes" : "no", static_cast<long long>(depth),
                             static_cast<long long>(nodes), seconds);
        }
        std::fflush(stdout);
        progress.show(++done, solved);
    }
    progress.finish();
    if (csv) std::fclose(csv);

    std::printf("\nSolved %d of %d", solved, scored);
    if (skipped) std::printf(" (%d records skipped)", skipped);
    std::printf("\nTotal nodes: %lld\nTotal time: %.3f s\nNodes per second: %lld\n",
                static_cast<long long>(totalNodes), searchSeconds,
                static_cast<long long>(searchSeconds > 0 ? totalNodes / searchSeconds : 0));
    return 0;
}
