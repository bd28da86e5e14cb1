// kestrava-tune: Texel's method for the tapered evaluation's weights. The error is the mean
// squared difference between each position's game result and sigmoid(K * evaluation), over
// quiet positions from the engine's own games; a local search moves each weight by one
// while the error falls, and the result is written as eval/weights.cpp.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "attacks/attacks.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

const char usage[] =
    "usage: kestrava-tune extract GAMES.pgn\n"
    "       kestrava-tune tune DATA [--iterations N] [--fields NAME,NAME...] [--step N]\n"
    "                              [--held-out FILE] [--write FILE] [--jobs N]\n"
    "\n"
    "extract replays each game of a PGN file (the start position or its FEN tag, SAN moves,\n"
    "the Result tag) and prints its quiet positions, one a line as \"FEN | RESULT\" with the\n"
    "result 1, 0.5 or 0 for white: positions past the eighth ply, the side to move not in\n"
    "check, the move played from them neither a capture nor a promotion.\n"
    "\n"
    "tune reads such lines, fits the sigmoid's scale K to the evaluation as it is, then for\n"
    "at most N sweeps (default 4) moves every middlegame and endgame weight of the named\n"
    "fields of eval/weights.h (default all) up or down by the step while the error falls.\n"
    "The step starts at --step (default 1) and halves after a sweep that moved nothing; the\n"
    "tune ends after a sweep at step 1 that moved nothing. It prints the error before and\n"
    "after each sweep and writes the weights, in the form of eval/weights.cpp, to FILE\n"
    "(default: standard output), FILE after every sweep too.\n"
    "\n"
    "--held-out names positions that are not tuned on: their error, at the same K, is printed\n"
    "beside each sweep's, and the weights written are those of the sweep (or the start) with\n"
    "the lowest held-out error, so that a tune that only learns the training positions by\n"
    "heart is not kept.\n"
    "\n"
    "--jobs N shares the scoring of the positions among N processes (default 1), each\n"
    "with its own evaluation caches; the errors, and so the weights, are the same to the bit\n"
    "for any N.\n";

struct Sample {
    Position position;
    double result;
};

double resultOf(const std::string& tag) {
    if (tag == "1-0") return 1.0;
    if (tag == "0-1") return 0.0;
    if (tag == "1/2-1/2") return 0.5;
    return -1.0;
}

// Replays one game's main line and prints its quiet positions; the first move that cannot
// be read ends the game.
int extractGame(Position& board, const PgnGame& game, double result) {
    std::string error;
    int ply = 0, written = 0;
    for (const PgnMove& move : game.moves) {
        const Side side = board.sideToMove;
        const Move m = sanToMove(board, side, move.san, error);
        if (!m) break;
        const bool quiet = moveBy(m) == 0 && movePromotion(m) == 0 &&
                           !(moveBx(m) == PAWN && fileOf(moveX(m)) != fileOf(moveY(m)));
        if (++ply > 8 && quiet && !inCheck(board, side)) {
            char text[FEN_TEXT_SIZE];
            writeFen(board, text);
            std::printf("%s | %g\n", text, result);
            ++written;
        }
        makeMove(board, unscored, m);
        board.sideToMove = static_cast<Side>(-side);
    }
    return written;
}

int extract(const char* fileName) {
    std::vector<std::string> lines;
    if (!readLines(fileName, lines)) {
        std::fprintf(stderr, "kestrava-tune: cannot read %s\n", fileName);
        return 1;
    }
    auto board = std::make_unique<Position>();
    int games = 0, positions = 0;
    for (const PgnGame& game : readPgnGames(lines)) {
        const double result = resultOf(game.result);
        if (result < 0) continue;
        std::string error;
        if (!setupPgnStart(*board, game, error)) {
            std::fprintf(stderr, "kestrava-tune: %s %s; the game is skipped\n", fileName,
                         error.c_str());
            continue;
        }
        positions += extractGame(*board, game, result);
        ++games;
    }
    std::fprintf(stderr, "kestrava-tune: %d games, %d positions\n", games, positions);
    return 0;
}

// ---------------------------------------------------------------------------
// Tuning

// The "FEN | RESULT" lines of a data file; a line whose position the strict reading refuses
// is reported and left out.
bool readSamples(const char* fileName, std::vector<Sample>& samples) {
    std::vector<std::string> lines;
    if (!readLines(fileName, lines)) return false;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const size_t bar = line.find(" | ");
        if (bar == std::string::npos) continue;
        std::string error;
        Sample sample;
        if (!setupPosition(sample.position, line.substr(0, bar), error)) {
            std::fprintf(stderr, "kestrava-tune: %s line %zu: %s; the line is skipped\n", fileName,
                         n + 1, error.c_str());
            continue;
        }
        sample.result = std::atof(line.c_str() + bar + 3);
        samples.push_back(sample);
    }
    return !samples.empty();
}

// The samples are scored in blocks of a fixed size, each block's squared errors summed in
// order, and the error adds the blocks' sums in order: the same bits whichever worker
// summed which block.
constexpr size_t BLOCK_SIZE = 64;

size_t blockCount(const std::vector<Sample>& samples) {
    return (samples.size() + BLOCK_SIZE - 1) / BLOCK_SIZE;
}

// The white-positive sum of the evaluation table over the position's pieces: the score
// buildEvalTable gives a position whose material a game can reach.
Score tableScore(const Position& b, const EvalTable& table) {
    Score score = 0;
    for (int t = PAWN; t <= KING; ++t) {
        for (Bitboard p = b.pieces(WHITE, t); p;) score += table[0][t][popLowest(p)];
        for (Bitboard p = b.pieces(BLACK, t); p;) score -= table[1][t][popLowest(p)];
    }
    return score;
}

// The sums of blocks [first, end) of samples under the current weights, into sums. The
// evaluation table depends on the weights alone, so it is built once, not for each position.
void blockSums(Evaluator& ev, const std::vector<Sample>& samples, size_t first, size_t end,
               double k, double* sums) {
    clearEvalCaches(ev);
    Position board;
    buildEvalTable(board, ev);
    for (size_t block = first; block < end; ++block) {
        const size_t last = std::min(samples.size(), (block + 1) * BLOCK_SIZE);
        double sum = 0;
        for (size_t i = block * BLOCK_SIZE; i < last; ++i) {
            board = samples[i].position;
            board.score = tableScore(board, ev.table);
            const int score = board.sideToMove * evaluate(board, board.sideToMove, ev);
            const double predicted = 1.0 / (1.0 + std::pow(10.0, -k * score / 400.0));
            const double d = samples[i].result - predicted;
            sum += d * d;
        }
        *sums++ = sum;
    }
}

bool readAll(int fd, void* data, size_t size) {
    for (char* p = static_cast<char*>(data); size > 0;) {
        const ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n, size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t size) {
    for (const char* p = static_cast<const char*>(data); size > 0;) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n, size -= static_cast<size_t>(n);
    }
    return true;
}

// The scoring's workers. The weights the evaluation reads are the process's (evalWeights),
// so each worker is a process with an evaluator of its own: worker 0 is the tuner itself, the
// others are forked once the samples are read, so they share them, and each gets every request (the
// weights, K and the sample set) through a pipe and answers with its blocks' sums.
enum : int { TRAINING = 0, HELD_OUT = 1 };

struct Request {
    EvalWeights weights;
    double k;
    int set;
};

struct Workers {
    int count;
    Evaluator* evaluator;
    const std::vector<Sample>* sets[2];
    std::vector<int> requests, answers;  // the pipe ends of workers 1 .. count - 1
};

// Worker w's share [first, end) of a set's blocks.
void shareOf(const Workers& workers, int w, size_t blocks, size_t& first, size_t& end) {
    first = blocks * w / workers.count;
    end = blocks * (w + 1) / workers.count;
}

[[noreturn]] void serve(Workers& workers, int w, int in, int out) {
    Request request;
    std::vector<double> sums;
    while (readAll(in, &request, sizeof request)) {
        evalWeights = request.weights;
        const std::vector<Sample>& samples = *workers.sets[request.set];
        size_t first, end;
        shareOf(workers, w, blockCount(samples), first, end);
        sums.resize(end - first);
        blockSums(*workers.evaluator, samples, first, end, request.k, sums.data());
        if (!writeAll(out, sums.data(), sums.size() * sizeof(double))) break;
    }
    _exit(0);
}

bool startWorkers(Workers& workers) {
    // A worker that is gone shows as a failed write, not as the signal that ends the tuner.
    signal(SIGPIPE, SIG_IGN);
    std::fflush(stdout);
    for (int w = 1; w < workers.count; ++w) {
        int request[2], answer[2];
        if (pipe(request) != 0 || pipe(answer) != 0) return false;
        const pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // Only the tuner holds a worker's request pipe open: when it ends, so do they.
            for (int fd : workers.requests) close(fd);
            for (int fd : workers.answers) close(fd);
            close(request[1]);
            close(answer[0]);
            serve(workers, w, request[0], answer[1]);
        }
        close(request[0]);
        close(answer[1]);
        workers.requests.push_back(request[1]);
        workers.answers.push_back(answer[0]);
    }
    return true;
}

// The mean squared error of a sample set under the current weights.
double meanError(Workers& workers, int set, double k) {
    const std::vector<Sample>& samples = *workers.sets[set];
    const size_t blocks = blockCount(samples);
    std::vector<double> sums(blocks);
    const Request request = {evalWeights, k, set};
    bool ok = true;
    for (int fd : workers.requests) ok = ok && writeAll(fd, &request, sizeof request);
    size_t first, end;
    shareOf(workers, 0, blocks, first, end);
    blockSums(*workers.evaluator, samples, first, end, k, sums.data());
    for (int w = 1; w < workers.count; ++w) {
        shareOf(workers, w, blocks, first, end);
        ok = ok &&
             readAll(workers.answers[w - 1], sums.data() + first, (end - first) * sizeof(double));
    }
    if (!ok) {
        std::fprintf(stderr, "kestrava-tune: a worker process failed\n");
        std::exit(1);
    }
    double sum = 0;
    for (double s : sums) sum += s;
    return sum / samples.size();
}

// The K that fits the evaluation as it is best, by narrowing steps.
double fitK(Workers& workers) {
    double best = 1.0, bestError = meanError(workers, TRAINING, best);
    for (double step = 0.5; step > 0.001; step /= 2) {
        for (double k : {best - step, best + step}) {
            if (k <= 0) continue;
            const double e = meanError(workers, TRAINING, k);
            if (e < bestError) bestError = e, best = k;
        }
    }
    return best;
}

// Writes the weights as eval/weights.cpp: one braced list per field, nested arrays braced.
void writeWeights(std::FILE* out, EvalWeights& weights) {
    std::fputs(
        "// The evaluation's weights, S(middlegame, endgame) in hundredths of a pawn, in the order "
        "of\n"
        "// EvalWeights (eval/weights.h). Square tables are from white's side, rank 1 first (a1 = "
        "0).\n"
        "// Written by kestrava-tune from the values it started with and its games' positions.\n"
        "#include \"weights.h\"\n\n// clang-format off\nEvalWeights evalWeights = {\n",
        out);
    const Score* w = weightList(weights);
    for (const WeightField& f : weightFields) {
        std::fprintf(out, "    // %s\n    {\n", f.name);
        const bool nested = f.group < f.count;
        const char* indent = nested ? "            " : "        ";
        for (int g = 0; g < f.count; g += f.group) {
            if (nested) std::fputs("        {\n", out);
            for (int i = 0; i < f.group; i += f.row) {
                std::fputs(indent, out);
                for (int j = i; j < i + f.row && j < f.group; ++j)
                    std::fprintf(out, "%sS(%d, %d),", j > i ? " " : "", mgOf(w[g + j]),
                                 egOf(w[g + j]));
                std::fputs("\n", out);
            }
            if (nested) std::fputs("        },\n", out);
        }
        w += f.count;
        std::fputs("    },\n", out);
    }
    std::fputs("};\n// clang-format on\n", out);
}

// Writes the weights to fileName through a temporary file, so that a tune stopped during
// the write leaves the previous sweep's file whole.
bool writeWeightsFile(const char* fileName, EvalWeights& weights) {
    const std::string temporary = std::string(fileName) + ".part";
    std::FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) return false;
    writeWeights(out, weights);
    return std::fclose(out) == 0 && std::rename(temporary.c_str(), fileName) == 0;
}

int tune(int argc, char** argv) {
    const char* dataFile = nullptr;
    const char* heldOutFile = nullptr;
    const char* writeFile = nullptr;
    std::string fields;
    int64_t iterations = 4, step = 1, jobs = 1;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--iterations" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 1, 1000, iterations)) {
                std::fprintf(stderr, "kestrava-tune: --iterations takes 1 to 1000\n");
                return 2;
            }
        } else if (arg == "--fields" && i + 1 < argc) {
            fields = "," + std::string(argv[++i]) + ",";
        } else if (arg == "--step" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 1, 256, step)) {
                std::fprintf(stderr, "kestrava-tune: --step takes 1 to 256\n");
                return 2;
            }
        } else if (arg == "--jobs" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 1, 256, jobs)) {
                std::fprintf(stderr, "kestrava-tune: --jobs takes 1 to 256\n");
                return 2;
            }
        } else if (arg == "--held-out" && i + 1 < argc) {
            heldOutFile = argv[++i];
        } else if (arg == "--write" && i + 1 < argc) {
            writeFile = argv[++i];
        } else if (!dataFile && arg[0] != '-') {
            dataFile = argv[i];
        } else {
            std::fprintf(stderr, "kestrava-tune: unexpected \"%s\"\n%s", argv[i], usage);
            return 2;
        }
    }
    if (!dataFile) {
        std::fprintf(stderr, "kestrava-tune: tune needs a data file\n%s", usage);
        return 2;
    }
    std::vector<Sample> samples;
    if (!readSamples(dataFile, samples)) {
        std::fprintf(stderr, "kestrava-tune: no positions in %s\n", dataFile);
        return 1;
    }
    std::vector<Sample> heldOut;
    if (heldOutFile && !readSamples(heldOutFile, heldOut)) {
        std::fprintf(stderr, "kestrava-tune: no positions in %s\n", heldOutFile);
        return 1;
    }
    // The indices of the pairs to tune.
    std::vector<int> chosen;
    int first = 0;
    for (const WeightField& f : weightFields) {
        if (fields.empty() || fields.find("," + std::string(f.name) + ",") != std::string::npos)
            for (int i = 0; i < f.count; ++i) chosen.push_back(first + i);
        first += f.count;
    }
    if (chosen.empty()) {
        std::fprintf(stderr, "kestrava-tune: --fields names no field of eval/weights.h\n");
        return 2;
    }
    auto evaluator = std::make_unique<Evaluator>();
    Workers workers = {static_cast<int>(jobs), evaluator.get(), {&samples, &heldOut}, {}, {}};
    if (!startWorkers(workers)) {
        std::fprintf(stderr, "kestrava-tune: cannot start the worker processes\n");
        return 1;
    }
    const double k = fitK(workers);
    double error = meanError(workers, TRAINING, k);
    std::printf("positions %zu, weights %zu pairs, K %.4f, error %.6f", samples.size(),
                chosen.size(), k, error);
    // The held-out error only chooses which sweep's weights are written; it never steers a step.
    double bestHeldOut = 0;
    EvalWeights best = evalWeights;
    int bestSweep = 0;
    if (!heldOut.empty()) {
        bestHeldOut = meanError(workers, HELD_OUT, k);
        std::printf(", held-out %zu positions, error %.6f", heldOut.size(), bestHeldOut);
    }
    std::printf("\n");
    Score* w = weightList(evalWeights);
    for (int sweep = 1; sweep <= iterations; ++sweep) {
        int changed = 0;
        for (int index : chosen)
            for (int half = 0; half < 2; ++half) {
                const Score unit =
                    half == 0 ? S(static_cast<int>(step), 0) : S(0, static_cast<int>(step));
                const Score original = w[index];
                bool improved = false;
                for (Score delta : {unit, -unit}) {
                    w[index] = original + delta;
                    const double e = meanError(workers, TRAINING, k);
                    if (e < error) {
                        error = e;
                        improved = true;
                        break;
                    }
                }
                if (improved)
                    ++changed;
                else
                    w[index] = original;
            }
        std::printf("sweep %d: step %d, %d weights moved, error %.6f", sweep,
                    static_cast<int>(step), changed, error);
        if (!heldOut.empty()) {
            const double e = meanError(workers, HELD_OUT, k);
            std::printf(", held-out %.6f", e);
            if (e < bestHeldOut) bestHeldOut = e, best = evalWeights, bestSweep = sweep;
        }
        std::printf("\n");
        std::fflush(stdout);
        // A long tune can be stopped at any sweep and still leave its best weights.
        if (writeFile && !writeWeightsFile(writeFile, heldOut.empty() ? evalWeights : best)) {
            std::fprintf(stderr, "kestrava-tune: cannot write %s\n", writeFile);
            return 1;
        }
        if (changed == 0) {
            if (step == 1) break;
            step /= 2;
        }
    }
    if (!heldOut.empty()) {
        evalWeights = best;
        std::printf(
            "writing the weights after sweep %d (0: as they started), held-out error %.6f\n",
            bestSweep, bestHeldOut);
    }
    if (!writeFile) {
        writeWeights(stdout, evalWeights);
    } else if (!writeWeightsFile(writeFile, evalWeights)) {
        std::fprintf(stderr, "kestrava-tune: cannot write %s\n", writeFile);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    initTables();
    if (argc == 3 && std::strcmp(argv[1], "extract") == 0) return extract(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "tune") == 0) return tune(argc, argv);
    std::fprintf(stderr, "%s", usage);
    return 2;
}
