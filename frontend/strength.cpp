// Strength levels: the table of settings by Elo, the narrowed limits of a level's search, the
// draw among its best root lines, and the "--elo" argument.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "frontend.h"

StrengthLimit strengthLimit = {false, DEFAULT_LEVEL_ELO};

namespace {

// The rows, by rising Elo, the first at MIN_LEVEL_ELO and the last at MAX_LEVEL_ELO. Low
// levels see a few plies and draw freely among many lines, so they miss tactics and drift
// positionally as weak players do; high levels search deep and keep to the best moves. The
// lowest row alone allows a line that loses a piece. The top row searches without a cap but
// for its node budget and plays its best line.
constexpr LevelSettings LEVELS[] = {
    // elo, depth, nodes, lines, temperature, maxLoss, timePercent, pausePercent
    {1000, 2, 20000, 6, 120, 400, 60, 60},         {1200, 3, 40000, 6, 90, 200, 65, 60},
    {1400, 5, 100000, 5, 50, 150, 70, 60},         {1600, 6, 150000, 4, 35, 110, 75, 55},
    {1800, 8, 320000, 4, 24, 80, 80, 50},          {2000, MAX_PLY - 1, 1500000, 2, 3, 15, 90, 40},
    {2200, MAX_PLY - 1, 2000000, 1, 0, 0, 95, 20}, {2400, MAX_PLY - 1, 50000000, 1, 0, 0, 100, 0},
};
constexpr int LEVEL_ROWS = sizeof LEVELS / sizeof LEVELS[0];
static_assert(LEVELS[0].elo == MIN_LEVEL_ELO && LEVELS[LEVEL_ROWS - 1].elo == MAX_LEVEL_ELO);

int between(int low, int high, int elo, int lowElo, int highElo) {
    return low + static_cast<int>(std::lround(static_cast<double>(high - low) * (elo - lowElo) /
                                              (highElo - lowElo)));
}

// The level's draws vary from game to game: the generator starts from the clock and the
// system's random source.
std::mt19937& levelRandom() {
    static std::mt19937 generator(static_cast<uint32_t>(
        std::random_device()() ^ std::chrono::steady_clock::now().time_since_epoch().count()));
    return generator;
}

}  // namespace

LevelReporter::LevelReporter(SearchReporter* inner, int shownLines)
    : inner(inner), shownLines(shownLines) {
    lines.depth = 0;
    lines.count = 0;
}

void LevelReporter::iteration(const IterationReport& r) {
    if (r.line == 1) {
        lines.depth = r.depth;
        lines.count = 0;
    }
    if (lines.count < MAX_MULTI_PV && r.pvLength > 0) {
        const int k = lines.count++;
        lines.score[k] = r.score;
        lines.length[k] = r.pvLength;
        for (int i = 0; i < r.pvLength; ++i) lines.moves[k][i] = r.pv[i];
    }
    if (inner && r.line <= shownLines) inner->iteration(r);
}

bool LevelReporter::stopRequested() {
    return inner && inner->stopRequested();
}

void LevelReporter::finished(const SearchResult& r) {
    result = r;
}

int heldToLevelRange(int64_t elo) {
    return elo < MIN_LEVEL_ELO   ? MIN_LEVEL_ELO
           : elo > MAX_LEVEL_ELO ? MAX_LEVEL_ELO
                                 : static_cast<int>(elo);
}

LevelSettings levelSettings(int elo) {
    elo = heldToLevelRange(elo);
    int k = 0;
    while (k + 2 < LEVEL_ROWS && LEVELS[k + 1].elo <= elo) ++k;
    const LevelSettings& lo = LEVELS[k];
    const LevelSettings& hi = LEVELS[k + 1];
    LevelSettings s;
    s.elo = elo;
    s.depth = between(lo.depth, hi.depth, elo, lo.elo, hi.elo);
    s.nodes = static_cast<int64_t>(
        std::llround(static_cast<double>(lo.nodes) *
                     std::pow(static_cast<double>(hi.nodes) / static_cast<double>(lo.nodes),
                              static_cast<double>(elo - lo.elo) / (hi.elo - lo.elo))));
    s.lines = between(lo.lines, hi.lines, elo, lo.elo, hi.elo);
    s.temperature = between(lo.temperature, hi.temperature, elo, lo.elo, hi.elo);
    s.maxLoss = between(lo.maxLoss, hi.maxLoss, elo, lo.elo, hi.elo);
    if (elo > LEVELS[0].elo && s.maxLoss > LEVELS[1].maxLoss) s.maxLoss = LEVELS[1].maxLoss;
    s.timePercent = between(lo.timePercent, hi.timePercent, elo, lo.elo, hi.elo);
    s.pausePercent = between(lo.pausePercent, hi.pausePercent, elo, lo.elo, hi.elo);
    return s;
}

int chooseLevelLine(const LevelLines& lines, const LevelSettings& level, uint32_t random) {
    if (lines.count <= 1 || level.temperature <= 0) return 0;
    const int best = lines.score[0];
    double weight[MAX_MULTI_PV];
    double total = 0;
    for (int k = 0; k < lines.count; ++k) {
        const double loss = static_cast<double>(best) - lines.score[k];
        weight[k] = loss <= level.maxLoss ? std::exp(-loss / level.temperature) : 0;
        total += weight[k];
    }
    double target = total * (random / 4294967296.0);
    for (int k = 0; k < lines.count; ++k) {
        if (target < weight[k]) return k;
        target -= weight[k];
    }
    return 0;
}

void limitToLevel(SearchLimits& limits) {
    if (!strengthLimit.enabled || limits.infinite) return;
    const LevelSettings level = levelSettings(strengthLimit.elo);
    if (limits.depth > level.depth) limits.depth = level.depth;
    if (limits.nodes == 0 || limits.nodes > level.nodes) limits.nodes = level.nodes;
    if (limits.multiPv < level.lines) limits.multiPv = level.lines;
    if (limits.softMs > 0) {
        limits.softMs = std::max<int64_t>(limits.softMs * level.timePercent / 100, 1);
        limits.hardMs = std::max<int64_t>(limits.hardMs * level.timePercent / 100, 1);
    }
}

int thinkAtLevel(SearchThread& t, Side side, const SearchLimits& limits, SearchReporter* reporter,
                 int shownLines) {
    if (!strengthLimit.enabled || limits.infinite) return think(t, side, limits, reporter);
    const LevelSettings level = levelSettings(strengthLimit.elo);
    const auto start = std::chrono::steady_clock::now();
    LevelReporter levelReporter(reporter, shownLines);
    const int searched = think(t, side, limits, &levelReporter);
    SearchResult result = levelReporter.result;
    const LevelLines& lines = levelReporter.lines;
    int score = searched;
    if (lines.count > 0 && lines.depth >= LEAST_CHOICE_DEPTH) {
        const int k = chooseLevelLine(lines, level, levelRandom()());
        for (int i = 0; i < lines.length[k]; ++i) t.pv[0][i] = lines.moves[k][i];
        t.pvLength[0] = lines.length[k];
        result.move = lines.moves[k][0];
        score = result.score = lines.score[k];
    }
    if (reporter) reporter->finished(result);
    // A player takes a while over a move, however plain: with a clock the move waits for the
    // level's pause.
    if (reporter && limits.softMs > 0 && !limits.ponder) {
        const auto pause = std::chrono::milliseconds(limits.softMs * level.pausePercent / 100);
        while (std::chrono::steady_clock::now() - start < pause && !reporter->stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return score;
}

bool takeEloArgument(int& argc, char** argv) {
    return takeValueArguments(argc, argv, "--elo", [](const char* given) {
        const char* text = given ? given : "";
        char* end = nullptr;
        const long long value = std::strtoll(text, &end, 10);
        if (end == text || *end != '\0') {
            std::fprintf(stderr, "--elo takes a number from %d to %d, not \"%s\"\n", MIN_LEVEL_ELO,
                         MAX_LEVEL_ELO, text);
            return false;
        }
        strengthLimit = {true, heldToLevelRange(value)};
        return true;
    });
}
