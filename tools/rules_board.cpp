// The referee's rules board and the game on it, written from the rules of chess and sharing
// no code with the engine: it judges every move an engine announces.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "tools/tools.h"

namespace {

// Keeps a chess position as 64 characters and generates, checks and plays moves written as text
// such as "e2e4". Squares run from a1 = 0 to h8 = 63, with capitals for White, small letters for
// Black and '.' for empty. Pseudo-legal moves are tried on a copy of the board and dropped if they
// leave the own king attacked. RulesGame adds the history of positions: setFen must succeed first,
// legalMove turns an engine's text into a listed move, play makes it, and end tells whether the
// game is over.
bool isWhite(char c) {
    return c >= 'A' && c <= 'Z';
}
bool isBlack(char c) {
    return c >= 'a' && c <= 'z';
}
char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
// The square written at index at of a move: "e4" gives 8 * 3 + 4 = 28. The text must already have
// the form normalise checks.
int square(const std::string& m, int at) {
    return 8 * (m[at + 1] - '1') + (m[at] - 'a');
}
std::string name(int s) {
    return std::string(1, static_cast<char>('a' + s % 8)) + static_cast<char>('1' + s / 8);
}

// The square one step from s in direction (file step, rank step), -1 off the board.
int step(int s, int df, int dr) {
    // File and rank are tested apart, since plain arithmetic on the square would wrap from the
    // h-file to the a-file of the next rank.
    const int f = s % 8 + df, r = s / 8 + dr;
    return f < 0 || f > 7 || r < 0 || r > 7 ? -1 : 8 * r + f;
}

const int knightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                               {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};

}  // namespace

// Returns false when the piece placement is malformed, and the board is then partly overwritten.
// The later fields are read leniently: a missing or unusable one gets a default.
bool RulesBoard::setFen(const std::string& fen, bool chess960) {
    chess960_ = chess960;
    std::fill(board_, board_ + 64, '.');
    int rank = 7, file = 0;
    size_t i = 0;
    for (; i < fen.size() && fen[i] != ' '; ++i) {
        const char c = fen[i];
        if (c == '/') {
            // Each rank must be filled exactly before the next begins; the last one is checked
            // after the loop.
            if (file != 8) return false;
            --rank;
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (std::strchr("PNBRQKpnbrqk", c) && file < 8 && rank >= 0) {
            board_[8 * rank + file++] = c;
        } else {
            return false;
        }
        if (file > 8) return false;
    }
    if (rank != 0 || file != 8) return false;
    // Any side field that does not begin with 'b' means White.
    whiteToMove_ = !(i + 1 < fen.size() && fen[i + 1] == 'b');
    std::string fields[3];
    // i stands on the blank after the placement, so this finds the blank after the side to move.
    // The three fields that follow are castling, en passant and the half-move clock.
    size_t at = fen.find(' ', i + 1);
    for (std::string& field : fields) {
        if (at == std::string::npos) break;
        const size_t begin = fen.find_first_not_of(' ', at);
        if (begin == std::string::npos) break;
        at = fen.find(' ', begin);
        field = fen.substr(begin, at == std::string::npos ? std::string::npos : at - begin);
    }
    // Without a castling field all four rights are assumed, and the tests below keep those whose
    // king and rook stand in place.
    const std::string& castling = fields[0].empty() ? std::string("KQkq") : fields[0];
    if (chess960) {
        readChess960Rights(castling);
    } else {
        // The order used for rights_ and rookFrom_ throughout: White king side, White queen side,
        // Black king side, Black queen side. Here these are h1, a1, h8 and a8.
        static const int corners[4] = {7, 0, 63, 56};
        std::copy(corners, corners + 4, rookFrom_);
        rights_[0] =
            board_[4] == 'K' && board_[7] == 'R' && castling.find('K') != std::string::npos;
        rights_[1] =
            board_[4] == 'K' && board_[0] == 'R' && castling.find('Q') != std::string::npos;
        rights_[2] =
            board_[60] == 'k' && board_[63] == 'r' && castling.find('k') != std::string::npos;
        rights_[3] =
            board_[60] == 'k' && board_[56] == 'r' && castling.find('q') != std::string::npos;
    }
    halfmoves_ = 0;
    // At most four digits, so stoi can neither overflow nor throw.
    if (!fields[2].empty() && fields[2].size() <= 4 &&
        fields[2].find_first_not_of("0123456789") == std::string::npos)
        halfmoves_ = std::stoi(fields[2]);
    ep_ = fields[1].size() == 2 && fields[1][0] >= 'a' && fields[1][0] <= 'h' &&
                  (fields[1][1] == '3' || fields[1][1] == '6')
              ? square(fields[1], 0)
              : -1;
    return true;
}

// Chess960 rights: K and Q (k, q) the outermost rook on that side of a king on its first
// rank, a file letter the rook on that file; the side of the king it stands on says which.
void RulesBoard::readChess960Rights(const std::string& castling) {
    std::fill(rights_, rights_ + 4, false);
    if (castling == "-") return;
    for (const char c : castling) {
        // The case of the letter gives the colour, and with it the rank to search: squares 0 to 7
        // for White, 56 to 63 for Black.
        const bool white = isWhite(c);
        const int rank = white ? 0 : 56;
        const char king = white ? 'K' : 'k', rook = white ? 'R' : 'r';
        int kingFile = -1;
        for (int f = 0; f < 8; ++f)
            if (board_[rank + f] == king) kingFile = f;
        if (kingFile < 0) continue;
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        int file = -1;
        if (letter == 'k') {
            // Searching inward from the edge finds the outermost rook first, and stopping at the
            // king keeps to its own side.
            for (int f = 7; f > kingFile && file < 0; --f)
                if (board_[rank + f] == rook) file = f;
        } else if (letter == 'q') {
            for (int f = 0; f < kingFile && file < 0; ++f)
                if (board_[rank + f] == rook) file = f;
        } else if (letter >= 'a' && letter <= 'h' && board_[rank + letter - 'a'] == rook) {
            file = letter - 'a';
        }
        if (file < 0 || file == kingFile) continue;
        // With the king on e1, a rook on b1 gives index 1 and one on g1 index 0; Black's are two
        // higher.
        const int right = (white ? 0 : 2) + (file < kingFile ? 1 : 0);
        // The first letter to claim a side wins, and a later one for the same side does not move
        // its rook.
        if (rights_[right]) continue;
        rights_[right] = true;
        rookFrom_[right] = rank + file;
    }
}

std::string RulesBoard::key() const {
    return std::string(board_, 64) + (whiteToMove_ ? 'w' : 'b');
}

// True for bare kings, for a single minor piece, and for bishops that all stand on one colour. A
// pawn, rook or queen ends the search at once.
bool RulesBoard::insufficientMaterial() const {
    int minors = 0, knights = 0, bishopColours = 0;
    for (int s = 0; s < 64; ++s) {
        const char type = upper(board_[s]);
        if (type == '.' || type == 'K') continue;
        if (type != 'N' && type != 'B') return false;
        ++minors;
        if (type == 'N') ++knights;
        // Bit 1 is set for a square with an odd sum of file and rank, bit 2 for an even one. The
        // value 3 thus means bishops on both colours; a1 has sum 0 and gives 2.
        if (type == 'B') bishopColours |= ((s >> 3) + (s & 7)) % 2 ? 1 : 2;
    }
    if (minors <= 1) return true;
    return knights == 0 && bishopColours != 3;
}

std::vector<std::string> RulesBoard::legalMoves() const {
    std::vector<std::string> moves;
    for (const std::string& m : pseudoMoves()) {
        RulesBoard next = *this;
        // apply leaves the side to move alone, so whiteToMove_ still names the mover and its king
        // is the one tested. This also catches pins and en-passant captures that open a line.
        next.apply(m);
        if (!next.attacked(next.kingSquare(whiteToMove_), !whiteToMove_)) moves.push_back(m);
    }
    return moves;
}

bool RulesBoard::inCheck() const {
    return attacked(kingSquare(whiteToMove_), !whiteToMove_);
}

// Lowercases a coordinate move and checks its form: two squares and perhaps a promotion letter.
// "E7E8Q" becomes "e7e8q", and anything else gives an empty string. Whether the move is legal is
// left to the caller.
std::string RulesBoard::normalise(const std::string& text) {
    if (text.size() < 4 || text.size() > 5) return "";
    std::string m;
    for (char c : text) m += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (m[0] < 'a' || m[0] > 'h' || m[2] < 'a' || m[2] > 'h') return "";
    if (m[1] < '1' || m[1] > '8' || m[3] < '1' || m[3] > '8') return "";
    if (m.size() == 5 && !std::strchr("qrbn", m[4])) return "";
    return m;
}

// Makes the move without checking it; the text must come from legalMoves.
void RulesBoard::play(const std::string& move) {
    apply(move);
    whiteToMove_ = !whiteToMove_;
}

std::string RulesBoard::diagram() const {
    std::string d = whiteToMove_ ? "White to move\n" : "Black to move\n";
    for (int rank = 7; rank >= 0; --rank) {
        d += static_cast<char>('1' + rank);
        d += ' ';
        for (int file = 0; file < 8; ++file) {
            d += board_[8 * rank + file];
            d += ' ';
        }
        d += '\n';
    }
    return d + "  a b c d e f g h\n";
}

// Gives a castle the same spelling as addCastling, so that legalMove can look it up in the list.
// In Chess960 that is the king's square followed by the rook's.
std::string RulesBoard::castleText(bool queenSide) const {
    const bool white = whiteToMove_;
    if (!chess960_) return queenSide ? (white ? "e1c1" : "e8c8") : (white ? "e1g1" : "e8g8");
    const int king = kingSquare(white);
    if (king < 0) return "";
    return name(king) + name(rookFrom_[(white ? 0 : 2) + (queenSide ? 1 : 0)]);
}

bool RulesBoard::own(int s, bool white) const {
    return white ? isWhite(board_[s]) : isBlack(board_[s]);
}

int RulesBoard::kingSquare(bool white) const {
    for (int s = 0; s < 64; ++s)
        if (board_[s] == (white ? 'K' : 'k')) return s;
    return -1;
}

// Whether a piece of the given colour attacks s (false for s = -1: no king, no check).
bool RulesBoard::attacked(int s, bool byWhite) const {
    if (s < 0) return false;
    auto is = [&](int t, char white) {
        // In ASCII a small letter lies 32 above its capital, so the caller names the piece in
        // capitals for both colours.
        return t >= 0 && board_[t] == (byWhite ? white : static_cast<char>(white + 32));
    };
    const int back = byWhite ? -1 : 1;  // pawns attack from behind s, seen from the mover
    if (is(step(s, -1, back), 'P') || is(step(s, 1, back), 'P')) return true;
    for (const auto& d : knightSteps)
        if (is(step(s, d[0], d[1]), 'N')) return true;
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            if (df == 0 && dr == 0) continue;
            // The king reaches one step only, so it is tested here and not along the ray.
            if (is(step(s, df, dr), 'K')) return true;
            const char slider = df == 0 || dr == 0 ? 'R' : 'B';
            // Walks to the first occupied square. A piece there that does not attack along this
            // line blocks all that lies behind it.
            for (int t = step(s, df, dr); t >= 0; t = step(t, df, dr)) {
                if (board_[t] == '.') continue;
                if (is(t, slider) || is(t, 'Q')) return true;
                break;
            }
        }
    return false;
}

// Moves by the way the pieces go, without regard to the own king's safety, which legalMoves tests
// afterwards.
std::vector<std::string> RulesBoard::pseudoMoves() const {
    std::vector<std::string> moves;
    const bool white = whiteToMove_;
    auto add = [&](int from, int to) { moves.push_back(name(from) + name(to)); };
    for (int s = 0; s < 64; ++s) {
        if (!own(s, white)) continue;
        const char type = upper(board_[s]);
        if (type == 'P') {
            const int dir = white ? 1 : -1, lastRank = white ? 7 : 0;
            auto addPawn = [&](int to) {
                if (to / 8 != lastRank) return add(s, to);
                // A pawn on the last rank must promote, so one step gives four moves, such as
                // "e7e8q" and "e7e8n".
                for (char piece : {'q', 'r', 'b', 'n'}) moves.push_back(name(s) + name(to) + piece);
            };
            const int one = step(s, 0, dir);
            if (one >= 0 && board_[one] == '.') {
                addPawn(one);
                const int two = step(one, 0, dir);
                // The rank test comes first: from any other rank two may be -1 and must not index
                // the board. The double step is tried only when the square in front is empty.
                if (s / 8 == (white ? 1 : 6) && board_[two] == '.') add(s, two);
            }
            for (int df : {-1, 1}) {
                const int to = step(s, df, dir);
                if (to < 0) continue;
                // The en-passant square is empty, so it has to be allowed beside the squares held
                // by the other side.
                if (own(to, !white) || to == ep_) addPawn(to);
            }
            continue;
        }
        if (type == 'N') {
            for (const auto& d : knightSteps) {
                const int to = step(s, d[0], d[1]);
                if (to >= 0 && !own(to, white)) add(s, to);
            }
            continue;
        }
        for (int df = -1; df <= 1; ++df)
            for (int dr = -1; dr <= 1; ++dr) {
                if (df == 0 && dr == 0) continue;
                const bool straight = df == 0 || dr == 0;
                if ((type == 'R' && !straight) || (type == 'B' && straight)) continue;
                for (int to = step(s, df, dr); to >= 0; to = step(to, df, dr)) {
                    if (own(to, white)) break;
                    add(s, to);
                    // A capture ends the ray, and a king stops after its first step; the other
                    // three types slide on.
                    if (board_[to] != '.' || type == 'K') break;
                }
            }
        if (type == 'K') addCastling(moves, s);
    }
    return moves;
}

void RulesBoard::addCastling(std::vector<std::string>& moves, int king) const {
    const bool white = whiteToMove_;
    if (chess960_) {
        // The king and the rook go to the g- and f-files (c and d): every square they cross
        // or land on is empty but for the two of them, and no square from the king to its
        // target is attacked. The move is written as the king taking its rook.
        const int rank = white ? 0 : 56;
        if (king / 8 != rank / 8) return;
        for (int side = 0; side < 2; ++side) {
            const int right = (white ? 0 : 2) + side;
            const int rook = rookFrom_[right];
            if (!rights_[right] || board_[rook] != (white ? 'R' : 'r')) continue;
            const int kingTo = rank + (side ? 2 : 6), rookTo = rank + (side ? 3 : 5);
            bool free = true;
            for (int s = std::min({king, kingTo, rook, rookTo});
                 s <= std::max({king, kingTo, rook, rookTo}); ++s) {
                const bool crossed = (s >= std::min(king, kingTo) && s <= std::max(king, kingTo)) ||
                                     (s >= std::min(rook, rookTo) && s <= std::max(rook, rookTo));
                if (crossed && s != king && s != rook && board_[s] != '.') free = false;
            }
            // The range includes the king's own square, so there is no castling out of check. The
            // rook still stands where it was: with king c1, rook b1 and an enemy rook on a1, c1
            // looks unattacked here, and legalMoves finds the check once the rook has gone to d1.
            for (int s = std::min(king, kingTo); free && s <= std::max(king, kingTo); ++s)
                if (attacked(s, !white)) free = false;
            if (free) moves.push_back(name(king) + name(rook));
        }
        return;
    }
    const int home = white ? 4 : 60;
    if (king != home || attacked(home, !white)) return;
    const bool* rights = rights_ + (white ? 0 : 2);
    if (rights[0] && board_[home + 1] == '.' && board_[home + 2] == '.' &&
        !attacked(home + 1, !white) && !attacked(home + 2, !white))
        moves.push_back(name(home) + name(home + 2));
    // Three squares must be empty for the rook to pass, but the king crosses only two, so an
    // attack on b1 or b8 does not matter.
    if (rights[1] && board_[home - 1] == '.' && board_[home - 2] == '.' &&
        board_[home - 3] == '.' && !attacked(home - 1, !white) && !attacked(home - 2, !white))
        moves.push_back(name(home) + name(home - 2));
}

// Moves the pieces of m (castling rook, en-passant victim, promotion included) and updates
// rights and the en-passant square; the side to move stays.
void RulesBoard::apply(const std::string& m) {
    const int from = square(m, 0), to = square(m, 2);
    const char piece = board_[from];
    const char type = upper(piece);
    if (chess960_ && type == 'K' && board_[to] == (isWhite(piece) ? 'R' : 'r')) {
        // A Chess960 castle: the king takes its own rook.
        const int rank = from / 8 * 8;
        const bool queenSide = to < from;
        // Both squares are cleared before either piece is set down, since they may swap: king f1
        // and rook g1 end as king g1 and rook f1.
        board_[from] = board_[to] = '.';
        board_[rank + (queenSide ? 2 : 6)] = piece;
        board_[rank + (queenSide ? 3 : 5)] = isWhite(piece) ? 'R' : 'r';
        ++halfmoves_;
        ep_ = -1;
        const int first = isWhite(piece) ? 0 : 2;
        rights_[first] = rights_[first + 1] = false;
        return;
    }
    // Has to read the target square before the piece lands on it. Pawn moves and captures restart
    // the clock.
    halfmoves_ = type == 'P' || board_[to] != '.' ? 0 : halfmoves_ + 1;
    // The victim stands behind the target: a white pawn taking on e6 (44) removes the pawn on e5
    // (36). This needs the old ep_, which is replaced further down.
    if (type == 'P' && to == ep_ && board_[to] == '.') board_[to + (isWhite(piece) ? -8 : 8)] = '.';
    // A king step changes the square by 1, 7, 8 or 9, so a difference of 2 can only be a castle.
    // For e1g1 the rook goes from 7 to 5, for e1c1 from 0 to 3.
    if (type == 'K' && (to - from == 2 || from - to == 2)) {
        const int rookFrom = to > from ? from + 3 : from - 4, rookTo = (from + to) / 2;
        board_[rookTo] = board_[rookFrom];
        board_[rookFrom] = '.';
    }
    board_[to] = piece;
    board_[from] = '.';
    if (m.size() == 5) board_[to] = isWhite(piece) ? upper(m[4]) : m[4];
    // Set after every double step, whether or not an enemy pawn could take: e2e4 goes from 12 to
    // 28 and leaves 20, e3. Any other move clears it.
    ep_ = type == 'P' && (to - from == 16 || from - to == 16) ? (from + to) / 2 : -1;
    for (int r = 0; r < 4; ++r) {
        const bool king = chess960_ ? piece == (r < 2 ? 'K' : 'k') : from == (r < 2 ? 4 : 60);
        // A right goes when its rook moves, when that rook is captured on its square, or when the
        // king moves.
        if (from == rookFrom_[r] || to == rookFrom_[r] || king) rights_[r] = false;
    }
}

// ---------------------------------------------------------------------------
// The game

bool RulesGame::setFen(const std::string& fen, bool chess960) {
    // The history is cleared even if the FEN is then refused, so a failed call leaves no positions
    // in it.
    seen_.clear();
    if (!board_.setFen(fen, chess960)) return false;
    seen_.push_back(board_.key());
    return true;
}

// Turns an engine's text into the spelling used by legalMoves, or returns an empty string if it
// matches no legal move. The result is what play expects.
std::string RulesGame::legalMove(const std::string& text) const {
    // Some xboard engines (Phalanx) write castling as O-O or O-O-O, as xboard accepts.
    std::string castle = text;
    while (!castle.empty() && (castle.back() == '+' || castle.back() == '#')) castle.pop_back();
    // Lets castling written with zeros, "0-0", match as well. Only the copy is changed; other
    // moves are read from the original text.
    std::replace(castle.begin(), castle.end(), '0', 'O');
    const std::string move = castle == "O-O"     ? board_.castleText(false)
                             : castle == "O-O-O" ? board_.castleText(true)
                                                 : RulesBoard::normalise(text);
    if (move.empty()) return "";
    const std::vector<std::string> legal = board_.legalMoves();
    if (std::find(legal.begin(), legal.end(), move) != legal.end()) return move;
    // A promotion sent without its piece is taken as a queen: "e7e8" becomes "e7e8q" if that is
    // legal.
    if (move.size() == 4 && std::find(legal.begin(), legal.end(), move + "q") != legal.end())
        return move + "q";
    return "";
}

void RulesGame::play(const std::string& move) {
    board_.play(move);
    // Positions from before an irreversible move cannot come back, so they are dropped. The new
    // position is added after that, and so always counts itself once.
    if (board_.lastMoveIrreversible()) seen_.clear();
    seen_.push_back(board_.key());
}

int RulesGame::occurrences() const {
    return static_cast<int>(std::count(seen_.begin(), seen_.end(), board_.key()));
}

// The order matters: a mate given on the hundredth half-move is a checkmate and not a draw.
RulesEnd RulesGame::end() const {
    if (board_.legalMoves().empty())
        return board_.inCheck() ? RulesEnd::Checkmate : RulesEnd::Stalemate;
    if (occurrences() >= 3) return RulesEnd::Repetition;
    // The clock counts half-moves, so 100 of them are fifty moves by each side.
    if (board_.halfmoveClock() >= 100) return RulesEnd::FiftyMoves;
    if (board_.insufficientMaterial()) return RulesEnd::Material;
    return RulesEnd::None;
}

// A claim fails while the game is still open, and also when the side to move has been mated.
bool RulesGame::drawClaimHolds() const {
    const RulesEnd e = end();
    return e == RulesEnd::Repetition || e == RulesEnd::FiftyMoves || e == RulesEnd::Material ||
           e == RulesEnd::Stalemate;
}
