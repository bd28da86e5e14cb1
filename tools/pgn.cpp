// The games of a PGN file, for the match tool's openings and the tuner's positions.
#include <cctype>

#include "tools/tools.h"

namespace {

// Splits the lines of a PGN file into games and sets a board to the start of one. readPgnGames
// walks the lines once: tag lines fill the current game, movetext adds its moves as written, and a
// result token or the next tag line closes it. The moves are not checked against the rules here.
// setupPgnStart then takes the game's FEN tag, or the usual start position when there is none.
bool isResultToken(const std::string& token) {
    return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

// A tag line [Name "value"]: the name up to the first blank, the value between the first and
// the last quote. False for a line without them.
bool readTag(const std::string& line, std::string& name, std::string& value) {
    const size_t blank = line.find(' ');
    const size_t open = line.find('"'), close = line.rfind('"');
    // A line with a single quote has open equal to close and is refused, while an empty value
    // between two quotes passes.
    if (blank == std::string::npos || open == std::string::npos || close <= open) return false;
    name = line.substr(1, blank - 1);
    value = line.substr(open + 1, close - open - 1);
    return true;
}

}  // namespace

std::vector<PgnGame> readPgnGames(const std::vector<std::string>& lines) {
    std::vector<PgnGame> games;
    PgnGame game;
    bool inMoves = false;  // the game's movetext has begun
    bool comment = false;  // inside { }
    int depth = 0;         // of variations
    // Keeps the game only if its movetext has begun, then starts a fresh one, so tags with nothing
    // after them leave no game behind.
    auto close = [&]() {
        if (inMoves) games.push_back(game);
        game = PgnGame();
        inMoves = false;
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& raw = lines[n];
        const int lineNumber = static_cast<int>(n + 1);
        // Comments and variations run on across lines, so a '[' at the start of a line within one
        // is text and not a tag.
        if (!comment && depth == 0 && !raw.empty() && raw[0] == '[') {
            if (inMoves) close();
            std::string name, value;
            if (readTag(raw, name, value)) {
                if (name == "FEN") {
                    game.fen = value;
                    game.fenLine = lineNumber;
                } else if (name == "Result") {
                    game.result = value;
                }
            }
            continue;
        }
        if (!comment && depth == 0 && !raw.empty() && raw[0] == '%') continue;
        size_t i = 0;
        while (i < raw.size()) {
            const char c = raw[i];
            if (comment) {
                if (c == '}') comment = false;
                ++i;
                continue;
            }
            if (c == ';') break;
            if (c == '{' || c == '(' || c == ')' || c == ' ' || c == '\t') {
                if (c == '{') comment = true;
                if (c == '(') ++depth;
                if (c == ')' && depth > 0) --depth;
                ++i;
                continue;
            }
            size_t end = raw.find_first_of(" \t{}();", i);
            if (end == std::string::npos) end = raw.size();
            std::string token = raw.substr(i, end - i);
            i = end;
            if (depth > 0 || token[0] == '$') continue;
            if (isResultToken(token)) {
                // A result counts as movetext, so a game without moves is still kept. The token
                // itself is not stored: game.result comes from the tag alone.
                inMoves = true;
                close();
                continue;
            }
            // Move numbers: "12." or "12..." possibly glued to the move ("12.e4").
            size_t digits = 0;
            while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
                ++digits;
            if (digits > 0 && digits < token.size() && token[digits] == '.') {
                while (digits < token.size() && token[digits] == '.') ++digits;
                token = token.substr(digits);
                if (token.empty()) continue;
            } else if (digits == token.size()) {
                // A bare number is a move number without its dot. "0-0" is not caught, since its
                // digits end at the '-'.
                continue;
            }
            inMoves = true;
            game.moves.push_back({token, lineNumber});
        }
    }
    // The last game may end with the input and have no result token.
    close();
    return games;
}

bool setupPgnStart(Position& board, const PgnGame& game, std::string& error, bool chess960) {
    if (game.fen.empty()) {
        setupStartPosition(board);
        board.chess960 = chess960;
        return true;
    }
    if (setupPosition(board, game.fen, error, chess960)) return true;
    // The message gets the tag's line in front, so that a bad opening can be found in its file.
    error = "line " + std::to_string(game.fenLine) + ": FEN tag \"" + game.fen + "\": " + error;
    return false;
}
