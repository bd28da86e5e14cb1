#!/usr/bin/env python3
"""The trainer's quick test: records decode to the right features, an exported network read
back from its file evaluates as its float model does, check.py tells a good file from a
spoiled one, and a tiny training run goes through. Exits 77 (skipped) without PyTorch."""

import contextlib
import io
import os
import sys
import tempfile

try:
    import model  # before torch: it sets how torch's threads wait
    import numpy as np
    import torch
except ImportError as missing:
    if missing.name not in ("numpy", "torch"):
        raise
    print(f"selftest: skipped, {missing.name} is not installed (python3-torch, python3-numpy)")
    sys.exit(77)

import check
import nnue
import train

LETTERS = nnue.FEN_LETTERS
failures = []


def expect(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}")


def encode(pieces, stm, score=0, result=1, ply=0, halfmove=0):
    """One record of {square: code}, packed one piece at a time as the format describes."""
    occupancy, nibbles = 0, []
    for square in sorted(pieces):
        occupancy |= 1 << square
        nibbles.append(pieces[square])
    packed = bytearray(16)
    for n, code in enumerate(nibbles):
        packed[n // 2] |= code << (4 * (n % 2))
    record = np.zeros(1, dtype=nnue.RECORD_DTYPE)
    record[0] = (occupancy, np.frombuffer(bytes(packed), np.uint8), score, result, stm, ply,
                 halfmove, 0)
    return record


def fen_pieces(placement):
    pieces = {}
    for row, text in enumerate(placement.split("/")):
        file = 0
        for c in text:
            if c.isdigit():
                file += int(c)
            else:
                pieces[(7 - row) * 8 + file] = LETTERS.index(c)
                file += 1
    return pieces


def random_records(rng, count):
    """Positions of both kings and up to 30 other pieces on random squares, in games of 20."""
    records = []
    for n in range(count):
        squares = rng.choice(64, size=rng.integers(2, 33), replace=False)
        codes = [6, 12] + list(rng.choice([1, 2, 3, 4, 5, 7, 8, 9, 10, 11], len(squares) - 2))
        stm = n % 2
        score = int(rng.normal(0, 300))
        result = int(rng.random() < 1 / (1 + np.exp(-score / 200))) * 2
        records.append(encode(dict(zip(squares.tolist(), codes)), stm, score, result,
                              ply=n % 20))
    return np.concatenate(records)


def test_decoding():
    # White king e1 (square 4), black king e8 (60), a white knight f3 (21), black to move.
    fen = "4k3/8/8/8/8/5N2/8/4K3 b - - 7 31"
    record = encode(fen_pieces(fen.split()[0]), stm=1, ply=61, halfmove=7)
    expect(nnue.record_fen(record[0]) == fen, f"FEN of a record: {nnue.record_fen(record[0])}")
    us, them, offsets = nnue.features(record)
    # From black's view white pieces are "theirs" and the board is mirrored: s ^ 56.
    expect(sorted(us) == [(0 * 6 + 5) * 64 + (60 ^ 56), (1 * 6 + 1) * 64 + (21 ^ 56),
                          (1 * 6 + 5) * 64 + (4 ^ 56)], f"black's features {sorted(us)}")
    expect(sorted(them) == [(0 * 6 + 1) * 64 + 21, (0 * 6 + 5) * 64 + 4, (1 * 6 + 5) * 64 + 60],
           f"white's features {sorted(them)}")
    score, result = nnue.stm_targets(encode(fen_pieces(fen.split()[0]), 1, score=120, result=2))
    expect((score[0], result[0]) == (-120, 0), "targets turn to the side to move's view")
    bad = [encode({4: 6, 60: 13}, 0), encode({4: 6}, 2), encode({4: 6}, 0, result=3)]
    expect(all(nnue.validate(r) for r in bad), "malformed records are refused")

    # King buckets of layout 4: white's king on g3 is off its home rank on the king's wing
    # (bucket 3), black's on c8 is on its home rank on the queen's wing (bucket 0), as black
    # sees the board.
    record = encode(fen_pieces("2k5/8/8/8/8/5NK1/8/8"), stm=0)
    plain_us, plain_them, _ = nnue.features(record)
    us, them, _ = nnue.features(record, nnue.LAYOUTS["4"])
    expect(np.array_equal(us, plain_us + 3 * nnue.INPUTS), f"white's bucketed features {us}")
    expect(np.array_equal(them, plain_them), f"black's bucketed features {them}")
    # Mirrored layout 4m: white's king on g3 sees the board mirrored (its king on b3, bucket
    # 2, its knight on c3), black's on c8 (c1 to black) not (bucket 1).
    us, them, _ = nnue.features(record, nnue.LAYOUTS["4m"])
    expect(np.array_equal(us, (plain_us ^ 7) + 2 * nnue.INPUTS), f"white's mirrored features {us}")
    expect(np.array_equal(them, plain_them + nnue.INPUTS), f"black's unmirrored features {them}")
    expect([nnue.layout_buckets(name) for name in ("1", "4", "8", "16", "4m", "8m", "16m")]
           == [1, 4, 8, 16, 4, 8, 16]
           and all(nnue.bucket_map_error(nnue.LAYOUTS[name], nnue.layout_buckets(name)) is None
                   for name in nnue.LAYOUTS), "every layout uses each of its buckets")


def test_export(directory, records):
    for activation, layout in ((nnue.CRELU, "1"), (nnue.SCRELU, "1"), (nnue.SCRELU, "16"),
                               (nnue.CRELU, "8m")):
        torch.manual_seed(activation)
        net = model.Net(128, activation, layout)
        with torch.no_grad():
            net.ft_bias.normal_(0.3, 0.2)
            net.out.weight.normal_(0, 0.3)
            net.out.bias.fill_(0.05)
            # Buckets that differ from the factoriser, so that a wrong bucket shows.
            if layout != "1":
                net.ft.weight.normal_(0, 0.05)
        path = os.path.join(directory, f"net{activation}-{layout}.knet")
        nnue.write_network(path, model.quantise(net))
        read = nnue.read_network(path)
        expect(read.bucket_map == nnue.LAYOUTS[layout], f"layout {layout}: the map read back")
        evals, _, _ = nnue.integer_eval(read, records)
        floats = model.evaluate_cp(net, records)
        # The model computes with the file's steps: only the truncating divisions differ.
        worst = np.abs(evals - floats).max()
        expect(worst < check.MAX_DIFF_CP,
               f"activation {activation}, layout {layout}: integer and float differ by "
               f"{worst:.2f} cp")
        if layout != "1":
            # The same network read with one bucket's weights for every king differs.
            first = nnue.Network(read.hidden, read.activation, read.feature_weights[:nnue.INPUTS],
                                 read.feature_bias, read.output_weights, read.output_bias)
            expect(np.abs(nnue.integer_eval(first, records)[0] - evals).max() > 10,
                   "the king's bucket changes evaluations")
        if activation == nnue.CRELU:
            # One division only, which truncates toward zero, also below zero.
            clear = np.abs(floats - np.round(floats)) > 0.01
            expect(np.array_equal(evals[clear], np.trunc(floats[clear])),
                   "CReLU evaluations are the float ones truncated toward zero")
        expect(np.ptp(evals) > 200, "the test network's evaluations spread")


def test_refused_files(directory):
    net = model.quantise(model.Net(128, nnue.CRELU))
    path = os.path.join(directory, "good.knet")
    nnue.write_network(path, net)
    good = open(path, "rb").read()
    spoiled = {
        "one byte short": good[:-1],
        "one byte over": good + b"\0",
        "magic": b"KSTVNET2" + good[8:],
        "hidden 96": good[:20] + (96).to_bytes(4, "little") + good[24:],
        "activation 2": good[:24] + (2).to_bytes(4, "little") + good[28:],
        "QA 256": good[:28] + (256).to_bytes(4, "little") + good[32:],
    }
    # Version 2: header, the map of layout 4 at offset 40, four blocks of weights.
    nnue.write_network(path, model.quantise(model.Net(128, nnue.CRELU, "4")))
    bucketed = open(path, "rb").read()
    with_map = lambda square, bucket: bucketed[:40 + square] + bytes([bucket]) + bucketed[
        41 + square:]
    spoiled.update({
        "version 2, one bucket": good[:8] + (2).to_bytes(4, "little") + good[12:],
        "version 2, 33 buckets": bucketed[:16] + (33).to_bytes(4, "little") + bucketed[20:],
        "version 2, one byte short": bucketed[:-1],
        "a map entry of 4 of 4 buckets": with_map(63, 4),
        "bucket 3 on no square": bucketed[:40] + bytes(min(b, 2) for b in nnue.LAYOUTS["4"])
        + bucketed[104:],
        "mirroring on a1 alone": with_map(0, nnue.MIRROR_BIT),
    })
    for what, data in spoiled.items():
        with open(path, "wb") as f:
            f.write(data)
        try:
            nnue.read_network(path)
            expect(False, f"a file with {what} is read")
        except ValueError:
            pass


def run_quietly(function, argv):
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return function(argv)


def test_training_and_check(directory, records):
    data = os.path.join(directory, "games.kbin")
    records.tofile(data)
    scale = train.fit_scale(records, seed=1)
    expect(120 < scale < 330, f"scale fitted to results drawn with S = 200: {scale:.0f}")
    out = os.path.join(directory, "run")
    code = run_quietly(train.main, ["--data", data, "--out", out, "--hidden", "128",
                                    "--epochs", "2", "--batch", "256", "--threads", "2",
                                    "--val-fraction", "0.25"])
    expect(code == 0, f"train.py exits {code}")
    for name in ("epoch1.pt", "epoch2.pt", "last.knet", "best.knet", "log.csv", "loss.png"):
        expect(os.path.exists(os.path.join(out, name)), f"train.py writes {name}")
    last, checkpoint = os.path.join(out, "last.knet"), os.path.join(out, "epoch2.pt")
    fixture = os.path.join(directory, "fixture.txt")
    code = run_quietly(check.main, [last, checkpoint, "--data", data, "--fixture", fixture,
                                    "--fixture-size", "5"])
    expect(code == 0, f"check.py passes the exported network: exit {code}")
    lines = open(fixture).read().splitlines()
    expect(len(lines) == 5 and all(" | " in line for line in lines), "a fixture of 5 lines")
    # A network file whose output bias moved by 30 cp no longer matches its model.
    spoiled = os.path.join(directory, "spoiled.knet")
    net = nnue.read_network(last)
    net.output_bias += 30 * nnue.QA * nnue.QB // nnue.SCALE
    nnue.write_network(spoiled, net)
    code = run_quietly(check.main, [spoiled, checkpoint, "--data", data])
    expect(code == 1, f"check.py fails a spoiled network: exit {code}")

    # With king buckets: the factoriser trains, the file is version 2, check.py passes it.
    out = os.path.join(directory, "buckets")
    code = run_quietly(train.main, ["--data", data, "--out", out, "--hidden", "128",
                                    "--king-buckets", "4", "--epochs", "1", "--batch", "256",
                                    "--threads", "2", "--val-fraction", "0.25"])
    expect(code == 0, f"train.py --king-buckets 4 exits {code}")
    last, checkpoint = os.path.join(out, "last.knet"), os.path.join(out, "epoch1.pt")
    expect(nnue.read_network(last).buckets == 4, "a network of 4 king buckets")
    code = run_quietly(check.main, [last, checkpoint, "--data", data, "--fixture", fixture,
                                    "--fixture-size", "5"])
    expect(code == 0, f"check.py passes the network of 4 buckets: exit {code}")
    code = run_quietly(check.main, [os.path.join(directory, "run", "last.knet"), checkpoint,
                                    "--data", data])
    expect(code == 2, f"check.py refuses a checkpoint of other buckets than its file: {code}")


def main():
    model.set_threads(2)
    records = random_records(np.random.default_rng(5), 400)
    with tempfile.TemporaryDirectory() as directory:
        test_decoding()
        test_export(directory, records)
        test_refused_files(directory)
        test_training_and_check(directory, records)
    print("selftest: " + ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
