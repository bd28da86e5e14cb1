// The network at the node: accumulators brought up to date from a nearby slot by the pieces
// that changed, then the output layer. Integer arithmetic throughout, as the file format
// fixes it: int16 accumulators (wrapping), int32 output sums (wrapping), then the division
// by QA (SCReLU) and the scaling, each truncating toward zero. The AVX2 code and the portable
// code give the same integers: sums modulo 2^16 and 2^32 do not depend on their order.
#include <climits>
#include <cstring>

#include "eval.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KESTRAVA_X86 1
#endif

namespace {

#if KESTRAVA_X86
bool detectVectorCode() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
bool detectVectorCode() {
    return false;
}
#endif

const bool vectorCodeAvailable = detectVectorCode();
bool vectorCode = vectorCodeAvailable;

// The inputs a piece stands for (index i = PieceCode - 1, on square s) from each view, whose
// squares are s ^ turn: white's turn 0, black's 56 (the board upside down), each ^ 7 when
// the view is mirrored a<->h.
inline int whiteFeature(int i, int s, int turn) {
    return i * 64 + (s ^ turn);
}
inline int blackFeature(int i, int s, int turn) {
    return (i < BLACK_OFFSET ? i + BLACK_OFFSET : i - BLACK_OFFSET) * 64 + (s ^ turn);
}

// Each view's byte of the bucket map, white's then black's: the own king's square from that
// side's view through the map (a side without its king, only ever in a test's position,
// counts a1). The bucket and whether the view is mirrored; a view is updated from another
// accumulator only when the two bytes agree.
inline void viewBuckets(const Network& net, const Bitboard* pieces, uint8_t* buckets) {
    if (net.kingBuckets == 1) {
        buckets[0] = buckets[1] = 0;
        return;
    }
    const Bitboard white = pieces[KING - 1], black = pieces[KING - 1 + BLACK_OFFSET];
    buckets[0] = net.bucketOf[white ? lowestSquare(white) : 0];
    buckets[1] = net.bucketOf[black ? lowestSquare(black) ^ 56 : 0];
}

// The block of feature weights of a view's map byte.
inline const int16_t* bucketWeights(const Network& net, int bucket) {
    return net.featureWeights +
           std::size_t(bucket & NETWORK_BUCKET_MASK) * NETWORK_INPUTS * net.hidden;
}

// The square turns (see whiteFeature) of the views of these map bytes; without them, those
// of views never mirrored.
struct ViewTurns {
    int turn[2] = {0, 56};
    ViewTurns() = default;
    explicit ViewTurns(const uint8_t* buckets)
        : turn{buckets[0] & NETWORK_MIRROR_BIT ? 7 : 0,
               buckets[1] & NETWORK_MIRROR_BIT ? 56 ^ 7 : 56} {}
};

// The inputs that differ between two sets of pieces: more than a board holds never reach an
// update (a refresh is cheaper long before).
constexpr int MAX_FEATURES = 64;
struct FeatureChanges {
    int added, removed;
    uint16_t add[2][MAX_FEATURES];  // by view: white's, black's
    uint16_t remove[2][MAX_FEATURES];
};

// Piece squares that differ between the two sets.
inline int changedSquares(const Bitboard* a, const Bitboard* b) {
    int n = 0;
    for (int i = 0; i < 12; ++i) n += popCount(a[i] ^ b[i]);
    return n;
}

// The changes as the views' inputs; MIRRORS false takes the turns of unmirrored views as
// constants (the network of one bucket).
template <bool MIRRORS>
void listChanges(const Bitboard* from, const Bitboard* to, const ViewTurns& v, FeatureChanges& c) {
    const int white = MIRRORS ? v.turn[0] : 0, black = MIRRORS ? v.turn[1] : 56;
    c.added = c.removed = 0;
    for (int i = 0; i < 12; ++i) {
        const Bitboard d = from[i] ^ to[i];
        for (Bitboard b = d & to[i]; b;) {
            const int s = popLowest(b);
            c.add[0][c.added] = static_cast<uint16_t>(whiteFeature(i, s, white));
            c.add[1][c.added++] = static_cast<uint16_t>(blackFeature(i, s, black));
        }
        for (Bitboard b = d & from[i]; b;) {
            const int s = popLowest(b);
            c.remove[0][c.removed] = static_cast<uint16_t>(whiteFeature(i, s, white));
            c.remove[1][c.removed++] = static_cast<uint16_t>(blackFeature(i, s, black));
        }
    }
}

// ---------------------------------------------------------------------------
// Portable code

void updateScalar(int16_t* out, const int16_t* in, const int16_t* weights, int H,
                  const uint16_t* add, int added, const uint16_t* remove, int removed) {
    if (out != in) std::memcpy(out, in, sizeof(int16_t) * H);
    for (int j = 0; j < added; ++j) {
        const int16_t* row = weights + std::size_t(add[j]) * H;
        for (int i = 0; i < H; ++i) out[i] = static_cast<int16_t>(out[i] + row[i]);
    }
    for (int j = 0; j < removed; ++j) {
        const int16_t* row = weights + std::size_t(remove[j]) * H;
        for (int i = 0; i < H; ++i) out[i] = static_cast<int16_t>(out[i] - row[i]);
    }
}

inline int32_t clipped(int16_t x) {
    return x < 0 ? 0 : x > NETWORK_QA ? NETWORK_QA : x;
}

int32_t outputSumScalar(const Network& net, const int16_t* us, const int16_t* them) {
    const int H = net.hidden;
    const int16_t* w = net.outputWeights;
    uint32_t sum = 0;
    if (net.activation == NETWORK_CRELU) {
        for (int i = 0; i < H; ++i) sum += uint32_t(clipped(us[i]) * w[i]);
        for (int i = 0; i < H; ++i) sum += uint32_t(clipped(them[i]) * w[H + i]);
    } else {
        for (int i = 0; i < H; ++i) sum += uint32_t(clipped(us[i]) * w[i] * clipped(us[i]));
        for (int i = 0; i < H; ++i) sum += uint32_t(clipped(them[i]) * w[H + i] * clipped(them[i]));
    }
    return static_cast<int32_t>(sum);
}

// ---------------------------------------------------------------------------
// AVX2 code, compiled for AVX2 whatever the build's instruction set and run only where the
// processor has it. The hidden size is a template argument, so that the loops over it unroll.

#if KESTRAVA_X86

// 128 accumulator values, eight registers, at a time: each feature's row is added to the
// registers, which are stored once.
template <int H>
__attribute__((target("avx2"))) void updateAvx2(int16_t* out, const int16_t* in,
                                                const int16_t* weights, const uint16_t* add,
                                                int added, const uint16_t* remove, int removed) {
    constexpr int LANES = 16, REGISTERS = 8, CHUNK = LANES * REGISTERS;
    static_assert(H % CHUNK == 0, "the hidden sizes are multiples of 128");
    for (int c = 0; c < H; c += CHUNK) {
        __m256i r[REGISTERS];
        for (int k = 0; k < REGISTERS; ++k)
            r[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(in + c + LANES * k));
        for (int j = 0; j < added; ++j) {
            const int16_t* row = weights + std::size_t(add[j]) * H + c;
            for (int k = 0; k < REGISTERS; ++k)
                r[k] = _mm256_add_epi16(
                    r[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(row + LANES * k)));
        }
        for (int j = 0; j < removed; ++j) {
            const int16_t* row = weights + std::size_t(remove[j]) * H + c;
            for (int k = 0; k < REGISTERS; ++k)
                r[k] = _mm256_sub_epi16(
                    r[k], _mm256_load_si256(reinterpret_cast<const __m256i*>(row + LANES * k)));
        }
        for (int k = 0; k < REGISTERS; ++k)
            _mm256_store_si256(reinterpret_cast<__m256i*>(out + c + LANES * k), r[k]);
    }
}

__attribute__((target("avx2"))) inline int32_t horizontalSum(__m256i v) {
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}

// The sum over one view's H values and its H weights, in eight int32 lanes. CReLU: the
// clipped values times the weights, pairs added by vpmaddwd. SCReLU with narrow weights:
// value times weight fits 16 bits, and vpmaddwd multiplies it by the value again. SCReLU with
// any weights: the 32-bit products of value and weight, times the value in 32 bits.
template <int H, int ACTIVATION, bool NARROW>
__attribute__((target("avx2"))) inline __m256i viewSum(const int16_t* acc, const int16_t* w,
                                                       __m256i sum) {
    const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(NETWORK_QA);
    for (int i = 0; i < H; i += 16) {
        const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(acc + i));
        const __m256i x = _mm256_min_epi16(_mm256_max_epi16(a, zero), top);
        const __m256i y = _mm256_load_si256(reinterpret_cast<const __m256i*>(w + i));
        if constexpr (ACTIVATION == NETWORK_CRELU) {
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(x, y));
        } else if constexpr (NARROW) {
            sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_mullo_epi16(x, y), x));
        } else {
            const __m256i low = _mm256_mullo_epi16(x, y), high = _mm256_mulhi_epi16(x, y);
            const __m256i p0 = _mm256_unpacklo_epi16(low, high),
                          p1 = _mm256_unpackhi_epi16(low, high);
            const __m256i x0 = _mm256_unpacklo_epi16(x, zero), x1 = _mm256_unpackhi_epi16(x, zero);
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(p0, x0));
            sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(p1, x1));
        }
    }
    return sum;
}

template <int H, int ACTIVATION, bool NARROW>
__attribute__((target("avx2"))) int32_t outputSumAvx2(const int16_t* us, const int16_t* them,
                                                      const int16_t* w) {
    __m256i sum = _mm256_setzero_si256();
    sum = viewSum<H, ACTIVATION, NARROW>(us, w, sum);
    sum = viewSum<H, ACTIVATION, NARROW>(them, w + H, sum);
    return horizontalSum(sum);
}

template <int H>
int32_t outputSumAvx2(const Network& net, const int16_t* us, const int16_t* them) {
    if (net.activation == NETWORK_CRELU)
        return outputSumAvx2<H, NETWORK_CRELU, true>(us, them, net.outputWeights);
    if (net.narrowOutputWeights)
        return outputSumAvx2<H, NETWORK_SCRELU, true>(us, them, net.outputWeights);
    return outputSumAvx2<H, NETWORK_SCRELU, false>(us, them, net.outputWeights);
}

#define KESTRAVA_BY_HIDDEN(H, call) \
    switch (H) {                    \
        case 128:                   \
            call(128);              \
            break;                  \
        case 256:                   \
            call(256);              \
            break;                  \
        case 512:                   \
            call(512);              \
            break;                  \
        case 768:                   \
            call(768);              \
            break;                  \
        default:                    \
            call(1024);             \
            break;                  \
    }

#endif

// out = in + the rows of add - the rows of remove, for one view, the rows those of weights
// (one king bucket's block).
inline void update(const Network& net, const int16_t* weights, int16_t* out, const int16_t* in,
                   const uint16_t* add, int added, const uint16_t* remove, int removed) {
#if KESTRAVA_X86
    if (vectorCode) {
#define KESTRAVA_UPDATE(H) updateAvx2<H>(out, in, weights, add, added, remove, removed)
        KESTRAVA_BY_HIDDEN(net.hidden, KESTRAVA_UPDATE)
#undef KESTRAVA_UPDATE
        return;
    }
#endif
    updateScalar(out, in, weights, net.hidden, add, added, remove, removed);
}

// One view's accumulator of the position in that view's king bucket, from the bucket's
// cache entry by the pieces that differ (a king back in a bucket finds most pieces where it
// left them), or from scratch when that is less work; the entry then holds the position.
void refreshView(const Network& net, const Position& board, Evaluator& ev, int view,
                 const uint8_t* buckets, int16_t* out) {
    const int bucket = buckets[view];
    // Entries by bucket, mirrored or not, and view.
    const int mirrored = bucket & NETWORK_MIRROR_BIT ? 1 : 0;
    BucketCacheEntry& entry =
        ev.bucketCache[((bucket & NETWORK_BUCKET_MASK) * 2 + mirrored) * 2 + view];
    if (entry.networkId != net.id ||
        changedSquares(entry.pieces, board.pieceBB) >= popCount(board.occupied)) {
        std::memcpy(entry.values, net.featureBias, sizeof(int16_t) * net.hidden);
        std::memset(entry.pieces, 0, sizeof entry.pieces);
        entry.networkId = net.id;
    }
    FeatureChanges c;
    listChanges<true>(entry.pieces, board.pieceBB, ViewTurns(buckets), c);
    update(net, bucketWeights(net, bucket), out, entry.values, c.add[view], c.added, c.remove[view],
           c.removed);
    std::memcpy(entry.values, out, sizeof(int16_t) * net.hidden);
    std::memcpy(entry.pieces, board.pieceBB, sizeof entry.pieces);
}

inline int32_t outputSum(const Network& net, const int16_t* us, const int16_t* them) {
#if KESTRAVA_X86
    if (vectorCode) {
        int32_t sum = 0;
#define KESTRAVA_OUTPUT(H) sum = outputSumAvx2<H>(net, us, them)
        KESTRAVA_BY_HIDDEN(net.hidden, KESTRAVA_OUTPUT)
#undef KESTRAVA_OUTPUT
        return sum;
    }
#endif
    return outputSumScalar(net, us, them);
}

// Both views by the difference from another accumulator, with one king bucket.
inline void updatePlain(const Network& net, const Position& board, const Accumulator& from,
                        Accumulator& target) {
    FeatureChanges c;
    listChanges<false>(from.pieces, board.pieceBB, ViewTurns(), c);
    for (int view = 0; view < 2; ++view)
        update(net, net.featureWeights, target.values[view], from.values[view], c.add[view],
               c.added, c.remove[view], c.removed);
    target.buckets[0] = target.buckets[1] = 0;
}

// With king buckets a view whose king changed bucket (or side of the board, mirrored) reads
// other weights for every piece: it starts afresh, while the other view is still updated by
// the difference.
void updateBucketed(const Network& net, const Position& board, Evaluator& ev,
                    const Accumulator& from, Accumulator& target) {
    uint8_t buckets[2];
    viewBuckets(net, board.pieceBB, buckets);
    FeatureChanges c;
    listChanges<true>(from.pieces, board.pieceBB, ViewTurns(buckets), c);
    for (int view = 0; view < 2; ++view) {
        if (buckets[view] == from.buckets[view])
            update(net, bucketWeights(net, buckets[view]), target.values[view], from.values[view],
                   c.add[view], c.added, c.remove[view], c.removed);
        else
            refreshView(net, board, ev, view, buckets, target.values[view]);
    }
    target.buckets[0] = buckets[0];
    target.buckets[1] = buckets[1];
}

}  // namespace

bool networkVectorCodeAvailable() {
    return vectorCodeAvailable;
}

void useNetworkVectorCode(bool on) {
    vectorCode = on && vectorCodeAvailable;
}

void refreshAccumulator(const Network& net, const Position& board, Accumulator& acc) {
    static const Bitboard empty[12] = {};
    FeatureChanges c;
    viewBuckets(net, board.pieceBB, acc.buckets);
    listChanges<true>(empty, board.pieceBB, ViewTurns(acc.buckets), c);
    for (int view = 0; view < 2; ++view)
        update(net, bucketWeights(net, acc.buckets[view]), acc.values[view], net.featureBias,
               c.add[view], c.added, nullptr, 0);
    std::memcpy(acc.pieces, board.pieceBB, sizeof acc.pieces);
    acc.networkId = net.id;
}

const Accumulator& updateAccumulator(const Network& net, const Position& board, Evaluator& ev,
                                     int ply) {
    const int slot = ply < 0 ? 0 : ply >= ACCUMULATOR_SLOTS ? ACCUMULATOR_SLOTS - 1 : ply;
    Accumulator& target = ev.accumulators[slot];
    // The parent's slot first: after one move it differs by two to four squares. Then the
    // slot itself (a sibling of this node, or the node again) and the plies further up, which
    // serve where the parent took its score from the cache.
    const int candidates[4] = {slot - 1, slot, slot - 2, slot - 3};
    int base = -1, fewest = INT_MAX;
    for (const int c : candidates) {
        if (c < 0 || ev.accumulators[c].networkId != net.id) continue;
        const int n = changedSquares(ev.accumulators[c].pieces, board.pieceBB);
        if (n < fewest) {
            base = c;
            fewest = n;
        }
        if (n <= 4) break;
    }
    // The same pieces (a null move, a position met again): nothing to compute.
    if (fewest == 0) return ev.accumulators[base];
    // A refresh adds a row per piece; an update a row per changed square.
    if (base < 0 || fewest >= popCount(board.occupied)) {
        refreshAccumulator(net, board, target);
        return target;
    }
    const Accumulator& from = ev.accumulators[base];
    if (net.kingBuckets == 1)
        updatePlain(net, board, from, target);
    else
        updateBucketed(net, board, ev, from, target);
    std::memcpy(target.pieces, board.pieceBB, sizeof target.pieces);
    target.networkId = net.id;
    return target;
}

int networkOutput(const Network& net, const Accumulator& acc, Side side) {
    const int us = side == WHITE ? 0 : 1;
    const int32_t sum = outputSum(net, acc.values[us], acc.values[1 - us]);
    constexpr int64_t divisor = int64_t(NETWORK_QA) * NETWORK_QB;
    const int64_t out = net.activation == NETWORK_CRELU
                            ? int64_t(sum) + net.outputBias
                            : int64_t(sum / NETWORK_QA) + net.outputBias;
    return static_cast<int>(out * NETWORK_SCALE / divisor);
}

int networkEvaluation(const Position& board, Side side, Evaluator& ev, int ply) {
    const Network& net = currentNetwork();
    const int score = networkOutput(net, updateAccumulator(net, board, ev, ply), side);
    return score > NETWORK_SCORE_LIMIT    ? NETWORK_SCORE_LIMIT
           : score < -NETWORK_SCORE_LIMIT ? -NETWORK_SCORE_LIMIT
                                          : score;
}
