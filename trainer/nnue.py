"""The training records and the network file, read with numpy alone.

A record is 32 bytes: occupancy (uint64, bit s for square s, a1 = 0 ... h8 = 63), the
piece codes of the occupied squares in increasing square order, 4 bits each (1..6 white
pawn..king, 7..12 black), the search's score in centipawns from white's view (int16), the
game's result (0 black won, 1 draw, 2 white won), the side to move (0 white, 1 black), the
ply of the game (uint16), the half-move clock and a reserved byte.

A network file (.knet) is a 40-byte header (magic KSTVNET1, version, inputs, king
buckets K, hidden size H, activation, QA, QB, SCALE), for K > 1 (version 2) a 64-byte map
of the own king's square to its bucket, then int16 featureWeights[K][768][H], int16
featureBias[H], int16 outputWeights[2H] (the side to move's half first) and an int32
outputBias. integer_eval() is the engine's integer arithmetic, written independently, so
that the engine can be checked against it on any network file.

King buckets: each perspective's feature index gains bucket * 768, the bucket that of its
own king's square seen from its side (black's square s ^ 56, as for its pieces). A map byte
holds the bucket in its low 7 bits and MIRROR_BIT where the perspective sees its board
mirrored a<->h (every square s ^ 7), which a mirrored map sets on files e-h. LAYOUTS names
the maps the trainer offers.
"""

import numpy as np

RECORD_DTYPE = np.dtype(
    [
        ("occupancy", "<u8"),
        ("pieces", "u1", 16),
        ("score", "<i2"),
        ("result", "u1"),
        ("stm", "u1"),
        ("ply", "<u2"),
        ("halfmove", "u1"),
        ("reserved", "u1"),
    ]
)
assert RECORD_DTYPE.itemsize == 32

INPUTS = 768
QA = 255
QB = 64
SCALE = 400
CRELU, SCRELU = 0, 1
ACTIVATIONS = {"crelu": CRELU, "screlu": SCRELU}
HIDDEN_SIZES = (128, 256, 512, 768, 1024)
MAX_BUCKETS = 32
BUCKET_MAP_SIZE = 64
MIRROR_BIT, BUCKET_MASK = 0x80, 0x7F
FILES_E_TO_H = tuple(s for s in range(64) if s % 8 >= 4)


def _layout(bucket_of):
    """The map of a layout given as bucket_of(file, rank), files and ranks from 0 (a, 1)."""
    return tuple(bucket_of(s % 8, s // 8) for s in range(64))


def _mirrored(bucket_of):
    """The map of a layout given on files a-d alone: a king on files e-h sees its board
    mirrored, so that its square and the pieces' are those of files a-d."""
    return tuple(bucket_of(min(s % 8, 7 - s % 8), s // 8) | (MIRROR_BIT if s % 8 >= 4 else 0)
                 for s in range(64))


def _rank_band(rank):
    """The home rank, the rank before it, ranks 3-4 and the rest: a king seldom goes far."""
    return 0 if rank == 0 else 1 if rank == 1 else 2 if rank < 4 else 3


# King bucket layouts by name (the number of buckets), square a1 = 0 ... h8 = 63 as the
# king's own side sees the board. Without mirroring the wings are apart, so that castled
# short and castled long learn their own shelter.
LAYOUTS = {
    "1": _layout(lambda file, rank: 0),
    # Queen's wing or king's, on the home rank or off it.
    "4": _layout(lambda file, rank: (rank > 0) * 2 + (file >= 4)),
    # Queen's wing or king's, by the rank bands.
    "8": _layout(lambda file, rank: _rank_band(rank) * 2 + (file >= 4)),
    # Files in pairs (a-b, c-d, e-f, g-h) by the rank bands.
    "16": _layout(lambda file, rank: _rank_band(rank) * 4 + file // 2),
    # Mirrored: the king's file folded onto a-d (h is a, g is b ...).
    # Files a-b or c-d, on the home rank or off it.
    "4m": _mirrored(lambda file, rank: (rank > 0) * 2 + file // 2),
    # Files a-b or c-d by the rank bands.
    "8m": _mirrored(lambda file, rank: _rank_band(rank) * 2 + file // 2),
    # Each of the files a-d by the rank bands.
    "16m": _mirrored(lambda file, rank: _rank_band(rank) * 4 + file),
}


def layout_buckets(name):
    return max(b & BUCKET_MASK for b in LAYOUTS[name]) + 1


def bucket_map_error(bucket_map, buckets):
    """Why a map is not one of K buckets (an entry >= K, a bucket on no square, mirroring
    elsewhere than on files e-h alone), or None."""
    if len(bucket_map) != BUCKET_MAP_SIZE:
        return f"a bucket map of {len(bucket_map)} squares"
    for square, entry in enumerate(bucket_map):
        if entry & BUCKET_MASK >= buckets:
            return f"square {square} has bucket {entry & BUCKET_MASK}, not below {buckets}"
    unused = sorted(set(range(buckets)) - set(int(b) & BUCKET_MASK for b in bucket_map))
    if unused:
        return f"bucket {unused[0]} of {buckets} is on no square"
    mirrored = tuple(s for s in range(64) if bucket_map[s] & MIRROR_BIT)
    if mirrored and mirrored != FILES_E_TO_H:
        return "mirroring on some squares, not on files e-h alone"
    return None
MAGIC = b"KSTVNET1"
HEADER_DTYPE = np.dtype(
    [
        ("magic", "S8"),
        ("version", "<u4"),
        ("inputs", "<u4"),
        ("buckets", "<u4"),
        ("hidden", "<u4"),
        ("activation", "<u4"),
        ("qa", "<i4"),
        ("qb", "<i4"),
        ("scale", "<i4"),
    ]
)
assert HEADER_DTYPE.itemsize == 40

FEN_LETTERS = " PNBRQKpnbrqk"


def load_records(paths):
    """The records of the files, one array; memory-mapped when there is one file."""
    arrays = []
    for path in paths:
        with open(path, "rb") as f:
            f.seek(0, 2)
            size = f.tell()
        if size % RECORD_DTYPE.itemsize != 0:
            raise ValueError(f"{path}: size {size} is not a multiple of 32")
        arrays.append(np.memmap(path, dtype=RECORD_DTYPE, mode="r"))
    return arrays[0] if len(arrays) == 1 else np.concatenate(arrays)


def piece_list(records):
    """(row, square, code) of every piece of the records, by record then by square.

    Vectorised: the occupancy's bits give the squares, their rank within the record picks
    the nibble that holds the piece's code.
    """
    n = len(records)
    occupancy = np.ascontiguousarray(records["occupancy"]).view(np.uint8).reshape(n, 8)
    bits = np.unpackbits(occupancy, axis=1, bitorder="little")
    rows, squares = np.nonzero(bits)
    counts = bits.sum(axis=1, dtype=np.int64)
    starts = np.cumsum(counts) - counts
    rank = np.arange(len(rows)) - starts[rows]
    packed = np.asarray(records["pieces"])
    nibbles = np.empty((n, 32), dtype=np.uint8)
    nibbles[:, 0::2] = packed & 15
    nibbles[:, 1::2] = packed >> 4
    codes = nibbles[rows, np.minimum(rank, 31)]
    return rows, squares.astype(np.int64), codes.astype(np.int64), counts


def validate(records):
    """An error message for the first malformed record, or None."""
    for start in range(0, len(records), 1 << 20):
        chunk = records[start : start + (1 << 20)]
        rows, squares, codes, counts = piece_list(chunk)
        checks = [
            (counts > 32, "more than 32 pieces"),
            (np.bincount(rows[(codes < 1) | (codes > 12)], minlength=len(chunk)) > 0,
             "a piece code outside 1..12"),
            (np.asarray(chunk["result"]) > 2, "a result above 2"),
            (np.asarray(chunk["stm"]) > 1, "a side to move above 1"),
        ]
        for bad, what in checks:
            if bad.any():
                return f"record {start + int(np.argmax(bad))}: {what}"
    return None


def features(records, bucket_map=None):
    """The active features of each record from the side to move's and the other side's view.

    Returns (us, them, offsets): flat int64 arrays of feature indices, a record's features
    starting at offsets[record] in both. For perspective p a piece of colour c, type t on
    square s is ((c == p ? 0 : 1) * 6 + t - 1) * 64 + (p == white ? s : s ^ 56), plus 768
    times the bucket of p's king under bucket_map (none: one bucket), with s ^ 7 for s where
    the map mirrors p's view. A side without its king, which no record has, counts its king
    on a1 as the engine does.
    """
    rows, squares, codes, counts = piece_list(records)
    white = (codes - 1) * 64 + squares
    black = ((codes + 5) % 12) * 64 + (squares ^ 56)
    if bucket_map is not None and max(bucket_map) > 0:
        kings = np.zeros((2, len(records)), dtype=np.int64)
        kings[0, rows[codes == 6]] = squares[codes == 6]
        kings[1, rows[codes == 12]] = squares[codes == 12] ^ 56
        entries = np.asarray(bucket_map, dtype=np.int64)[kings]
        buckets, turns = entries & BUCKET_MASK, np.where(entries & MIRROR_BIT, 7, 0)
        white = (codes - 1) * 64 + (squares ^ turns[0][rows]) + buckets[0][rows] * INPUTS
        black = (((codes + 5) % 12) * 64 + (squares ^ 56 ^ turns[1][rows])
                 + buckets[1][rows] * INPUTS)
    black_to_move = np.asarray(records["stm"])[rows] == 1
    us = np.where(black_to_move, black, white)
    them = np.where(black_to_move, white, black)
    offsets = np.cumsum(counts) - counts
    return us, them, offsets


def stm_targets(records):
    """Score (centipawns) and result (1 win, 0.5 draw, 0 loss) from the side to move's view."""
    score = np.asarray(records["score"]).astype(np.float32)
    result = np.asarray(records["result"]).astype(np.float32) / 2
    black = np.asarray(records["stm"]) == 1
    return np.where(black, -score, score), np.where(black, 1 - result, result)


def game_starts(records):
    """Indices of the records that begin a game: the ply does not rise from the record before."""
    ply = np.asarray(records["ply"]).astype(np.int64)
    starts = np.flatnonzero(ply[1:] <= ply[:-1]) + 1
    return np.concatenate(([0], starts)) if len(ply) else starts


def record_fen(record):
    """The text form's FEN of a record: castling '-', en passant '-', move number ply/2+1."""
    board = [0] * 64
    rows, squares, codes, _ = piece_list(np.asarray(record).reshape(1))
    for s, c in zip(squares, codes):
        board[s] = c
    ranks = []
    for rank in range(7, -1, -1):
        text, empty = "", 0
        for file in range(8):
            code = board[rank * 8 + file]
            if code == 0:
                empty += 1
                continue
            if empty:
                text += str(empty)
            empty = 0
            text += FEN_LETTERS[code]
        ranks.append(text + (str(empty) if empty else ""))
    side = "w" if record["stm"] == 0 else "b"
    return f"{'/'.join(ranks)} {side} - - {int(record['halfmove'])} {int(record['ply']) // 2 + 1}"


class Network:
    """The integers of a network file."""

    def __init__(self, hidden, activation, feature_weights, feature_bias, output_weights,
                 output_bias, bucket_map=LAYOUTS["1"]):
        self.hidden = hidden
        self.activation = activation
        self.bucket_map = tuple(int(b) for b in bucket_map)
        self.buckets = max(b & BUCKET_MASK for b in self.bucket_map) + 1
        self.feature_weights = feature_weights  # int16 [K * 768][H], bucket-major
        self.feature_bias = feature_bias  # int16 [H]
        self.output_weights = output_weights  # int16 [2H]
        self.output_bias = int(output_bias)  # int32


def read_network(path):
    """The network of a .knet file; raises ValueError for a file the engine would refuse."""
    data = np.fromfile(path, dtype=np.uint8)
    if len(data) < HEADER_DTYPE.itemsize:
        raise ValueError(f"{path}: shorter than the header")
    header = data[: HEADER_DTYPE.itemsize].view(HEADER_DTYPE)[0]
    if header["magic"] != MAGIC or header["version"] not in (1, 2):
        raise ValueError(f"{path}: not a version 1 or 2 network file")
    buckets = int(header["buckets"])
    if header["inputs"] != INPUTS or not (
            buckets == 1 if header["version"] == 1 else 2 <= buckets <= MAX_BUCKETS):
        raise ValueError(f"{path}: inputs {header['inputs']} x {buckets} buckets, "
                         f"version {header['version']}")
    hidden = int(header["hidden"])
    if hidden not in HIDDEN_SIZES or header["activation"] not in (CRELU, SCRELU):
        raise ValueError(f"{path}: hidden {hidden}, activation {header['activation']}")
    if (header["qa"], header["qb"], header["scale"]) != (QA, QB, SCALE):
        raise ValueError(f"{path}: QA {header['qa']}, QB {header['qb']}, SCALE {header['scale']}")
    map_size = BUCKET_MAP_SIZE if buckets > 1 else 0
    expected = (HEADER_DTYPE.itemsize + map_size + 2 * buckets * INPUTS * hidden + 2 * hidden
                + 4 * hidden + 4)
    if len(data) != expected:
        raise ValueError(f"{path}: {len(data)} bytes, {expected} expected")
    at = HEADER_DTYPE.itemsize
    bucket_map = tuple(int(b) for b in data[at : at + map_size]) if map_size else LAYOUTS["1"]
    error = bucket_map_error(bucket_map, buckets)
    if error:
        raise ValueError(f"{path}: {error}")
    at += map_size

    def take(count, dtype):
        nonlocal at
        size = count * np.dtype(dtype).itemsize
        values = data[at : at + size].view(dtype)
        at += size
        return values

    weights = take(buckets * INPUTS * hidden, "<i2").reshape(buckets * INPUTS, hidden)
    bias = take(hidden, "<i2")
    output = take(2 * hidden, "<i2")
    output_bias = take(1, "<i4")[0]
    return Network(hidden, int(header["activation"]), weights, bias, output, output_bias,
                   bucket_map)


def write_network(path, net):
    """Version 1 for one bucket, else version 2 with the map."""
    header = np.zeros(1, dtype=HEADER_DTYPE)
    version = 1 if net.buckets == 1 else 2
    header[0] = (MAGIC, version, INPUTS, net.buckets, net.hidden, net.activation, QA, QB, SCALE)
    with open(path, "wb") as f:
        f.write(header.tobytes())
        if net.buckets > 1:
            f.write(bytes(net.bucket_map))
        f.write(np.asarray(net.feature_weights, dtype="<i2").tobytes())
        f.write(np.asarray(net.feature_bias, dtype="<i2").tobytes())
        f.write(np.asarray(net.output_weights, dtype="<i2").tobytes())
        f.write(np.asarray([net.output_bias], dtype="<i4").tobytes())


def truncating_division(a, b):
    """a / b rounded toward zero, as C++ divides integers (b > 0)."""
    return np.sign(a) * (np.abs(a) // b)


def accumulators(net, indices, offsets):
    """featureBias + the sum of the active features' weights, per record (int64)."""
    rows = np.add.reduceat(net.feature_weights[indices].astype(np.int64), offsets, axis=0)
    return rows + net.feature_bias.astype(np.int64)


def integer_eval(net, records, chunk=256):
    """The engine's integer evaluation of each record, centipawns from the side to move's view.

    Also returns the largest magnitude an accumulator and an output sum reached, so that a
    caller can tell whether the engine's int16 accumulators and int32 sums hold them.
    """
    evals = np.empty(len(records), dtype=np.int64)
    widest_acc = widest_sum = 0
    w_us = net.output_weights[: net.hidden].astype(np.int64)
    w_them = net.output_weights[net.hidden :].astype(np.int64)
    for start in range(0, len(records), chunk):
        us, them, offsets = features(records[start : start + chunk], net.bucket_map)
        acc_us = accumulators(net, us, offsets)
        acc_them = accumulators(net, them, offsets)
        widest_acc = max(widest_acc, int(np.abs(acc_us).max()), int(np.abs(acc_them).max()))
        x_us = np.clip(acc_us, 0, QA)
        x_them = np.clip(acc_them, 0, QA)
        if net.activation == CRELU:
            total = x_us @ w_us + x_them @ w_them + net.output_bias
            widest_sum = max(widest_sum, int(np.abs(total).max()))
            value = truncating_division(total * SCALE, QA * QB)
        else:
            squares = (x_us * w_us * x_us).sum(axis=1) + (x_them * w_them * x_them).sum(axis=1)
            widest_sum = max(widest_sum, int(np.abs(squares).max()))
            value = truncating_division(
                (truncating_division(squares, QA) + net.output_bias) * SCALE, QA * QB)
        evals[start : start + chunk] = value
    return evals, widest_acc, widest_sum
