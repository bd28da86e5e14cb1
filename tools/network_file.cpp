// The random network writer, for the placeholder built-in network and the tests' networks.
#include "eval/eval.h"
#include "tools.h"

namespace {

// SplitMix64: a seeded generator of its own, so that a network depends on its seed alone.
uint64_t nextRandom(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [low, high].
int drawBetween(uint64_t& state, int low, int high) {
    return low + static_cast<int>(nextRandom(state) % uint64_t(high - low + 1));
}

void putWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putHalf(std::vector<uint8_t>& out, int v) {
    const auto u = static_cast<uint16_t>(v);
    out.push_back(static_cast<uint8_t>(u));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

}  // namespace

void fillBucketMap(int layout, int buckets, bool mirrored, uint8_t map[64]) {
    for (int s = 0; s < 64; ++s) {
        const int column = (s % 8) * 8 + s / 8;
        const int bucket = layout == BUCKET_MAP_SCATTER ? s % buckets
                           : layout == BUCKET_MAP_FILES ? column * buckets / 64
                                                        : s * buckets / 64;
        map[s] = static_cast<uint8_t>(bucket | (mirrored && s % 8 >= 4 ? NETWORK_MIRROR_BIT : 0));
    }
}

std::vector<uint8_t> randomNetworkFile(const RandomNetworkShape& shape) {
    const int H = shape.hidden, K = shape.kingBuckets;
    std::vector<uint8_t> out;
    out.reserve(networkFileSize(H, K));
    for (const char c : {'K', 'S', 'T', 'V', 'N', 'E', 'T', '1'}) out.push_back(c);
    putWord(out, K > 1 ? 2 : 1);
    putWord(out, NETWORK_INPUTS);
    putWord(out, static_cast<uint32_t>(K));
    putWord(out, static_cast<uint32_t>(H));
    putWord(out, static_cast<uint32_t>(shape.activation));
    putWord(out, NETWORK_QA);
    putWord(out, NETWORK_QB);
    putWord(out, NETWORK_SCALE);
    if (K > 1) {
        uint8_t map[64];
        fillBucketMap(shape.bucketMap, K, shape.mirrored, map);
        out.insert(out.end(), map, map + 64);
    }
    uint64_t state = shape.seed;
    for (int i = 0; i < K * NETWORK_INPUTS * H; ++i)
        putHalf(out, drawBetween(state, -shape.featureRange, shape.featureRange));
    for (int i = 0; i < H; ++i) putHalf(out, drawBetween(state, 0, shape.featureRange));
    for (int i = 0; i < 2 * H; ++i)
        putHalf(out, drawBetween(state, -shape.outputRange, shape.outputRange));
    // A bias of a few centipawns at most: the weights, not the side to move, decide a score.
    putWord(out, static_cast<uint32_t>(drawBetween(state, -16, 16) * NETWORK_QB));
    return out;
}
