#include "ply_header.h"

#include <algorithm>
#include <utility>

namespace {

// The scalar types of PLY, by both their old and their sized names.
unsigned sizeOfType(const std::string& type) {
    static const std::pair<const char*, unsigned> types[] = {
        {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},   {"short", 2}, {"ushort", 2},
        {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},    {"int32", 4}, {"uint32", 4},
        {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8},
    };
    for (const auto& [name, size] : types) {
        if (type == name) {
            return size;
        }
    }
    return 0;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string::npos) {
            return words;
        }
        const std::size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
}

// A count of decimal digits alone; false for anything else. A count above
// `most` is given as most + 1, however long.
bool countOf(const std::string& word, std::uint64_t most, std::uint64_t& count) {
    if (word.empty()) {
        return false;
    }
    count = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        count = std::min(count * 10 + static_cast<std::uint64_t>(c - '0'), most + 1);
    }
    return true;
}

}  // namespace

bool PlyHeader::read(std::istream& in, std::string& error) {
    *this = PlyHeader();
    std::string line;
    std::size_t lineNumber = 0;
    for (std::size_t bytes = 0; bytes < maxHeaderBytes;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            error = "the PLY header has no end_header line";
            return false;
        }
        ++bytes;
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::vector<std::string> words = wordsOf(line);
        line.clear();
        if (lineNumber == 1) {
            if (words != std::vector<std::string>{"ply"}) {
                error = "not a PLY model: its first line is not \"ply\"";
                return false;
            }
            continue;
        }
        if (words.size() == 1 && words[0] == "end_header") {
            if (!formatGiven_) {
                error = "the PLY header names no format";
                return false;
            }
            headerBytes_ = bytes;
            return true;
        }
        if (!readLine(words, error)) {
            error = "line " + std::to_string(lineNumber) + " of the PLY header: " + error;
            return false;
        }
    }
    error =
        "the PLY header runs past " + std::to_string(maxHeaderBytes) + " bytes without an end_header line";
    return false;
}

bool PlyHeader::readLine(const std::vector<std::string>& words, std::string& error) {
    if (words.empty() || words[0] == "comment" || words[0] == "obj_info") {
        return true;
    }
    if (words[0] == "format") {
        static const std::pair<const char*, Format> formats[] = {
            {"ascii", Format::ascii},
            {"binary_little_endian", Format::binaryLittleEndian},
            {"binary_big_endian", Format::binaryBigEndian},
        };
        if (formatGiven_ || !elements_.empty() || words.size() != 3) {
            error = "a format line other than one \"format TYPE VERSION\" before the elements";
            return false;
        }
        for (const auto& [name, format] : formats) {
            if (words[1] == name) {
                format_ = format;
                formatGiven_ = true;
                return true;
            }
        }
        error = "unknown format " + words[1] + " (ascii, binary_little_endian or binary_big_endian)";
        return false;
    }
    if (words[0] == "element") {
        Element element;
        if (words.size() != 3 || !countOf(words[2], maxCount, element.count)) {
            error = "an element other than \"element NAME COUNT\" with a whole number for its count";
            return false;
        }
        if (element.count > maxCount) {
            error = "element " + words[1] + " promises " + words[2] +
                    " records, more than a model can hold (" + std::to_string(maxCount) + ")";
            return false;
        }
        element.name = words[1];
        elements_.push_back(std::move(element));
        return true;
    }
    if (words[0] == "property") {
        if (elements_.empty()) {
            error = "a property before any element";
            return false;
        }
        Property property;
        const bool list = words.size() == 5 && words[1] == "list";
        if (list) {
            property.list = true;
            property.size = sizeOfType(words[2]);
            property.itemSize = sizeOfType(words[3]);
        } else if (words.size() == 3) {
            property.size = sizeOfType(words[1]);
        }
        property.name = words.back();
        if (property.size == 0 || (list && property.itemSize == 0)) {
            error =
                "a property other than \"property TYPE NAME\" or \"property list TYPE TYPE NAME\" with "
                "a known type";
            return false;
        }
        elements_.back().properties.push_back(std::move(property));
        return true;
    }
    error = "unknown keyword " + words[0];
    return false;
}

bool PlyHeader::fits(std::uint64_t bodyBytes, std::string& error) const {
    const bool ascii = format_ == Format::ascii;
    // In ASCII the last number of the file needs no separator after it.
    const std::uint64_t room = ascii ? bodyBytes + 1 : bodyBytes;
    // Each term is at most maxCount times a record of at most
    // maxHeaderBytes * 8 bytes, and the sum stops once it passes `room`:
    // no overflow.
    std::uint64_t need = 0;
    for (const Element& element : elements_) {
        if (element.count == 0) {
            continue;
        }
        if (element.properties.empty()) {
            error = "the PLY header promises " + std::to_string(element.count) + " " + element.name +
                    " records of no properties";
            return false;
        }
        std::uint64_t record = 0;
        for (const Property& property : element.properties) {
            record += ascii ? 2 : property.size;
        }
        need += element.count * record;
        if (need > room) {
            error = "the PLY header promises " + std::to_string(element.count) + " " + element.name +
                    " records, at least " + std::to_string(ascii ? need - 1 : need) +
                    " bytes with the elements before them, but the file has " + std::to_string(bodyBytes) +
                    " after its header";
            return false;
        }
    }
    return true;
}
