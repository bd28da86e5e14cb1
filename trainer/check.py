#!/usr/bin/env python3
"""Checks a network file against the float model it came from, and writes integer fixtures.

    check.py NET.knet [CHECKPOINT] --data X.kbin [--sample 2000] [--fixture OUT.txt]

With a checkpoint: evaluates a seeded sample of the records with the integer arithmetic of
the engine (nnue.integer_eval, king buckets included) and with the float model, prints the mean and largest
difference in centipawns, and exits 1 when either goes past its tolerance (--max-mean,
--max-diff). Without one, numpy alone is needed: only the integer side runs.

--fixture writes "FEN | eval" lines (the side to move's centipawns by the integer
arithmetic) for the first --fixture-size positions of the sample, for the engine's own
inference to reproduce exactly.
"""

import argparse
import sys

import numpy as np

import nnue

# The model trains on weights already rounded to the file's steps, so the two differ only
# by the integer divisions' truncation (under 1 cp) and float rounding: trained networks
# measured a mean of 0.5 cp and at most 1.02 cp (docs/network.md).
MAX_MEAN_CP = 1.0
MAX_DIFF_CP = 2.0
INT16_LIMIT = 32767
INT32_LIMIT = 2**31 - 1


def sample_records(records, size, seed):
    if size >= len(records):
        return np.asarray(records)
    chosen = np.random.default_rng(seed).choice(len(records), size=size, replace=False)
    return np.asarray(records[np.sort(chosen)])


def write_fixture(path, records, evals):
    with open(path, "w") as f:
        for record, value in zip(records, evals):
            f.write(f"{nnue.record_fen(record)} | {int(value)}\n")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("network")
    parser.add_argument("checkpoint", nargs="?")
    parser.add_argument("--data", required=True, nargs="+")
    parser.add_argument("--sample", type=int, default=2000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--fixture")
    parser.add_argument("--fixture-size", type=int, default=50)
    parser.add_argument("--max-mean", type=float, default=MAX_MEAN_CP)
    parser.add_argument("--max-diff", type=float, default=MAX_DIFF_CP)
    parser.add_argument("--threads", type=int, default=4)
    args = parser.parse_args(argv)

    try:
        net = nnue.read_network(args.network)
        records = nnue.load_records(args.data)
    except (OSError, ValueError) as error:
        print(f"check: {error}", file=sys.stderr)
        return 2
    error = nnue.validate(records)
    if error:
        print(f"check: {error}", file=sys.stderr)
        return 2
    if len(records) == 0:
        print("check: no records", file=sys.stderr)
        return 2
    sample = sample_records(records, args.sample, args.seed)
    evals, widest_acc, widest_sum = nnue.integer_eval(net, sample)
    print(f"{len(sample)} positions, widest accumulator {widest_acc}, widest output sum "
          f"{widest_sum}")
    # Beyond these the engine's int16 accumulators or int32 sums would wrap.
    failed = False
    if widest_acc > INT16_LIMIT or widest_sum > INT32_LIMIT:
        print("check: the engine's integers would overflow on this network", file=sys.stderr)
        failed = True
    if args.fixture:
        write_fixture(args.fixture, sample[: args.fixture_size], evals[: args.fixture_size])
        print(f"wrote {min(len(sample), args.fixture_size)} positions to {args.fixture}")
    if args.checkpoint:
        import model

        model.set_threads(args.threads)
        float_net = model.load_checkpoint(args.checkpoint)[0]
        if float_net.bucket_map != net.bucket_map:
            print(f"check: the checkpoint's king buckets ({float_net.layout}) are not the "
                  f"network file's", file=sys.stderr)
            return 2
        floats = model.evaluate_cp(float_net, sample)
        diff = np.abs(floats - evals)
        print(f"float against integer: mean {diff.mean():.3f} cp, max {diff.max():.3f} cp "
              f"(tolerances {args.max_mean} and {args.max_diff})")
        if diff.mean() > args.max_mean or diff.max() > args.max_diff:
            print("check: the network file strays from its model", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
