/*
 * Reads the header of a PLY file and judges whether the file is long enough for what it promises.
 * `read` has to come first: it fills the format and the list of elements that the other checks
 * work from. `fits` is arithmetic on the header alone, while `listsFit` walks the body, by bytes
 * in a binary file and by lines in an ASCII one, to test the count in front of each list. The
 * limits that `read` puts on counts and header length keep the sums of the later checks within 64
 * bits.
 */
#include "ply_header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <utility>

namespace {

struct Type {
    unsigned size;
    PlyHeader::Kind kind;
};

// The scalar types of PLY, by both their old and their sized names; size 0
// for no type.
Type typeOf(const std::string& name) {
    using Kind = PlyHeader::Kind;
    static const std::pair<const char*, Type> types[] = {
        {"char", {1, Kind::signedInteger}},  {"uchar", {1, Kind::unsignedInteger}},
        {"int8", {1, Kind::signedInteger}},  {"uint8", {1, Kind::unsignedInteger}},
        {"short", {2, Kind::signedInteger}}, {"ushort", {2, Kind::unsignedInteger}},
        {"int16", {2, Kind::signedInteger}}, {"uint16", {2, Kind::unsignedInteger}},
        {"int", {4, Kind::signedInteger}},   {"uint", {4, Kind::unsignedInteger}},
        {"int32", {4, Kind::signedInteger}}, {"uint32", {4, Kind::unsignedInteger}},
        {"float", {4, Kind::real}},          {"float32", {4, Kind::real}},
        {"double", {8, Kind::real}},         {"float64", {8, Kind::real}},
    };
    for (const auto& [typeName, type] : types) {
        if (name == typeName) {
            return type;
        }
    }
    // readLine takes the size 0 as an unknown type and refuses the property.
    return {0, Kind::unsignedInteger};
}

// Runs of blanks separate words once, and a blank line gives no words.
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
        // After the last word `at` is npos, from which the next search finds nothing, so the loop
        // returns.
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
        // Clamped at each digit, so the product cannot overflow however long the word is. With
        // `most` 99, "1234" goes 1, 12, 100, 100. Later characters are still checked to be digits.
        count = std::min(count * 10 + static_cast<std::uint64_t>(c - '0'), most + 1);
    }
    return true;
}

// The carriage return is a blank too, so that a line ending in "\r\n" does not seem to have one
// more word.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A list's count as a person reads it: 4294967295, -1, 1e+300, nan.
std::string countText(double count) {
    std::ostringstream text;
    // The default precision of 6 would show 4294967295 as 4.29497e+09.
    text << std::setprecision(17) << count;
    return text.str();
}

}  // namespace

// Starts from an empty header, so an object can be used again; after false it may hold part of
// one. Taking one byte at a time leaves the stream exactly at the body, where listsFit needs it,
// and lets the byte limit cut off even a line that never ends.
bool PlyHeader::read(std::istream& in, std::string& error) {
    *this = PlyHeader();
    std::string line;
    std::size_t lineNumber = 0;
    for (std::size_t bytes = 0; bytes < maxHeaderBytes;) {
        const int c = in.get();
        // A line is looked at only once its '\n' has come, so an end_header without one at the end
        // of the file ends here as well.
        if (c == std::char_traits<char>::eof()) {
            error = "the PLY header has no end_header line";
            return false;
        }
        // Counts the bytes as they stand in the stream, '\r' and '\n' included, because
        // headerBytes_ is where the body starts: "ply\r\n" is five.
        ++bytes;
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        ++lineNumber;
        // wordsOf splits at spaces and tabs only, so a '\r' left here would stick to the last word
        // and "ply\r" would not match.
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
        // A missing format can only be known at the end, so it is checked here and not in
        // readLine.
        if (words.size() == 1 && words[0] == "end_header") {
            if (!formatGiven_) {
                error = "the PLY header names no format";
                return false;
            }
            headerBytes_ = bytes;
            return true;
        }
        if (!readLine(words, error)) {
            // readLine gives the bare reason; the line number, counting the "ply" line as 1, is
            // put in front here.
            error = "line " + std::to_string(lineNumber) + " of the PLY header: " + error;
            return false;
        }
    }
    error =
        "the PLY header runs past " + std::to_string(maxHeaderBytes) + " bytes without an end_header line";
    return false;
}

// Takes one line after the first. The state kept between calls sets the order: the format before
// any element, and each property after the element it belongs to.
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
        // countOf gives maxCount + 1 for anything larger, so this catches numbers of any length;
        // the message shows the digits as written.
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
        // With any other number of words the size stays 0, and the test below refuses the line.
        // "property list uchar int vertex_indices" gives size 1 for the count and itemSize 4.
        if (list || words.size() == 3) {
            const Type type = typeOf(words[list ? 2 : 1]);
            property.size = type.size;
            property.kind = type.kind;
            property.list = list;
            property.itemSize = list ? typeOf(words[3]).size : 0;
        }
        property.name = words.back();
        if (property.size == 0 || (list && property.itemSize == 0)) {
            error =
                "a property other than \"property TYPE NAME\" or \"property list TYPE TYPE NAME\" with "
                "a known type";
            return false;
        }
        // A property belongs to the element line most recently read.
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
        // An element without records takes no bytes, so it may also have no properties.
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
            // In ASCII the least a number can take is one digit and one separator. A list adds its
            // count alone here, since it may be empty.
            record += ascii ? 2 : property.size;
        }
        // The sum runs over the elements in file order, so one is refused for its own bytes
        // together with those before it. Three ASCII records of three numbers need 3 * 6 = 18,
        // which a body of 17 bytes just meets, as its room is 18.
        need += element.count * record;
        if (need > room) {
            // In ASCII the one taken off is the separator that the last number can do without,
            // matching the one added to `room`.
            error = "the PLY header promises " + std::to_string(element.count) + " " + element.name +
                    " records, at least " + std::to_string(ascii ? need - 1 : need) +
                    " bytes with the elements before them, but the file has " + std::to_string(bodyBytes) +
                    " after its header";
            return false;
        }
    }
    return true;
}

bool PlyHeader::listsFit(std::istream& in, std::uint64_t bodyBytes, std::string& error) const {
    return format_ == Format::ascii ? asciiListsFit(in, bodyBytes, error)
                                    : binaryListsFit(in, bodyBytes, error);
}

// Gives a double because a list's count may be of a real type; every integer of up to 32 bits is
// exact in it.
double PlyHeader::numberOf(const unsigned char* bytes, const Property& property) const {
    std::uint64_t bits = 0;
    for (unsigned i = 0; i < property.size; ++i) {
        // Bytes are taken from the most significant down, whatever the order of the machine. The
        // little-endian ushort 2C 01 is read as 01, then 2C: 300.
        const unsigned from = format_ == Format::binaryLittleEndian ? property.size - 1 - i : i;
        bits = bits << 8 | bytes[from];
    }
    if (property.kind == Kind::real) {
        if (property.size == sizeof(float)) {
            float value;
            // Narrowed to 32 bits before the copy, so that the float's own bits are copied on a
            // machine of either byte order.
            const std::uint32_t narrow = static_cast<std::uint32_t>(bits);
            std::memcpy(&value, &narrow, sizeof value);
            return value;
        }
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Integers here have 1, 2 or 4 bytes. A char of 0xFF is moved up by 56 bits and back down, and
    // becomes -1.
    const unsigned unused = 64 - 8 * property.size;
    if (property.kind == Kind::signedInteger) {
        // Moved up to the sign bit of 64 and back, the sign comes down with it.
        return static_cast<double>(static_cast<std::int64_t>(bits << unused) >> unused);
    }
    return static_cast<double>(bits);
}

// `left` is the part of the body not yet passed. Each step is compared with it before it is taken
// off, so it cannot wrap below zero.
bool PlyHeader::binaryListsFit(std::istream& in, std::uint64_t bodyBytes, std::string& error) const {
    std::uint64_t left = bodyBytes;
    auto endsInside = [&](const Element& element, std::uint64_t record) {
        error = "the PLY file ends inside " + element.name + " record " + std::to_string(record + 1) +
                " of " + std::to_string(element.count);
        return false;
    };
    for (const Element& element : elements_) {
        std::uint64_t recordBytes = 0;
        bool lists = false;
        for (const Property& property : element.properties) {
            recordBytes += property.size;
            lists = lists || property.list;
        }
        if (!lists) {
            // A count of at most 2^32 records of at most 2^23 bytes: no overflow.
            const std::uint64_t bytes = element.count * recordBytes;
            if (bytes > left) {
                // The whole records that fit are also the index of the broken one: with 30 bytes
                // left and records of 12, index 2, reported as record 3. The division is by more
                // than 0, since records of no bytes could not exceed `left`.
                return endsInside(element, left / recordBytes);
            }
            // Without lists all records have the same size, so the whole element is passed in one
            // step.
            in.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
            left -= bytes;
            continue;
        }
        for (std::uint64_t record = 0; record < element.count; ++record) {
            for (const Property& property : element.properties) {
                // Eight bytes hold the largest scalar type, a double.
                unsigned char bytes[8];
                // The read is checked as well as `left`, in case the stream gives fewer bytes than
                // bodyBytes says.
                if (property.size > left ||
                    !in.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(property.size))) {
                    return endsInside(element, record);
                }
                left -= property.size;
                if (!property.list) {
                    continue;
                }
                const double items = numberOf(bytes, property);
                // Written as a negated range so that NaN, which fails every comparison, is refused
                // too. Dividing `left` avoids a product that could overflow: 100 bytes left allow
                // 25 items of 4 bytes.
                if (!(items >= 0.0 && items <= static_cast<double>(left / property.itemSize))) {
                    error = element.name + " record " + std::to_string(record + 1) +
                            " of the PLY file: a list of " + countText(items) + " items where " +
                            std::to_string(left) + " bytes are left";
                    return false;
                }
                // The range test has to come before this cast, as a negative, NaN or huge double
                // has no defined conversion. A fraction is cut off: 2.5 counts as 2 items.
                const std::uint64_t itemBytes = static_cast<std::uint64_t>(items) * property.itemSize;
                in.ignore(static_cast<std::streamsize>(itemBytes));
                left -= itemBytes;
            }
        }
    }
    return true;
}

bool PlyHeader::asciiListsFit(std::istream& in, std::uint64_t bodyBytes, std::string& error) const {
    static const char* const blanks = " \t\r";
    std::uint64_t read = 0;
    std::string line;
    for (const Element& element : elements_) {
        for (std::uint64_t record = 0; record < element.count; ++record) {
            // The words are walked in place: a copy of each would double
            // the time of the walk.
            std::size_t at = std::string::npos;
            // `at` starts as npos, so each record begins by reading a new line, and the comparison
            // runs only with a valid position.
            while (at == std::string::npos || line.compare(at, 7, "comment") == 0) {
                // A body with too few lines is no failure here; it is left to the model reader.
                if (!std::getline(in, line)) {
                    return true;
                }
                // One more for the line break that getline drops. A last line without one takes
                // `read` one past bodyBytes, which is why `left` is held at 0 below.
                read += line.size() + 1;
                at = line.find_first_not_of(blanks);
            }
            // Moves `at` from the start of one word to the start of the next, or to npos after the
            // last word of the line.
            auto skipWord = [&] {
                const std::size_t size = line.size();
                while (at < size && !isBlank(line[at])) {
                    ++at;
                }
                while (at < size && isBlank(line[at])) {
                    ++at;
                }
                if (at == size) {
                    at = std::string::npos;
                }
            };
            for (const Property& property : element.properties) {
                if (at == std::string::npos) {
                    break;
                }
                if (!property.list) {
                    skipWord();
                    continue;
                }
                char* end = nullptr;
                const double items = std::strtod(line.c_str() + at, &end);
                // A word that is not wholly a number, such as "3x", ends the check of this record,
                // not of the file.
                if (*end != '\0' && !isBlank(*end)) {
                    break;
                }
                // Each item a byte and a separator, but the file's last.
                const std::uint64_t left = bodyBytes > read ? bodyBytes - read : 0;
                // A generous bound: it counts the whole current line, words before the list
                // included, and all that follows. For a last line "3 0 1 2" with nothing after it,
                // (0 + 7 + 2) / 2 = 4 allows the 3 items; "4000000000 0" is allowed 7 and refused.
                const std::uint64_t room = (left + line.size() + 2) / 2;
                if (!(items >= 0.0 && items <= static_cast<double>(room))) {
                    error = element.name + " record " + std::to_string(record + 1) +
                            " of the PLY file: a list of " + countText(items) + " items where " +
                            std::to_string(left) + " bytes are left after its line";
                    return false;
                }
                skipWord();
                // Stops at the end of the line, so the work is bounded by the words present and
                // not by the promised count.
                for (double item = 0; item < items && at != std::string::npos; ++item) {
                    skipWord();
                }
            }
        }
    }
    return true;
}
