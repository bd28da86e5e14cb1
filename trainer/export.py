#!/usr/bin/env python3
"""Writes a checkpoint's network as a .knet file: export.py CHECKPOINT OUT.knet

Feature weights and biases are stored times QA (255), output weights times QB (64), all
int16, the output bias times QA * QB as int32; each value rounded to the nearest integer.
"""

import sys

import model
import nnue


def export(checkpoint, out_path):
    net, _ = model.load_checkpoint(checkpoint)
    nnue.write_network(out_path, model.quantise(net))


def main(argv):
    if len(argv) != 2:
        print(__doc__.splitlines()[0], file=sys.stderr)
        return 2
    try:
        export(argv[0], argv[1])
    except (OSError, ValueError) as error:
        print(f"export: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
