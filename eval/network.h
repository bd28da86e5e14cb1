// The network evaluation: a feature transformer from the 768 piece-square inputs of each side's
// view to H hidden values (its accumulator), the two accumulators through a clipped activation
// into one output. Read from a .knet file (or the one built in), kept per ply incrementally.
// Included by eval.h, the folder's door.
//
// The file: a 40-byte header, for K > 1 king buckets a 64-byte bucket map, then the payload,
// all little-endian, nothing after it.
//
//   offset  size        field
//   0       8           magic "KSTVNET1"
//   8       4           uint32 version: 1 (K = 1) or 2 (K > 1)
//   12      4           uint32 inputs = 768
//   16      4           uint32 king buckets K: 1 in version 1, 2 to 32 in version 2
//   20      4           uint32 hidden H (128, 256, 512, 768 or 1024)
//   24      4           uint32 activation: 0 CReLU, 1 SCReLU
//   28      4           int32 QA = 255
//   32      4           int32 QB = 64
//   36      4           int32 SCALE = 400
//   40      64          version 2 only: uint8 bucket of the own king on each square, as seen
//                       from its side (white's square s, black's s ^ 56); each below K, each
//                       of the K buckets on some square; bit 7 (mirroring) set on no square
//                       or on exactly those of files e-h
//   ...     2*K*768*H   int16 feature weights [K][768][H], bucket-major, then feature-major
//   ...     2*H         int16 feature biases [H]
//   ...     4*H         int16 output weights [2H], the side to move's half first
//   ...     4           int32 output bias
//
// From the view of p (white or black) a piece of colour c and type t on square s is input
// ((c == p ? 0 : 1) * 6 + t - 1) * 64 + (p == white ? s : s ^ 56) of the block of p's king
// bucket: black sees the board flipped, so a position and its colour-flipped mirror give the
// same accumulators. In a mirrored network s ^ 7 takes the place of s while p's king stands
// on files e-h (as p sees them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "../board/board.h"

constexpr int NETWORK_INPUTS = 768;
constexpr int NETWORK_MAX_HIDDEN = 1024;
constexpr int NETWORK_HEADER_SIZE = 40;
// The bucket map's bytes, one a square, in version 2 files.
constexpr int NETWORK_BUCKET_MAP_SIZE = 64;
// At most 32 king buckets: half the board's squares, which no published layout comes near,
// and the weights of the largest network (48 MiB at H = 1024) stay a size a file may take.
constexpr int NETWORK_MAX_BUCKETS = 32;
// A bucket map byte: the bucket in its low bits, and in a mirrored network this bit on the
// squares of files e-h, where the view is mirrored a<->h so that the map needs only half the
// board.
constexpr uint8_t NETWORK_MIRROR_BIT = 0x80, NETWORK_BUCKET_MASK = 0x7f;
constexpr int NETWORK_QA = 255;  // accumulator units: a float weight times QA
constexpr int NETWORK_QB = 64;   // output weight units
constexpr int NETWORK_SCALE = 400;
enum : int { NETWORK_CRELU = 0, NETWORK_SCRELU = 1 };
// The hidden sizes the engine reads.
constexpr int networkHiddenSizes[] = {128, 256, 512, 768, 1024};
// The network's score is held inside this many centipawns, well clear of mate scores.
constexpr int NETWORK_SCORE_LIMIT = 20000;

// A network as read: read-only once loaded, shared by every search thread.
struct Network {
    int hidden = 0;
    int kingBuckets = 1;
    // The own king's bucket by square from its side's view (black's square turned over), with
    // NETWORK_MIRROR_BIT where the view is mirrored; all 0 with one bucket.
    uint8_t bucketOf[64] = {};
    int activation = 0;
    int32_t outputBias = 0;
    // Every output weight lies within +-128, so that a clipped value (at most 255) times a
    // weight fits 16 bits: SCReLU's vector product may then square in 16-bit lanes.
    bool narrowOutputWeights = false;
    // Distinct for every network read in this process: accumulators and cached scores made
    // with another network are not reused.
    uint32_t id = 0;
    int16_t* featureWeights = nullptr;  // [kingBuckets][768][hidden]
    int16_t* featureBias = nullptr;     // [hidden]
    int16_t* outputWeights = nullptr;   // [2 * hidden]

    Network() = default;
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;
};

// The size of a file of hidden size H and K king buckets.
constexpr std::size_t networkFileSize(int hidden, int buckets = 1) {
    return NETWORK_HEADER_SIZE + (buckets > 1 ? NETWORK_BUCKET_MAP_SIZE : 0) +
           2 * std::size_t(buckets) * NETWORK_INPUTS * hidden + 2 * hidden + 4 * hidden + 4;
}

// The network in size bytes of a .knet file; nullptr, with a one-line reason, for a file the
// engine does not take.
std::unique_ptr<Network> readNetwork(const uint8_t* data, std::size_t size, std::string& reason);

// The network the evaluation uses: the built-in one until a load replaces it. Loads happen
// between searches only.
const Network& currentNetwork();
// Makes the network in the bytes (or in the file at path) the current one; false with the
// reason, the current network kept, when it is refused.
bool loadNetwork(const uint8_t* data, std::size_t size, std::string& reason);
bool loadNetworkFile(const std::string& path, std::string& reason);
// Goes back to the built-in network.
void useBuiltinNetwork();
// Whether the current network is the built-in one.
bool builtinNetworkInUse();
// The built-in network's file, compiled into the program.
const uint8_t* builtinNetworkData();
std::size_t builtinNetworkSize();

// One ply's accumulators, white's view then black's, with the pieces they were computed for.
// An accumulator always matches its own piece sets, whatever line the ply belonged to, so
// any slot is a sound starting point for another position: only the work differs. The king
// buckets follow from the pieces; a view whose bucket differs from the node's is computed
// anew rather than updated.
struct alignas(64) Accumulator {
    int16_t values[2][NETWORK_MAX_HIDDEN];
    Bitboard pieces[12];
    uint32_t networkId;  // the network it was computed with; 0 for none
    uint8_t buckets[2];  // white's, black's bucket map byte: the bucket, mirrored or not
};

// The last accumulator of one view in one king bucket, with its pieces: a king that enters
// the bucket again starts from it, by the pieces that differ, rather than from nothing.
struct alignas(64) BucketCacheEntry {
    int16_t values[NETWORK_MAX_HIDDEN];
    Bitboard pieces[12];
    uint32_t networkId;  // 0 for none
};
// Entries by bucket, mirrored or not, and view: [(bucket * 2 + mirrored) * 2 + view].
constexpr int BUCKET_CACHE_ENTRIES = 4 * NETWORK_MAX_BUCKETS;

// Slots by search ply; a deeper ply shares the last.
constexpr int ACCUMULATOR_SLOTS = MAX_PLY + 2;

// Whether this machine runs the AVX2 code (x86-64 with AVX2); the portable code gives the
// same integers. The tests switch between them with useNetworkVectorCode.
bool networkVectorCodeAvailable();
void useNetworkVectorCode(bool on);
