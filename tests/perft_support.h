// Perft records read from EPD files: the position (placement and side to move) and the
// published leaf counts of its "D1 20; D2 400; ..." operations.
#pragma once

#include <cctype>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

// Leaves per position in the default suites (deeper counts go to the deep label); debug
// builds check every move and run slower.
#ifdef NDEBUG
constexpr uint64_t QUICK_LEAVES = 5000000;
#else
constexpr uint64_t QUICK_LEAVES = 200000;
#endif
constexpr uint64_t DEEP_LEAVES = 1000000000;

struct PerftCase {
    std::string fen;               // placement and side to move
    std::string castling;          // the record's castling field
    std::string id;                // the record's id operation, or its placement
    std::vector<uint64_t> counts;  // counts[d - 1] is the count at depth d
};

inline std::vector<PerftCase> readPerftCases(const std::string& path) {
    std::vector<PerftCase> cases;
    for (const std::string& line : dataLines(path)) {
        std::istringstream fields(line);
        std::string placement, side, word;
        if (!(fields >> placement >> side)) continue;
        PerftCase c;
        c.fen = placement + " " + side;
        c.id = placement;
        fields >> c.castling;
        while (fields >> word) {
            if (word.size() >= 2 && word[0] == 'D' &&
                std::isdigit(static_cast<unsigned char>(word[1]))) {
                const size_t depth = std::stoul(word.substr(1));
                std::string number;
                fields >> number;
                if (c.counts.size() < depth) c.counts.resize(depth);
                c.counts[depth - 1] = std::stoull(number);
            } else if (word == "id") {
                const size_t open = line.find('"', line.find(" id "));
                const size_t close = line.find('"', open + 1);
                if (open != std::string::npos && close != std::string::npos)
                    c.id = line.substr(open + 1, close - open - 1);
                break;
            }
        }
        cases.push_back(c);
    }
    return cases;
}
