#pragma once

#include <assimp/IOSystem.hpp>
#include <filesystem>
#include <string>
#include <vector>

// Every file Assimp opens for one model: the model itself and what it names
// (an OBJ's MTL, a glTF's buffers and images, ...). Only regular files are
// opened, without waiting (a named pipe would hold the read for ever), and
// only inside the model's folder: a name with "..", an absolute path or a
// symbolic link that leads out of it is refused, so a model cannot make the
// importer read, say, a system file into the level's corners.
//
// For an OBJ, a material file with a statement before its first "newmtl"
// is refused, as is an OBJ that names itself as its material file: Assimp's
// MTL reader crashes on a texture map (and more) outside any material.
//
// A refusal is kept (the first one, in one line) for the importer to fail
// with, since Assimp itself would only say that it could not open the file,
// or go on without it. A file the model names that does not exist is kept
// as missing: some formats do without it (an OBJ without its MTL is grey).
class ModelFileSystem : public Assimp::IOSystem {
public:
    // `modelName` as the importer is given it; its folder is the one the
    // model's own names are taken in.
    explicit ModelFileSystem(const std::string& modelName);

    bool Exists(const char* name) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* name, const char* mode = "rb") override;
    void Close(Assimp::IOStream* stream) override;

    // "NAME: REASON" for the first file refused; empty when none was.
    const std::string& refusal() const { return refusal_; }
    // The names asked for that do not exist, as Assimp gave them, once for
    // each file they would name.
    const std::vector<std::string>& missing() const { return missing_; }
    // The files opened, as their canonical paths, once each.
    const std::vector<std::filesystem::path>& opened() const { return opened_; }

private:
    enum class Check { regular, missing, refused };

    // Whether `name` may be read; its canonical path in `path` when it may.
    Check check(const std::string& name, std::filesystem::path& path, std::string& reason) const;
    void refuse(const std::string& name, const std::string& reason) const;
    void noteMissing(const std::string& name) const;
    // Why an OBJ model, read from `descriptor`, cannot be read, or nothing.
    std::string namesItself(int descriptor) const;

    std::filesystem::path model_;
    std::filesystem::path folder_;
    bool obj_ = false;
    // Noted from Exists() too, which Assimp declares const.
    mutable std::string refusal_;
    mutable std::vector<std::string> missing_;
    mutable std::vector<std::filesystem::path> missingPaths_;
    std::vector<std::filesystem::path> opened_;
    // Files refused for what they hold.
    std::vector<std::filesystem::path> refused_;
};
