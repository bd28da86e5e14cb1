// The table files: path lists, the directories' files and their schemes, and the check of a
// file's block index, so that no file the library would stumble on is handed to it.
#include "files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tablebases.h"

namespace {

// The head of a table file: 32 bytes the index does not need, then the offset of the first
// block (where the index ends), a word naming the compression, and from byte 40 the offset
// of every block, one 32-bit little-endian word each, the last being the file's length.
constexpr long INDEX_START = 40;
constexpr long FIRST_BLOCK_FIELD = 32;

uint32_t wordAt(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// The scheme a file name is written in ("kqk.gtb.cp4" -> 4), 0 for any other name.
int schemeOf(const char* name) {
    const size_t n = std::strlen(name);
    const char suffix[] = ".gtb.cp";
    const size_t s = sizeof suffix - 1;
    if (n < s + 2 || std::strncmp(name + n - s - 1, suffix, s) != 0) return 0;
    const char digit = name[n - 1];
    return digit >= '1' && digit <= '0' + TABLE_SCHEMES ? digit - '0' : 0;
}

std::vector<std::string> splitPaths(const std::string& paths) {
    std::vector<std::string> out;
    size_t begin = 0;
    while (begin <= paths.size()) {
        size_t end = paths.find_first_of(";:", begin);
        if (end == std::string::npos) end = paths.size();
        size_t a = begin, b = end;
        while (a < b && (paths[a] == ' ' || paths[a] == '\t')) ++a;
        while (b > a && (paths[b - 1] == ' ' || paths[b - 1] == '\t')) --b;
        if (b > a) out.push_back(paths.substr(a, b - a));
        begin = end + 1;
    }
    return out;
}

// The table files of one directory, by scheme; false with the reason in why when the
// directory cannot be read.
bool listTables(const std::string& directory, std::vector<std::string> (&names)[TABLE_SCHEMES + 1],
                std::string& why) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    while (const dirent* entry = readdir(dir)) {
        const int scheme = schemeOf(entry->d_name);
        if (scheme != 0) names[scheme].push_back(entry->d_name);
    }
    closedir(dir);
    return true;
}

}  // namespace

std::string tableFileFault(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::string("unreadable: ") + std::strerror(errno);
    std::string fault;
    struct stat status;
    const long size = fstat(fileno(file), &status) == 0 ? static_cast<long>(status.st_size) : -1;
    unsigned char head[INDEX_START];
    if (size == 0) {
        fault = "empty";
    } else if (size < INDEX_START + 8 || std::fread(head, 1, INDEX_START, file) != INDEX_START) {
        fault = "too short for a table";
    } else {
        const long firstBlock = wordAt(head + FIRST_BLOCK_FIELD);
        if (firstBlock < INDEX_START + 8 || firstBlock > size || (firstBlock - INDEX_START) % 4)
            fault = "no table: its head holds no block index";
        std::vector<unsigned char> index(fault.empty() ? firstBlock - INDEX_START : 0);
        if (fault.empty() && std::fread(index.data(), 1, index.size(), file) != index.size())
            fault = "unreadable";
        long previous = firstBlock;
        for (size_t i = 0; fault.empty() && i < index.size(); i += 4) {
            const long offset = wordAt(&index[i]);
            if (i == 0 ? offset != firstBlock : offset < previous)
                fault = "no table: its block index is out of order";
            previous = offset;
        }
        if (fault.empty() && previous != size)
            fault = previous > size ? "cut short: " + std::to_string(size) + " of " +
                                          std::to_string(previous) + " bytes"
                                    : "no table: " + std::to_string(size - previous) +
                                          " bytes after its last block";
    }
    std::fclose(file);
    return fault;
}

TableDirectories findTableDirectories(const std::string& paths) {
    struct Listing {
        std::string directory;
        bool readable;
        std::vector<std::string> names[TABLE_SCHEMES + 1];
    };
    TableDirectories found = {{}, 0, 0, {}};
    std::vector<Listing> listings;
    int count[TABLE_SCHEMES + 1] = {};
    for (const std::string& directory : splitPaths(paths)) {
        Listing& l = listings.emplace_back();
        l.directory = directory;
        std::string why;
        l.readable = listTables(directory, l.names, why);
        if (!l.readable) found.problems.push_back("cannot read " + directory + ": " + why);
        for (int s = 1; s <= TABLE_SCHEMES; ++s) count[s] += static_cast<int>(l.names[s].size());
    }
    for (int s = TABLE_SCHEMES; s >= 1; --s)
        if (count[s] > count[found.scheme]) found.scheme = s;
    const std::string inUse = ".gtb.cp" + std::to_string(found.scheme);
    for (const Listing& l : listings) {
        if (!l.readable) continue;
        if (found.scheme == 0 || l.names[found.scheme].empty()) {
            found.problems.push_back(found.scheme == 0
                                         ? "no Gaviota tables (*.gtb.cp1 to 4) in " + l.directory
                                         : "no tables of the scheme in use (*" + inUse + ") in " +
                                               l.directory);
            continue;
        }
        std::string broken;
        for (const std::string& name : l.names[found.scheme]) {
            const std::string fault = tableFileFault(l.directory + "/" + name);
            if (!fault.empty()) {
                broken = l.directory + "/" + name + " is " + fault;
                break;
            }
        }
        if (!broken.empty()) {
            found.problems.push_back(broken + "; the tables of " + l.directory + " are not used");
            continue;
        }
        found.directories.push_back(l.directory);
        found.files += static_cast<int>(l.names[found.scheme].size());
    }
    return found;
}
