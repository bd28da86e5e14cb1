#!/usr/bin/env python3
"""Side-by-side speeds of the trainer's parts on one data file, in one run.

    bench.py --data X.kbin [--hidden 256] [--activation screlu] [--batch 16384] [--threads 4]
             [--steps 20]

Prints positions a second of decoding records into feature indices, of a training step
(forward, backward, Adam, clip) with the sparse feature transformer the trainer uses (sums
of embedding rows), and of the same step with a dense 768-wide input matrix multiplied in
full, the dense input's building included.
"""

import argparse
import sys
import time

import model  # before torch: it sets how torch's threads wait
import nnue
import numpy as np
import torch


class DenseNet(model.Net):
    """The same network fed a 0/1 matrix of all 768 inputs per perspective."""

    def forward(self, x_us, x_them):
        weights = model.on_steps(self.ft.weight, nnue.QA)
        bias = model.on_steps(self.ft_bias, nnue.QA)
        hidden = torch.cat((self.act(x_us @ weights + bias), self.act(x_them @ weights + bias)), 1)
        output_weights = model.on_steps(self.out.weight, nnue.QB)
        output_bias = model.on_steps(self.out.bias, nnue.QA * nnue.QB)
        return torch.nn.functional.linear(hidden, output_weights, output_bias).squeeze(1)


def dense_inputs(us, them, offsets):
    n = len(offsets)
    counts = torch.diff(offsets, append=torch.tensor([len(us)]))
    rows = torch.repeat_interleave(torch.arange(n), counts)
    x_us = torch.zeros(n, nnue.INPUTS)
    x_them = torch.zeros(n, nnue.INPUTS)
    x_us[rows, us] = 1
    x_them[rows, them] = 1
    return x_us, x_them


def rate(positions, seconds):
    return f"{positions / seconds:,.0f} positions/s"


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--hidden", type=int, default=256, choices=nnue.HIDDEN_SIZES)
    parser.add_argument("--activation", default="screlu", choices=sorted(nnue.ACTIVATIONS))
    parser.add_argument("--batch", type=int, default=16384)
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--steps", type=int, default=20)
    args = parser.parse_args(argv)
    model.set_threads(args.threads)
    records = np.asarray(nnue.load_records([args.data]))
    rng = np.random.default_rng(1)
    picks = [np.sort(rng.choice(len(records), min(args.batch, len(records)), replace=False))
             for _ in range(args.steps)]
    positions = sum(len(p) for p in picks)
    target = torch.full((len(picks[0]),), 0.5)
    print(f"{args.data}: {len(records)} positions; batch {len(picks[0])}, H {args.hidden}, "
          f"{args.activation}, {args.threads} threads, {args.steps} steps")

    started = time.perf_counter()
    batches = [model.batch_tensors(records[p]) for p in picks]
    print(f"decoding:           {rate(positions, time.perf_counter() - started)}")

    activation = nnue.ACTIVATIONS[args.activation]
    for name, net, inputs in (
        ("sparse training:", model.Net(args.hidden, activation), lambda b: b),
        ("dense training:", DenseNet(args.hidden, activation), lambda b: dense_inputs(*b)),
    ):
        optimiser = torch.optim.Adam(net.parameters(), lr=0.001)

        def step(batch):
            loss = torch.mean((torch.sigmoid(net(*inputs(batch))) - target[: len(batch[2])]) ** 2)
            optimiser.zero_grad(set_to_none=True)
            loss.backward()
            optimiser.step()
            net.clip()

        step(batches[0])  # the first step allocates
        started = time.perf_counter()
        for batch in batches:
            step(batch)
        print(f"{name:20s}{rate(positions, time.perf_counter() - started)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
