// What the tester tools share: standard algebraic notation both ways (san.cpp), EPD records
// and the strict set-up of a FEN (epd_record.cpp), the games of a PGN file (pgn.cpp), the
// plumbing of a command-line tool (plumbing.cpp), the referee's own rules board
// (rules_board.cpp), engine processes on pipes (engine_process.cpp), the statistics of a
// match (match_stats.cpp) and the records of training data (training_data.cpp). Coordinate
// text is the front ends' (frontend/frontend.h).
//
// Key operations: moveToSan, sanToMove, parseEpdRecord, setupPosition, readPgnGames,
// setupPgnStart, parseNumber, RulesBoard, RulesGame, EngineProcess, eloEstimate, sprtLlr,
// encodeTrainingRecord, decodeTrainingRecord.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Notation

// "e4", "Nbd7", "R1a3", "Qa1b2", "exd5", "e8=Q", "exf8=N+", "O-O-O", "Rd8#".
// A move that is not legal for side comes back in coordinate form (e2e4, e7e8q).
std::string moveToSan(Position& board, Side side, Move m);

// The legal move of side that san names, or 0 with error set. Accepts "+", "#", "!" and
// "?" suffixes, castling with O or 0, promotions with or without "=", and a missing "x".
Move sanToMove(Position& board, Side side, const std::string& san, std::string& error);

// "e4": the name of a square.
std::string squareText(int s);

// ---------------------------------------------------------------------------
// Positions and EPD records

// The four position fields of an EPD line, as text.
struct PositionText {
    std::string placement;
    std::string side;       // "w" or "b"
    std::string castling;   // "KQkq" subset or "-"
    std::string enPassant;  // square or "-"

    // The four fields as a FEN.
    std::string fen() const { return placement + " " + side + " " + castling + " " + enPassant; }
};

struct EpdOperation {
    std::string opcode;
    std::vector<std::string> operands;  // quotes removed
};

struct EpdRecord {
    PositionText position;
    std::vector<EpdOperation> operations;
};

// An EPD line: four position fields, optional FEN counters, then "opcode operands;" items.
bool parseEpdRecord(const std::string& line, EpdRecord& record, std::string& error);
// The first operation with that opcode, or nullptr.
const EpdOperation* findOperation(const EpdRecord& record, const char* opcode);

// Sets the position of a FEN with the engine's strict reading (setupFromFen, FEN_STRICT,
// with FEN_CHESS960 for a Chess960 game): false with error saying why, the position as it was.
bool setupPosition(Position& board, const std::string& fen, std::string& error,
                   bool chess960 = false);

// Whether the line holds an EPD record (not blank, not a "#" comment).
bool isRecordLine(const std::string& line);

// ---------------------------------------------------------------------------
// PGN games

// A move of a game's main line in SAN, with the line of the file it stands on (from 1).
struct PgnMove {
    std::string san;
    int line;
};

struct PgnGame {
    std::string fen;     // the FEN tag's value, empty without one
    int fenLine = 0;     // the line of the FEN tag
    std::string result;  // the Result tag's value, empty without one
    std::vector<PgnMove> moves;
};

// The games of a PGN file's lines. A game is its tag section and its movetext, which ends at
// a result token (1-0, 0-1, 1/2-1/2, *) or at the next tag section; a tag section without
// movetext is no game. Comments ({...} over lines, ; to the line's end), variations (...) at
// any depth, annotation glyphs ($1), move numbers ("12.", "12...", glued to a move or not)
// and escape lines (%) are left out.
std::vector<PgnGame> readPgnGames(const std::vector<std::string>& lines);

// Sets the board to the game's first position: its FEN tag with the strict reading
// (setupPosition), the start position without one. False with error naming the tag's line
// and the reason, the position as it was. With chess960 the position is a Chess960 game's.
bool setupPgnStart(Position& board, const PgnGame& game, std::string& error, bool chess960 = false);

// ---------------------------------------------------------------------------
// Training data: positions of the engine's own games, each with its search's score and the
// game's result, for learning an evaluation. A record is 32 bytes, little-endian:
//
//   offset size field
//    0      8   occupancy, bit s for each occupied square (a1 = 0 ... h8 = 63)
//    8     16   PieceCode (1..12) of each occupied square in increasing square order, 4 bits
//               each, the first in the low nibble of byte 8; unused nibbles 0
//   24      2   int16 score in centipawns from white's point of view
//   26      1   result: 0 black won, 1 draw, 2 white won
//   27      1   side to move: 0 white, 1 black
//   28      2   uint16 ply of the game (0 = the game's first position)
//   30      1   half-move clock, held to 255
//   31      1   0
//
// A file (.kbin) is records one after the other, nothing else. Castling rights and the
// en-passant square are not kept. The text form of a record is "FEN | score | result", the
// FEN with castling and en passant "-" and move number ply / 2 + 1, the result white's
// points (1.0, 0.5, 0.0).

constexpr int TRAINING_RECORD_SIZE = 32;
enum : int { RESULT_BLACK_WINS = 0, RESULT_DRAW = 1, RESULT_WHITE_WINS = 2 };

// What a record holds besides the position.
struct TrainingFields {
    int score;   // white's view, centipawns
    int result;  // RESULT_BLACK_WINS .. RESULT_WHITE_WINS
    int ply;
};

// The record of board (at most 32 pieces; the half-move clock is the position's).
void encodeTrainingRecord(const Position& board, const TrainingFields& fields,
                          uint8_t (&out)[TRAINING_RECORD_SIZE]);
// The fields of a record without its position (no check of the position).
TrainingFields trainingFields(const uint8_t* record);
// Sets board and fields from a record; false with error saying why when the record names no
// position the engine accepts (a FEN_STRICT set-up) or a field is out of range.
bool decodeTrainingRecord(const uint8_t* record, Position& board, TrainingFields& fields,
                          std::string& error);
// The text form of a record's content, and back (false with error saying why).
std::string trainingRecordText(const Position& board, const TrainingFields& fields);
bool parseTrainingText(const std::string& line, Position& board, TrainingFields& fields,
                       std::string& error);

// ---------------------------------------------------------------------------
// Tool plumbing

// Seconds on a monotonic clock.
double nowSeconds();

// The processors this process may run on (its affinity mask).
int availableProcessors();

// A whole decimal number in [low, high]; false for anything else.
bool parseNumber(const char* text, int64_t low, int64_t high, int64_t& value);

// Reads every line of a text file (line ends and a trailing CR removed).
bool readLines(const std::string& fileName, std::vector<std::string>& lines);

// ---------------------------------------------------------------------------
// The referee's rules board: written from the rules of chess and sharing no code with the
// engine, so that it can judge every move an engine announces. Moves are coordinate text
// in lower case (e2e4, e1g1, e7e8q); in Chess960 a castle is the king taking its own rook
// (e1h1).

class RulesBoard {
  public:
    // Its own FEN reading, not the engine's set-up: a fault of the one cannot hide in the other.
    // A FEN text: placement, side to move, and the castling, en-passant and half-move
    // fields when they are there (a right needs its letter and the king and rook at home).
    // Without a castling field the rights come from the placement, a king at home and a
    // rook in its corner. False for a placement that is not 64 squares. With chess960 the
    // castling field is X-FEN or Shredder-FEN and castling follows the Chess960 rules.
    bool setFen(const std::string& fen, bool chess960 = false);

    bool whiteToMove() const { return whiteToMove_; }

    // The placement and the side to move: what makes two positions the same one for the
    // repetition rule as the engine counts it.
    std::string key() const;

    // Half-moves since the last capture or pawn move.
    int halfmoveClock() const { return halfmoves_; }
    // Whether a capture or a pawn move would take the last move back.
    bool lastMoveIrreversible() const { return halfmoves_ == 0; }

    // No series of moves can mate: bare kings, one minor piece, or bishops on one colour.
    bool insufficientMaterial() const;

    // Every legal move, promotions with a lower-case letter.
    std::vector<std::string> legalMoves() const;
    bool inCheck() const;

    // The move in the referee's spelling: lower case, and a queen for a promotion that
    // names no piece. Empty when the text is no coordinate move.
    static std::string normalise(const std::string& text);

    // Plays a move known to be legal (one of legalMoves).
    void play(const std::string& move);

    // The diagram exactly as the engine's "display" writes it.
    std::string diagram() const;

    // The side to move's castle on the king or queen side in coordinate text, legal or not.
    std::string castleText(bool queenSide) const;

  private:
    bool own(int s, bool white) const;
    int kingSquare(bool white) const;
    bool attacked(int s, bool byWhite) const;
    std::vector<std::string> pseudoMoves() const;
    void addCastling(std::vector<std::string>& moves, int king) const;
    void apply(const std::string& m);
    void readChess960Rights(const std::string& castling);

    char board_[64] = {};
    bool chess960_ = false;
    int rookFrom_[4] = {7, 0, 63, 56};  // each right's rook square
    bool whiteToMove_ = true;
    bool rights_[4] = {};  // white king side, white queen side, black king side, black queen side
    int ep_ = -1;
    int halfmoves_ = 0;
};

// How the rules end a game on the board, if they do.
enum class RulesEnd { None, Checkmate, Stalemate, Repetition, FiftyMoves, Material };

// A game on the rules board: the position and every position met since the last capture or
// pawn move, for the repetition rule.
class RulesGame {
  public:
    bool setFen(const std::string& fen, bool chess960 = false);
    const RulesBoard& board() const { return board_; }
    // The legal move text names (a promotion without a letter is a queen; castling may be
    // written O-O or O-O-O), or empty.
    std::string legalMove(const std::string& text) const;
    // Plays a move legalMove returned.
    void play(const std::string& move);
    // How often the position now on the board has been met, this time included.
    int occurrences() const;
    // Mate and stalemate first (a mate on the hundredth half-move stands), then the third
    // occurrence, fifty moves of each side without a capture or a pawn move, and material
    // that cannot mate.
    RulesEnd end() const;
    // Whether a draw claimed now holds on the board: one of the draws of end().
    bool drawClaimHolds() const;

  private:
    RulesBoard board_;
    std::vector<std::string> seen_;
};

// ---------------------------------------------------------------------------
// Engine processes: a child process with pipes on its standard input and output; lines are
// sent to it and read back with a timeout, and its exit is collected. Starting one makes
// the process ignore SIGPIPE, so that an engine that dies cannot end the caller through a
// write into its closed pipe; a failed write is reported instead.

class EngineProcess {
  public:
    EngineProcess() = default;
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;
    ~EngineProcess();

    // Starts argv[0] (a path, or a name looked up in PATH) with the given arguments. With
    // quiet the engine's standard error goes to /dev/null.
    bool start(const std::vector<std::string>& argv, bool quiet = false);

    // Writes text to the engine's standard input; false when the engine no longer reads.
    bool send(const std::string& text);

    // Next line of output, without its line end. False at end of output or when nothing
    // complete arrives within timeoutMs.
    bool readLine(std::string& line, int timeoutMs);

    // The next line that starts with prefix, after the prompt "> " that the first output
    // may follow; the lines before it are skipped. Empty when none comes within timeoutMs.
    std::string waitFor(const std::string& prefix, int timeoutMs);

    // Closes the engine's standard input: the engine sees the end of its input.
    void closeInput();

    // Reads the rest of the output and waits for the exit. Returns the exit status, or -1
    // when the engine was killed by a signal or had to be killed after timeoutMs.
    int finish(int timeoutMs);
    // After finish: "exit status N", "killed by signal N (name)", or "killed after the
    // timeout" when the engine did not end by itself.
    std::string exitText() const;

    // The engine's process id (-1 before start): what /proc tells about it.
    pid_t pid() const { return pid_; }
    // Whether the engine's output has ended (it exited or closed its standard output).
    bool ended() const { return ended_; }
    // Everything the engine wrote so far, lines already read included.
    const std::string& transcript() const { return transcript_; }
    // Output not yet taken by readLine (after finish: the closing output).
    const std::string& pending() const { return pending_; }

  private:
    bool fill(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool ended_ = false;
    bool killed_ = false;
    int status_ = -1;
    int rawStatus_ = 0;
    std::string pending_;
    std::string transcript_;
};

// ---------------------------------------------------------------------------
// Match statistics: pure functions of the results, from the first engine's point of view.

// Wins, draws and losses of single games.
struct GameCounts {
    int64_t wins = 0, draws = 0, losses = 0;
};
// Game pairs (one opening, colours reversed) by their points: 0, 0.5, 1, 1.5, 2.
struct PairCounts {
    int64_t counts[5] = {};
};

// The expected score of an Elo difference on the logistic curve, and back (infinite for a
// score of 0 or 1).
double scoreOfElo(double elo);
double eloOfScore(double score);

struct EloEstimate {
    double score;  // points per game
    double elo;    // of the score
    double low;    // the 95 % interval, from the games' variance
    double high;
    double drawRatio;
};
// The Elo difference of the results with its 95 % interval, from the mean and variance of
// the score per game (the trinomial model). All zero for no games.
EloEstimate eloEstimate(const GameCounts& games);

// The generalised SPRT over game pairs (the pentanomial model) in its normal
// approximation: with N pairs, m and v the mean and the variance of the pair score per
// game, and s0, s1 the expected scores of elo0 and elo1,
//     LLR = (s1 - s0) * (2 m - s0 - s1) / (2 v) * N;
// while every pair has scored alike (v is 0) the exact likelihood ratio, 0 for no pairs.
double sprtLlr(const PairCounts& pairs, double elo0, double elo1);

struct SprtBounds {
    double lower;  // ln(beta / (1 - alpha)): at or below it H0 (elo0) is accepted
    double upper;  // ln((1 - beta) / alpha): at or above it H1 (elo1) is accepted
};
SprtBounds sprtBounds(double alpha, double beta);

// ---------------------------------------------------------------------------
// Network files

// How a random network's king buckets lie on the board (square s = a1 0 ... h8 63, K
// buckets): blocks s * K / 64 (runs of whole ranks for K up to 8), files by columns the
// same way, scatter s % K (next squares of a rank in other buckets, so that nearly every
// king move changes bucket).
enum : int { BUCKET_MAP_BLOCKS = 0, BUCKET_MAP_FILES = 1, BUCKET_MAP_SCATTER = 2 };
constexpr const char* bucketMapNames[] = {"blocks", "files", "scatter"};
// The bucket of each square in the layout for K buckets, with NETWORK_MIRROR_BIT on files e-h
// when mirrored.
void fillBucketMap(int layout, int buckets, bool mirrored, uint8_t map[64]);

// How a random network is drawn: its header fields and the range of its weights (uniform in
// [-range, range]; the feature biases in [0, featureRange]). Any hidden size is written, a
// size the engine refuses too; the default ranges keep scores within a few hundred
// centipawns. One king bucket writes version 1, more version 2 with the layout's map.
struct RandomNetworkShape {
    int hidden = 256;
    int activation = 1;  // 0 CReLU, 1 SCReLU
    uint64_t seed = 1;
    int featureRange = 16;
    int outputRange = 8;
    int kingBuckets = 1;
    int bucketMap = BUCKET_MAP_BLOCKS;
    bool mirrored = false;  // with more than one bucket
};
// The bytes of a .knet file (see eval/network.h) of random weights, the same for the same
// shape.
std::vector<uint8_t> randomNetworkFile(const RandomNetworkShape& shape);
