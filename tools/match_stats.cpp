// The statistics of a match: Elo of a score, its interval, and the sequential test.
#include <cmath>
#include <limits>

#include "tools/tools.h"

double scoreOfElo(double elo) {
    return 1.0 / (1.0 + std::pow(10.0, -elo / 400.0));
}

double eloOfScore(double score) {
    if (score <= 0) return -std::numeric_limits<double>::infinity();
    if (score >= 1) return std::numeric_limits<double>::infinity();
    return -400.0 * std::log10(1.0 / score - 1.0);
}

EloEstimate eloEstimate(const GameCounts& games) {
    EloEstimate e{0, 0, 0, 0, 0};
    const double n = static_cast<double>(games.wins + games.draws + games.losses);
    if (n == 0) return e;
    const double w = games.wins / n, d = games.draws / n, l = games.losses / n;
    e.score = w + d / 2;
    const double variance = w * (1 - e.score) * (1 - e.score) +
                            d * (0.5 - e.score) * (0.5 - e.score) + l * e.score * e.score;
    // 1.959964 standard errors of the mean score either side hold 95 % of a normal law.
    const double margin = 1.959964 * std::sqrt(variance / n);
    e.elo = eloOfScore(e.score);
    e.low = eloOfScore(e.score - margin);
    e.high = eloOfScore(e.score + margin);
    e.drawRatio = d;
    return e;
}

// While every pair has scored alike, x per game, the normal law has no variance to work
// with; the LLR is then the exact ratio of the two hypotheses' likelihoods. The most likely
// distribution of pair scores with mean s puts all it can on x and the rest on the far end
// (0 or 1), so x's probability is s / x below it, (1 - s) / (1 - x) above it.
static double likeliestShare(double x, double s) {
    if (x > s) return s / x;
    if (x < s) return (1 - s) / (1 - x);
    return 1;
}

double sprtLlr(const PairCounts& pairs, double elo0, double elo1) {
    double n = 0, sum = 0;
    for (int i = 0; i < 5; ++i) {
        n += static_cast<double>(pairs.counts[i]);
        sum += pairs.counts[i] * (i / 4.0);
    }
    if (n == 0) return 0;
    const double mean = sum / n;
    double variance = 0;
    for (int i = 0; i < 5; ++i) variance += pairs.counts[i] * (i / 4.0 - mean) * (i / 4.0 - mean);
    variance /= n;
    const double s0 = scoreOfElo(elo0), s1 = scoreOfElo(elo1);
    if (variance <= 0) return n * std::log(likeliestShare(mean, s1) / likeliestShare(mean, s0));
    return (s1 - s0) * (2 * mean - s0 - s1) / (2 * variance) * n;
}

SprtBounds sprtBounds(double alpha, double beta) {
    return {std::log(beta / (1 - alpha)), std::log((1 - beta) / alpha)};
}
