#!/usr/bin/env python3
"""Trains the evaluation network on training records (.kbin) and exports it (.knet).

    train.py --data A.kbin [B.kbin ...] --out DIR [--hidden 256] [--activation screlu]
             [--king-buckets 1|4|8|16|4m|8m|16m] [--epochs N] [--batch 16384] [--lr 0.001] [--wdl 0.3] [--scale S | --fit-scale]
             [--threads 4] [--seed 1] [--val-fraction 0.02]

The target of a position is wdl * result + (1 - wdl) * sigmoid(score / S), both from the
side to move's view; the prediction is sigmoid(out * 400 / S), out the network's raw output
(out * 400 is centipawns); the loss is their mean squared difference. Whole games are held
out for validation. --king-buckets names a layout of nnue.LAYOUTS (1, no buckets, by
default; m, mirrored a<->h), trained with a factoriser shared by the buckets. Each epoch writes DIR/epochN.pt, DIR/log.csv and DIR/loss.png; the end
writes DIR/last.knet and DIR/best.knet (the epoch of the lowest validation loss).
"""

import argparse
import concurrent.futures
import csv
import math
import os
import sys
import time

import export  # before torch: model sets how torch's threads wait
import model
import nnue
import numpy as np
import torch

# Adam's learning rate falls to this share of itself for the last quarter of the epochs.
LR_DROP = 0.1
LR_DROP_AT = 0.75
SCALE_RANGE = (10.0, 5000.0)
SCALE_FIT_SAMPLE = 1 << 22


def sigmoid(x):
    return 1 / (1 + np.exp(-x))


def fit_scale(records, seed):
    """The S for which sigmoid(score / S) is closest to the results (mean squared error).

    The error is unimodal in S (too small a scale makes every score a certain result, too
    large one makes every score a draw), so a golden-section search finds it.
    """
    if len(records) > SCALE_FIT_SAMPLE:
        chosen = np.random.default_rng(seed).choice(len(records), SCALE_FIT_SAMPLE, replace=False)
        records = records[np.sort(chosen)]
    score = np.asarray(records["score"]).astype(np.float64)
    result = np.asarray(records["result"]).astype(np.float64) / 2

    def error(scale):
        return np.mean((sigmoid(score / scale) - result) ** 2)

    # The search runs on log S: the error changes as much from 50 to 100 as from 500 to 1000.
    lo, hi = map(math.log, SCALE_RANGE)
    ratio = (math.sqrt(5) - 1) / 2
    a, b = hi - ratio * (hi - lo), lo + ratio * (hi - lo)
    ea, eb = error(math.exp(a)), error(math.exp(b))
    while hi - lo > 1e-4:
        if ea < eb:
            hi, b, eb = b, a, ea
            a = hi - ratio * (hi - lo)
            ea = error(math.exp(a))
        else:
            lo, a, ea = a, b, eb
            b = lo + ratio * (hi - lo)
            eb = error(math.exp(b))
    return math.exp((lo + hi) / 2)


def split_games(records, fraction, seed):
    """Indices of the training and the validation records; validation takes whole games."""
    starts = nnue.game_starts(records)
    games = len(starts)
    held = 0 if fraction == 0 or games < 2 else min(games - 1, max(1, round(fraction * games)))
    chosen = np.zeros(games, dtype=bool)
    chosen[np.random.default_rng(seed).choice(games, held, replace=False)] = True
    marks = np.zeros(len(records), dtype=np.int64)
    marks[starts] = 1
    game = np.cumsum(marks) - 1
    held_out = chosen[game]
    return np.flatnonzero(~held_out), np.flatnonzero(held_out), games, held


class Batches:
    """Decoded batches of records, with the time spent decoding."""

    def __init__(self, records, scale, wdl, bucket_map):
        self.records = records
        self.bucket_map = bucket_map
        self.scale = scale
        self.wdl = wdl
        self.decode_seconds = 0.0

    def make(self, indices):
        start = time.perf_counter()
        chunk = np.asarray(self.records[np.sort(indices)])
        us, them, offsets = model.batch_tensors(chunk, self.bucket_map)
        score, result = nnue.stm_targets(chunk)
        target = self.wdl * result + (1 - self.wdl) * sigmoid(score / self.scale)
        self.decode_seconds += time.perf_counter() - start
        return us, them, offsets, torch.from_numpy(target.astype(np.float32))


def batch_loss(net, batch, scale):
    us, them, offsets, target = batch
    prediction = torch.sigmoid(net(us, them, offsets) * (nnue.SCALE / scale))
    return torch.mean((prediction - target) ** 2)


def validation_loss(net, batches, indices, size, scale):
    if len(indices) == 0:
        return float("nan")
    total = 0.0
    with torch.no_grad():
        for start in range(0, len(indices), size):
            part = indices[start : start + size]
            total += batch_loss(net, batches.make(part), scale).item() * len(part)
    return total / len(indices)


def plot_losses(path, rows):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import matplotlib.ticker

    epochs = [row["epoch"] for row in rows]
    figure, axes = plt.subplots(figsize=(6, 4))
    axes.plot(epochs, [row["train_loss"] for row in rows], marker="o", label="training")
    axes.plot(epochs, [row["val_loss"] for row in rows], marker="o", label="validation")
    axes.xaxis.set_major_locator(matplotlib.ticker.MaxNLocator(integer=True))
    axes.set_xlabel("epoch")
    axes.set_ylabel("mean squared error (sigmoid space)")
    axes.legend()
    axes.grid(True, alpha=0.3)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


LOG_FIELDS = ["epoch", "train_loss", "val_loss", "lr", "seconds", "decode_seconds",
              "positions_per_second"]


def write_log(path, rows):
    with open(path, "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=LOG_FIELDS)
        writer.writeheader()
        writer.writerows(rows)


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True, nargs="+")
    parser.add_argument("--out", required=True)
    parser.add_argument("--hidden", type=int, default=256, choices=nnue.HIDDEN_SIZES)
    parser.add_argument("--activation", default="screlu", choices=sorted(nnue.ACTIVATIONS))
    parser.add_argument("--king-buckets", default="1", choices=list(nnue.LAYOUTS))
    parser.add_argument("--epochs", type=int, default=10)
    parser.add_argument("--batch", type=int, default=16384)
    parser.add_argument("--lr", type=float, default=0.001)
    parser.add_argument("--wdl", type=float, default=0.3)
    scale = parser.add_mutually_exclusive_group()
    scale.add_argument("--scale", type=float)
    scale.add_argument("--fit-scale", action="store_true", help="the default")
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--val-fraction", type=float, default=0.02)
    args = parser.parse_args(argv)
    if args.epochs < 1 or args.batch < 1 or not 0 <= args.wdl <= 1:
        parser.error("--epochs and --batch take at least 1, --wdl a share from 0 to 1")
    if not 0 <= args.val_fraction < 1 or (args.scale is not None and args.scale <= 0):
        parser.error("--val-fraction takes a share below 1, --scale a positive number")
    return args


def main(argv):
    args = parse_args(argv)
    try:
        records = nnue.load_records(args.data)
    except (OSError, ValueError) as error:
        print(f"train: {error}", file=sys.stderr)
        return 2
    error = nnue.validate(records)
    if error or len(records) == 0:
        print(f"train: {error or 'no records'}", file=sys.stderr)
        return 2
    os.makedirs(args.out, exist_ok=True)
    model.set_threads(args.threads)
    torch.manual_seed(args.seed)
    rng = np.random.default_rng(args.seed)

    train_idx, val_idx, games, held = split_games(records, args.val_fraction, args.seed)
    scale = args.scale if args.scale is not None else fit_scale(records[train_idx], args.seed)
    print(f"{len(records)} positions in {games} games; {held} games ({len(val_idx)} positions) "
          f"held out; scale S = {scale:.1f}" + (" (fitted)" if args.scale is None else ""))

    net = model.Net(args.hidden, nnue.ACTIVATIONS[args.activation], args.king_buckets)
    optimiser = torch.optim.Adam(net.parameters(), lr=args.lr)
    drop_epoch = math.ceil(LR_DROP_AT * args.epochs) if args.epochs > 1 else args.epochs + 1
    schedule = torch.optim.lr_scheduler.MultiStepLR(optimiser, [drop_epoch - 1], LR_DROP)
    batches = Batches(records, scale, args.wdl, net.bucket_map)
    rows = []
    best = None
    for epoch in range(1, args.epochs + 1):
        lr = optimiser.param_groups[0]["lr"]
        started = time.perf_counter()
        batches.decode_seconds = 0.0
        order = rng.permutation(train_idx)
        parts = [order[start : start + args.batch] for start in range(0, len(order), args.batch)]
        total = 0.0
        net.train()
        # The next batch is decoded on a thread of its own while this one trains.
        with concurrent.futures.ThreadPoolExecutor(1) as decoder:
            upcoming = decoder.submit(batches.make, parts[0])
            for n, part in enumerate(parts):
                batch = upcoming.result()
                if n + 1 < len(parts):
                    upcoming = decoder.submit(batches.make, parts[n + 1])
                loss = batch_loss(net, batch, scale)
                optimiser.zero_grad(set_to_none=True)
                loss.backward()
                optimiser.step()
                net.clip()
                total += loss.item() * len(part)
        seconds = time.perf_counter() - started
        net.eval()
        row = {
            "epoch": epoch,
            "train_loss": total / len(order),
            "val_loss": validation_loss(net, batches, val_idx, args.batch, scale),
            "lr": lr,
            "seconds": round(seconds, 2),
            "decode_seconds": round(batches.decode_seconds, 2),
            "positions_per_second": round(len(order) / seconds),
        }
        rows.append(row)
        schedule.step()
        print(f"epoch {epoch}: training loss {row['train_loss']:.6f}, validation loss "
              f"{row['val_loss']:.6f}, lr {lr:g}, {seconds:.1f} s "
              f"({row['positions_per_second']} positions/s; decoding "
              f"{batches.decode_seconds:.1f} s, alongside)", flush=True)
        checkpoint = os.path.join(args.out, f"epoch{epoch}.pt")
        model.save_checkpoint(checkpoint, net, epoch=epoch, scale=scale, wdl=args.wdl,
                              train_loss=row["train_loss"], val_loss=row["val_loss"])
        write_log(os.path.join(args.out, "log.csv"), rows)
        plot_losses(os.path.join(args.out, "loss.png"), rows)
        # Without a validation set the best is the last.
        if best is None or len(val_idx) == 0 or row["val_loss"] < best[1]:
            best = (checkpoint, row["val_loss"], epoch)

    try:
        export.export(checkpoint, os.path.join(args.out, "last.knet"))
        export.export(best[0], os.path.join(args.out, "best.knet"))
    except ValueError as error:
        print(f"train: {error}", file=sys.stderr)
        return 1
    print(f"wrote {args.out}/last.knet (epoch {args.epochs}) and {args.out}/best.knet "
          f"(epoch {best[2]})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
