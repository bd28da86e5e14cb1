// kestrava-netgen: writes a network file of random weights, the placeholder the engine builds
// in until a trained network takes its place (nets/kestrava.knet), and the networks of other
// sizes the tests use.
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "tools/tools.h"

namespace {

// The defaults quoted in this text are not set in main, which starts from a default
// RandomNetworkShape, so a change to that type's initial values has to be repeated here.
const char usage[] =
    "usage: kestrava-netgen --random [--hidden H] [--activation crelu|screlu] [--seed S]\n"
    "                       [--feature-range F] [--output-range R]\n"
    "                       [--king-buckets K [--bucket-map blocks|files|scatter] [--mirror]]\n"
    "                       --out FILE\n"
    "\n"
    "Writes a network file (.knet) of deterministic random weights: H hidden values (128,\n"
    "256, 512, 768 or 1024; 256 by default), the activation (screlu by default), the seed\n"
    "(1 by default), feature weights in [-F, F] (16) and output weights in [-R, R] (8).\n"
    "K king buckets (1 to 32, 1 by default) laid on the board by the map: blocks (square\n"
    "s in bucket s * K / 64, the default), files (the same by columns), scatter (s % K);\n"
    "--mirror mirrors a view a<->h while its king stands on files e-h (K > 1).\n"
    "The same arguments always write the same file.\n";

// Returns the exit status, so that main can report and leave in one statement, return fail(...).
// Bad arguments and a file that cannot be written both end with 2.
int fail(const std::string& message) {
    std::fprintf(stderr, "kestrava-netgen: %s\n(kestrava-netgen --help shows the usage)\n",
                 message.c_str());
    return 2;
}

}  // namespace

// The loop only fills shape and out; checks that involve several options wait until it ends, so
// the options may come in any order. The file is opened last, which means a refused argument
// leaves an existing output file as it was.
int main(int argc, char** argv) {
    RandomNetworkShape shape;
    std::string out;
    bool random = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value consumes it with ++i, and the loop's own ++i then steps to
        // the next option: with --hidden at 1 and 512 at 2, the next argument read is 3.
        const bool hasValue = i + 1 < argc;
        int64_t value = 0;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--random") {
            random = true;
        } else if (arg == "--hidden") {
            // The test of hasValue comes first, so ++i cannot step past the last argument. Only
            // the range is checked here; whether the size is one of networkHiddenSizes is settled
            // after the loop.
            if (!hasValue || !parseNumber(argv[++i], 1, NETWORK_MAX_HIDDEN, value))
                return fail("--hidden needs one of 128, 256, 512, 768, 1024");
            shape.hidden = static_cast<int>(value);
        } else if (arg == "--activation") {
            // A missing value becomes the empty string, which matches neither name and so ends in
            // the same message.
            const std::string name = hasValue ? argv[++i] : "";
            if (name != "crelu" && name != "screlu")
                return fail("--activation needs crelu or screlu");
            shape.activation = name == "crelu" ? NETWORK_CRELU : NETWORK_SCRELU;
        } else if (arg == "--seed") {
            if (!hasValue || !parseNumber(argv[++i], 0, INT64_MAX, value))
                return fail("--seed needs a whole number");
            shape.seed = static_cast<uint64_t>(value);
        } else if (arg == "--feature-range" || arg == "--output-range") {
            // randomNetworkFile stores each of these weights in two bytes, so a range up to
            // INT16_MAX keeps both -F and F representable. A range of 0 is accepted and makes the
            // weights it governs all zero.
            if (!hasValue || !parseNumber(argv[++i], 0, INT16_MAX, value))
                return fail(arg + " needs a whole number from 0 to 32767");
            (arg == "--feature-range" ? shape.featureRange : shape.outputRange) =
                static_cast<int>(value);
        } else if (arg == "--king-buckets") {
            if (!hasValue || !parseNumber(argv[++i], 1, NETWORK_MAX_BUCKETS, value))
                return fail("--king-buckets needs a whole number from 1 to 32");
            shape.kingBuckets = static_cast<int>(value);
        } else if (arg == "--bucket-map") {
            const std::string name = hasValue ? argv[++i] : "";
            int layout = -1;
            // The index of the matching name is itself the layout number that fillBucketMap tests,
            // so bucketMapNames must keep the order of the BUCKET_MAP constants.
            for (int m = 0; m < int(std::size(bucketMapNames)); ++m)
                if (name == bucketMapNames[m]) layout = m;
            if (layout < 0) return fail("--bucket-map needs blocks, files or scatter");
            shape.bucketMap = layout;
        } else if (arg == "--mirror") {
            shape.mirrored = true;
        } else if (arg == "--out") {
            if (!hasValue) return fail("--out needs a file name");
            out = argv[++i];
        } else {
            return fail("unknown argument " + arg);
        }
    }
    if (!random) return fail("--random is the only kind of network it writes");
    if (out.empty()) return fail("--out FILE is needed");
    // The mirror flag travels in the bucket map, which randomNetworkFile writes only for more than
    // one bucket. With a single bucket the request would be lost without a word.
    if (shape.mirrored && shape.kingBuckets == 1)
        return fail("--mirror needs --king-buckets 2 or more");
    bool supported = false;
    for (const int h : networkHiddenSizes) supported = supported || h == shape.hidden;
    if (!supported) return fail("--hidden needs one of 128, 256, 512, 768, 1024");
    const std::vector<uint8_t> bytes = randomNetworkFile(shape);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (f == nullptr) return fail("cannot write " + out);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed whether or not the write was complete, and the close is checked too,
    // because buffered bytes may reach the disk only then.
    if (std::fclose(f) != 0 || !written) return fail("cannot write " + out);
    return 0;
}
