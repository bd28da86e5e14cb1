// The network's reader, the built-in network and the current one.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "eval.h"

namespace {

// Parses the bytes of a network file into a Network and keeps the one in use. readNetwork checks
// the header, the exact size and the bucket map before it allocates, so a refusal yields null and
// a reason and changes nothing else. Two owners hold the built-in and the loaded network, and
// current borrows from one of them, or is null until a network is first asked for. loadNetworkFile
// collects the bytes, loadNetwork parses them and switches current only on success. Switching
// frees the earlier loaded network, so no reference to it may be kept across a switch.
constexpr char NETWORK_MAGIC[8] = {'K', 'S', 'T', 'V', 'N', 'E', 'T', '1'};
// Version 1 has one king bucket; version 2 more, with their map.
constexpr uint32_t NETWORK_VERSION_PLAIN = 1, NETWORK_VERSION_BUCKETS = 2;

// Little-endian whatever the host's byte order, and p needs no alignment: bytes 01 02 00 00 give
// 513. Each byte is widened before its shift, since a set top bit would not fit an int.
uint32_t readWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The same byte order, with the 16 bits taken as two's complement: FF FF gives 65535, then -1.
int16_t readHalf(const uint8_t* p) {
    return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
}

bool supportedHidden(uint32_t hidden) {
    for (const int h : networkHiddenSizes)
        if (uint32_t(h) == hidden) return true;
    return false;
}

// Networks are numbered from 1 as they are read; 0 marks an accumulator computed by none.
uint32_t lastNetworkId = 0;

std::unique_ptr<Network> builtinNetwork;
std::unique_ptr<Network> loadedNetwork;
const Network* current = nullptr;

// Each conversion in format has to be %lu, as both arguments are passed as unsigned long; a format
// with one conversion leaves b unread. Text beyond 159 characters is cut.
std::string describe(const char* format, unsigned long a, unsigned long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// Every square's bucket below K, and every bucket some square's: a bucket on no square
// would be weights no position reads, the sign of a map written for another K. Mirroring on
// the files e-h or nowhere.
bool validBucketMap(const uint8_t* map, int buckets, std::string& reason) {
    // One bit per bucket and one per square, so buckets may not exceed 64.
    uint64_t used = 0, mirroredSquares = 0;
    for (int s = 0; s < NETWORK_BUCKET_MAP_SIZE; ++s) {
        const int bucket = map[s] & NETWORK_BUCKET_MASK;
        if (bucket >= buckets) {
            // Square 12 gives 'a' + 4 and '1' + 1, "e2".
            const char name[3] = {char('a' + s % 8), char('1' + s / 8), 0};
            reason = "bucket map: " + std::string(name) + " has bucket " + std::to_string(bucket) +
                     ", not below " + std::to_string(buckets);
            return false;
        }
        used |= uint64_t(1) << bucket;
        if (map[s] & NETWORK_MIRROR_BIT) mirroredSquares |= uint64_t(1) << s;
    }
    // Each byte is a rank with file a in its lowest bit, so the high four bits of each are files e
    // to h.
    constexpr uint64_t FILES_E_TO_H = 0xF0F0F0F0F0F0F0F0ull;
    if (mirroredSquares != 0 && mirroredSquares != FILES_E_TO_H) {
        reason = "bucket map: mirroring (bit 7) on some squares, not on files e-h alone";
        return false;
    }
    // With 4 buckets and used at binary 1011, bucket 2 is the one refused.
    for (int b = 0; b < buckets; ++b)
        if ((used >> b & 1) == 0) {
            reason = describe("bucket map: bucket %lu of %lu is on no square", b, buckets);
            return false;
        }
    return true;
}

}  // namespace

// The program's network file, placed by the assembler (embedded_network.cpp).
extern "C" const uint8_t kestravaNetworkStart[];
extern "C" const uint8_t kestravaNetworkEnd[];

// The bias and output weight pointers lie inside this same block, so one free releases all three
// arrays; free is the match for aligned_alloc.
Network::~Network() {
    std::free(featureWeights);
}

// The result copies what it needs, so data may be released afterwards. reason is written only on
// refusal.
std::unique_ptr<Network> readNetwork(const uint8_t* data, std::size_t size, std::string& reason) {
    if (size < std::size_t(NETWORK_HEADER_SIZE)) {
        reason = describe("%lu bytes, shorter than the %lu-byte header", size, NETWORK_HEADER_SIZE);
        return nullptr;
    }
    if (std::memcmp(data, NETWORK_MAGIC, sizeof NETWORK_MAGIC) != 0) {
        reason = "not a network file (no KSTVNET1 magic)";
        return nullptr;
    }
    const uint32_t version = readWord(data + 8), inputs = readWord(data + 12),
                   buckets = readWord(data + 16), hidden = readWord(data + 20),
                   activation = readWord(data + 24);
    const int32_t qa = static_cast<int32_t>(readWord(data + 28)),
                  qb = static_cast<int32_t>(readWord(data + 32)),
                  scale = static_cast<int32_t>(readWord(data + 36));
    if (version != NETWORK_VERSION_PLAIN && version != NETWORK_VERSION_BUCKETS) {
        reason = describe("version %lu, only versions 1 and 2 are read", version);
        return nullptr;
    }
    if (inputs != uint32_t(NETWORK_INPUTS)) {
        reason = describe("%lu inputs, only %lu are supported", inputs, NETWORK_INPUTS);
        return nullptr;
    }
    if (version == NETWORK_VERSION_PLAIN && buckets != 1) {
        reason = describe("%lu king buckets in a version 1 file, which has 1", buckets);
        return nullptr;
    }
    if (version == NETWORK_VERSION_BUCKETS && (buckets < 2 || buckets > NETWORK_MAX_BUCKETS)) {
        reason =
            describe("%lu king buckets, version 2 takes 2 to %lu", buckets, NETWORK_MAX_BUCKETS);
        return nullptr;
    }
    if (!supportedHidden(hidden)) {
        reason = describe("hidden size %lu, not one of 128, 256, 512, 768, 1024", hidden);
        return nullptr;
    }
    if (activation != NETWORK_CRELU && activation != NETWORK_SCRELU) {
        reason = describe("activation %lu, only 0 (CReLU) and 1 (SCReLU) exist", activation);
        return nullptr;
    }
    if (qa != NETWORK_QA || qb != NETWORK_QB || scale != NETWORK_SCALE) {
        reason = "quantisation QA " + std::to_string(qa) + ", QB " + std::to_string(qb) +
                 ", SCALE " + std::to_string(scale) + ", not 255, 64, 400";
        return nullptr;
    }
    const int H = static_cast<int>(hidden), K = static_cast<int>(buckets);
    // Hidden size and bucket count are already limited here. The map check and the copying loop
    // below do no bounds checks of their own and rely on this exact match.
    const std::size_t expected = networkFileSize(H, K);
    if (size != expected) {
        reason = describe("%lu bytes, a network of this header has %lu", size, expected);
        return nullptr;
    }
    const uint8_t* map = data + NETWORK_HEADER_SIZE;
    if (K > 1 && !validBucketMap(map, K, reason)) return nullptr;

    // After the feature weights come H biases and 2 * H output weights: 256 + 512 = 768 values for
    // H = 256.
    const std::size_t weights = std::size_t(K) * NETWORK_INPUTS * H, halves = weights + 3 * H;
    // One block, on a cache line, for the three int16 arrays.
    auto net = std::make_unique<Network>();
    // The size is rounded up to a multiple of the alignment: 100 values take 200 bytes, rounded to
    // 256.
    void* block = std::aligned_alloc(64, (halves * 2 + 63) / 64 * 64);
    if (block == nullptr) {
        reason = "no memory for the network";
        return nullptr;
    }
    net->hidden = H;
    net->kingBuckets = K;
    if (K > 1) std::memcpy(net->bucketOf, map, sizeof net->bucketOf);
    net->activation = static_cast<int>(activation);
    net->featureWeights = static_cast<int16_t*>(block);
    net->featureBias = net->featureWeights + weights;
    net->outputWeights = net->featureBias + H;
    const uint8_t* p = data + NETWORK_HEADER_SIZE + (K > 1 ? NETWORK_BUCKET_MAP_SIZE : 0);
    // Runs on past the feature weights into the biases and output weights, which follow in the
    // block in file order, and leaves p at the output bias.
    for (std::size_t i = 0; i < halves; ++i, p += 2) net->featureWeights[i] = readHalf(p);
    net->outputBias = static_cast<int32_t>(readWord(p));
    // Holds only if each output weight lies in -128..128, both ends included.
    net->narrowOutputWeights = true;
    for (int i = 0; i < 2 * H; ++i)
        if (net->outputWeights[i] < -128 || net->outputWeights[i] > 128)
            net->narrowOutputWeights = false;
    // Reading the same bytes again gives a new number, so scores cached under the old one are not
    // taken for the new network's.
    net->id = ++lastNetworkId;
    return net;
}

const uint8_t* builtinNetworkData() {
    return kestravaNetworkStart;
}

std::size_t builtinNetworkSize() {
    return static_cast<std::size_t>(kestravaNetworkEnd - kestravaNetworkStart);
}

// The built-in network is parsed once and then kept. current moves to it before the loaded one is
// freed, so it never points at a released network.
void useBuiltinNetwork() {
    if (builtinNetwork == nullptr) {
        std::string reason;
        builtinNetwork = readNetwork(builtinNetworkData(), builtinNetworkSize(), reason);
        // The build checks the file it embeds; a refusal here is a broken build.
        if (builtinNetwork == nullptr) {
            std::fprintf(stderr, "the built-in network is refused: %s\n", reason.c_str());
            std::abort();
        }
    }
    current = builtinNetwork.get();
    loadedNetwork.reset();
}

// The first call may parse the built-in network, without a lock, so it has to come before threads
// share it.
const Network& currentNetwork() {
    if (current == nullptr) useBuiltinNetwork();
    return *current;
}

// Null counts as built-in, since the next currentNetwork call would select it.
bool builtinNetworkInUse() {
    return current == nullptr || current == builtinNetwork.get();
}

bool loadNetwork(const uint8_t* data, std::size_t size, std::string& reason) {
    std::unique_ptr<Network> net = readNetwork(data, size, reason);
    if (net == nullptr) return false;
    // Has to precede the assignment below, because useBuiltinNetwork resets loadedNetwork and
    // would free the new network.
    if (current == nullptr) useBuiltinNetwork();
    loadedNetwork = std::move(net);
    current = loadedNetwork.get();
    return true;
}

bool loadNetworkFile(const std::string& path, std::string& reason) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        reason = "cannot open " + path;
        return false;
    }
    // Past the largest network's size a file is refused whatever follows: a byte more is
    // enough to tell (and a device that never ends is not read to its end).
    const std::size_t limit = networkFileSize(NETWORK_MAX_HIDDEN, NETWORK_MAX_BUCKETS) + 1;
    std::vector<uint8_t> bytes;
    uint8_t buffer[1 << 16];
    // Whole 64 KiB chunks are added, so the total may pass the limit by part of one; the size
    // check in readNetwork still refuses it. A count of 0 means the end or an error, which ferror
    // tells apart while f is open.
    for (std::size_t n; bytes.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        reason = "cannot read " + path;
        return false;
    }
    // An empty file arrives with size 0 and is refused by the header length check before data is
    // read.
    if (!loadNetwork(bytes.data(), bytes.size(), reason)) {
        reason = path + ": " + reason;
        return false;
    }
    return true;
}
