/*
 * Turns a model file into the faces and materials of a LevelMesh, or into a one-line error.
 * importModel first has the file checked, then lets Assimp read it through a ModelFileSystem, and
 * walks the node tree with a Placement built up for each node. MeshBuilder takes each mesh under
 * its node's placement, sorts its faces into kept and dropped, and makes a surface when a kept
 * face first needs one. The scene, the options and the ImportedModel are held by reference
 * throughout, so they must outlive the builder, and the scene lives only as long as the importer.
 */
#include "model_import.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "base/regular_file.h"
#include "level/level_reader.h"
#include "level/triangle.h"
#include "math/vector3.h"
#include "model_counts.h"
#include "model_file_system.h"

namespace {

// A node's transform applied to its meshes, accumulated down from the root,
// in double so that deep hierarchies do not add rounding of their own.
struct Placement {
    double m[3][4];  // rows of the affine map

    static Placement identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}; }

    // The product "this times local", so the node's own transform acts first and the parent's
    // after it. The fourth row is taken as 0 0 0 1, which is why the parent's translation is added
    // in column 3 alone: a parent moved by 5 in x with a child moved by 2 gives 1 * 2 + 5 = 7.
    Placement then(const aiMatrix4x4& local) const {
        const double l[3][4] = {{local.a1, local.a2, local.a3, local.a4},
                                {local.b1, local.b2, local.b3, local.b4},
                                {local.c1, local.c2, local.c3, local.c4}};
        Placement out{};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 4; ++c) {
                out.m[r][c] =
                    m[r][0] * l[0][c] + m[r][1] * l[1][c] + m[r][2] * l[2][c] + (c == 3 ? m[r][3] : 0.0);
            }
        }
        return out;
    }

    // A mirroring transform (negative determinant) turns counter-clockwise
    // corners clockwise.
    bool mirrors() const {
        // The determinant of the 3x3 part alone, as translation cannot mirror. A scale of (-1, 1,
        // 1) gives -1; two such mirrors down the tree give 1 and cancel out.
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        return det < 0.0;
    }
};

std::string lowerExtension(const std::string& fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    const std::size_t slash = fileName.find_last_of('/');
    // A dot before the last slash belongs to a folder: "v1.2/model" has no extension, while
    // "v1.2/Model.OBJ" gives "obj".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::array<float, 4> colourOf(const aiMaterial& material) {
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS &&
        std::string(name.C_Str()) == AI_DEFAULT_MATERIAL_NAME) {
        // Assimp's own stand-in for a model without materials: grey, not the model's.
        return {1.0f, 1.0f, 1.0f, 1.0f};
    }
    aiColor4D colour(1.0f, 1.0f, 1.0f, 1.0f);
    // The diffuse colour wins, the base colour is asked for only without one, and the initial
    // white stays when neither is there.
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, colour) != AI_SUCCESS) {
        material.Get(AI_MATKEY_BASE_COLOR, colour);
    }
    float opacity = 1.0f;
    if (material.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS) {
        // A separate opacity replaces the colour's own alpha; the two are not multiplied.
        colour.a = opacity;
    }
    std::array<float, 4> out = {colour.r, colour.g, colour.b, colour.a};
    for (float& channel : out) {
        // Colours are keys of surfaceOfColour_, and a NaN would break the ordering that std::map
        // relies on.
        channel = std::isfinite(channel) ? channel : 1.0f;
    }
    return out;
}

class MeshBuilder {
public:
    MeshBuilder(const aiScene& scene, const ImportOptions& options, ImportedModel& model)
        : scene_(scene),
          options_(options),
          model_(model),
          surfaceOfMaterial_(scene.mNumMaterials, noSurface) {}

    void addMesh(const aiMesh& mesh, const Placement& placement) {
        const bool mirrored = placement.mirrors();
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Faces still without three corners after triangulation are points and lines; they are
            // counted apart from the dropped triangles.
            if (face.mNumIndices != 3) {
                ++model_.notTriangles;
                continue;
            }
            LevelMesh::Face out{};
            Corner worst = Corner::finite;
            for (int i = 0; i < 3; ++i) {
                // For a mirrored placement corners 0, 1, 2 are read as 0, 2, 1, which turns the
                // winding back to counter-clockwise.
                const unsigned index = face.mIndices[mirrored && i > 0 ? 3 - i : i];
                // An index past the mesh's vertices is never looked up; its face is counted with
                // those beyond the range of a float.
                const Corner corner = index < mesh.mNumVertices
                                          ? place(mesh.mVertices[index], placement, out.corners[i])
                                          : Corner::beyondRange;
                // Relies on the order of Corner's values: one corner that is not a number
                // outweighs others beyond range, so a face is counted once, under its worst fault.
                worst = std::max(worst, corner);
            }
            if (worst == Corner::notANumber) {
                ++model_.notANumber;
            } else if (worst == Corner::beyondRange) {
                ++model_.nonFinite;
            } else if (degenerate(out)) {
                ++model_.degenerate;
            } else {
                // Asked for only once the face is kept, so a material whose triangles are all
                // dropped leaves no surface behind.
                out.material = surfaceFor(mesh.mMaterialIndex);
                model_.mesh.faces.push_back(out);
            }
        }
    }

private:
    static constexpr std::uint32_t noSurface = UINT32_MAX;

    // What a corner came to, the worse the later.
    enum class Corner { finite, beyondRange, notANumber };

    // Works in double up to the final narrowing, and tests the narrowed value, since a number
    // finite in double may still be too large for a float.
    Corner place(const aiVector3D& v, const Placement& placement, LevelMesh::Point& out) const {
        double p[3];
        for (int r = 0; r < 3; ++r) {
            p[r] = placement.m[r][0] * v.x + placement.m[r][1] * v.y + placement.m[r][2] * v.z +
                   placement.m[r][3];
        }
        if (options_.zUp) {
            // Z up, Y away from the viewer, to Y up, Z towards it: a rotation,
            // so the winding stays.
            const double y = p[1];
            // With zUp the point (1, 2, 3) becomes (1, 3, -2); y is saved first because this line
            // overwrites it.
            p[1] = p[2];
            p[2] = -y;
        }
        Corner corner = Corner::finite;
        for (int axis = 0; axis < 3; ++axis) {
            out[axis] = static_cast<float>(p[axis] * options_.scale + options_.offset[axis]);
            if (std::isnan(out[axis])) {
                return Corner::notANumber;
            }
            if (!std::isfinite(out[axis])) {
                // No return here, unlike for NaN: a later axis may still turn out not to be a
                // number, which is worse.
                corner = Corner::beyondRange;
            }
        }
        return corner;
    }

    // As the program will see the face: y lifted, then the collision
    // triangle's own test.
    static bool degenerate(const LevelMesh::Face& face) {
        Vector3 corners[3];
        for (int i = 0; i < 3; ++i) {
            // The lift can round small heights together: corners at y = 0 and y = 0.00000001 both
            // come to 10 as floats, so a thin face may collapse only here.
            corners[i] = {face.corners[i][0], static_cast<float>(face.corners[i][1] + LevelReader::liftY),
                          face.corners[i][2]};
        }
        return !Triangle(&corners[0], &corners[1], &corners[2], false).usable();
    }

    std::uint32_t surfaceFor(unsigned materialIndex) {
        // A reference into the table, so the assignments below also record the answer for the next
        // face with this material. The table is never resized, and at() throws for an index
        // outside it before the scene's materials are indexed.
        std::uint32_t& surface = surfaceOfMaterial_.at(materialIndex);
        if (surface != noSurface) {
            return surface;
        }
        const aiMaterial& material = *scene_.mMaterials[materialIndex];
        const std::array<float, 4> colour = colourOf(material);
        if (options_.merge) {
            const auto known = surfaceOfColour_.find(colour);
            if (known != surfaceOfColour_.end()) {
                // With merge, a second material of the same colour shares the first one's surface,
                // and so its label too.
                return surface = known->second;
            }
        }
        aiString name;
        material.Get(AI_MATKEY_NAME, name);
        surface = static_cast<std::uint32_t>(model_.mesh.materials.size());
        // The fallback label counts from 1: an unnamed material at index 2 becomes "material_3".
        model_.mesh.materials.push_back(
            {tokenOf(name.C_Str(), "material_" + std::to_string(materialIndex + 1)), colour});
        surfaceOfColour_.emplace(colour, surface);
        return surface;
    }

    const aiScene& scene_;
    const ImportOptions& options_;
    ImportedModel& model_;
    std::vector<std::uint32_t> surfaceOfMaterial_;
    std::map<std::array<float, 4>, std::uint32_t> surfaceOfColour_;
};

std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    // Trimmed after the replacement, so a trailing line break goes too; text of nothing but breaks
    // and spaces ends up empty and gets the general message.
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text.empty() ? "the model cannot be read" : text;
}

}  // namespace

std::string tokenOf(const std::string& name, const std::string& fallback) {
    std::string token = name;
    for (char& c : token) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 names, are kept; as a negative
        // char they would pass for control bytes. "Dark wood" becomes "Dark_wood".
        if (byte <= ' ' || byte == 0x7f) {
            c = '_';
        }
    }
    return token.empty() ? fallback : token;
}

bool importModel(const std::string& fileName, const ImportOptions& options, ImportedModel& model,
                 std::string& error) {
    std::uint64_t bytes = 0;
    // Opened only to learn whether it is a regular file, before anything else reads it; the
    // descriptor is closed at once.
    const int descriptor = openRegularFile(fileName, bytes, error);
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    const std::string extension = lowerExtension(fileName);
    if (!countsFit(fileName, extension, error)) {
        return false;
    }
    Assimp::Importer importer;
    // The importer owns it and deletes it with itself.
    ModelFileSystem* const files = new ModelFileSystem(fileName);
    importer.SetIOHandler(files);
    const aiScene* scene =
        importer.ReadFile(fileName, aiProcess_Triangulate | aiProcess_ValidateDataStructure);
    // Looked at before the scene, because Assimp may return a usable scene even though a file it
    // asked for was refused.
    if (!files->refusal().empty()) {
        error = files->refusal();
        return false;
    }
    if (scene == nullptr || scene->mRootNode == nullptr) {
        error = oneLine(importer.GetErrorString());
        return false;
    }
    if ((scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 && scene->mNumMeshes == 0) {
        error = "the model holds no meshes";
        return false;
    }

    model.missingFiles = files->missing();
    // Where an OBJ's MTL is missing, Assimp goes on to guess other names
    // for it: those are not files the model names.
    if (extension == "obj" && model.missingFiles.size() > 1) {
        model.missingFiles.resize(1);
    }
    // Copied, since the file system is deleted with the importer when this function returns.
    model.filesRead = files->opened();
    model.upAxisGiven = extension == "gltf" || extension == "glb";
    ImportOptions effective = options;
    effective.zUp = options.zUp && !model.upAxisGiven;

    // Depth first, each node's meshes before its children, children in
    // order: surfaces come in the order their materials are first used.
    MeshBuilder builder(*scene, effective, model);
    // An explicit stack instead of recursion, so the depth of the node tree does not use up the
    // call stack.
    std::vector<std::pair<const aiNode*, Placement>> pending{{scene->mRootNode, Placement::identity()}};
    while (!pending.empty()) {
        // Taken by value: pop_back destroys the element, and a reference to it would dangle.
        const auto [node, parent] = pending.back();
        pending.pop_back();
        const Placement placement = parent.then(node->mTransformation);
        for (unsigned m = 0; m < node->mNumMeshes; ++m) {
            builder.addMesh(*scene->mMeshes[node->mMeshes[m]], placement);
        }
        // Pushed last to first so that the first child is popped next. The test comes before the
        // decrement takes effect, so the unsigned counter ends the loop properly at 0, also for a
        // node without children.
        for (unsigned c = node->mNumChildren; c-- > 0;) {
            pending.emplace_back(node->mChildren[c], placement);
        }
    }
    if (model.mesh.faces.empty()) {
        error = "the model holds no triangles to keep";
        // Points and lines are not part of dropped(), so a model of nothing else gets the message
        // without the counts.
        if (model.dropped() > 0) {
            error += " (" + std::to_string(model.degenerate) + " degenerate, " +
                     std::to_string(model.nonFinite) + " beyond the range of a float, " +
                     std::to_string(model.notANumber) + " not a number)";
        }
        return false;
    }
    return true;
}
