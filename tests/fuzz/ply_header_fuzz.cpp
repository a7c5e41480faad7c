// Feeds arbitrary bytes to the importer's PLY check, as it reads a model
// before Assimp does: the header, then the smallest records, then the lists
// of the body. Whatever it is given, it ends, and every refusal is one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "ply_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    PlyHeader header;
    std::string error;
    if (header.read(in, error)) {
        if (header.headerBytes() > size) {
            std::abort();
        }
        for (const PlyHeader::Element& element : header.elements()) {
            if (element.count > PlyHeader::maxCount) {
                std::abort();
            }
        }
        const std::uint64_t bodyBytes = size - header.headerBytes();
        if (header.fits(bodyBytes, error) && header.listsFit(in, bodyBytes, error)) {
            return 0;
        }
    }
    if (error.empty() || error.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}
