// The network evaluation: the reader's refusals, accumulators kept by ply against ones
// computed afresh over walks of games, the AVX2 code against the portable code, the mirror
// symmetry, the score cache across a change of evaluation, and the built-in network; each
// with one king bucket and with several.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support.h"
#include "tools/tools.h"

namespace {

std::vector<uint8_t> networkBytes(int hidden, int activation, uint64_t seed = 1,
                                  int outputRange = 8, int buckets = 1,
                                  int bucketMap = BUCKET_MAP_BLOCKS, bool mirrored = false) {
    RandomNetworkShape shape;
    shape.hidden = hidden;
    shape.activation = activation;
    shape.seed = seed;
    shape.outputRange = outputRange;
    shape.kingBuckets = buckets;
    shape.bucketMap = bucketMap;
    shape.mirrored = mirrored;
    return randomNetworkFile(shape);
}

// Five buckets scattered s % 5: a king step of 1, 7, 8 or 9 squares (and a castling) always
// lands in another bucket, so that every king move makes its view start afresh.
constexpr int SCATTERED_BUCKETS = 5;

void setWord(std::vector<uint8_t>& bytes, int offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::unique_ptr<Network> readBytes(const std::vector<uint8_t>& bytes) {
    std::string reason;
    std::unique_ptr<Network> net = readNetwork(bytes.data(), bytes.size(), reason);
    EXPECT_NE(net, nullptr) << reason;
    return net;
}

// A Chess960 position whose castles put the king on its rook's square (king side) and the
// rook beside the king's (queen side), both at once possible.
const char* const CHESS960_START = "1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w KQkq - 0 1";

// Positions with castling on both wings, en passant, promotions (and captures of what they
// promote to), checks and a pawnless ending.
const char* const WALK_STARTS[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
};

bool sameAccumulator(const Accumulator& a, const Accumulator& b, int hidden) {
    for (int view = 0; view < 2; ++view)
        if (std::memcmp(a.values[view], b.values[view], sizeof(int16_t) * hidden) != 0)
            return false;
    return true;
}

// What a walk met, so that a test can tell it covered the moves that change several inputs.
struct WalkCounts {
    int castles = 0, chess960Castles = 0, enPassant = 0, promotions = 0, captures = 0,
        nullMoves = 0, kingMoves = 0, nodes = 0;
};

// A random walk of the tree below board as a search makes and takes back moves: each node at
// ply asks for its accumulators (or, one time in four, does not, as a node whose score comes
// from the cache), which must equal those computed afresh; some nodes search two or three
// children (whose slots then hold a sibling's pieces), some a null move.
void walk(const Network& net, Evaluator& ev, Position& board, Side side, int ply, int left,
          std::mt19937& random, WalkCounts& counts, bool& failed) {
    ++counts.nodes;
    if (random() % 4 != 0) {
        const Accumulator& kept = updateAccumulator(net, board, ev, ply);
        static Accumulator fresh;
        refreshAccumulator(net, board, fresh);
        if (!sameAccumulator(kept, fresh, net.hidden)) {
            ADD_FAILURE() << "ply " << ply << ": kept accumulators differ from fresh ones";
            failed = true;
        }
    }
    if (left == 0 || failed) return;
    LegalMoves moves;
    generateLegalMoves(board, side, moves);
    const Side other = static_cast<Side>(-side);
    if (random() % 8 == 0 && !inCheck(board, side)) {
        // The side passes: no piece moves, the en-passant square and the signature change.
        ++counts.nullMoves;
        StateSnapshot passed(board);
        passed.save();
        board.epSquare = 0;
        board.hashKey = computeHashKey(board, other);
        walk(net, ev, board, other, ply + 1, left - 1, random, counts, failed);
        passed.restore();
    }
    if (moves.count == 0) return;
    // Half the moves are drawn from those that change more than two inputs, where there are.
    auto castles = [](Move m) {
        return moveBx(m) == KING && (moveX(m) - moveY(m) == 2 || moveY(m) - moveX(m) == 2);
    };
    auto enPassant = [](Move m) {
        return moveBx(m) == PAWN && fileOf(moveX(m)) != fileOf(moveY(m)) && moveBy(m) == 0;
    };
    std::vector<Move> special;
    for (int i = 0; i < moves.count; ++i) {
        const Move m = moves.moves[i];
        if (castles(m) || isChess960Castle(m) || enPassant(m) || movePromotion(m) != 0 ||
            moveBy(m) != 0)
            special.push_back(m);
    }
    const int children = random() % 3 == 0 ? 3 : 1;
    StateSnapshot snapshot(board);
    snapshot.save();
    for (int k = 0; k < children && !failed; ++k) {
        const Move m = !special.empty() && random() % 2 == 0 ? special[random() % special.size()]
                                                             : moves.moves[random() % moves.count];
        counts.castles += castles(m);
        counts.chess960Castles += isChess960Castle(m);
        counts.enPassant += enPassant(m);
        counts.promotions += movePromotion(m) != 0;
        counts.captures += moveBy(m) != 0;
        counts.kingMoves += moveBx(m) == KING;
        makeMove(board, unscored, m);
        walk(net, ev, board, other, ply + 1, left - 1, random, counts, failed);
        snapshot.restore();
        unmakeMove(board, m);
    }
}

class NetworkTest : public ::testing::Test {
  protected:
    void SetUp() override { initTables(); }
    void TearDown() override {
        useNetworkVectorCode(true);
        useBuiltinNetwork();
    }
};

TEST_F(NetworkTest, RefusesBrokenFilesWithTheirReasonAndKeepsTheNetworkInUse) {
    const std::vector<uint8_t> good = networkBytes(128, NETWORK_SCRELU);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;  // a part of the reason given
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, std::vector<uint8_t> bytes, const char* reason) {
        cases.push_back({what, std::move(bytes), reason});
    };
    auto header = [&](int offset, uint32_t v) {
        std::vector<uint8_t> b = good;
        setWord(b, offset, v);
        return b;
    };
    add("empty", {}, "shorter than the 40-byte header");
    add("header only", std::vector<uint8_t>(good.begin(), good.begin() + 40), "bytes, a network");
    add("one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), "bytes, a network");
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    add("one byte extra", longer, "bytes, a network");
    std::vector<uint8_t> magic = good;
    magic[7] = '2';
    add("bad magic", magic, "no KSTVNET1 magic");
    add("version 3", header(8, 3), "version 3");
    add("769 inputs", header(12, 769), "769 inputs");
    add("2 king buckets in version 1", header(16, 2), "2 king buckets in a version 1 file");
    // Version 2: the map after the header, then K blocks of feature weights.
    const std::vector<uint8_t> bucketed = networkBytes(128, NETWORK_SCRELU, 1, 8, 4);
    auto bucketedHeader = [&](int offset, uint32_t v) {
        std::vector<uint8_t> b = bucketed;
        setWord(b, offset, v);
        return b;
    };
    auto bucketedMap = [&](int square, uint8_t bucket) {
        std::vector<uint8_t> b = bucketed;
        b[NETWORK_HEADER_SIZE + square] = bucket;
        return b;
    };
    add("version 2, 1 king bucket", header(8, 2), "1 king buckets, version 2 takes 2 to 32");
    add("version 2, 33 king buckets", bucketedHeader(16, 33), "33 king buckets");
    add("version 2, 0 king buckets", bucketedHeader(16, 0), "0 king buckets");
    add("version 2, the weights of 3 buckets", bucketedHeader(16, 3), "bytes, a network");
    add("version 2, one byte short", std::vector<uint8_t>(bucketed.begin(), bucketed.end() - 1),
        "bytes, a network");
    add("version 2, no weights",
        std::vector<uint8_t>(bucketed.begin(), bucketed.begin() + NETWORK_HEADER_SIZE + 64),
        "bytes, a network");
    // Square 63 (h8) holds bucket 3 in the blocks layout, and alone with it h7.
    add("bucket 4 of 4", bucketedMap(63, 4), "h8 has bucket 4, not below 4");
    add("bucket 127 of 4, mirrored", bucketedMap(0, 255), "a1 has bucket 127");
    // Bit 7 mirrors a view with its king on files e-h, on all of them or none.
    add("mirroring on a1", bucketedMap(0, NETWORK_MIRROR_BIT), "mirroring (bit 7) on some");
    std::vector<uint8_t> allButOne =
        networkBytes(128, NETWORK_SCRELU, 1, 8, 4, BUCKET_MAP_BLOCKS, true);
    allButOne[NETWORK_HEADER_SIZE + 63] &= NETWORK_BUCKET_MASK;
    add("mirroring on files e-h but h8", allButOne, "mirroring (bit 7) on some");
    std::vector<uint8_t> unused = bucketed;
    for (int s = 48; s < 64; ++s) unused[NETWORK_HEADER_SIZE + s] = 2;
    add("bucket 3 on no square", unused, "bucket 3 of 4 is on no square");
    add("hidden 100", networkBytes(100, NETWORK_SCRELU), "hidden size 100");
    add("hidden 0", header(20, 0), "hidden size 0");
    add("activation 7", header(24, 7), "activation 7");
    add("QA 256", header(28, 256), "QA 256");
    add("QB 63", header(32, 63), "QB 63");
    add("SCALE 401", header(36, 401), "SCALE 401");

    std::string reason;
    ASSERT_NE(readNetwork(bucketed.data(), bucketed.size(), reason), nullptr) << reason;
    const std::vector<uint8_t> mirrored =
        networkBytes(128, NETWORK_SCRELU, 1, 8, 4, BUCKET_MAP_BLOCKS, true);
    ASSERT_NE(readNetwork(mirrored.data(), mirrored.size(), reason), nullptr) << reason;
    ASSERT_TRUE(loadNetwork(good.data(), good.size(), reason)) << reason;
    const uint32_t inUse = currentNetwork().id;
    for (const Case& c : cases) {
        reason.clear();
        EXPECT_EQ(readNetwork(c.bytes.data(), c.bytes.size(), reason), nullptr) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos) << c.what;
        EXPECT_FALSE(loadNetwork(c.bytes.data(), c.bytes.size(), reason)) << c.what;
        EXPECT_EQ(currentNetwork().id, inUse) << c.what;
    }
    EXPECT_FALSE(loadNetworkFile("/nonexistent/kestrava.knet", reason));
    EXPECT_NE(reason.find("cannot open /nonexistent/kestrava.knet"), std::string::npos) << reason;
    EXPECT_EQ(currentNetwork().id, inUse);
}

TEST_F(NetworkTest, KeptAccumulatorsEqualFreshOnesOverWalksOfGames) {
    struct Kind {
        int hidden, buckets, bucketMap;
        bool mirrored;
    };
    const Kind kinds[] = {{128, 1, BUCKET_MAP_BLOCKS, false},
                          {768, 1, BUCKET_MAP_BLOCKS, false},
                          {256, SCATTERED_BUCKETS, BUCKET_MAP_SCATTER, false},
                          {128, NETWORK_MAX_BUCKETS, BUCKET_MAP_FILES, false},
                          {256, 4, BUCKET_MAP_BLOCKS, true}};
    for (const Kind& k : kinds) {
        const int hidden = k.hidden;
        const std::unique_ptr<Network> net = readBytes(
            networkBytes(hidden, NETWORK_SCRELU, 1, 8, k.buckets, k.bucketMap, k.mirrored));
        ASSERT_NE(net, nullptr);
        for (const bool vector : {true, false}) {
            if (vector && !networkVectorCodeAvailable()) continue;
            useNetworkVectorCode(vector);
            auto ev = std::make_unique<Evaluator>();
            std::mt19937 random(static_cast<uint32_t>(hidden));
            WalkCounts counts;
            bool failed = false;
            std::vector<std::unique_ptr<Position>> starts;
            for (const char* fen : WALK_STARTS) starts.push_back(newBoard(fen));
            starts.push_back(newBoard());
            ASSERT_TRUE(setupFromFen(*starts.back(), CHESS960_START, FEN_CHESS960));
            for (const std::unique_ptr<Position>& board : starts) {
                for (int game = 0; game < 4 && !failed; ++game)
                    walk(*net, *ev, *board, board->sideToMove, 1, 10, random, counts, failed);
                ASSERT_FALSE(failed) << "hidden " << hidden << " buckets " << k.buckets
                                     << " mirrored " << k.mirrored << " vector " << vector;
            }
            EXPECT_GT(counts.kingMoves, 0);
            EXPECT_GT(counts.castles, 0);
            EXPECT_GT(counts.chess960Castles, 0);
            EXPECT_GT(counts.enPassant, 0);
            EXPECT_GT(counts.promotions, 0);
            EXPECT_GT(counts.captures, 0);
            EXPECT_GT(counts.nullMoves, 0);
        }
    }
}

// The positions of the Win At Chess suite and of the walks' starts.
std::vector<std::string> manyPositions() {
    std::vector<std::string> fens = epdPositions(wacFile());
    for (const char* fen : WALK_STARTS) fens.push_back(fen);
    return fens;
}

TEST_F(NetworkTest, VectorCodeGivesThePortableIntegers) {
    if (!networkVectorCodeAvailable()) GTEST_SKIP() << "this processor has no AVX2";
    const std::vector<std::string> fens = manyPositions();
    struct Kind {
        int hidden, activation, outputRange, buckets, bucketMap;
        bool mirrored = false;
    };
    // Output weights up to 2000 take SCReLU's product in 32 bits, up to 128 in 16. The
    // bucketed networks' king moves start their view afresh in another bucket's weights.
    const Kind kinds[] = {{128, NETWORK_CRELU, 8, 1, BUCKET_MAP_BLOCKS},
                          {256, NETWORK_SCRELU, 8, 1, BUCKET_MAP_BLOCKS},
                          {512, NETWORK_CRELU, 2000, 1, BUCKET_MAP_BLOCKS},
                          {768, NETWORK_SCRELU, 128, 1, BUCKET_MAP_BLOCKS},
                          {1024, NETWORK_SCRELU, 2000, 1, BUCKET_MAP_BLOCKS},
                          {256, NETWORK_SCRELU, 2000, SCATTERED_BUCKETS, BUCKET_MAP_SCATTER},
                          {128, NETWORK_CRELU, 8, NETWORK_MAX_BUCKETS, BUCKET_MAP_FILES},
                          {512, NETWORK_SCRELU, 8, SCATTERED_BUCKETS, BUCKET_MAP_SCATTER, true}};
    for (const Kind& k : kinds) {
        const std::unique_ptr<Network> net = readBytes(networkBytes(
            k.hidden, k.activation, 7, k.outputRange, k.buckets, k.bucketMap, k.mirrored));
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(net->narrowOutputWeights, k.outputRange <= 128);
        auto vectorEv = std::make_unique<Evaluator>(), scalarEv = std::make_unique<Evaluator>();
        // Each position at ply 1 (computed afresh), then after each of its moves at ply 2
        // (updated from ply 1), scored for both sides.
        auto compare = [&](const Position& board, int ply, const std::string& what) {
            useNetworkVectorCode(true);
            const Accumulator& v = updateAccumulator(*net, board, *vectorEv, ply);
            useNetworkVectorCode(false);
            const Accumulator& s = updateAccumulator(*net, board, *scalarEv, ply);
            EXPECT_TRUE(sameAccumulator(v, s, k.hidden)) << what;
            for (const Side side : {WHITE, BLACK}) {
                useNetworkVectorCode(true);
                const int vectorScore = networkOutput(*net, v, side);
                useNetworkVectorCode(false);
                EXPECT_EQ(networkOutput(*net, s, side), vectorScore) << what << " " << k.hidden;
            }
        };
        for (const std::string& fen : fens) {
            auto board = newBoard(fen.c_str());
            compare(*board, 1, fen);
            LegalMoves moves;
            generateLegalMoves(*board, board->sideToMove, moves);
            StateSnapshot snapshot(*board);
            snapshot.save();
            for (int i = 0; i < moves.count; ++i) {
                makeMove(*board, unscored, moves.moves[i]);
                compare(*board, 2, fen + " after move " + std::to_string(i));
                snapshot.restore();
                unmakeMove(*board, moves.moves[i]);
            }
        }
    }
}

// Scores written by an implementation of the same arithmetic made apart from the engine's
// (the trainer's integer check), for networks the writer makes again here and a small
// trained one of four king buckets: each position's integer from the side to move's view,
// exactly, in both codes.
TEST_F(NetworkTest, ScoresEqualAnIndependentImplementationsIntegers) {
    struct Fixture {
        const char* file;
        RandomNetworkShape shape;
        const char* network = nullptr;  // a network file beside the fixture, else the shape's
    };
    const Fixture fixtures[] = {
        {"placeholder.txt", {256, NETWORK_SCRELU, 1, 16, 8}},
        {"crelu128.txt", {128, NETWORK_CRELU, 2, 16, 8}},
        {"screlu512-wide.txt", {512, NETWORK_SCRELU, 3, 16, 2000}},
        {"crelu1024-wide.txt", {1024, NETWORK_CRELU, 4, 200, 300}},
        {"screlu256-buckets5.txt",
         {256, NETWORK_SCRELU, 5, 16, 8, SCATTERED_BUCKETS, BUCKET_MAP_SCATTER}},
        {"crelu128-buckets8-mirrored.txt",
         {128, NETWORK_CRELU, 6, 16, 8, 8, BUCKET_MAP_BLOCKS, true}},
        {"trained-buckets4.txt", {}, "trained-buckets4.knet"},
    };
    const std::string directory = std::string(KESTRAVA_TEST_DATA) + "/network/";
    for (const Fixture& f : fixtures) {
        std::vector<uint8_t> bytes = randomNetworkFile(f.shape);
        if (f.network != nullptr) {
            const std::string file = readWholeFile(directory + f.network);
            bytes.assign(file.begin(), file.end());
        }
        const std::unique_ptr<Network> net = readBytes(bytes);
        ASSERT_NE(net, nullptr);
        if (f.network != nullptr) {
            EXPECT_EQ(net->kingBuckets, 4);
        }
        const std::vector<std::string> lines = dataLines(directory + f.file);
        ASSERT_FALSE(lines.empty()) << f.file;
        for (const std::string& line : lines) {
            const size_t bar = line.find(" | ");
            ASSERT_NE(bar, std::string::npos) << line;
            const std::string fen = line.substr(0, bar);
            const int expected = std::stoi(line.substr(bar + 3));
            auto board = newBoard(fen.c_str());
            for (const bool vector : {true, false}) {
                useNetworkVectorCode(vector);
                Accumulator acc;
                refreshAccumulator(*net, *board, acc);
                EXPECT_EQ(networkOutput(*net, acc, board->sideToMove), expected)
                    << f.file << ": " << fen << (vector ? "" : " (portable)");
            }
        }
    }
}

TEST_F(NetworkTest, MirroredPositionScoresTheSameForTheSideToMove) {
    // Black's king bucket is read on its square turned over, as its pieces are, and so is
    // its king's file for mirroring.
    const int kinds[][3] = {{NETWORK_CRELU, 1, 0},
                            {NETWORK_SCRELU, 1, 0},
                            {NETWORK_SCRELU, 8, 0},
                            {NETWORK_SCRELU, 8, 1}};
    for (const auto& [activation, buckets, mirrored] : kinds) {
        std::string reason;
        const std::vector<uint8_t> bytes =
            networkBytes(256, activation, 3, 8, buckets, BUCKET_MAP_BLOCKS, mirrored != 0);
        ASSERT_TRUE(loadNetwork(bytes.data(), bytes.size(), reason)) << reason;
        auto ev = std::make_unique<Evaluator>();
        int differing = 0;
        for (const std::string& fen : manyPositions()) {
            auto board = newBoard(fen.c_str()), mirror = newBoard(colourMirror(fen).c_str());
            const int score = networkEvaluation(*board, board->sideToMove, *ev, 5);
            EXPECT_EQ(networkEvaluation(*mirror, mirror->sideToMove, *ev, 6), score) << fen;
            // The side to move matters: the same placement for the other side scores otherwise.
            differing +=
                networkEvaluation(*board, static_cast<Side>(-board->sideToMove), *ev, 7) != score;
        }
        EXPECT_GT(differing, 0);
    }
}

TEST_F(NetworkTest, ScoreCacheHoldsOneEvaluationAndOneNetwork) {
    auto board = newBoard(WALK_STARTS[0]);
    auto ev = std::make_unique<Evaluator>();
    buildEvalTable(*board, *ev);
    const int tapered = evaluate(*board, WHITE, *ev, 1);
    selectNetwork(*ev, true);
    auto fresh = std::make_unique<Evaluator>();
    const int builtIn = networkEvaluation(*board, WHITE, *fresh, 1);
    ASSERT_NE(builtIn, tapered);
    EXPECT_EQ(evaluate(*board, WHITE, *ev, 1), builtIn);

    // Another network: neither its accumulators nor its cached scores are the old network's.
    const std::vector<uint8_t> bytes = networkBytes(512, NETWORK_CRELU, 9);
    std::string reason;
    ASSERT_TRUE(loadNetwork(bytes.data(), bytes.size(), reason)) << reason;
    selectNetwork(*ev, true);
    auto other = std::make_unique<Evaluator>();
    const int loaded = networkEvaluation(*board, WHITE, *other, 1);
    ASSERT_NE(loaded, builtIn);
    EXPECT_EQ(evaluate(*board, WHITE, *ev, 1), loaded);

    selectNetwork(*ev, false);
    EXPECT_EQ(evaluate(*board, WHITE, *ev, 1), tapered);
}

TEST_F(NetworkTest, BuiltInNetworkIsTheCommittedFile) {
    useBuiltinNetwork();
    EXPECT_TRUE(builtinNetworkInUse());
    const std::string file =
        readWholeFile(std::string(KESTRAVA_SOURCE_DIR) + "/nets/kestrava.knet");
    ASSERT_EQ(file.size(), builtinNetworkSize());
    EXPECT_EQ(std::memcmp(file.data(), builtinNetworkData(), file.size()), 0);
}

TEST_F(NetworkTest, SearchWithTheNetworkPlaysALegalMove) {
    auto search = newSearchThread(WALK_STARTS[1]);
    search->shared.style.evalNetwork = 1;
    SearchLimits limits;
    limits.depth = 6;
    think(**search, search->pos.sideToMove, limits);
    EXPECT_TRUE(search->t.eval.network);
    ASSERT_GT(search->t.pvLength[0], 0);
    EXPECT_TRUE(isLegalMove(search->pos, search->t.pv[0][0], search->pos.sideToMove));
}

}  // namespace
