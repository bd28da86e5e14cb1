// The table files: the directories of a path list, the compression scheme their files were
// written in, and which directories can be handed to the library.
#pragma once

#include <string>
#include <vector>

// Gaviota writes a table in one of four compression schemes, named in the file's extension:
// kqk.gtb.cp1 .. kqk.gtb.cp4. The library reads one scheme at a time.
constexpr int TABLE_SCHEMES = 4;

struct TableDirectories {
    std::vector<std::string> directories;  // those whose files of the scheme are all sound
    int scheme;                            // 1 .. TABLE_SCHEMES; 0 when no table was found
    int files;                             // the scheme's files in those directories
    std::vector<std::string> problems;     // the directories left out, and why
};

// The directories of the path list (separated by ';' or ':'), each looked through once: the
// scheme is the one most files are written in (the library's default, cp4, on a tie), and a
// directory is kept when it holds files of that scheme and every one of them is sound.
TableDirectories findTableDirectories(const std::string& paths);
