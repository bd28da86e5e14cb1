"""The float network in PyTorch: the model the trainer fits and the exporter quantises.

One feature transformer (768 inputs -> H per king bucket, as a sum of embedding rows: only
the ~30 active features of a position are touched) shared by both perspectives, then
clamp(0, 1) or its square, then 2H -> 1 with the side to move's half first. out * 400 is
centipawns.

With K > 1 king buckets a factoriser, one more 768 x H block, is added to every bucket's
block: what a piece on a square is worth wherever the king stands is learnt once from all
positions, each bucket's own block only what differs, so that buckets whose king squares
are rare in the data still start from sound weights. Export merges it into each bucket.

The forward pass sees every weight rounded to the step the network file stores it in
(1/QA for the feature transformer, 1/QB for the output weights, 1/(QA*QB) for the output
bias), with the gradient passed straight through to the unrounded weights. So the model
trains with the values the engine will hold: plain rounding after training moved the
evaluations of the first trained networks by 5 to 6 cp on average (up to 35 cp), nearly
all of it from the output weights' coarse step of 1/64 times activations that are never
negative, so that their errors add up instead of cancelling.
"""

import os

# Waiting threads sleep rather than spin: on cores shared with other work a spinning team
# waits for its descheduled members and runs many times slower.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

import numpy as np  # noqa: E402
import torch  # noqa: E402

import nnue

# Bounds that keep every quantised value inside int16: feature weights and biases are
# stored times QA, output weights times QB.
FEATURE_LIMIT = 32767 / nnue.QA
OUTPUT_LIMIT = 32767 / nnue.QB


def on_steps(weights, factor):
    """The weights rounded to multiples of 1 / factor; the gradient passes as if unrounded."""
    return weights + (torch.round(weights * factor) / factor - weights).detach()


def set_threads(threads):
    torch.set_num_threads(threads)


class Net(torch.nn.Module):
    def __init__(self, hidden, activation, layout="1"):
        super().__init__()
        self.hidden = hidden
        self.activation = activation
        self.layout = layout
        self.bucket_map = nnue.LAYOUTS[layout]
        self.buckets = nnue.layout_buckets(layout)
        self.ft = torch.nn.EmbeddingBag(self.buckets * nnue.INPUTS, hidden, mode="sum")
        self.ft_bias = torch.nn.Parameter(torch.zeros(hidden))
        self.out = torch.nn.Linear(2 * hidden, 1)
        # About 30 features are active: rows of this size start the accumulators near 0.1.
        bound = 1 / np.sqrt(nnue.INPUTS)
        if self.buckets == 1:
            torch.nn.init.uniform_(self.ft.weight, -bound, bound)
        else:
            # Every bucket starts as the factoriser: the same network wherever the king is.
            self.factor = torch.nn.Parameter(torch.empty(nnue.INPUTS, hidden))
            torch.nn.init.uniform_(self.factor, -bound, bound)
            torch.nn.init.zeros_(self.ft.weight)

    def feature_weights(self):
        """The feature weights the network computes with: [K * 768][H], the factoriser in."""
        if self.buckets == 1:
            return self.ft.weight
        blocks = self.ft.weight.view(self.buckets, nnue.INPUTS, self.hidden) + self.factor
        return blocks.view(self.buckets * nnue.INPUTS, self.hidden)

    def act(self, x):
        x = x.clamp(0, 1)
        return x * x if self.activation == nnue.SCRELU else x

    def forward(self, us, them, offsets):
        weights = on_steps(self.feature_weights(), nnue.QA)
        bias = on_steps(self.ft_bias, nnue.QA)
        a_us = torch.nn.functional.embedding_bag(us, weights, offsets, mode="sum") + bias
        a_them = torch.nn.functional.embedding_bag(them, weights, offsets, mode="sum") + bias
        hidden = torch.cat((self.act(a_us), self.act(a_them)), dim=1)
        return torch.nn.functional.linear(hidden, on_steps(self.out.weight, nnue.QB),
                                          on_steps(self.out.bias, nnue.QA * nnue.QB)).squeeze(1)

    def clip(self):
        with torch.no_grad():
            if self.buckets == 1:
                self.ft.weight.clamp_(-FEATURE_LIMIT, FEATURE_LIMIT)
            else:
                # The sum of factoriser and bucket is what the file stores.
                self.factor.clamp_(-FEATURE_LIMIT, FEATURE_LIMIT)
                blocks = self.ft.weight.view(self.buckets, nnue.INPUTS, self.hidden)
                blocks.copy_(torch.max(torch.min(blocks, FEATURE_LIMIT - self.factor),
                                       -FEATURE_LIMIT - self.factor))
            self.ft_bias.clamp_(-FEATURE_LIMIT, FEATURE_LIMIT)
            self.out.weight.clamp_(-OUTPUT_LIMIT, OUTPUT_LIMIT)


def batch_tensors(records, bucket_map=None):
    us, them, offsets = nnue.features(records, bucket_map)
    return torch.from_numpy(us), torch.from_numpy(them), torch.from_numpy(offsets)


def evaluate_cp(net, records, chunk=16384):
    """The float model's centipawns for the side to move, per record."""
    values = []
    with torch.no_grad():
        for start in range(0, len(records), chunk):
            out = net(*batch_tensors(records[start : start + chunk], net.bucket_map))
            values.append(out.double().numpy() * nnue.SCALE)
    return np.concatenate(values)


def save_checkpoint(path, net, **info):
    torch.save({"hidden": net.hidden, "activation": net.activation, "layout": net.layout,
                "state": net.state_dict(), **info}, path)


def load_checkpoint(path):
    saved = torch.load(path, map_location="cpu")
    net = Net(saved["hidden"], saved["activation"], saved.get("layout", "1"))
    net.load_state_dict(saved["state"])
    net.eval()
    return net, saved


def quantise(net):
    """The integers of the network file: each weight times its factor, rounded to nearest."""

    def rounded(tensor, factor, dtype):
        values = np.round(tensor.detach().double().numpy() * factor)
        info = np.iinfo(dtype)
        if values.min() < info.min or values.max() > info.max:
            raise ValueError(f"a weight times {factor} leaves {np.dtype(dtype).name}")
        return values.astype(dtype)

    return nnue.Network(
        net.hidden,
        net.activation,
        rounded(net.feature_weights(), nnue.QA, np.int16),
        rounded(net.ft_bias, nnue.QA, np.int16),
        rounded(net.out.weight.reshape(-1), nnue.QB, np.int16),
        rounded(net.out.bias, nnue.QA * nnue.QB, np.int32)[0],
        net.bucket_map,
    )
