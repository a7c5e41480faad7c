#include "model_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gltf_nesting.h"
#include "import/model_files.h"
#include "solid_check.h"

namespace {

using Point = LevelMesh::Point;

// The y of the face's normal (b - a) x (c - a), unnormalised.
float upOf(const LevelMesh::Face& face) {
    const Point& a = face.corners[0];
    const Point& b = face.corners[1];
    const Point& c = face.corners[2];
    return (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
}

// The pad of BinaryStlPlyOffAseAndXAreRead as a binary PLY of `vertices` corners
// (of the pad's five) and two faces, whose list `faces` gives as ASCII
// numbers; cut to `bodyBytes` after the header where that is not 0.
std::string binaryPly(bool little, int vertices, const std::string& faces, std::size_t bodyBytes) {
    const float corners[5][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 1, 0}};
    std::string body;
    auto append = [&](const void* value, std::size_t size) {
        const char* bytes = static_cast<const char*>(value);
        for (std::size_t i = 0; i < size; ++i) {
            body.push_back(bytes[little ? i : size - 1 - i]);
        }
    };
    for (int v = 0; v < vertices; ++v) {
        for (float coordinate : corners[v]) {
            append(&coordinate, sizeof coordinate);
        }
    }
    std::istringstream numbers(faces);
    for (int count; numbers >> count;) {
        const unsigned char countByte = static_cast<unsigned char>(count);
        append(&countByte, 1);
        for (int i = 0, index; i < count && numbers >> index;) {
            append(&index, sizeof index);
            ++i;
        }
    }
    const std::string header =
        std::string("ply\nformat ") + (little ? "binary_little_endian" : "binary_big_endian") +
        " 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 2\nproperty list uchar int vertex_indices\nend_header\n";
    return header + (bodyBytes == 0 ? body : body.substr(0, bodyBytes));
}

// A triangle as an ASE model, which says it has `vertices` corners.
std::string asePad(int vertices) {
    return "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*NODE_NAME \"pad\"\n*MESH {\n*MESH_NUMVERTEX " +
           std::to_string(vertices) +
           "\n*MESH_NUMFACES 1\n*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 0 1 0\n"
           "*MESH_VERTEX 2 1 0 0\n}\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2\n}\n}\n}\n";
}

// A triangle as a DirectX model in text, with a template before it and a
// normal, which says it has the given counts.
std::string xPad(const std::string& vertices, const std::string& faces, const std::string& normals) {
    return "xof 0302txt 0064\n// a pad\ntemplate Mesh {\n <3D82AB44-62DA-11cf-AB39-0020AF71E433>\n"
           " DWORD nVertices;\n [...]\n}\nMesh pad {\n " +
           vertices + ";\n 0.0;0.0;0.0;,\n 0.0;0.0;1.0;,\n 1.0;0.0;0.0;;\n " + faces +
           ";\n 3;0,1,2;;\n MeshNormals {\n  " + normals + ";\n  0.0;1.0;0.0;;\n  1;\n  3;0,0,0;;\n }\n}\n";
}

// One triangle as a glTF 2.0, its 36 bytes of corners in the buffer `uri`
// (a file, or "data:..." in the JSON), under `nodes` nested nodes; `extra`
// goes into the top-level object.
std::string gltfTriangle(const std::string& uri, int nestedNodes = 1, const std::string& extra = "") {
    std::string nodes;
    for (int n = 0; n + 1 < nestedNodes; ++n) {
        nodes += "{\"children\": [" + std::to_string(n + 1) + "]}, ";
    }
    return "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}], \"nodes\": [" +
           nodes +
           "{\"mesh\": 0}], \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}], "
           "\"buffers\": [{\"byteLength\": 36, \"uri\": \"" +
           uri +
           "\"}], "
           "\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}], "
           "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\", "
           "\"min\": [0, 0, 0], \"max\": [1, 0, 1]}]" +
           extra + "}";
}

// The corners (0, 0, 0), (0, 0, 1), (1, 0, 0) as a buffer, faced up.
std::string triangleBuffer() {
    const float corners[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    return std::string(reinterpret_cast<const char*>(corners), sizeof corners);
}

// The triangle as a GLB: header, JSON chunk (padded with spaces), BIN chunk.
// `jsonClaim` replaces the JSON chunk's length where it is not 0.
std::string glbTriangle(std::uint32_t jsonClaim = 0) {
    std::string json = gltfTriangle("");
    json.replace(json.find(", \"uri\": \"\""), 11, "");
    json.resize((json.size() + 3) / 4 * 4, ' ');
    const std::string bin = triangleBuffer();
    auto word = [](std::uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    const std::uint32_t length = static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size());
    return "glTF" + word(2) + word(length) + word(jsonClaim != 0 ? jsonClaim : json.size()) + "JSON" + json +
           word(static_cast<std::uint32_t>(bin.size())) + std::string("BIN\0", 4) + bin;
}

class ModelImportTest : public ModelFiles {
protected:
    // Reads the model, failing the test when it does not read.
    ImportedModel read(const std::string& path, const ImportOptions& options = {}) {
        ImportedModel model;
        std::string error;
        EXPECT_TRUE(importModel(path, options, model, error)) << error;
        return model;
    }
    // Reads the model, failing the test when it does read; gives the message.
    std::string refusal(const std::string& path) {
        ImportedModel model;
        std::string error;
        EXPECT_FALSE(importModel(path, {}, model, error));
        return error;
    }
};

// A room of quads: the floor facing up, one wall, a degenerate quad whose
// corners lie on a line, and a second floor material of the floor's colour.
const char* const roomObj =
    "mtllib room.mtl\n"
    "v 0 0 0\nv 10 0 0\nv 10 0 10\nv 0 0 10\nv 0 5 0\nv 10 5 0\nv 5 0 0\nv 20 0 0\nv 20 0 10\n"
    "usemtl floor\nf 1 4 3 2\n"
    "usemtl wall stone\nf 1 2 6 5\n"
    "usemtl floor\nf 1 7 2 2\n"
    "usemtl moss\nf 2 3 9 8\n";
const char* const roomMtl =
    "newmtl floor\nKd 0.2 0.6 0.2\nd 1\n"
    "newmtl wall stone\nKd 0.5 0.5 0.5\nd 0.5\n"
    "newmtl moss\nKd 0.2 0.6 0.2\n";

TEST_F(ModelImportTest, ObjRoomGivesOneSurfacePerMaterialInTheOrderOfUse) {
    write("room.mtl", roomMtl);
    const ImportedModel model = read(write("room.obj", roomObj));
    ASSERT_EQ(model.mesh.materials.size(), 3u);
    EXPECT_EQ(model.mesh.materials[0].label, "floor");
    EXPECT_EQ(model.mesh.materials[1].label, "wall_stone");
    EXPECT_EQ(model.mesh.materials[2].label, "moss");
    EXPECT_EQ(model.mesh.materials[0].colour, (std::array<float, 4>{0.2f, 0.6f, 0.2f, 1.0f}));
    EXPECT_EQ(model.mesh.materials[1].colour, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(model.mesh.faces.size(), 6u);
    EXPECT_EQ(model.degenerate, 2u);
    for (const LevelMesh::Face& face : model.mesh.faces) {
        if (face.material != 1) {
            EXPECT_GT(upOf(face), 0.0f);
        }
    }

    ImportOptions merged;
    merged.merge = true;
    const ImportedModel one = read(folder + "/room.obj", merged);
    ASSERT_EQ(one.mesh.materials.size(), 2u);
    EXPECT_EQ(one.mesh.materials[0].label, "floor");
    EXPECT_EQ(one.mesh.faces.back().material, 0u);
}

TEST_F(ModelImportTest, ZUpPadWithNegativeIndicesIsTurnedScaledAndMoved) {
    // A pentagon on Blender's ground (z = 0), counter-clockwise seen from
    // above (+z), given by negative indices; with one corner raised in z.
    const std::string obj =
        "v 0 0 0\nv 2 0 0\nv 3 2 0\nv 1 3 1\nv -1 2 0\n"
        "f -5 -4 -3 -2 -1\n";
    ImportOptions options;
    options.zUp = true;
    options.scale = 2.0;
    options.offset = {1.0, -10.0, 0.0};
    const ImportedModel model = read(write("pad.obj", obj), options);
    ASSERT_EQ(model.mesh.faces.size(), 3u);
    EXPECT_EQ(model.mesh.materials.size(), 1u);
    EXPECT_EQ(model.mesh.materials[0].colour, (std::array<float, 4>{1, 1, 1, 1}));
    bool raised = false;
    for (const LevelMesh::Face& face : model.mesh.faces) {
        EXPECT_GT(upOf(face), 0.0f);
        for (const Point& p : face.corners) {
            // Model (1, 3, 1): up 1, away 3, so level (1 * 2 + 1, 1 * 2 - 10, -3 * 2).
            raised = raised || p == Point{3.0f, -8.0f, -6.0f};
            EXPECT_TRUE(p[1] == -10.0f || p[1] == -8.0f);
        }
    }
    EXPECT_TRUE(raised);
}

TEST_F(ModelImportTest, InwardStlBoxKeepsItsWindingUntilTurned) {
    // The facets name outward normals, but their corners wind inward: the
    // corners decide.
    std::string stl = "solid box\n";
    const float s = 10;
    const Point v[8] = {{0, 0, 0}, {s, 0, 0}, {s, 0, s}, {0, 0, s},
                        {0, s, 0}, {s, s, 0}, {s, s, s}, {0, s, s}};
    // Each quad counter-clockwise seen from outside, cut into two triangles
    // that run the other way.
    const int quads[6][4] = {{0, 1, 2, 3}, {4, 7, 6, 5}, {0, 4, 5, 1},
                             {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 5, 6, 2}};
    for (const auto& q : quads) {
        for (const auto& t : {std::array<int, 3>{q[0], q[2], q[1]}, std::array<int, 3>{q[0], q[3], q[2]}}) {
            stl += " facet normal 0 1 0\n  outer loop\n";
            for (int i : t) {
                stl += "   vertex " + std::to_string(v[i][0]) + " " + std::to_string(v[i][1]) + " " +
                       std::to_string(v[i][2]) + "\n";
            }
            stl += "  endloop\n endfacet\n";
        }
    }
    stl += "endsolid box\n";
    ImportedModel model = read(write("box.stl", stl));
    ASSERT_EQ(model.mesh.faces.size(), 12u);
    EXPECT_EQ(model.mesh.materials[0].colour, (std::array<float, 4>{1, 1, 1, 1}));
    const SolidCheck before(model.mesh, SolidCheck::defaultTolerance(model.mesh));
    ASSERT_EQ(before.pieces().size(), 1u);
    EXPECT_TRUE(before.pieces()[0].inward());
    EXPECT_DOUBLE_EQ(before.pieces()[0].volume, -1000.0);
    before.orientOutward(model.mesh);
    const SolidCheck after(model.mesh, SolidCheck::defaultTolerance(model.mesh));
    EXPECT_DOUBLE_EQ(after.pieces()[0].volume, 1000.0);
}

TEST_F(ModelImportTest, GltfPrimitivesTakeTheirMaterialsAndNodeTransforms) {
    // One mesh of two primitives (a floor of two triangles, grass; a ramp,
    // red glass at half opacity) placed by two nodes: moved 5 along z, and
    // mirrored across x = 10. The same model with an embedded buffer and as .glb.
    for (const char* name : {"models/two_primitives.gltf", "models/two_primitives.glb"}) {
        SCOPED_TRACE(name);
        ImportOptions options;
        options.zUp = true;  // glTF says Y up: ignored
        const ImportedModel model = read(name, options);
        EXPECT_TRUE(model.upAxisGiven);
        ASSERT_EQ(model.mesh.materials.size(), 2u);
        EXPECT_EQ(model.mesh.materials[0].label, "grass");
        EXPECT_EQ(model.mesh.materials[0].colour, (std::array<float, 4>{0.25f, 0.75f, 0.25f, 1}));
        EXPECT_EQ(model.mesh.materials[1].label, "red_glass");
        EXPECT_EQ(model.mesh.materials[1].colour, (std::array<float, 4>{1, 0, 0, 0.5f}));
        ASSERT_EQ(model.mesh.faces.size(), 6u);
        for (const LevelMesh::Face& face : model.mesh.faces) {
            EXPECT_GT(upOf(face), 0.0f);
            for (const Point& p : face.corners) {
                const bool moved = p[0] <= 4 && p[2] >= 5 && p[2] <= 9;
                const bool mirrored = p[0] >= 16 && p[0] <= 20 && p[2] <= 4;
                EXPECT_TRUE(moved || mirrored) << p[0] << " " << p[1] << " " << p[2];
            }
        }
    }
}

TEST_F(ModelImportTest, BinaryStlPlyOffAseAndXAreRead) {
    const std::string stl = binaryStl({{0, 0, 0, 0, 0, 1, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0, 1}}, 2);
    const ImportedModel fromStl = read(write("quad.stl", stl));
    ASSERT_EQ(fromStl.mesh.faces.size(), 2u);
    EXPECT_EQ(fromStl.mesh.faces[1].corners[2], (Point{1, 0, 1}));
    EXPECT_GT(upOf(fromStl.mesh.faces[0]), 0.0f);

    const std::string ply =
        "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
        "0 0 0\n0 0 1\n1 0 1\n1 0 0\n2 1 0\n"
        "4 0 1 2 3\n3 3 2 4\n";
    const ImportedModel fromPly = read(write("pad.ply", ply));
    EXPECT_EQ(fromPly.mesh.faces.size(), 3u);
    EXPECT_EQ(fromPly.mesh.materials.size(), 1u);
    for (const LevelMesh::Face& face : fromPly.mesh.faces) {
        EXPECT_GT(upOf(face), 0.0f);
    }

    // The same pad in both byte orders, its file exactly as long as its
    // header says; and as OFF.
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little endian" : "big endian");
        const std::string binary = binaryPly(little, 5, "4 0 1 2 3 3 3 2 4", 0);
        const ImportedModel model = read(write("pad_binary.ply", binary));
        EXPECT_EQ(model.mesh.faces.size(), 3u);
        EXPECT_EQ(model.mesh.faces[2].corners[2], (Point{2, 1, 0}));
    }
    const ImportedModel fromOff =
        read(write("pad.off", "OFF\n5 2 0\n0 0 0\n0 0 1\n1 0 1\n1 0 0\n2 1 0\n4 0 1 2 3\n3 3 2 4\n"));
    EXPECT_EQ(fromOff.mesh.faces.size(), 3u);
    const ImportedModel fromAse = read(write("pad.ase", asePad(3)));
    EXPECT_EQ(fromAse.mesh.faces.size(), 1u);
    const ImportedModel fromX = read(write("pad.x", xPad("3", "1", "1")));
    EXPECT_EQ(fromX.mesh.faces.size(), 1u);
}

TEST_F(ModelImportTest, HeadersThatPromiseMoreThanTheFileHoldsAreRefused) {
    // Believed, the first two read for ever and ask for gigabytes, and a
    // list's count is believed alike.
    const struct {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"endless.ply", "ply\nformat ascii 1.0\nelement vertex 99999999999\nend_header\n",
         "more than a model"},
        {"billion.ply",
         "ply\nformat ascii 1.0\nelement vertex 1000000000\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n0 0 0\n",
         "promises 1000000000 vertex records"},
        {"no_properties.ply", "ply\nformat ascii 1.0\nelement vertex 1000\nend_header\n", "no properties"},
        // Cut inside the fifth vertex.
        {"truncated.ply", binaryPly(true, 5, "", 52), "promises 5 vertex records"},
        {"endless_list.ply", binaryPly(true, 5, "255 0 1 2 3 3 3 2 4", 0), "a list of 255 items"},
        {"unknown_keyword.ply", "ply\nformat ascii 1.0\nelemnt vertex 3\nend_header\n", "line 3"},
        {"billion_faces.off", "OFF\n3 1000000000 0\n0 0 0\n0 0 1\n1 0 1\n3 0 1 2\n", "1000000000 faces"},
        {"headless.off", "3 1000000000 0\n0 0 0\n0 0 1\n1 0 1\n3 0 1 2\n", "1000000000 faces"},
        {"endless_color.off", "COFF 99999999999 1 0\n", "more than a model"},
        {"billion.ase", asePad(1000000000), "*MESH_NUMVERTEX promises 1000000000 records"},
        {"billion_vertices.x", xPad("1000000000", "1", "1"), "Mesh promises 1000000000 vectors"},
        {"billion_faces.x", xPad("3", "1000000000", "1"), "Mesh promises 1000000000 faces"},
        {"billion_normals.x", xPad("3", "1", "1000000000"), "MeshNormals promises 1000000000 vectors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = refusal(write(c.name, c.bytes));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(ModelImportTest, BadModelsAreRefusedWithOneLine) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.obj", ""},
        {"empty.stl", ""},
        {"truncated.stl", binaryStl({{0, 0, 0, 0, 0, 1, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0, 1}}, 10)},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\n"},
        {"only_degenerate.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n"},
        {"beyond_a_float.obj", "v 0 0 0\nv 1e39 0 0\nv 0 0 1\nf 1 2 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = refusal(write(c.name, c.bytes));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    const std::string error = refusal("models/missing_buffer.gltf");
    EXPECT_NE(error.find("missing_buffer.bin"), std::string::npos) << error;
}

TEST_F(ModelImportTest, GltfAndGlbOfOneTriangleAreRead) {
    // The fixtures of the refusals below, as they read when nothing is wrong.
    write("triangle.bin", triangleBuffer());
    for (const std::string& name : {write("triangle.gltf", gltfTriangle("triangle.bin")),
                                    write("nested.gltf", gltfTriangle("triangle.bin", maxNodeDepth)),
                                    write("triangle.glb", glbTriangle())}) {
        SCOPED_TRACE(name);
        const ImportedModel model = read(name);
        ASSERT_EQ(model.mesh.faces.size(), 1u);
        EXPECT_GT(upOf(model.mesh.faces[0]), 0.0f);
        EXPECT_TRUE(model.missingFiles.empty());
    }
}

TEST_F(ModelImportTest, FilesTheModelMayNotReadAreRefusedWithOneLine) {
    // Each would hang the import (a named pipe) or put another file's bytes
    // into the level (a file outside the model's folder).
    std::filesystem::create_directory(folder + "/model");
    write("outside.bin", triangleBuffer());
    write("model/inside.bin", triangleBuffer());
    std::filesystem::create_symlink(folder + "/outside.bin", folder + "/model/link.bin");
    std::filesystem::create_directory_symlink(folder, folder + "/model/up");
    ASSERT_EQ(mkfifo((folder + "/model/pipe.bin").c_str(), 0600), 0);
    const struct {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"up.gltf", gltfTriangle("../outside.bin"), "../outside.bin: outside the model's folder"},
        {"link.gltf", gltfTriangle("link.bin"), "link.bin: outside the model's folder"},
        {"folder_link.gltf", gltfTriangle("up/outside.bin"), "up/outside.bin: outside the model's folder"},
        {"pipe.gltf", gltfTriangle("pipe.bin"), "pipe.bin: a named pipe, not a regular file"},
        {"pipe.obj", "mtllib pipe.bin\nv 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n",
         "pipe.bin: a named pipe, not a regular file"},
        {"folder.gltf", gltfTriangle("."), "a directory, not a regular file"},
        // Assimp's MTL reader crashes on a texture map, and more, outside any
        // material (lines end at a NUL for it too).
        {"texture_first.obj", "mtllib texture_first.mtl\nv 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n",
         "texture_first.mtl: line 2: \"map_Kd\" before any newmtl"},
        {"nul.obj", "mtllib nul.mtl\nv 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n",
         "nul.mtl: line 1: \"a\" before any newmtl"},
        {"itself.obj", "mtllib itself.obj\nv 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n",
         "itself.obj: line 1: names the model itself as its material file"},
    };
    write("model/texture_first.mtl", "# made by hand\nmap_Kd wood.png\nnewmtl wood\n");
    write("model/nul.mtl", std::string("\0a\0\0 0 1", 9));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = refusal(write(std::string("model/") + c.name, c.bytes));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // A link that stays inside the folder is read.
    std::filesystem::create_symlink("inside.bin", folder + "/model/near.bin");
    EXPECT_EQ(read(write("model/near.gltf", gltfTriangle("near.bin"))).mesh.faces.size(), 1u);
}

TEST_F(ModelImportTest, MissingMtlIsNamedAndTheModelStillRead) {
    const ImportedModel model =
        read(write("pad.obj", "mtllib gone.mtl\nusemtl floor\nv 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n"));
    EXPECT_EQ(model.mesh.faces.size(), 1u);
    ASSERT_EQ(model.missingFiles.size(), 1u);
    EXPECT_NE(model.missingFiles[0].find("gone.mtl"), std::string::npos);
    // An OBJ that names no MTL misses none.
    EXPECT_TRUE(read(write("plain.obj", "v 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n")).missingFiles.empty());
}

TEST_F(ModelImportTest, GlbLengthsAndGltfNestingAreCheckedBeforeAssimp) {
    // Believed, the first asks for 4 GB; the nested ones overflow the stack.
    const std::string glb = glbTriangle();
    const std::string deepJson =
        gltfTriangle("triangle.bin", 1,
                     ", \"extras\": " + std::string(maxJsonNesting, '[') + std::string(maxJsonNesting, ']'));
    std::string cycle = gltfTriangle("triangle.bin", 2);
    cycle.replace(cycle.find("{\"mesh\": 0}"), 11, "{\"mesh\": 0, \"children\": [0]}");
    std::string twoParents = gltfTriangle("triangle.bin", 2);
    twoParents.replace(twoParents.find("{\"mesh\": 0}"), 11, "{\"mesh\": 0}, {\"children\": [1]}");
    write("triangle.bin", triangleBuffer());
    const struct {
        const char* name;
        std::string bytes;
        const char* said;
    } cases[] = {
        {"claims.glb", glbTriangle(0xFFFFFFF0u), "JSON chunk claims 4294967280 bytes"},
        {"cut.glb", glb.substr(0, glb.size() - 1), "cut short: its header says"},
        {"header_only.glb", glb.substr(0, 8), "cut short"},
        {"nested.gltf", gltfTriangle("triangle.bin", maxNodeDepth + 1), "nested 1001 deep"},
        {"deep_json.gltf", deepJson, "JSON is nested more than 1000 deep"},
        {"cycle.gltf", cycle, "is its own ancestor"},
        {"two_parents.gltf", twoParents, "the child of more than one node"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = refusal(write(c.name, c.bytes));
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(ModelImportTest, CornersThatAreNotANumberAreCountedApart) {
    const float nan = std::nanf(""), big = 1e30f;
    const std::string stl = binaryStl(
        {{nan, 0, 0, 0, 0, 1, 1, 0, 0}, {big, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 0}}, 3);
    ImportOptions options;
    options.scale = 1e10;  // the second beyond a float's range only now
    const ImportedModel model = read(write("mixed.stl", stl), options);
    EXPECT_EQ(model.notANumber, 1u);
    EXPECT_EQ(model.nonFinite, 1u);
    EXPECT_EQ(model.mesh.faces.size(), 1u);
    EXPECT_EQ(model.dropped(), 2u);
}

TEST(TokenOfTest, NamesBecomeOneToken) {
    EXPECT_EQ(tokenOf("wall stone", "x"), "wall_stone");
    EXPECT_EQ(tokenOf("tab\there\nand\x1b", "x"), "tab_here_and_");
    EXPECT_EQ(tokenOf("", "material_3"), "material_3");
    // Bytes of UTF-8 stay as they are.
    EXPECT_EQ(tokenOf("d\u00e9cor", "x"), "d\u00e9cor");
}

}  // namespace
