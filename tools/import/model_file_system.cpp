#include "model_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <cstdint>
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
    std::uint64_t size = 0;
    const int descriptor = openRegularFile(path.string(), size, reason);
    if (descriptor < 0) {
        refuse(name, reason);
        return nullptr;
    }
    if (std::find(opened_.begin(), opened_.end(), path) == opened_.end()) {
        opened_.push_back(path);
    }
    return new FileStream(descriptor, size);
}

void ModelFileSystem::Close(Assimp::IOStream* stream) { delete stream; }
