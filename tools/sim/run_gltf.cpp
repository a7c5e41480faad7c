/*
 * Builds a glTF model of the course and its moving balls in memory and writes it as one binary
 * stream. A single builder owns the model and its one buffer; geometry, images and keys are
 * appended to that buffer, and the parts refer to each other by index. The course gets a child
 * node per surface, and the balls a node each, sharing two meshes. One animation then moves the
 * ball nodes along the recorder's keys. The size estimate for the course is separate, so that a
 * run too large can be refused before its first step.
 */
#include "run_gltf.h"

#include <absl/container/flat_hash_map.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "level/surface.h"
#include "level/triangle.h"
#include "texture/tga_image.h"

namespace {

// At most: a vertex of its own (position and normal) a corner, and its index.
constexpr int bytesPerCorner = 2 * 3 * sizeof(float) + sizeof(std::uint32_t);

// A face normal that lights a triangle; the triangles without one have no
// area and draw nothing.
bool drawable(const Triangle& triangle) {
    const Vector3 n = triangle.normal();
    // A length of 1.0005 passes, while 0, infinity and NaN do not, so a degenerate triangle never
    // brings a bad normal into the file.
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return std::isfinite(length) && std::fabs(length - 1.0f) < 1e-3f;
}

// The model under construction, with its one buffer.
class Builder {
public:
    Builder() {
        // The views name buffer 0, so it must exist before the first of them is added.
        model_.buffers.emplace_back();
        model_.asset.version = "2.0";
        model_.asset.generator = "brinehollow-sim";
    }

    // Appends the bytes as a view of their own, 4-byte aligned.
    int view(const void* data, std::size_t bytes, int target) {
        std::vector<unsigned char>& buffer = model_.buffers[0].data;
        tinygltf::BufferView view;
        view.buffer = 0;
        // The end of the buffer is already a multiple of 4, because each append leaves it so.
        view.byteOffset = buffer.size();
        view.byteLength = bytes;
        view.target = target;
        const unsigned char* begin = static_cast<const unsigned char*>(data);
        // The buffer may move as it grows, so `data` must not point into it.
        buffer.insert(buffer.end(), begin, begin + bytes);
        // Pads with zeros after the view, whose length leaves them out: a buffer of 10 bytes grows
        // to (10 + 3) / 4 * 4 = 12. Sixteen-bit indices of an odd count need this.
        buffer.resize((buffer.size() + 3) / 4 * 4, 0);
        model_.bufferViews.push_back(view);
        return static_cast<int>(model_.bufferViews.size() - 1);
    }

    // Appends the floats of every part, one after the other, as one view;
    // `offsets` gets where each part begins in it.
    int view(const std::vector<const std::vector<float>*>& parts, std::vector<std::size_t>& offsets) {
        // `offsets` must come in empty, since it is read back by part number below. Parts of 6 and
        // 9 floats get offsets 0 and 24 in a view of 60 bytes.
        std::size_t bytes = 0;
        for (const std::vector<float>* part : parts) {
            offsets.push_back(bytes);
            bytes += part->size() * sizeof(float);
        }
        std::vector<unsigned char>& buffer = model_.buffers[0].data;
        const std::size_t start = buffer.size();
        // Grows the buffer once for all parts. No padding follows, because whole floats keep the
        // size a multiple of 4.
        buffer.resize(start + bytes);
        for (std::size_t p = 0; p < parts.size(); ++p) {
            std::memcpy(buffer.data() + start + offsets[p], parts[p]->data(),
                        parts[p]->size() * sizeof(float));
        }
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = start;
        view.byteLength = bytes;
        model_.bufferViews.push_back(view);
        return static_cast<int>(model_.bufferViews.size() - 1);
    }

    // `byteOffset` counts from the start of the view, not of the buffer, and `count` is in
    // elements: a position of three floats counts once.
    int accessor(int view, std::size_t byteOffset, int componentType, std::size_t count, int type) {
        tinygltf::Accessor accessor;
        accessor.bufferView = view;
        accessor.byteOffset = byteOffset;
        accessor.componentType = componentType;
        accessor.count = count;
        accessor.type = type;
        model_.accessors.push_back(accessor);
        return static_cast<int>(model_.accessors.size() - 1);
    }

    // An accessor of float vectors with their bounds, which positions and
    // animation times must carry.
    int boundedFloats(int view, std::size_t byteOffset, const float* values, std::size_t count, int width) {
        // Width is 1 for times and 3 for positions; another width would be labelled as a vector of
        // three.
        const int type = width == 1 ? TINYGLTF_TYPE_SCALAR : TINYGLTF_TYPE_VEC3;
        const int index = accessor(view, byteOffset, TINYGLTF_COMPONENT_TYPE_FLOAT, count, type);
        tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(index)];
        // Starting from infinities lets the first value set both bounds. With a count of 0 they
        // would stay infinite, so there must be at least one element.
        a.minValues.assign(static_cast<std::size_t>(width), std::numeric_limits<double>::infinity());
        a.maxValues.assign(static_cast<std::size_t>(width), -std::numeric_limits<double>::infinity());
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < static_cast<std::size_t>(width); ++c) {
                // A float widens to double exactly, so the bounds equal the stored values.
                const double v = values[i * static_cast<std::size_t>(width) + c];
                a.minValues[c] = std::min(a.minValues[c], v);
                a.maxValues[c] = std::max(a.maxValues[c], v);
            }
        }
        return index;
    }

    int material(const std::string& name, const float colour[4]) {
        tinygltf::Material material;
        material.name = name;
        for (int c = 0; c < 4; ++c) {
            // glTF allows factors from 0 to 1 only, so a colour part of 1.2 is stored as 1.
            material.pbrMetallicRoughness.baseColorFactor[static_cast<std::size_t>(c)] =
                std::clamp(static_cast<double>(colour[c]), 0.0, 1.0);
        }
        // The program lights with diffuse and ambient colour alone.
        material.pbrMetallicRoughness.metallicFactor = 0.0;
        material.pbrMetallicRoughness.roughnessFactor = 1.0;
        // glTF ignores alpha in its default opaque mode, so without this a surface of alpha 0.5
        // would look solid.
        if (colour[3] < 1.0f) {
            material.alphaMode = "BLEND";
        }
        model_.materials.push_back(material);
        return static_cast<int>(model_.materials.size() - 1);
    }

    // A PNG of the image's rows in their order: its first row is the
    // texture's row t = 0 in the program, and v = 0 in glTF. The library
    // encodes it as a data URI, which a binary file keeps in its buffer.
    bool texture(const std::string& name, const TgaImage& image, int& index) {
        tinygltf::Image pixels;
        pixels.width = image.width;
        pixels.height = image.height;
        pixels.component = 4;
        pixels.bits = 8;
        pixels.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
        // Four components of 8 bits are declared above, so the copied bytes must be width * height
        // * 4.
        pixels.image.assign(image.pixels.get(), image.pixels.get() + image.pixelBytes());
        const std::string pngName = name + ".png";
        std::string uri, mimeType;
        std::vector<unsigned char> png;
        // Encodes to a data URI and decodes it back to plain PNG bytes. A failure returns before
        // the model is touched, and `index` keeps its value.
        if (!tinygltf::WriteImageData(nullptr, &pngName, &pixels, true, &uri, nullptr) ||
            !tinygltf::DecodeDataURI(&png, mimeType, uri, 0, false) || png.empty()) {
            return false;
        }
        tinygltf::Image stored;
        stored.name = name;
        stored.mimeType = "image/png";
        // Target 0 marks the bytes as neither vertex nor index data.
        stored.bufferView = view(png.data(), png.size(), 0);
        model_.images.push_back(std::move(stored));
        tinygltf::Sampler sampler;
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        model_.samplers.push_back(sampler);
        tinygltf::Texture texture;
        texture.source = static_cast<int>(model_.images.size() - 1);
        texture.sampler = static_cast<int>(model_.samplers.size() - 1);
        model_.textures.push_back(texture);
        index = static_cast<int>(model_.textures.size() - 1);
        return true;
    }

    // Returns an index rather than a reference, because adding a later node can move the ones
    // before it.
    int node(const std::string& name) {
        tinygltf::Node node;
        node.name = name;
        model_.nodes.push_back(node);
        return static_cast<int>(model_.nodes.size() - 1);
    }

    // References taken into the model's lists hold only until something is added to the same list.
    tinygltf::Model& model() { return model_; }

private:
    tinygltf::Model model_;
};

// One surface's triangles with the corners that share a position and a
// normal made one vertex: the same picture in about half the bytes, since
// the triangles of a flat piece of the course share their corners.
struct SurfaceMesh {
    // Positions and normals run in parallel, three floats a vertex; the indices count vertices,
    // three to a drawn triangle.
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<std::uint32_t> indices;
};

SurfaceMesh surfaceMesh(const Surface& surface) {
    SurfaceMesh mesh;
    // Maps the bits of a corner's six floats to its vertex number. A flat square of two triangles
    // has 6 corners but only 4 vertices. Where two pieces meet at an angle the normals differ, so
    // the corner gets two vertices and the edge stays sharp.
    absl::flat_hash_map<std::array<std::uint32_t, 6>, std::uint32_t> vertices;
    for (const Triangle* triangle : surface.triangles) {
        if (!drawable(*triangle)) {
            continue;
        }
        const Vector3 n = triangle->normal();
        for (int i = 0; i < 3; ++i) {
            const Vector3& v = *triangle->vertex(i);
            const float values[6] = {v.x, v.y, v.z, n.x, n.y, n.z};
            std::array<std::uint32_t, 6> key;
            // Comparing bits keeps hash and equality in agreement. 0.0 and -0.0 count as
            // different, which costs an extra vertex and changes nothing in the picture.
            std::memcpy(key.data(), values, sizeof values);
            // The size is taken before the insertion, so a new corner gets the next free number,
            // from 0 on. For a known corner nothing is inserted and `at` points to its earlier
            // number.
            const auto [at, made] = vertices.try_emplace(key, static_cast<std::uint32_t>(vertices.size()));
            if (made) {
                mesh.positions.insert(mesh.positions.end(), values, values + 3);
                mesh.normals.insert(mesh.normals.end(), values + 3, values + 6);
            }
            mesh.indices.push_back(at->second);
        }
    }
    return mesh;
}

// `course` must not be an element of the model's node list: b.node() below grows that list and
// could leave the reference dangling.
void addCourse(Builder& b, const RunScene& scene, tinygltf::Node& course) {
    const std::vector<Surface>& surfaces = *scene.surfaces;
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        const Surface& surface = surfaces[s];
        // Surfaces beyond the end of the labels are numbered from 1, so the third becomes
        // surface_3.
        const std::string label =
            s < scene.labels.size() ? scene.labels[s] : "surface_" + std::to_string(s + 1);
        const int node = b.node(label);
        course.children.push_back(node);
        const SurfaceMesh mesh = surfaceMesh(surface);
        // A surface with nothing to draw keeps its node: a mesh needs a
        // vertex at least.
        if (mesh.indices.empty()) {
            continue;
        }
        const std::size_t vertices = mesh.positions.size() / 3;
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] =
            b.boundedFloats(b.view(mesh.positions.data(), mesh.positions.size() * sizeof(float),
                                   TINYGLTF_TARGET_ARRAY_BUFFER),
                            0, mesh.positions.data(), vertices, 3);
        // Normals go without bounds, which glTF demands of positions but not of them.
        primitive.attributes["NORMAL"] = b.accessor(
            b.view(mesh.normals.data(), mesh.normals.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER), 0,
            TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC3);
        // With 65535 vertices the highest index is 65534. The value 65535 itself must not occur in
        // 16-bit indices, as glTF reserves it for primitive restart.
        if (vertices <= 0xffff) {
            const std::vector<std::uint16_t> shortIndices(mesh.indices.begin(), mesh.indices.end());
            primitive.indices = b.accessor(
                b.view(shortIndices.data(), shortIndices.size() * sizeof(std::uint16_t),
                       TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                0, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, shortIndices.size(), TINYGLTF_TYPE_SCALAR);
        } else {
            primitive.indices = b.accessor(
                b.view(mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t),
                       TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                0, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, mesh.indices.size(), TINYGLTF_TYPE_SCALAR);
        }
        primitive.material = b.material(label, surface.colour);
        tinygltf::Mesh gltfMesh;
        gltfMesh.name = label;
        gltfMesh.primitives.push_back(primitive);
        b.model().meshes.push_back(gltfMesh);
        // The node is looked up again by its index, and the mesh number is that of the mesh just
        // added.
        b.model().nodes[static_cast<std::size_t>(node)].mesh = static_cast<int>(b.model().meshes.size() - 1);
    }
}

// The two ball meshes, kind 1's and the others', on one sphere: index 0 and 1.
int addBallMeshes(Builder& b, const RunScene& scene) {
    const SphereMesh& sphere = scene.sphere;
    // The one count serves positions, normals and texture coordinates alike, so the sphere must
    // have as many of each.
    const std::size_t vertices = sphere.positions.size() / 3;
    const int positions =
        b.boundedFloats(b.view(sphere.positions.data(), sphere.positions.size() * sizeof(float),
                               TINYGLTF_TARGET_ARRAY_BUFFER),
                        0, sphere.positions.data(), vertices, 3);
    const int normals = b.accessor(
        b.view(sphere.normals.data(), sphere.normals.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER), 0,
        TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC3);
    const int texCoords = b.accessor(b.view(sphere.texCoords.data(), sphere.texCoords.size() * sizeof(float),
                                            TINYGLTF_TARGET_ARRAY_BUFFER),
                                     0, TINYGLTF_COMPONENT_TYPE_FLOAT, vertices, TINYGLTF_TYPE_VEC2);
    const int indices =
        b.accessor(b.view(sphere.indices.data(), sphere.indices.size() * sizeof(std::uint16_t),
                          TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                   0, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, sphere.indices.size(), TINYGLTF_TYPE_SCALAR);
    // The ball meshes follow those of the course: after three drawn surfaces they are meshes 3 and
    // 4. Surfaces with nothing to draw add no mesh, so the number cannot be taken from the surface
    // count.
    const int firstMesh = static_cast<int>(b.model().meshes.size());
    // The base colour multiplies the texture, so white leaves the image as it is.
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int kind = 1; kind <= 2; ++kind) {
        const std::string name = "ball kind " + std::to_string(kind);
        const int material = b.material(name, white);
        const TgaImage* image = scene.images[kind - 1];
        int texture = -1;
        // With no image, or one that cannot be encoded, the material simply stays white and the
        // run is still written.
        if (image != nullptr && b.texture(kind == 1 ? "ball1" : "ball2", *image, texture)) {
            b.model()
                .materials[static_cast<std::size_t>(material)]
                .pbrMetallicRoughness.baseColorTexture.index = texture;
        }
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        primitive.attributes["POSITION"] = positions;
        primitive.attributes["NORMAL"] = normals;
        primitive.attributes["TEXCOORD_0"] = texCoords;
        primitive.indices = indices;
        primitive.material = material;
        tinygltf::Mesh mesh;
        mesh.name = name;
        mesh.primitives.push_back(primitive);
        b.model().meshes.push_back(mesh);
    }
    return firstMesh;
}

// As with the course, `ballsNode` must be a copy outside the model's node list, which grows here
// with each ball.
void addBalls(Builder& b, const RunScene& scene, tinygltf::Node& ballsNode) {
    const FlightRecorder& recorder = *scene.recorder;
    const int firstMesh = addBallMeshes(b, scene);
    const std::size_t keys = recorder.keyCount();
    tinygltf::Animation animation;
    animation.name = "run";

    // The shared times, then every ball's keys in one view, each ball's
    // a stretch of it.
    const std::vector<float>& times = recorder.times();
    // Sized up front, because `parts` keeps pointers into these tracks and they must not move.
    // Balls without a jump leave theirs empty and point at the recorder's own positions, saving a
    // copy.
    std::vector<FlightRecorder::Track> tracks(recorder.ballCount());
    std::vector<const std::vector<float>*> parts;
    for (std::size_t i = 0; i < recorder.ballCount(); ++i) {
        if (recorder.jumps(i)) {
            tracks[i] = recorder.track(i);
        }
        parts.push_back(recorder.jumps(i) ? &tracks[i].positions : &recorder.positions(i));
    }
    const int timeView = keys > 0 ? b.view(times.data(), times.size() * sizeof(float), 0) : -1;
    const int sharedTimes = keys > 0 ? b.boundedFloats(timeView, 0, times.data(), keys, 1) : -1;
    std::vector<std::size_t> offsets;
    // One view for the whole run spares the file a view entry per ball. Offset i belongs to ball
    // i, as the parts were added in ball order.
    const int keyView = keys > 0 && !parts.empty() ? b.view(parts, offsets) : -1;

    for (std::size_t i = 0; i < recorder.ballCount(); ++i) {
        const int kind = scene.kinds[i];
        const int node = b.node("ball " + std::to_string(i) + " kind " + std::to_string(kind));
        ballsNode.children.push_back(node);
        // Stays valid to the end of this pass, since the calls below add views and accessors but
        // no node.
        tinygltf::Node& n = b.model().nodes[static_cast<std::size_t>(node)];
        n.mesh = firstMesh + (kind == 1 ? 0 : 1);
        // Half a turn about z, the attitude the program always draws a ball in.
        n.rotation = {0.0, 0.0, 1.0, 0.0};
        // Without keys the ball keeps its node and mesh but gets no position and no animation
        // channel.
        if (keys == 0) {
            continue;
        }
        const std::vector<float>& positions = recorder.jumps(i) ? tracks[i].positions : recorder.positions(i);
        // The resting position is the first key, so a viewer that does not play the animation
        // shows the balls where the recording begins.
        n.translation = {positions[0], positions[1], positions[2]};
        tinygltf::AnimationSampler sampler;
        // A jump adds keys of its own, so such a ball needs its own times. The others share one
        // accessor, which is what keeps their times from being stored once per ball.
        if (recorder.jumps(i)) {
            const FlightRecorder::Track& track = tracks[i];
            sampler.input = b.boundedFloats(b.view(track.times.data(), track.times.size() * sizeof(float), 0),
                                            0, track.times.data(), track.times.size(), 1);
        } else {
            sampler.input = sharedTimes;
        }
        // The count comes from the ball's own positions and must match the number of times in its
        // input, as glTF pairs them one to one.
        sampler.output = b.accessor(keyView, offsets[i], TINYGLTF_COMPONENT_TYPE_FLOAT, positions.size() / 3,
                                    TINYGLTF_TYPE_VEC3);
        sampler.interpolation = "LINEAR";
        animation.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        // This index counts within the animation, not the model.
        channel.sampler = static_cast<int>(animation.samplers.size() - 1);
        channel.target_node = node;
        channel.target_path = "translation";
        animation.channels.push_back(channel);
    }
    // glTF does not allow an animation without channels, so a run without balls or keys gets none.
    if (!animation.channels.empty()) {
        b.model().animations.push_back(animation);
    }
}

}  // namespace

unsigned long long courseBytes(const std::vector<Surface>& surfaces, const SphereMesh& sphere) {
    unsigned long long bytes = 0;
    for (const Surface& surface : surfaces) {
        // Takes each corner as an unshared vertex with a 32-bit index, 28 bytes. The flat square
        // of two triangles counts as 6 * 28 = 168 bytes, though its mesh needs 4 * 24 + 6 * 2 =
        // 108. The cast comes first so that the product is formed in 64 bits.
        bytes += static_cast<unsigned long long>(surface.triangles.size()) * 3 * bytesPerCorner;
    }
    return bytes +
           (sphere.positions.size() + sphere.normals.size() + sphere.texCoords.size()) * sizeof(float) +
           sphere.indices.size() * sizeof(std::uint16_t);
}

bool writeRunGltf(const RunScene& scene, std::ostream& out, std::string& error) {
    // Checked before the model is built, since a glTF sampler's input times must strictly rise.
    if (!scene.recorder->sound()) {
        error = "the times of the keys do not rise as floats";
        return false;
    }
    Builder b;
    const int course = b.node("course");
    const int balls = b.node("balls");
    // Copies, not references: addCourse() and addBalls() add nodes, which can move the list while
    // children are still being collected.
    tinygltf::Node courseNode = b.model().nodes[static_cast<std::size_t>(course)];
    tinygltf::Node ballsNode = b.model().nodes[static_cast<std::size_t>(balls)];
    addCourse(b, scene, courseNode);
    addBalls(b, scene, ballsNode);
    // Puts the copies back with their children; without this both groups would be empty and
    // nothing would hang from the scene.
    b.model().nodes[static_cast<std::size_t>(course)] = courseNode;
    b.model().nodes[static_cast<std::size_t>(balls)] = ballsNode;
    tinygltf::Scene root;
    root.name = "run";
    root.nodes = {course, balls};
    b.model().scenes.push_back(root);
    b.model().defaultScene = 0;
    // The real size, now including the images and the keys of jumps, which the estimate made
    // before the run leaves out.
    if (b.model().buffers[0].data.size() > mostGlbBytes) {
        error = "its binary part would take " + std::to_string(b.model().buffers[0].data.size()) +
                " bytes; a binary glTF file holds at most " + std::to_string(mostGlbBytes);
        return false;
    }
    tinygltf::TinyGLTF writer;
    // The last two arguments turn indented JSON off and binary output on. The stream is tested as
    // well, to catch a failed write that the library does not report.
    if (!writer.WriteGltfSceneToStream(&b.model(), out, false, true) || !out) {
        error = "cannot write it";
        return false;
    }
    return true;
}
