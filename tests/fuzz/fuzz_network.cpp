// The network reader on arbitrary bytes: a file is taken or refused with a one-line reason,
// never read past its end. Inputs with a header are also tried stretched to the size their
// header gives (the payload the input's bytes over and over), so that the weights come from
// the fuzzer too: a taken network must then score positions with the same integers in the
// AVX2 and the portable code, its accumulators updated by a move equal to ones computed
// afresh, whatever the weights (extreme ones wrap the same way in both). The fixture's move
// is the king's, so that with king buckets a view may change bucket.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "tables/tables.h"

namespace {

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

struct Fixture {
    std::unique_ptr<Evaluator> vector = std::make_unique<Evaluator>();
    std::unique_ptr<Evaluator> scalar = std::make_unique<Evaluator>();
    Position board;
    Move move = 0;
};

Fixture& fixture() {
    static Fixture* f = [] {
        initTables();
        auto* made = new Fixture;
        setupFromFen(made->board,
                     "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
        LegalMoves moves;
        generateLegalMoves(made->board, WHITE, moves);
        for (int i = 0; i < moves.count && made->move == 0; ++i)
            if (moveBx(moves.moves[i]) == KING) made->move = moves.moves[i];
        return made;
    }();
    return *f;
}

std::unique_ptr<Network> readChecked(const uint8_t* data, size_t size) {
    std::string reason;
    std::unique_ptr<Network> net = readNetwork(data, size, reason);
    if (net == nullptr && (reason.empty() || reason.find('\n') != std::string::npos))
        fail("a refusal without a one-line reason");
    if (net != nullptr && !reason.empty()) fail("a network taken with a reason");
    return net;
}

// Scores the fixture's position and the position after its move with both codes.
void compareCodes(const Network& net) {
    Fixture& f = fixture();
    int scores[2][2];
    for (int code = 0; code < 2; ++code) {
        useNetworkVectorCode(code == 0);
        Evaluator& ev = code == 0 ? *f.vector : *f.scalar;
        scores[code][0] = networkOutput(net, updateAccumulator(net, f.board, ev, 1), WHITE);
        StateSnapshot snapshot(f.board);
        snapshot.save();
        makeMove(f.board, unscored, f.move);
        const Accumulator& kept = updateAccumulator(net, f.board, ev, 2);
        static Accumulator fresh;
        refreshAccumulator(net, f.board, fresh);
        for (int view = 0; view < 2; ++view)
            if (std::memcmp(kept.values[view], fresh.values[view], sizeof(int16_t) * net.hidden) !=
                0)
                fail("an updated accumulator differs from a fresh one");
        scores[code][1] = networkOutput(net, kept, BLACK);
        snapshot.restore();
        unmakeMove(f.board, f.move);
    }
    useNetworkVectorCode(true);
    if (scores[0][0] != scores[1][0] || scores[0][1] != scores[1][1])
        fail("the AVX2 and the portable code score differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    if (std::unique_ptr<Network> net = readChecked(bytes.data(), bytes.size())) compareCodes(*net);
    // The header (and a version 2 file's bucket map) as given, then the payload repeated.
    if (size < size_t(NETWORK_HEADER_SIZE) + 2) return 0;
    auto word = [&](int at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    const uint32_t buckets = word(16), hidden = word(20);
    if (hidden > uint32_t(NETWORK_MAX_HIDDEN) || buckets == 0 ||
        buckets > uint32_t(NETWORK_MAX_BUCKETS))
        return 0;
    const size_t head = NETWORK_HEADER_SIZE + (buckets > 1 ? NETWORK_BUCKET_MAP_SIZE : 0);
    if (size < head + 2) return 0;
    std::vector<uint8_t> stretched(
        networkFileSize(static_cast<int>(hidden), static_cast<int>(buckets)));
    std::memcpy(stretched.data(), data, head);
    const size_t payload = size - head;
    for (size_t i = head; i < stretched.size(); ++i)
        stretched[i] = data[head + (i - head) % payload];
    if (std::unique_ptr<Network> net = readChecked(stretched.data(), stretched.size()))
        compareCodes(*net);
    return 0;
}
