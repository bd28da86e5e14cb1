// "go": its limits, the reporter that writes the info lines and listens to the input while
// the search runs, and the bestmove.
#include <cstdio>

#include "../attacks/attacks.h"
#include "../frontend/frontend.h"
#include "../tablebases/tablebases.h"
#include "uci.h"

int readyAnswered = 0;

namespace {

// A decimal integer, optionally negative, held to +-10^15 (beyond any clock or node count).
bool readInteger(Word word, int64_t& value) {
    constexpr int64_t LIMIT = 1000000000000000;
    int i = 0;
    const bool negative = word.length > 1 && word.text[0] == '-';
    if (negative) i = 1;
    if (i == word.length) return false;
    int64_t v = 0;
    for (; i < word.length; ++i) {
        const char c = word.text[i];
        if (c < '0' || c > '9') return false;
        if (v < LIMIT) v = v * 10 + (c - '0');
    }
    if (v > LIMIT) v = LIMIT;
    value = negative ? -v : v;
    return true;
}

int heldToPlies(int64_t depth) {
    return depth < 1 ? 1 : depth > MAX_PLY - 1 ? MAX_PLY - 1 : static_cast<int>(depth);
}

// Whether a word is written like a coordinate move (the moves after "searchmoves").
bool looksLikeMove(Word w) {
    auto square = [&](int at) {
        return w.text[at] >= 'a' && w.text[at] <= 'h' && w.text[at + 1] >= '1' &&
               w.text[at + 1] <= '8';
    };
    return (w.length == 4 || w.length == 5) && square(0) && square(2);
}

// The reporter of a "go": an info line per finished iteration, and the input watched at the
// stop checks. Lines are only looked at here; the session takes them after the search, in
// order. "isready" is answered at once (the session passes over it later), "stop" and
// "quit" end the search, and nothing after "stop" is looked at, so that what follows it is
// handled after the bestmove.
class UciReporter : public SearchReporter {
  public:
    UciReporter(const GoRequest& request, SharedSearch& shared)
        : request(request), shared(shared) {}

    void iteration(const IterationReport& r) override {
        const int64_t time = r.elapsedMs;
        const int64_t nps = r.nodes * 1000 / (time > 0 ? time : 1);
        std::printf("info depth %d seldepth %d", r.depth, r.selDepth);
        if (request.limits.multiPv > 1) std::printf(" multipv %d", r.line);
        std::printf(" score ");
        if (isMateScore(r.score))
            std::printf("mate %d", mateInMoves(r.score));
        else
            std::printf("cp %d", r.score);
        std::printf(" nodes %lld nps %lld", static_cast<long long>(r.nodes),
                    static_cast<long long>(nps));
        if (tablebasePieces() > 0) std::printf(" tbhits %lld", static_cast<long long>(r.tbHits));
        std::printf(" time %lld", static_cast<long long>(time));
        if (r.pvLength > 0) std::printf(" pv");
        char move[COORDINATE_TEXT_SIZE];
        for (int i = 0; i < r.pvLength; ++i) {
            coordinateText(r.pv[i], move);
            std::printf(" %s", move);
        }
        std::printf("\n");
        if (request.mateMoves > 0 && r.score > 0 && isMateScore(r.score) &&
            mateInMoves(r.score) <= request.mateMoves)
            mateFound = true;
    }

    bool stopRequested() override {
        input.poll();
        while (!stopSeen && !quitSeen && input.peekNew(line)) {
            const char* p = line;
            const Word command = nextWord(p);
            if (command.is("quit")) {
                quitSeen = true;
            } else if (command.is("stop")) {
                stopSeen = true;
            } else if (command.is("ponderhit") && request.ponder && !hitSeen) {
                hitSeen = true;
                ponderHit(shared, request.limits);
            } else if (command.is("isready")) {
                std::printf("readyok\n");
                ++readyAnswered;
            }
        }
        if (!request.bounded && input.ended()) inputEnded = true;
        return stopSeen || quitSeen || inputEnded || mateFound;
    }

    void finished(const SearchResult& r) override { result = r; }

    // After an infinite search, or a ponder search before its hit, that ended by itself:
    // waits for "stop", "quit", the hit or the end of the input, answering "isready"
    // meanwhile.
    void waitForStop() {
        while (!stopRequested() && !(request.ponder && hitSeen))
            if (!input.wait()) return;
    }
    bool hit() const { return hitSeen; }

    bool quit() const { return quitSeen; }
    Move move() const { return result.move; }

  private:
    const GoRequest& request;
    SharedSearch& shared;
    SearchResult result = {0, 0, 0, false};
    bool stopSeen = false;
    bool hitSeen = false;
    bool quitSeen = false;
    bool inputEnded = false;
    bool mateFound = false;
    char line[UCI_LINE + 1];
};

}  // namespace

GoRequest readGoRequest(const char* words, Side side) {
    GoRequest request;
    request.infinite = false;
    request.bounded = false;
    request.mateMoves = 0;
    request.ponder = false;
    request.limits.multiPv = multiPvLines;
    enum { DEPTH, NODES, MATE, MOVETIME, WTIME, BTIME, WINC, BINC, MOVESTOGO, FIELDS };
    static const char* const names[FIELDS] = {"depth", "nodes", "mate", "movetime", "wtime",
                                              "btime", "winc",  "binc", "movestogo"};
    int64_t value[FIELDS] = {};
    bool given[FIELDS] = {};
    const char* p = words;
    for (Word w = nextWord(p); !w.empty(); w = nextWord(p)) {
        if (w.is("infinite")) {
            request.infinite = true;
            continue;
        }
        if (w.is("ponder")) {
            request.ponder = true;
            request.limits.ponder = true;
            continue;
        }
        if (w.is("searchmoves")) {
            reportIgnored("searchmoves is not supported: every move is searched");
            const char* after = p;
            while (looksLikeMove(nextWord(after))) p = after;
            continue;
        }
        int field = 0;
        while (field < FIELDS && !w.is(names[field])) ++field;
        if (field == FIELDS) {
            reportIgnored("go: unknown word", w);
            continue;
        }
        const char* before = p;
        if (!readInteger(nextWord(p), value[field])) {
            reportIgnored("go: a number must follow", w);
            p = before;
            continue;
        }
        given[field] = true;
    }

    SearchLimits& limits = request.limits;
    limits.depth = MAX_PLY - 1;
    if (request.infinite) {
        // Nothing but "stop" ends it.
        limits.infinite = true;
        return request;
    }
    if (given[DEPTH]) limits.depth = heldToPlies(value[DEPTH]);
    if (given[MATE] && value[MATE] > 0) {
        request.mateMoves = value[MATE] > MAX_PLY ? MAX_PLY : static_cast<int>(value[MATE]);
        const int plies = heldToPlies(2 * request.mateMoves);
        if (plies < limits.depth) limits.depth = plies;
    }
    if (given[NODES] && value[NODES] > 0) limits.nodes = value[NODES];
    request.bounded = given[DEPTH] || limits.nodes > 0 || request.mateMoves > 0;
    // A clock below zero (the GUI's own has run past the flag) is an empty one.
    const int clock = side == WHITE ? WTIME : BTIME, increment = side == WHITE ? WINC : BINC;
    const int64_t moveTime = given[MOVETIME] && value[MOVETIME] > 0 ? value[MOVETIME] : 0;
    if (moveTime > 0 || given[clock]) {
        const int64_t toGo = value[MOVESTOGO] < 0      ? 0
                             : value[MOVESTOGO] > 1000 ? 1000
                                                       : value[MOVESTOGO];
        planMoveTime(limits, value[clock] > 0 ? value[clock] : 0, value[increment],
                     static_cast<int>(toGo), moveTime, moveOverheadMs);
    }
    return request;
}

bool runGo(SearchThread& t, const char* words) {
    const Side side = t.pos.sideToMove;
    GoRequest request = readGoRequest(words, side);
    limitToLevel(request.limits);
    UciReporter reporter(request, t.shared);
    // A move of the user's book is played at once; analysis and pondering search.
    if (!request.infinite && !request.ponder) {
        const Move book = userBookMove(t.pos);
        if (book != 0) {
            char text[COORDINATE_TEXT_SIZE];
            coordinateText(book, text);
            std::printf("info string book move %s\nbestmove %s\n", text, text);
            return true;
        }
    }
    if (hasLegalMove(t.pos, side)) {
        // The positions played since the last capture or pawn move count as repetitions.
        game.setSearchHistory(t.shared);
        thinkAtLevel(t, side, request.limits, &reporter, multiPvLines);
    } else {
        std::printf(inCheck(t.pos, side) ? "info depth 0 score mate 0\n"
                                         : "info depth 0 score cp 0\n");
    }
    if (request.infinite || (request.ponder && !reporter.hit())) reporter.waitForStop();
    if (reporter.quit()) return false;
    char move[COORDINATE_TEXT_SIZE];
    const Move best = reporter.move();
    coordinateText(best, move);
    std::printf("bestmove %s", move);
    // The reply to think on next, for a GUI that lets the engine ponder.
    const Move reply = best == 0 ? 0
                                 : expectedReply(t.pos, t.shared.hashTable, best,
                                                 t.pvLength[0] > 1 ? t.pv[0][1] : 0);
    if (reply != 0) {
        coordinateText(reply, move);
        std::printf(" ponder %s", move);
    }
    std::printf("\n");
    return true;
}
