// kestrava-epd: scores the search on an EPD test suite (bm / am records).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "search/search.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

// Searches the chosen records of an EPD suite and judges the first move of each principal
// variation against the record's bm and am moves. The options become a Run, whose record list is
// indexed by a task number everywhere below. Both the serial loop and the forked workers go
// through runTask to runRecord, which turns one line into an Outcome; a worker sends it back to
// the parent over a pipe. Report accepts Outcomes in any order and prints them in record order.
// The tables must be initialised before the first search and before the workers fork, since the
// children inherit them.
const char usage[] =
    "usage: kestrava-epd FILE.epd [--depth N | --movetime MS] [--first K] [--shard K/N]\n"
    "                   [--jobs N] [--csv OUT]\n"
    "\n"
    "Sets up each record of FILE.epd on a fresh board (empty transposition table, no\n"
    "killers), searches it to depth N (1 to 32, default 9) or for MS milliseconds, and judges\n"
    "the first move of the principal variation: solved when it is one of the record's bm\n"
    "moves and none of its am moves. Moves are read and written in standard algebraic\n"
    "notation; the castling and en-passant fields are honoured.\n"
    "\n"
    "  --depth N     search depth\n"
    "  --movetime MS search each record for MS milliseconds (1 to 86400000); each line then\n"
    "                gives the depth of the last iteration finished\n"
    "  --first K     only the first K records\n"
    "  --shard K/N   only every N-th of those records, starting at the K-th (1 <= K <= N),\n"
    "                so that N runs, one per shard, share a suite\n"
    "  --jobs N      search N records at a time, each in a process of its own (default:\n"
    "                the processors this run may use); the output is the same as with 1\n"
    "  --csv OUT     also write the per-record lines to OUT as CSV with a header\n"
    "\n"
    "Standard output gets one line per record in file order (id, expected, found, solved,\n"
    "depth, nodes, time) and a summary; standard error a progress bar. Malformed records and\n"
    "moves that match no legal move are reported with their line number and skipped.\n";

// Returns the exit status 2 so that main can return the call itself; a failed worker gives 1
// instead.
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

// A missing opcode counts as success and leaves moves and expected untouched, so the caller can
// tell a record with neither opcode by its empty expected text. The calls for bm and am append to
// the same text: bm Nf3 followed by am Qh5 gives "bm Nf3 am Qh5". The board must already hold the
// record's position, because the moves are matched against it.
bool readMoves(Position& board, const EpdRecord& record, const char* opcode,
               std::vector<Move>& moves, std::string& expected, std::string& error) {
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

// Quotes a field only when it holds a comma, a quote or a newline, and doubles the quotes inside:
// a"b becomes "a""b".
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Draws on standard error. On a terminal each call of show overwrites the same line; otherwise
// each call leaves a line of its own, and clear and finish do nothing.
class ProgressBar {
  public:
    ProgressBar(int total, double start) : total(total), start(start), terminal(isatty(2)) {}

    void show(int done, int solved) const {
        constexpr int WIDTH = 30;
        // Multiplies before dividing to keep the fraction: 5 of 12 gives 5 * 30 / 12 = 12 filled
        // cells and 18 dots. An empty run shows a full bar. done must not exceed total, or the
        // count of dots would go below zero.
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
        // The carriage return goes to the start of the line and the escape sequence erases from
        // there to its end.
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

// What one record gives: a skip with its reason, or the judged search.
struct Outcome {
    bool skipped = false;
    bool solved = false;
    std::string error;  // why a record was skipped
    std::string id;
    std::string expected;
    std::string found;
    int depth = 0;
    int64_t nodes = 0;
    double seconds = 0;
};

// Keeps the depth of the iteration the search settled on.
class DepthReporter : public SearchReporter {
  public:
    int depth = 0;
    // Each call overwrites the one before, so the last reported iteration counts; without a report
    // the depth stays 0.
    void finished(const SearchResult& result) override { depth = result.depth; }
};

// Sets up, searches and judges one record on a fresh board.
Outcome runRecord(const std::string& line, int lineNumber, const SearchLimits& limits, bool timed) {
    Outcome out;
    // Owns the thread and the board inside it; the reference and the pointer below are valid only
    // until this function returns.
    const OwnedSearch search = newSearch();
    SearchThread& thread = *search.thread;
    Position* board = &thread.pos;
    EpdRecord record;
    Problem problem;
    // The order matters: the position has to stand before moves can be read against it. The chain
    // stops at the first failure, so out.error keeps that step's reason.
    bool ok = parseEpdRecord(line, record, out.error) &&
              setupPosition(*board, record.position.fen(), out.error) &&
              readMoves(*board, record, "bm", problem.best, problem.expected, out.error) &&
              readMoves(*board, record, "am", problem.avoid, problem.expected, out.error);
    if (ok && problem.expected.empty()) {
        out.error = "neither bm nor am";
        ok = false;
    }
    if (!ok) {
        out.skipped = true;
        return out;
    }
    const EpdOperation* id = findOperation(record, "id");
    out.id = id && !id->operands.empty() ? id->operands[0] : "line " + std::to_string(lineNumber);
    out.expected = problem.expected;
    DepthReporter reporter;
    const double searchStart = nowSeconds();
    think(thread, board->sideToMove, limits, &reporter);
    out.seconds = nowSeconds() - searchStart;
    out.nodes = thread.nodes + thread.leaves;
    // A timed search has no depth known beforehand, so the reporter's depth is given; otherwise it
    // is the depth asked for.
    out.depth = timed ? reporter.depth : limits.depth;
    // An empty principal variation becomes move 0, which is shown as "none" and is not solved,
    // even for a record with only am moves.
    const Move m = thread.pvLength[0] > 0 ? thread.pv[0][0] : 0;
    out.found = m ? moveToSan(*board, board->sideToMove, m) : "none";
    // Without bm moves it is enough to stay clear of the am moves; with both lists the move must
    // be in the first and not in the second.
    out.solved =
        m && (problem.best.empty() || contains(problem.best, m)) && !contains(problem.avoid, m);
    return out;
}

// ---------------------------------------------------------------------------
// Worker processes. Each reads commands (a record number, an index into the run's list, and
// a scouting depth or 0) from its command pipe and answers each with the Outcome on its
// result pipe, length-prefixed fields in the machine's byte order; a closed command pipe
// ends it.

bool writeAll(int fd, const void* data, size_t size) {
    // A pipe may take only part of the data, so the loop goes on from where the last write
    // stopped. A call interrupted by a signal is repeated. On false, part of the data may already
    // have been sent.
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size) {
    // Returns true only once all size bytes have arrived. A closed pipe gives false, which
    // workerLoop takes as its signal to stop and dispatch as the loss of a worker.
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the bytes of the value as they lie in memory, so T must be a plain type without pointers.
// Both ends are forks of one process and agree on size and byte order.
template <typename T>
void pack(std::string& buffer, const T& value) {
    buffer.append(reinterpret_cast<const char*>(&value), sizeof value);
}
// Writes a 4-byte length and then the characters: "none" takes 8 bytes.
void packText(std::string& buffer, const std::string& text) {
    pack(buffer, static_cast<uint32_t>(text.size()));
    buffer += text;
}

// The fields must go out in the order and with the types that receiveOutcome reads. The body is
// itself packed as a text, so the receiver learns its full length first and can fetch the rest in
// one read.
bool sendOutcome(int fd, const Outcome& o) {
    std::string body;
    pack(body, static_cast<uint8_t>(o.skipped));
    pack(body, static_cast<uint8_t>(o.solved));
    pack(body, o.depth);
    pack(body, o.nodes);
    pack(body, o.seconds);
    for (const std::string* text : {&o.error, &o.id, &o.expected, &o.found}) packText(body, *text);
    std::string message;
    packText(message, body);
    return writeAll(fd, message.data(), message.size());
}

// Needs at <= buffer.size(), or the subtraction would wrap; at moves only on success, which keeps
// this true. memcpy is used because a value may start at any offset, aligned or not.
template <typename T>
bool unpack(const std::string& buffer, size_t& at, T& value) {
    if (buffer.size() - at < sizeof value) return false;
    std::memcpy(&value, buffer.data() + at, sizeof value);
    at += sizeof value;
    return true;
}
bool unpackText(const std::string& buffer, size_t& at, std::string& text) {
    uint32_t size = 0;
    if (!unpack(buffer, at, size) || buffer.size() - at < size) return false;
    text.assign(buffer, at, size);
    at += size;
    return true;
}

// Blocks until a whole message has arrived. On false, o may be partly filled and must not be used.
bool receiveOutcome(int fd, Outcome& o) {
    uint32_t size = 0;
    if (!readAll(fd, &size, sizeof size)) return false;
    std::string body(size, '\0');
    if (!readAll(fd, &body[0], size)) return false;
    size_t at = 0;
    uint8_t skipped = 0, solved = 0;
    bool ok = unpack(body, at, skipped) && unpack(body, at, solved) && unpack(body, at, o.depth) &&
              unpack(body, at, o.nodes) && unpack(body, at, o.seconds);
    for (std::string* text : {&o.error, &o.id, &o.expected, &o.found})
        ok = ok && unpackText(body, at, *text);
    o.skipped = skipped != 0;
    o.solved = solved != 0;
    // Bytes left over also count as failure, so a field added only in sendOutcome is noticed.
    return ok && at == body.size();
}

// The run: the record lines chosen and what the search is given.
struct Run {
    // Not owned; the lines must outlive the run.
    const std::vector<std::string>* lines;
    std::vector<size_t> records;  // line indices, in file order
    SearchLimits limits;
    bool timed;
};

// depth 0 searches with the run's limits, any other depth is a scouting search to it.
Outcome runTask(const Run& run, size_t task, int depth = 0) {
    // Line indices start at 0, the line numbers shown to the user at 1.
    const size_t n = run.records[task];
    SearchLimits limits = run.limits;
    // Replaces the run's limits as a whole, so nothing of them carries over into a scouting
    // search.
    if (depth > 0) limits = SearchLimits{depth, 0, 0, 0, false};
    return runRecord((*run.lines)[n], static_cast<int>(n + 1), limits, run.timed && depth == 0);
}

// The parent's view of one child process. Both descriptors are the parent's ends and are closed in
// runParallel.
struct Worker {
    pid_t pid;
    int commands;  // the parent writes record numbers here
    int results;   // and reads the outcomes here
    int64_t task;  // the record being searched, -1 when idle
};

// Sent as raw bytes, so both sides must use this same layout.
struct Command {
    uint32_t task;
    uint32_t depth;
};

[[noreturn]] void workerLoop(const Run& run, int commands, int results) {
    Command c{};
    while (readAll(commands, &c, sizeof c)) {
        // On a bad task number or a failed send the worker exits, which closes its result pipe;
        // the parent then reads end of file and gives up the run.
        if (c.task >= run.records.size() ||
            !sendOutcome(results, runTask(run, c.task, static_cast<int>(c.depth))))
            _exit(1);
    }
    // _exit leaves the stdio buffers inherited from the parent unwritten. The CSV header may still
    // lie in one of them, and a normal exit would write it again.
    _exit(0);
}

// Fills w only on success. On failure the descriptors opened here are closed again, and the
// workers already started are left to the caller.
bool startWorker(const Run& run, const std::vector<Worker>& started, Worker& w) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0) return false;
    if (pipe(fromChild) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    // Nothing buffered may be written twice, once by each process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        // The child keeps only its own two ends, so that each pipe closes with its owner.
        for (const Worker& other : started) {
            // A copy kept here would hold back the other worker's end of file, after the parent
            // closed its end, until this child had exited too.
            close(other.commands);
            close(other.results);
        }
        // With its own copy of the writing end open, the child would wait for commands for ever
        // instead of seeing the pipe close.
        close(toChild[1]);
        close(fromChild[0]);
        workerLoop(run, toChild[0], fromChild[1]);
    }
    close(toChild[0]);
    // If the parent kept this end, a dead worker's pipe would never report end of file and
    // dispatch would wait for it without end.
    close(fromChild[1]);
    w = {pid, toChild[1], fromChild[0], -1};
    return true;
}

// Prints the outcomes in record order as they complete, whatever order they arrive in.
class Report {
  public:
    // Keeps references to run and progress, so both must outlive the report, and the record list
    // must be final because the vectors take their size from it. csv may be null and is closed by
    // main.
    Report(const Run& run, std::FILE* csv, const ProgressBar& progress)
        : run(run),
          csv(csv),
          progress(progress),
          outcomes(run.records.size()),
          ready(run.records.size(), false) {}

    // Each task must be added exactly once, since done counts the calls. If tasks arrive as 2, 0,
    // 1, the first prints nothing, the second prints 0 and the third prints 1 and 2.
    void add(size_t task, Outcome o) {
        outcomes[task] = std::move(o);
        ready[task] = true;
        ++done;
        if (!outcomes[task].skipped) solved += outcomes[task].solved;
        while (printed < ready.size() && ready[printed]) print(printed++);
        // Drawn after the printing, because print clears the bar.
        progress.show(done, solved);
    }

    // Skipped records count neither as scored nor in the totals. The total time adds up the
    // searches, so with several jobs it can exceed the wall time, and the nodes per second are
    // those of an average search, not of all workers together.
    void summary(double wallSeconds) const {
        int scored = 0, skipped = 0;
        int64_t totalNodes = 0;
        double searchSeconds = 0;
        for (const Outcome& o : outcomes) {
            if (o.skipped) {
                ++skipped;
                continue;
            }
            ++scored;
            totalNodes += o.nodes;
            searchSeconds += o.seconds;
        }
        std::printf("\nSolved %d of %d", solved, scored);
        if (skipped) std::printf(" (%d records skipped)", skipped);
        std::printf("\nTotal nodes: %lld\nTotal time: %.3f s\nNodes per second: %lld\n",
                    static_cast<long long>(totalNodes), searchSeconds,
                    static_cast<long long>(searchSeconds > 0 ? totalNodes / searchSeconds : 0));
        std::printf("Wall time: %.3f s\n", wallSeconds);
    }

  private:
    // Skipped records appear on standard output only, not in the CSV.
    void print(size_t task) const {
        const Outcome& o = outcomes[task];
        progress.clear();
        if (o.skipped) {
            std::printf("line %d: skipped: %s\n", static_cast<int>(run.records[task] + 1),
                        o.error.c_str());
        } else {
            std::printf("%-12s %-22s found %-8s %-8s depth %d nodes %10lld time %.3f s\n",
                        o.id.c_str(), o.expected.c_str(), o.found.c_str(),
                        o.solved ? "solved" : "missed", o.depth, static_cast<long long>(o.nodes),
                        o.seconds);
            if (csv)
                std::fprintf(csv, "%s,%s,%s,%s,%d,%lld,%.3f\n", csvField(o.id).c_str(),
                             csvField(o.expected).c_str(), csvField(o.found).c_str(),
                             o.solved ? "yes" : "no", o.depth, static_cast<long long>(o.nodes),
                             o.seconds);
        }
        // Flushed at once so that the line is out before the bar is redrawn on the other stream.
        std::fflush(stdout);
    }

    const Run& run;
    std::FILE* csv;
    const ProgressBar& progress;
    std::vector<Outcome> outcomes;
    std::vector<bool> ready;
    // The next task to print; those below it are already out.
    size_t printed = 0;
    int done = 0;
    int solved = 0;
};

// Hands the tasks out in the given order, one at a time to whichever worker is free, and
// passes each outcome on as it arrives. False when a worker ended early.
template <typename Receive>
bool dispatch(std::vector<Worker>& workers, const std::vector<size_t>& order, int depth,
              Receive receive) {
    // The position in order of the next task to hand out. The workers must be idle on entry, which
    // holds after a start and after a dispatch that returned true.
    size_t next = 0;
    auto assign = [&](Worker& w) {
        // With nothing left to hand out, the worker simply stays idle, which is no failure.
        if (next == order.size()) return true;
        const Command c{static_cast<uint32_t>(order[next]), static_cast<uint32_t>(depth)};
        if (!writeAll(w.commands, &c, sizeof c)) return false;
        w.task = static_cast<int64_t>(order[next++]);
        return true;
    };
    for (Worker& w : workers)
        if (!assign(w)) return false;
    std::vector<pollfd> waiting;
    std::vector<Worker*> owners;
    for (;;) {
        // Rebuilt each round, because only workers with a task will send something; owners[k] is
        // the worker behind waiting[k].
        waiting.clear();
        owners.clear();
        for (Worker& w : workers)
            if (w.task >= 0) {
                waiting.push_back({w.results, POLLIN, 0});
                owners.push_back(&w);
            }
        // An idle worker was refused a task only because none was left, so all outcomes are in and
        // the workers can serve another dispatch.
        if (waiting.empty()) return true;
        if (poll(waiting.data(), waiting.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (size_t k = 0; k < waiting.size(); ++k) {
            // Any event leads to a read, a hang-up included: a worker that died gives end of file
            // there and so ends the dispatch with false.
            if (waiting[k].revents == 0) continue;
            Worker& w = *owners[k];
            Outcome o;
            if (!receiveOutcome(w.results, o)) return false;
            const size_t task = static_cast<size_t>(w.task);
            w.task = -1;
            receive(task, std::move(o));
            if (!assign(w)) return false;
        }
    }
}

// Below this depth a suite runs in seconds and is not scouted.
constexpr int SCOUTED_DEPTH = 7;
// How much shallower the scouting searches are.
constexpr int SCOUT_SHALLOWER = 3;

// Runs the records on jobs workers. A suite searched to a fixed depth is scouted first: each
// record is searched 3 plies shallower and the deep searches are handed out largest tree
// first, so that one long record does not start last and run on alone at the end.
bool runParallel(const Run& run, int jobs, Report& report) {
    std::vector<Worker> workers;
    bool ok = true;
    // Stops at the first worker that cannot be started; those before it are ended below.
    for (int j = 0; j < jobs && ok; ++j) {
        Worker w{};
        ok = startWorker(run, workers, w);
        if (ok) workers.push_back(w);
    }
    std::vector<size_t> order(run.records.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Timed records take about equally long, so scouting would not help to order them. At depth 9
    // the scouting searches go to depth 6.
    if (ok && !run.timed && run.limits.depth >= SCOUTED_DEPTH) {
        std::vector<int64_t> size(order.size(), 0);
        // Only the node counts are kept; scouting outcomes do not reach the report. A record that
        // will be skipped has 0 nodes and so goes last.
        ok = dispatch(workers, order, run.limits.depth - SCOUT_SHALLOWER,
                      [&](size_t task, const Outcome& o) { size[task] = o.nodes; });
        // Sizes 500, 90 and 900 give the order 2, 0, 1; equal sizes stay in file order.
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return size[a] > size[b]; });
    }
    if (ok)
        ok = dispatch(workers, order, 0,
                      [&](size_t task, Outcome o) { report.add(task, std::move(o)); });
    for (Worker& w : workers) {
        // Closing the command pipe is enough to end an idle worker. After a failure others may be
        // deep in a search, and the signal spares the wait for it.
        close(w.commands);
        close(w.results);
        if (!ok) kill(w.pid, SIGTERM);
    }
    for (Worker& w : workers) {
        int status = 0;
        // Collects each child so that none is left as a zombie, and waits again when a signal
        // interrupts the call.
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fileName, csvName;
    // For first, moveTime and jobs, 0 means not given; their options accept nothing below 1.
    int64_t depth = 9, first = 0, moveTime = 0, jobs = 0, shard = 1, shards = 1;
    bool haveFile = false, haveDepth = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--depth") {
            if (++i >= argc || !parseNumber(argv[i], 1, 32, depth))
                return fail("--depth needs a depth from 1 to 32");
            haveDepth = true;
        } else if (arg == "--movetime") {
            if (++i >= argc || !parseNumber(argv[i], 1, 86400000, moveTime))
                return fail("--movetime needs milliseconds from 1 to 86400000");
        } else if (arg == "--first") {
            if (++i >= argc || !parseNumber(argv[i], 1, 1000000000, first))
                return fail("--first needs a positive number of records");
        } else if (arg == "--jobs") {
            if (++i >= argc || !parseNumber(argv[i], 1, 1024, jobs))
                return fail("--jobs needs a number of processes from 1 to 1024");
        } else if (arg == "--shard") {
            const std::string text = ++i < argc ? argv[i] : "";
            const size_t slash = text.find('/');
            // N is read before K because it is K's upper limit: 5/4 is refused.
            if (slash == std::string::npos ||
                !parseNumber(text.substr(slash + 1).c_str(), 1, 1000000, shards) ||
                !parseNumber(text.substr(0, slash).c_str(), 1, shards, shard))
                return fail("--shard needs K/N with 1 <= K <= N, as in 2/4");
        } else if (arg == "--csv") {
            if (++i >= argc) return fail("--csv needs a file name");
            csvName = argv[i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail("unknown option " + arg);
        } else if (haveFile) {
            return fail("only one EPD file, not also " + arg);
        } else {
            // A lone "-" also ends up here and is taken as a file name.
            fileName = arg;
            haveFile = true;
        }
    }
    if (!haveFile) return fail("missing EPD file");
    // depth has a default, so only haveDepth can tell that the option was given.
    if (haveDepth && moveTime > 0) return fail("--depth and --movetime exclude each other");

    std::vector<std::string> lines;
    if (!readLines(fileName, lines)) return fail("cannot read " + fileName);
    std::FILE* csv = nullptr;
    if (!csvName.empty()) {
        // Opened before the searches, so that a bad name fails at once and not after a long run.
        csv = std::fopen(csvName.c_str(), "w");
        if (!csv) return fail("cannot write " + csvName);
        std::fputs("id,expected,found,solved,depth,nodes,time_s\n", csv);
    }

    Run run;
    run.lines = &lines;
    std::vector<size_t> recordLines;
    for (size_t n = 0; n < lines.size(); ++n)
        if (isRecordLine(lines[n])) recordLines.push_back(n);
    // Cuts the list before the shard is taken from it: with 10 records, --first 7 and --shard 2/3
    // pick the 2nd and 5th record.
    if (first > 0 && recordLines.size() > static_cast<size_t>(first)) recordLines.resize(first);
    for (size_t k = static_cast<size_t>(shard - 1); k < recordLines.size();
         k += static_cast<size_t>(shards))
        run.records.push_back(recordLines[k]);
    run.timed = moveTime > 0;
    if (run.timed) {
        // No iteration starts after the budget and the running one stops at it.
        run.limits.depth = MAX_PLY - 1;
        run.limits.softMs = moveTime;
        run.limits.hardMs = moveTime;
    } else {
        run.limits.depth = static_cast<int>(depth);
    }
    if (jobs == 0) jobs = availableProcessors();
    // More workers than records would sit idle. Without records jobs becomes 0, and the serial
    // loop below runs no pass.
    if (static_cast<size_t>(jobs) > run.records.size())
        jobs = static_cast<int64_t>(run.records.size());

    initTables();
    const double start = nowSeconds();
    const ProgressBar progress(static_cast<int>(run.records.size()), start);
    Report report(run, csv, progress);
    progress.show(0, 0);
    if (jobs <= 1) {
        for (size_t task = 0; task < run.records.size(); ++task)
            report.add(task, runTask(run, task));
    } else if (!runParallel(run, static_cast<int>(jobs), report)) {
        // Lines already printed stay, in the CSV too, but no summary follows.
        progress.finish();
        if (csv) std::fclose(csv);
        std::fprintf(stderr, "kestrava-epd: a worker process failed or ended early\n");
        return 1;
    }
    progress.finish();
    if (csv) std::fclose(csv);
    report.summary(nowSeconds() - start);
    return 0;
}
