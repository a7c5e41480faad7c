#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// The header of a PLY model, read on its own: a reader that believes the
// counts a header promises reads for ever, or asks for gigabytes, on a file
// of a few bytes. `fits` weighs those counts against the bytes the file holds.
class PlyHeader {
public:
    enum class Format { ascii, binaryLittleEndian, binaryBigEndian };

    enum class Kind { signedInteger, unsignedInteger, real };

    struct Property {
        std::string name;
        // The bytes of a scalar in a binary file, or of a list's count, and
        // what kind of number it is.
        unsigned size = 0;
        Kind kind = Kind::unsignedInteger;
        bool list = false;
        // The bytes of each of a list's items.
        unsigned itemSize = 0;
    };

    struct Element {
        std::string name;
        std::uint64_t count = 0;
        std::vector<Property> properties;
    };

    // Model readers keep an element's count in 32 bits; more is no model.
    static constexpr std::uint64_t maxCount = UINT32_MAX;
    // A header is a few hundred bytes; one that runs past this is no header.
    static constexpr std::size_t maxHeaderBytes = std::size_t{1} << 20;

    // Reads the header from the start of `in`, up to and with the line
    // "end_header". False with a one-line `error` for anything that is not a
    // whole header: no "ply" line, no format, an unknown type or keyword, a
    // count that is not a whole number or is above maxCount, a property
    // before any element, no end within maxHeaderBytes.
    bool read(std::istream& in, std::string& error);

    // Whether every element's records could fit in the `bodyBytes` that
    // follow the header, taking each record at its smallest: in a binary file
    // its scalars and its lists' counts with no items, in an ASCII file one
    // byte and one separator for each of those numbers. False with a one-line
    // `error` naming the first element that cannot, or one with records but
    // no properties (each of its records would be no bytes at all).
    bool fits(std::uint64_t bodyBytes, std::string& error) const;

    // Whether each list in the body holds no more items than the rest of
    // the file could: a reader believes a list's count as it does a
    // header's, and one of four billion asks for gigabytes. Reads the body
    // from `in`, which stands just after the header, record by record (in an
    // ASCII file a line each, lines of comments and blank lines passed over).
    // False with a one-line `error` naming the record, for a list of more
    // items than the bytes left could hold or of a negative count, and for a
    // binary body that ends inside a record; an ASCII record that does not
    // parse is left to the reader.
    bool listsFit(std::istream& in, std::uint64_t bodyBytes, std::string& error) const;

    Format format() const { return format_; }
    const std::vector<Element>& elements() const { return elements_; }
    // Where the body starts: the bytes of the header with its last line break.
    std::uint64_t headerBytes() const { return headerBytes_; }

private:
    bool readLine(const std::vector<std::string>& words, std::string& error);
    bool binaryListsFit(std::istream& in, std::uint64_t bodyBytes, std::string& error) const;
    bool asciiListsFit(std::istream& in, std::uint64_t bodyBytes, std::string& error) const;
    // A binary number of `property`'s count type, of this file's byte order.
    double numberOf(const unsigned char* bytes, const Property& property) const;

    Format format_ = Format::ascii;
    bool formatGiven_ = false;
    std::vector<Element> elements_;
    std::uint64_t headerBytes_ = 0;
};
