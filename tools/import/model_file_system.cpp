#include "model_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <cctype>
#include <cstdint>
#include <cstring>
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

// The first line of a material file that gives a texture map (a word that
// begins map_, bump, disp or norm) before any "newmtl" names the material it
// belongs to: Assimp's MTL reader writes it into a material that is not
// there and crashes. 0 where there is none. Read from `descriptor`, whose
// place it keeps.
std::uint64_t textureBeforeMaterial(int descriptor, std::string& word) {
    auto texture = [](std::string w) {
        for (char& c : w) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // Assimp takes a word by its start: "bump1" is "bump".
        for (const char* start : {"map_", "bump", "disp", "norm"}) {
            if (w.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    };
    // Only a line's first word counts, and only one that may begin such a
    // word or "newmtl": the rest of a line, and every line of an OBJ's
    // corners and faces, is passed over at once.
    auto mayCount = [](char c) { return std::strchr("mMbBdDnN", c) != nullptr && c != '\0'; };
    enum class At { lineStart, word, restOfLine } at = At::lineStart;
    char block[1 << 16];
    std::uint64_t line = 1;
    off_t offset = 0;
    for (ssize_t got; (got = ::pread(descriptor, block, sizeof block, offset)) > 0; offset += got) {
        for (ssize_t i = 0; i < got;) {
            const char c = block[i];
            if (at == At::restOfLine) {
                const void* end = std::memchr(block + i, '\n', static_cast<std::size_t>(got - i));
                if (end == nullptr) {
                    break;
                }
                i = static_cast<const char*>(end) - block + 1;
                ++line;
                at = At::lineStart;
                continue;
            }
            const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (at == At::lineStart) {
                if (!space) {
                    word.assign(1, c);
                    at = mayCount(c) ? At::word : At::restOfLine;
                }
            } else if (space || word.size() > 16) {
                if (word == "newmtl") {
                    return 0;
                }
                if (texture(word)) {
                    return line;
                }
                at = At::restOfLine;
                continue;
            } else {
                word.push_back(c);
            }
            if (c == '\n') {
                ++line;
            }
            ++i;
        }
    }
    return at == At::word && texture(word) ? line : 0;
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
        // An OBJ's material files may be any of its files, itself too.
        std::string word;
        const std::uint64_t line = obj_ ? textureBeforeMaterial(descriptor, word) : 0;
        if (line > 0) {
            refuse(name, "line " + std::to_string(line) + ": a texture map (" + word +
                             ") before any newmtl, which Assimp's MTL reader cannot take");
            ::close(descriptor);
            refused_.push_back(path);
            return nullptr;
        }
    }
    return new FileStream(descriptor, size);
}

void ModelFileSystem::Close(Assimp::IOStream* stream) { delete stream; }
