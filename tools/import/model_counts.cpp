#include "model_counts.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>

#include "gltf_nesting.h"
#include "ply_header.h"

namespace {

// Enough of a file's start to know a PLY, OFF, ASE or DirectX model by.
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

// The words of a DirectX model in text: braces on their own, commas,
// semicolons and white space between words, comments (// or #) passed over.
class XWords {
public:
    explicit XWords(std::istream& in) : in_(in) {}

    // The next word; empty at the end of the file.
    std::string next() {
        std::string word;
        for (int c; (c = in_.get()) != std::char_traits<char>::eof();) {
            ++read_;
            const bool brace = c == '{' || c == '}';
            if (c == '#' || (c == '/' && in_.peek() == '/')) {
                while ((c = in_.get()) != std::char_traits<char>::eof() && c != '\n') {
                    ++read_;
                }
                ++read_;
            } else if (!brace &&
                       std::string_view(" \t\r\n,;").find(static_cast<char>(c)) == std::string_view::npos) {
                word.push_back(static_cast<char>(c));
                continue;
            }
            if (brace && word.empty()) {
                return std::string(1, static_cast<char>(c));
            }
            if (brace) {
                in_.unget();
                --read_;
            }
            if (!word.empty()) {
                return word;
            }
        }
        return word;
    }

    std::uint64_t read() const { return read_; }

private:
    std::istream& in_;
    std::uint64_t read_ = 0;
};

// A DirectX model in text (its header "xof 0302txt 0064"): a Mesh, and its
// MeshNormals, start with a count of vectors of three numbers, then a count
// of faces; MeshTextureCoords and MeshVertexColors start with a count, and
// MeshMaterialList with its counts of materials and of face indices. Each
// record takes at least a number and a separator. A block that does not
// parse so is left to the reader.
bool xFits(std::ifstream& in, const std::string& start, std::uint64_t fileBytes, std::string& error) {
    if (start.size() < 12 || start.compare(0, 4, "xof ") != 0 || start.compare(8, 4, "txt ") != 0) {
        return true;
    }
    XWords words(in);
    std::string before[3];  // the three words before this one, the nearest first
    bool failed = false;
    auto counted = [&](const std::string& block, const char* what, std::uint64_t& count) {
        const std::string word = words.next();
        if (word.empty() || word.size() > 19 || word.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        count = std::stoull(word);
        const std::uint64_t left = fileBytes > words.read() ? fileBytes - words.read() : 0;
        if (count > (left + 1) / 2) {
            error = "the DirectX model's " + block + " promises " + word + " " + what +
                    ", but the file has " + std::to_string(left) + " bytes after it";
            failed = true;
            return false;
        }
        return true;
    };
    auto isBlock = [](const std::string& word) {
        return word == "Mesh" || word == "MeshNormals" || word == "MeshTextureCoords" ||
               word == "MeshVertexColors" || word == "MeshMaterialList";
    };
    // Reads a block's counts, as far as they parse; false once one is refused.
    auto countsOf = [&](const std::string& block) {
        std::uint64_t first = 0, second = 0;
        if (block == "MeshTextureCoords" || block == "MeshVertexColors") {
            counted(block, "records", first);
        } else if (block == "MeshMaterialList") {
            if (counted(block, "materials", first)) {
                counted(block, "face indices", second);
            }
        } else if (counted(block, "vectors", first)) {
            for (std::uint64_t number = 0; number < 3 * first && !words.next().empty(); ++number) {
            }
            counted(block, "faces", second);
        }
        return !failed;
    };
    for (std::string word = words.next(); !word.empty(); word = words.next()) {
        if (word == "{") {
            // "Mesh {" or "Mesh name {", but not "template Mesh {".
            const std::string block = isBlock(before[0]) && before[1] != "template"   ? before[0]
                                      : isBlock(before[1]) && before[2] != "template" ? before[1]
                                                                                      : "";
            if (!block.empty() && !countsOf(block)) {
                return false;
            }
        }
        before[2] = std::move(before[1]);
        before[1] = std::move(before[0]);
        before[0] = std::move(word);
    }
    return true;
}

std::uint32_t littleEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// A binary glTF: a 12-byte header ("glTF", the version, the length of the
// whole), then chunks of a length, a type and that many bytes, the JSON
// first (in version 1, a 20-byte header whose last two words are the JSON's
// length and format). Each length is checked against the bytes that hold
// it: Assimp believes them and asks for gigabytes. Then the JSON's nesting.
bool glbFits(std::ifstream& in, std::uint64_t fileBytes, std::string& error) {
    unsigned char header[20] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const std::uint64_t got = static_cast<std::uint64_t>(in.gcount());
    if (got < 12) {
        error = "the GLB is cut short: " + std::to_string(fileBytes) + " bytes, less than its 12-byte header";
        return false;
    }
    const std::uint32_t version = littleEndian32(header + 4);
    const std::uint64_t length = littleEndian32(header + 8);
    if (length > fileBytes) {
        error = "the GLB is cut short: its header says " + std::to_string(length) + " bytes, the file has " +
                std::to_string(fileBytes);
        return false;
    }
    const std::uint64_t chunkStart = version == 1 ? 20 : 12;
    std::uint64_t jsonStart = 0, jsonBytes = 0;
    for (std::uint64_t at = chunkStart, chunk = 0; at < length; ++chunk) {
        if (length - at < 8) {
            error = "the GLB ends inside the header of its chunk " + std::to_string(chunk + 1);
            return false;
        }
        unsigned char words[8];
        in.clear();
        in.seekg(static_cast<std::streamoff>(version == 1 ? 12 : at));
        in.read(reinterpret_cast<char*>(words), sizeof words);
        if (in.gcount() != sizeof words) {
            return true;
        }
        const std::uint64_t bytes = littleEndian32(words);
        const std::uint64_t room = version == 1 ? length - 20 : length - at - 8;
        if (bytes > room) {
            error = std::string("the GLB's ") +
                    (chunk == 0 ? "JSON chunk" : "chunk " + std::to_string(chunk + 1)) + " claims " +
                    std::to_string(bytes) + " bytes, but " + std::to_string(room) + " follow its header";
            return false;
        }
        if (chunk == 0) {
            jsonStart = version == 1 ? 20 : at + 8;
            jsonBytes = bytes;
        }
        // Version 1 has one length, that of its JSON; the body follows it.
        if (version == 1) {
            break;
        }
        at += 8 + bytes;
    }
    std::string json(static_cast<std::size_t>(jsonBytes), '\0');
    in.clear();
    in.seekg(static_cast<std::streamoff>(jsonStart));
    in.read(json.data(), static_cast<std::streamsize>(jsonBytes));
    json.resize(static_cast<std::size_t>(in.gcount()));
    return gltfNestingFits(json, error);
}

bool gltfFits(std::ifstream& in, std::uint64_t fileBytes, std::string& error) {
    std::string json(static_cast<std::size_t>(fileBytes), '\0');
    in.read(json.data(), static_cast<std::streamsize>(fileBytes));
    json.resize(static_cast<std::size_t>(in.gcount()));
    return gltfNestingFits(json, error);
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
    if (start.rfind("glTF", 0) == 0) {
        return glbFits(in, fileBytes, error);
    }
    if (extension == "gltf") {
        return gltfFits(in, fileBytes, error);
    }
    if (!offFits(in, start, extension, fileBytes, error)) {
        return false;
    }
    in.clear();
    in.seekg(0);
    if (!aseFits(in, start, extension, fileBytes, error)) {
        return false;
    }
    in.clear();
    in.seekg(0);
    return xFits(in, start, fileBytes, error);
}
