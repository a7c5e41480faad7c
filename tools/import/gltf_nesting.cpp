/*
 * Judges a glTF's nesting from one streaming pass over its JSON, without building a document. The
 * parser's events go to NodeGatherer, which keeps a stack of the open containers and files each
 * child reference under the node it stands in. gltfNestingFits then turns these lists into one
 * parent for each node, and from the parents works out depths with loops, not recursion. The order
 * matters: names can be resolved only once the whole JSON is gathered, and the walk up to the
 * roots relies on no node having two parents.
 */
#include "gltf_nesting.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <vector>

namespace {

using Json = nlohmann::json;

// Gathers, as the JSON is parsed, the "children" of each entry of the
// top-level "nodes": an array of nodes (glTF 2.0, children by index) or an
// object of them (glTF 1.0, children by name). Stops the parse once the
// nesting is too deep.
class NodeGatherer : public nlohmann::json_sax<Json> {
public:
    struct Child {
        std::uint64_t index;
        std::string name;  // glTF 1.0, where `named`; the index is then unused
        bool named;
    };

    bool tooDeep = false;
    // One entry for each node object, in the order met; the position is the node's index in the
    // later passes.
    std::vector<std::vector<Child>> children;
    std::unordered_map<std::string, std::uint64_t> indexOfName;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    // A negative number can name no node, so it is passed over and the parse goes on.
    bool number_integer(number_integer_t value) override {
        return value < 0 ? true : childIndex(static_cast<std::uint64_t>(value));
    }
    bool number_unsigned(number_unsigned_t value) override { return childIndex(value); }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t& value) override {
        if (top() == Role::children) {
            children.back().push_back({0, value, true});
        }
        return true;
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    // Only under these three roles does open() consult the key, so others are not kept.
    bool key(string_t& value) override {
        const Role role = top();
        if (role == Role::root || role == Role::node || role == Role::nodeObject) {
            key_ = value;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // What an open container means to the search. Containers of no interest are pushed as `other`,
    // since they count towards the nesting too.
    enum class Role { other, root, nodeArray, nodeObject, node, children };

    Role top() const { return roles_.empty() ? Role::other : roles_.back(); }

    bool open(bool object) {
        // Checked before the push: 1000 containers may be open at once, and the 1001st stops the
        // parse.
        if (roles_.size() >= maxJsonNesting) {
            tooDeep = true;
            return false;
        }
        const Role parent = top();
        Role role = Role::other;
        if (roles_.empty()) {
            role = object ? Role::root : Role::other;
        } else if (parent == Role::root && key_ == "nodes") {
            role = object ? Role::nodeObject : Role::nodeArray;
        } else if ((parent == Role::nodeArray || parent == Role::nodeObject) && object) {
            if (parent == Role::nodeObject) {
                // Must come before the emplace_back, while the size is still this node's index,
                // and before key_ is cleared. A repeated name keeps its first index.
                indexOfName.emplace(key_, children.size());
            }
            children.emplace_back();
            role = Role::node;
        } else if (parent == Role::node && key_ == "children" && !object) {
            role = Role::children;
        }
        key_.clear();
        roles_.push_back(role);
        return true;
    }

    bool close() {
        roles_.pop_back();
        key_.clear();
        return true;
    }

    bool childIndex(std::uint64_t value) {
        if (top() == Role::children) {
            children.back().push_back({value, {}, false});
        }
        return true;
    }

    std::vector<Role> roles_;
    std::string key_;
};

constexpr std::uint64_t noParent = UINT64_MAX;

}  // namespace

bool gltfNestingFits(const std::string& json, std::string& error) {
    NodeGatherer nodes;
    const char* begin = json.c_str();
    const char* end = begin + std::char_traits<char>::length(begin);
    const bool parsed = Json::sax_parse(begin, end, &nodes);
    // Asked before `parsed`, because stopping at the limit makes sax_parse return false as well,
    // and that would pass for JSON that is merely malformed.
    if (nodes.tooDeep) {
        error = "the glTF's JSON is nested more than " + std::to_string(maxJsonNesting) + " deep";
        return false;
    }
    if (!parsed) {
        return true;
    }

    const std::uint64_t count = nodes.children.size();
    std::vector<std::uint64_t> parent(count, noParent);
    for (std::uint64_t node = 0; node < count; ++node) {
        for (const NodeGatherer::Child& child : nodes.children[node]) {
            std::uint64_t index = child.index;
            if (child.named) {
                const auto named = nodes.indexOfName.find(child.name);
                // An unknown name becomes `count`, one past the last node, so the range check
                // below skips it.
                index = named == nodes.indexOfName.end() ? count : named->second;
            }
            // A child that names no node is Assimp's to refuse.
            if (index >= count) {
                continue;
            }
            // This also catches a child listed twice by the same node.
            if (parent[index] != noParent || index == node) {
                error = "the glTF's node " + std::to_string(index) + " is the child of more than one node";
                return false;
            }
            parent[index] = node;
        }
    }

    // Each node's depth, walking up to a root or to a node whose depth is
    // known; a walk that comes back to itself is a cycle.
    std::vector<std::uint64_t> depth(count, 0);
    std::vector<std::uint64_t> walk;
    std::uint64_t deepest = 0;
    for (std::uint64_t start = 0; start < count; ++start) {
        walk.clear();
        std::uint64_t node = start;
        while (node != noParent && depth[node] == 0) {
            // Depths are filled in only after a walk ends, so a cycle keeps its zeros and the walk
            // goes round. With `count` nodes, a walk of count + 1 must have repeated one.
            if (walk.size() > count) {
                error = "the glTF's node " + std::to_string(start) + " is its own ancestor";
                return false;
            }
            walk.push_back(node);
            node = parent[node];
        }
        // The walk is unwound from its top: if 0's parent is 1 and 1's is 2, a root, the walk 0,
        // 1, 2 gives 2 depth 1, 1 depth 2 and 0 depth 3. Later starts stop at these known depths,
        // so each node is walked through once.
        std::uint64_t below = node == noParent ? 0 : depth[node];
        for (auto at = walk.rbegin(); at != walk.rend(); ++at) {
            depth[*at] = ++below;
        }
        deepest = std::max(deepest, below);
    }
    if (deepest > maxNodeDepth) {
        error = "the glTF's nodes are nested " + std::to_string(deepest) + " deep, more than the " +
                std::to_string(maxNodeDepth) + " a model may have";
        return false;
    }
    return true;
}
