#include "model_counts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>

#include "ply_header.h"

namespace {

// Enough of a file's start to know a PLY, OFF or ASE model by.
constexpr std::size_t startBytes = 64;

bool plyFits(std::ifstream& in, std::uint64_t fileBytes, std::string& error) {
    PlyHeader header;
    if (!header.read(in, error)) {
        return false;
    }
    const std::uint64_t bodyBytes = fileBytes - header.headerBytes();
    return header.fits(bodyBytes, error) && header.listsFit(in, bodyBytes, error);
}

// An OFF header: an optional keyword ([ST][C][N][4][n]OFF, the n meaning a
// dimension follows), then the counts of vertices and faces; each vertex is a
// line of at least three numbers, each face a line of at least its corner
// count. A header that does not parse is left to the reader to refuse.
bool offFits(std::ifstream& in, const std::string& start, const std::string& extension,
             std::uint64_t fileBytes, std::string& error) {
    // The first word, from the first bytes only: a binary model may have no
    // white space for megabytes.
    std::string keyword;
    std::istringstream(start) >> keyword;
    static const std::regex offKeyword("(ST)?C?N?4?(n?)OFF");
    std::smatch match;
    const bool named = std::regex_match(keyword, match, offKeyword);
    const bool dimensionGiven = named && match[2].length() > 0;
    if (!named && extension != "off") {
        return true;
    }
    // Without a keyword the first word is already the first count.
    in >> keyword;
    std::istringstream words(named ? std::string() : keyword);
    std::uint64_t dimensions = 3;
    std::uint64_t counts[2] = {0, 0};
    auto next = [&](std::uint64_t& value) {
        std::string word;
        if (!(words >> word)) {
            in >> word;
        }
        if (word.empty() || word.size() > 19 || word.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        value = std::stoull(word);
        return true;
    };
    if ((dimensionGiven && !next(dimensions)) || !next(counts[0]) || !next(counts[1])) {
        return true;
    }
    const std::uint64_t body = in.eof() ? 0 : fileBytes - static_cast<std::uint64_t>(in.tellg());
    for (std::uint64_t count : counts) {
        if (count > PlyHeader::maxCount) {
            error =
                "the OFF header promises " + std::to_string(count) + " records, more than a model can hold";
            return false;
        }
    }
    // A vertex is a line of `dimensions` numbers (an empty line for none;
    // more than 3 the reader refuses), a face a line of at least its count.
    // At most 2^32 records of at most 6 bytes: no overflow.
    const std::uint64_t vertexBytes = dimensions == 0 ? 1 : 2 * std::min<std::uint64_t>(dimensions, 3);
    const std::uint64_t need = vertexBytes * counts[0] + 2 * counts[1];
    if (need > body + 1) {
        error = "the OFF header's counts (" + std::to_string(counts[0]) + " vertices, " +
                std::to_string(counts[1]) + " faces) need at least " + std::to_string(need - 1) +
                " bytes, but the file has " + std::to_string(body) + " after them";
        return false;
    }
    return true;
}

// An ASE model: each count that it gives (*MESH_NUMVERTEX 8, *MESH_NUMFACES
// 12, *MATERIAL_COUNT 1, *NUMSUBMTLS 2 ...) counts records of a line each
// that follow it, at least a number and a line break.
bool aseFits(std::ifstream& in, const std::string& start, const std::string& extension,
             std::uint64_t fileBytes, std::string& error) {
    std::string word;
    std::istringstream(start) >> word;
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (word != "*3DSMAX_ASCIIEXPORT" && extension != "ase" && extension != "ask") {
        return true;
    }
    while (in >> word) {
        const bool counts =
            word[0] == '*' && (word.find("NUM") != std::string::npos ||
                               (word.size() > 6 && word.compare(word.size() - 6, 6, "_COUNT") == 0));
        std::string number;
        if (!counts || !(in >> number) || number.size() > 19 ||
            number.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::uint64_t count = std::stoull(number);
        const std::uint64_t left = in.eof() ? 0 : fileBytes - static_cast<std::uint64_t>(in.tellg());
        if (count > (left + 1) / 2) {
            error = "the ASE model's " + word + " promises " + number + " records, but the file has " +
                    std::to_string(left) + " bytes after it";
            return false;
        }
    }
    return true;
}

}  // namespace

bool countsFit(const std::string& fileName, const std::string& extension, std::string& error) {
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) {
        return true;
    }
    const std::uint64_t fileBytes = static_cast<std::uint64_t>(in.tellg());
    in.seekg(0);
    std::string start(startBytes, '\0');
    in.read(start.data(), startBytes);
    start.resize(static_cast<std::size_t>(in.gcount()));
    in.clear();
    in.seekg(0);
    if (start.rfind("ply\n", 0) == 0 || start.rfind("ply\r", 0) == 0) {
        return plyFits(in, fileBytes, error);
    }
    if (!offFits(in, start, extension, fileBytes, error)) {
        return false;
    }
    in.clear();
    in.seekg(0);
    return aseFits(in, start, extension, fileBytes, error);
}
