// Search speed by hand: a fixed-depth search of the start position and of a few Win At
// Chess records, each from a fresh Board, with nodes (nodeCount + leafCount), time and
// nodes per second. Usage: kestrava-nps [depth [record...]]; defaults: depth 9, records 3,
// 30 and 40 of wac.epd.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "search/search.h"
#include "tables/tables.h"

namespace {

std::string wacRecord(int n) {
    std::ifstream in(std::string(KESTRAVA_SHARED_DATA) + "/wac.epd");
    std::string line;
    for (int i = 1; i <= n && std::getline(in, line); ++i)
        if (i == n) return line;
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const int depth = argc > 1 ? std::atoi(argv[1]) : 9;
    std::vector<std::string> names = {"start"};
    std::vector<std::string> fens = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"};
    std::vector<int> records;
    for (int i = 2; i < argc; ++i) records.push_back(std::atoi(argv[i]));
    if (records.empty()) records = {3, 30, 40};
    for (int n : records) {
        const std::string line = wacRecord(n);
        if (line.empty()) {
            std::fprintf(stderr, "no record %d in wac.epd\n", n);
            return 1;
        }
        names.push_back("WAC." + std::to_string(n));
        fens.push_back(line);
    }
    initTables();
    SearchLimits limits;
    limits.depth = depth;
    int64_t totalNodes = 0;
    double totalSeconds = 0;
    std::vector<std::string> summary;
    for (size_t i = 0; i < fens.size(); ++i) {
        auto board = std::make_unique<Board>();
        setupFromFen(*board, fens[i].c_str());
        nodeCount = 0;
        leafCount = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const int score = think(*board, board->sideToMove, limits);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const int64_t nodes = nodeCount + leafCount;
        totalNodes += nodes;
        totalSeconds += seconds;
        char text[160];
        std::snprintf(text, sizeof text,
                      "%-8s depth %d score %6d nodes %11lld (%lld + %lld) %7.3f s %6.2f Mnps",
                      names[i].c_str(), depth, score, static_cast<long long>(nodes),
                      static_cast<long long>(nodeCount), static_cast<long long>(leafCount), seconds,
                      nodes / seconds / 1e6);
        summary.push_back(text);
    }
    for (const std::string& s : summary) std::printf("%s\n", s.c_str());
    std::printf("total    nodes %lld  %.3f s  %.2f Mnps\n", static_cast<long long>(totalNodes),
                totalSeconds, totalNodes / totalSeconds / 1e6);
    return 0;
}
