#include "model_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <system_error>

#include "base/regular_file.h"

namespace {

namespace fs = std::filesystem;

// A file opened for reading, read through its descriptor.
class FileStream : public Assimp::IOStream {
public:
    FileStream(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    ~FileStream() override { ::close(descriptor_); }

    // Whole items only, as fread counts them.
    size_t Read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0 || count > SIZE_MAX / size) {
            return 0;
        }
        char* out = static_cast<char*>(buffer);
        const size_t wanted = size * count;
        size_t got = 0;
        while (got < wanted) {
            const ssize_t n = ::read(descriptor_, out + got, wanted - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        // A part of an item read at the end is given back, as fread leaves it read.
        return got / size;
    }

    size_t Write(const void*, size_t, size_t) override { return 0; }

    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        // Assimp passes a backward move from the current place or the end
        // as a size_t that wrapped: taken back to a signed offset.
        return ::lseek(descriptor_, static_cast<off_t>(offset), whence) < 0 ? aiReturn_FAILURE
                                                                            : aiReturn_SUCCESS;
    }

    size_t Tell() const override {
        const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
        return at < 0 ? 0 : static_cast<size_t>(at);
    }

    size_t FileSize() const override { return static_cast<size_t>(size_); }
    void Flush() override {}

private:
    int descriptor_;
    std::uint64_t size_;
};

// Calls `take(line, word, rest)` for each line of the file that has a word,
// with its first word (its first 16 bytes at most) and, where
// `wantsRest(word)`, the rest of the line (its first 4096 bytes); stops where
// `take` says false. Lines end as Assimp's OBJ and MTL readers end them, at
// a line feed, a carriage return, a NUL or a form feed; they are numbered by
// line feeds, as an editor shows them. Reads `descriptor` from its start,
// keeping its place.
template <typename WantsRest, typename Take>
void eachLine(int descriptor, WantsRest wantsRest, Take take) {
    constexpr std::size_t wordBytes = 16, restBytes = 4096;
    enum class At { lineStart, word, rest, restOfLine } at = At::lineStart;
    std::string word, rest;
    std::uint64_t line = 1;
    char block[1 << 16];
    off_t offset = 0;
    for (ssize_t got; (got = ::pread(descriptor, block, sizeof block, offset)) > 0; offset += got) {
        for (ssize_t i = 0; i < got; ++i) {
            const char c = block[i];
            const bool lineEnd = c == '\n' || c == '\r' || c == '\0' || c == '\f';
            const bool blank = c == ' ' || c == '\t';
            if (at == At::word && (lineEnd || blank || word.size() == wordBytes)) {
                if (wantsRest(word)) {
                    rest.clear();
                    at = At::rest;
                } else {
                    if (!take(line, word, std::string())) {
                        return;
                    }
                    at = At::restOfLine;
                }
            }
            if (at == At::rest && lineEnd) {
                if (!take(line, word, rest)) {
                    return;
                }
                at = At::restOfLine;
            }
            if (lineEnd) {
                line += c == '\n';
                at = At::lineStart;
            } else if (at == At::lineStart && !blank) {
                word.assign(1, c);
                at = At::word;
            } else if (at == At::word) {
                word.push_back(c);
            } else if (at == At::rest && rest.size() < restBytes) {
                rest.push_back(c);
            }
        }
    }
    if (at == At::word) {
        take(line, word, std::string());
    } else if (at == At::rest) {
        take(line, word, rest);
    }
}

bool begins(const std::string& text, const char* start) { return text.rfind(start, 0) == 0; }

// Why a material file cannot be given to Assimp, or nothing: a statement
// before its first "newmtl" (Assimp's MTL reader writes a texture map there,
// and more, into a material that is not there, and crashes; no exporter
// writes one). Comments and blank lines may come first.
std::string materialFileFault(int descriptor) {
    std::string fault;
    eachLine(
        descriptor, [](const std::string&) { return false; },
        [&](std::uint64_t line, const std::string& word, const std::string&) {
            if (begins(word, "newmtl")) {
                return false;
            }
            if (!begins(word, "#")) {
                fault = "line " + std::to_string(line) + ": \"" + word +
                        "\" before any newmtl, which Assimp's MTL reader cannot take";
                return false;
            }
            return true;
        });
    return fault;
}

// Whether `path` is `folder` or lies below it; both absolute and without "..".
bool within(const fs::path& path, const fs::path& folder) {
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

}  // namespace

ModelFileSystem::ModelFileSystem(const std::string& modelName) {
    std::error_code code;
    const fs::path absolute = fs::absolute(modelName, code);
    model_ = fs::canonical(absolute, code);
    // The model's own folder as it is named, not where a link to it leads:
    // that is the folder the model's names are taken in.
    folder_ = fs::weakly_canonical(absolute.parent_path(), code);
    std::string extension = absolute.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    obj_ = extension == ".obj";
}

ModelFileSystem::Check ModelFileSystem::check(const std::string& name, fs::path& path,
                                              std::string& reason) const {
    std::error_code code;
    const fs::path absolute = fs::absolute(name, code);
    path = fs::canonical(absolute, code);
    // Nothing is read from a name that leads nowhere, wherever it points.
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory) {
        return Check::missing;
    }
    if (code) {
        reason = code.message();
        return Check::refused;
    }
    if (path != model_ && !within(path, folder_)) {
        reason = "outside the model's folder, not read";
        return Check::refused;
    }
    return Check::regular;
}

std::string ModelFileSystem::namesItself(int descriptor) const {
    std::string fault;
    eachLine(
        descriptor, [](const std::string& word) { return begins(word, "mtllib"); },
        [&](std::uint64_t line, const std::string& word, const std::string& rest) {
            if (!begins(word, "mtllib")) {
                return true;
            }
            std::istringstream names(rest);
            for (std::string name; names >> name;) {
                std::error_code code;
                if (fs::equivalent(folder_ / name, model_, code)) {
                    fault = "line " + std::to_string(line) + ": names the model itself as its material file";
                    return false;
                }
            }
            return true;
        });
    return fault;
}

void ModelFileSystem::refuse(const std::string& name, const std::string& reason) const {
    if (refusal_.empty()) {
        refusal_ = name + ": " + reason;
    }
}

void ModelFileSystem::noteMissing(const std::string& name) const {
    // Assimp may ask for one file by several names ("a.mtl", "./a.mtl").
    std::error_code code;
    const fs::path path = fs::weakly_canonical(fs::absolute(name, code), code);
    if (std::find(missingPaths_.begin(), missingPaths_.end(), path) == missingPaths_.end()) {
        missingPaths_.push_back(path);
        missing_.push_back(name);
    }
}

bool ModelFileSystem::Exists(const char* name) const {
    fs::path path;
    std::string reason;
    switch (check(name, path, reason)) {
        case Check::missing:
            noteMissing(name);
            return false;
        case Check::refused:
            refuse(name, reason);
            return false;
        case Check::regular:
            break;
    }
    // A named pipe or a folder exists, but is refused as it is opened.
    return true;
}

Assimp::IOStream* ModelFileSystem::Open(const char* name, const char* mode) {
    if (std::string(mode).find_first_of("wa+") != std::string::npos) {
        refuse(name, "not opened for writing");
        return nullptr;
    }
    fs::path path;
    std::string reason;
    const Check checked = check(name, path, reason);
    if (checked != Check::regular) {
        checked == Check::missing ? noteMissing(name) : refuse(name, reason);
        return nullptr;
    }
    // Assimp asks again, by other names, for a file it was refused.
    if (std::find(refused_.begin(), refused_.end(), path) != refused_.end()) {
        return nullptr;
    }
    std::uint64_t size = 0;
    const int descriptor = openRegularFile(path.string(), size, reason);
    if (descriptor < 0) {
        refuse(name, reason);
        return nullptr;
    }
    if (std::find(opened_.begin(), opened_.end(), path) == opened_.end()) {
        opened_.push_back(path);
        // The files an OBJ names are its material files.
        const std::string fault = !obj_            ? std::string()
                                  : path == model_ ? namesItself(descriptor)
                                                   : materialFileFault(descriptor);
        if (!fault.empty()) {
            refuse(name, fault);
            ::close(descriptor);
            refused_.push_back(path);
            return nullptr;
        }
    }
    return new FileStream(descriptor, size);
}

void ModelFileSystem::Close(Assimp::IOStream* stream) { delete stream; }
