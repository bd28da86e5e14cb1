// kestrava-perft: leaf counts of the legal move tree, per root move or over an EPD suite.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "eval/eval.h"
#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

const char usage[] =
    "usage: kestrava-perft [--chess960] [--divide] DEPTH [FEN]\n"
    "       kestrava-perft [--chess960] --suite FILE.epd [--max-depth N]\n"
    "\n"
    "Counts the leaves of the legal move tree DEPTH plies deep (1 to 20) from FEN, the start\n"
    "position by default; the FEN may span several arguments, and its castling and\n"
    "en-passant fields are honoured. Prints the leaf count (\"Nodes searched\"), the time and\n"
    "the leaves per second. --divide first lists the count below each root move in\n"
    "coordinate notation (e2e4: 20), sorted, as other programs print it.\n"
    "\n"
    "--suite checks every record of an EPD file whose operations give expected counts\n"
    "(D1 20; D2 400; ...), each on a fresh board, every depth or those up to N: one line per\n"
    "record, then a summary. The exit status is 1 when a count differs or a line is\n"
    "malformed, 2 for bad arguments.\n"
    "\n"
    "--chess960 reads the positions as Chess960 ones: X-FEN or Shredder-FEN castling fields,\n"
    "castles by the Chess960 rules, written as the king taking its own rook (e1h1).\n";

// Limits DEPTH, --max-depth and the D operations of a suite, and is the suite's limit when
// --max-depth is absent. The usage and the error messages spell out 20 and must change with it.
constexpr int MAX_DEPTH = 20;
const char startFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The 2 returned here marks bad arguments, a bad FEN or an unreadable file, and stays distinct
// from the 1 of a suite whose counts differ.
int fail(const std::string& message) {
    std::fprintf(stderr, "kestrava-perft: %s\n(kestrava-perft --help shows the usage)\n",
                 message.c_str());
    return 2;
}

// A very short run can measure as 0 seconds. The rate is then given as 0, since the quotient would
// not fit an integer.
unsigned long long perSecond(uint64_t count, double seconds) {
    return seconds > 0 ? static_cast<unsigned long long>(count / seconds) : 0ULL;
}

void printTotals(uint64_t leaves, double seconds) {
    std::printf("Nodes searched: %llu\nTime: %.3f s\nLeaves per second: %llu\n",
                static_cast<unsigned long long>(leaves), seconds, perSecond(leaves, seconds));
}

// Only perft runs between the two clock readings; reading the FEN and sorting and printing the
// moves are not timed.
int runSingle(int depth, const std::string& fen, bool divide, bool chess960) {
    std::string error;
    auto board = std::make_unique<Position>();
    if (!setupPosition(*board, fen, error, chess960))
        return fail("bad FEN \"" + fen + "\": " + error);

    PerftDivide split;
    split.count = 0;
    const double start = nowSeconds();
    // The split is passed only for --divide; otherwise perft gets a null pointer and just the
    // total is wanted.
    const uint64_t leaves = perft(*board, depth, board->sideToMove, divide ? &split : nullptr);
    const double seconds = nowSeconds() - start;

    if (divide) {
        std::vector<std::pair<std::string, uint64_t>> lines;
        for (int i = 0; i < split.count; ++i) {
            char text[COORDINATE_TEXT_SIZE];
            coordinateText(split.moves[i], text);
            lines.emplace_back(text, split.leaves[i]);
        }
        // Pairs compare by their text first, so the list follows the alphabet, a2a3 before b1c3,
        // whatever order the generator gave. Two programs' lists can then be compared line by
        // line.
        std::sort(lines.begin(), lines.end());
        for (const auto& line : lines)
            std::printf("%s: %llu\n", line.first.c_str(),
                        static_cast<unsigned long long>(line.second));
        std::printf("\n");
    }
    printTotals(leaves, seconds);
    return 0;
}

// The D1..Dn operations of a record, in increasing depth.
bool readCounts(const EpdRecord& record, std::vector<std::pair<int, uint64_t>>& counts,
                std::string& error) {
    for (const EpdOperation& operation : record.operations) {
        const std::string& code = operation.opcode;
        // Only a D followed by nothing but digits is a count. Other operations, such as id or a
        // bare D, are passed over without an error.
        if (code.size() < 2 || code[0] != 'D' ||
            code.find_first_not_of("0123456789", 1) != std::string::npos)
            continue;
        int64_t depth = 0, count = 0;
        // A code of the right form with a depth outside the limits, D0 or D21, spoils the whole
        // record instead of being ignored.
        if (!parseNumber(code.c_str() + 1, 1, MAX_DEPTH, depth)) {
            error = code + ": depth out of range 1 to 20";
            return false;
        }
        if (operation.operands.size() != 1 ||
            !parseNumber(operation.operands[0].c_str(), 0, INT64_MAX, count)) {
            error = code + " needs one count";
            return false;
        }
        for (const auto& known : counts) {
            // Depths are compared as numbers. A second count for the same depth is refused even
            // when it agrees with the first.
            if (known.first == depth) {
                error = code + " is given twice";
                return false;
            }
        }
        counts.emplace_back(static_cast<int>(depth), static_cast<uint64_t>(count));
    }
    // runSuite relies on this order: it checks the shallow, quick depths first and takes the last
    // entry as the deepest.
    std::sort(counts.begin(), counts.end());
    return true;
}

// Each record line ends in exactly one of the four tallies, and a bad one does not stop the run.
// The status is 0 only if at least one record was checked and none failed or was malformed.
int runSuite(const std::string& fileName, int maxDepth, bool chess960) {
    std::vector<std::string> lines;
    if (!readLines(fileName, lines)) return fail("cannot read " + fileName);

    int passed = 0, failed = 0, malformed = 0, skipped = 0;
    uint64_t totalLeaves = 0;
    const double start = nowSeconds();
    for (size_t n = 0; n < lines.size(); ++n) {
        if (!isRecordLine(lines[n])) continue;
        // Lines that are not records are still counted, so the number matches the one an editor
        // shows.
        const int lineNumber = static_cast<int>(n + 1);
        EpdRecord record;
        std::string error;
        std::vector<std::pair<int, uint64_t>> counts;
        auto board = std::make_unique<Position>();
        // The order matters: readCounts and setupPosition both read the record that parseEpdRecord
        // fills, and the first to fail leaves its reason in error.
        if (!parseEpdRecord(lines[n], record, error) || !readCounts(record, counts, error) ||
            !setupPosition(*board, record.position.fen(), error, chess960)) {
            std::printf("line %d: malformed record: %s\n", lineNumber, error.c_str());
            // Flushing after each record shows progress at once even when the output goes to a
            // pipe or a file, as deep counts can take long.
            std::fflush(stdout);
            ++malformed;
            continue;
        }
        const EpdOperation* id = findOperation(record, "id");
        const std::string name =
            id && !id->operands.empty() ? id->operands[0] : "line " + std::to_string(lineNumber);
        // The limit is applied after readCounts has checked every depth, so a faulty D6 makes a
        // record malformed even under --max-depth 3. With D1, D2 and D5 and a limit of 3, D1 and
        // D2 remain and the record passes up to D2.
        counts.erase(
            std::remove_if(counts.begin(), counts.end(),
                           [&](const std::pair<int, uint64_t>& c) { return c.first > maxDepth; }),
            counts.end());
        // This covers records without any D operation as well as those whose depths all exceed the
        // limit.
        if (counts.empty()) {
            std::printf("%s: skipped, no expected count up to depth %d\n", name.c_str(), maxDepth);
            std::fflush(stdout);
            ++skipped;
            continue;
        }

        bool good = true;
        for (const auto& expected : counts) {
            // All depths of a record run on the same board, which depends on perft taking back
            // every move it makes.
            const uint64_t found = perft(*board, expected.first, board->sideToMove);
            totalLeaves += found;
            if (found != expected.second) {
                std::printf("%s: FAIL at D%d: expected %llu, found %llu\n", name.c_str(),
                            expected.first, static_cast<unsigned long long>(expected.second),
                            static_cast<unsigned long long>(found));
                good = false;
                // The deeper counts of a failed record are not tried, though the leaves just
                // counted remain in the total.
                break;
            }
        }
        if (good) std::printf("%s: pass up to D%d\n", name.c_str(), counts.back().first);
        std::fflush(stdout);
        // The conditional picks the counter itself, not a copy, so the increment reaches passed or
        // failed.
        ++(good ? passed : failed);
    }
    // Unlike runSingle, this time also covers parsing, board setup and printing, so the rate comes
    // out a little lower than that of perft alone.
    const double seconds = nowSeconds() - start;
    std::printf("%d records: %d passed, %d failed, %d malformed, %d skipped\n",
                passed + failed + malformed + skipped, passed, failed, malformed, skipped);
    printTotals(totalLeaves, seconds);
    // A file in which nothing was checked must not look like a success, so it ends with 1 even
    // though no count differed.
    if (passed + failed + malformed == 0) {
        std::fprintf(stderr, "kestrava-perft: %s has no record with expected counts\n",
                     fileName.c_str());
        return 1;
    }
    return failed + malformed > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool divide = false;
    bool chess960 = false;
    bool haveSuite = false;
    std::string suite;
    // 0 stands for an option not given; parseNumber accepts nothing below 1, so the two cannot be
    // confused.
    int64_t maxDepth = 0;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--divide") {
            divide = true;
        } else if (arg == "--chess960") {
            chess960 = true;
        } else if (arg == "--suite") {
            if (++i >= argc) return fail("--suite needs an EPD file name");
            suite = argv[i];
            haveSuite = true;
        } else if (arg == "--max-depth") {
            if (++i >= argc || !parseNumber(argv[i], 1, MAX_DEPTH, maxDepth))
                return fail("--max-depth needs a depth from 1 to 20");
        } else if (arg.compare(0, 2, "--") == 0) {
            // Only a double dash marks an option, because a lone - is a valid castling or
            // en-passant field when the FEN is spread over several arguments.
            return fail("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }

    // The tables are filled before either mode sets up a board or generates a move.
    initTables();
    if (haveSuite) {
        if (divide || !positional.empty()) return fail("--suite takes no --divide, DEPTH or FEN");
        return runSuite(suite, maxDepth ? static_cast<int>(maxDepth) : MAX_DEPTH, chess960);
    }
    // Options that belong to the other mode are refused rather than ignored, here and for --suite
    // above.
    if (maxDepth) return fail("--max-depth goes with --suite");
    if (positional.empty()) return fail("missing DEPTH");
    int64_t depth = 0;
    if (!parseNumber(positional[0].c_str(), 1, MAX_DEPTH, depth))
        return fail("DEPTH must be a whole number from 1 to 20, not \"" + positional[0] + "\"");
    std::string fen;
    // The arguments after DEPTH are joined by single spaces, so a FEN gives the same string
    // whether it was quoted as one argument or left as six. With none, the string stays empty and
    // startFen is used.
    for (size_t k = 1; k < positional.size(); ++k) fen += (k > 1 ? " " : "") + positional[k];
    return runSingle(static_cast<int>(depth), fen.empty() ? startFen : fen, divide, chess960);
}
