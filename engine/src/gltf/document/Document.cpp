/*
 * Small helpers over the document structs: element sizes for reading accessors, node transforms
 * and ordering, and linear searches by semantic or extension name. They keep no state and rely on
 * the document having been validated.
 */
#include "gltf/document/Document.h"

#include <cstring>

namespace filament::gltfio::doc {

uint32_t componentSize(ComponentType type) noexcept {
    switch (type) {
        case ComponentType::Byte:
        case ComponentType::UnsignedByte: return 1;
        case ComponentType::Short:
        case ComponentType::UnsignedShort: return 2;
        case ComponentType::UnsignedInt:
        case ComponentType::Float: return 4;
    }
    return 4;
}

uint32_t componentCount(AccessorType type) noexcept {
    switch (type) {
        case AccessorType::Scalar: return 1;
        case AccessorType::Vec2: return 2;
        case AccessorType::Vec3: return 3;
        case AccessorType::Vec4: return 4;
        case AccessorType::Mat2: return 4;
        case AccessorType::Mat3: return 9;
        case AccessorType::Mat4: return 16;
    }
    return 1;
}

uint32_t elementSize(ComponentType componentType, AccessorType type) noexcept {
    const uint32_t size = componentSize(componentType);
    // Matrix columns start on 4-byte boundaries.
    if (type == AccessorType::Mat2 && size == 1) return 8;
    // Three columns of 3 bytes are padded to 4 each, giving 12; with 2-byte components, 6 becomes
    // 8, giving 24. MAT2 with 2-byte components needs no case, as its columns are already 4 bytes.
    if (type == AccessorType::Mat3 && size == 1) return 12;
    if (type == AccessorType::Mat3 && size == 2) return 24;
    return size * componentCount(type);
}

math::mat4f localTransform(const Node& node) noexcept {
    if (node.hasMatrix) {
        return node.matrix;
    }
    // Scale applies to a point first, then rotation, then translation.
    return math::mat4f::translation(node.translation) * math::mat4f(node.rotation) *
            math::mat4f::scaling(node.scale);
}

std::vector<uint32_t> parentsFirst(const Document& document, const std::vector<uint32_t>& roots) {
    // The graph is a validated forest, so a breadth-first walk visits every node once.
    std::vector<uint32_t> order;
    for (uint32_t root : roots) {
        if (root < document.nodes.size()) order.push_back(root);
    }
    // `order` is both queue and result: children are appended behind the parent being read. If 0
    // has children 1 and 2, and 1 has child 3, the order is 0, 1, 2, 3. Roots must not repeat or
    // contain one another, or nodes appear twice; the size bound ends the walk even then.
    for (size_t i = 0; i < order.size() && order.size() <= document.nodes.size(); i++) {
        for (uint32_t child : document.nodes[order[i]].children) {
            order.push_back(child);
        }
    }
    return order;
}

// The first match wins, and both semantic and set must agree.
int32_t Primitive::find(Semantic semantic, uint32_t set) const noexcept {
    for (const Attribute& attribute : attributes) {
        if (attribute.semantic == semantic && attribute.set == set) {
            return int32_t(attribute.accessor);
        }
    }
    return kNone;
}

bool Document::usesExtension(const char* name) const noexcept {
    for (const std::string& used : extensionsUsed) {
        if (used == name) return true;
    }
    return false;
}

} // namespace filament::gltfio::doc
