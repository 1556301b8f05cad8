/*
 * Turns a compressed blob into a list of parsed material packages. The bytes are decompressed
 * under a size cap, the first line is checked, the rest is split into blocks and each block is
 * parsed in turn. All of it builds a local result that moves into the caller's archive at the very
 * end, so a failure at any step leaves that archive as it was.
 */
#include "gltf/materials/UberArchive.h"

#include "gltf/materials/ZstdFrame.h"

#include <utility>

namespace filament::gltfio {

namespace {

constexpr std::string_view CATALOGUE_MAGIC = "ubershader-catalogue 1";

} // namespace

bool loadUberArchive(const void* data, size_t size, UberArchive* archive, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!decompressZstdFrame(data, size, MAX_ARCHIVE_SIZE, &bytes, error)) {
        return false;
    }
    UberArchive result;
    result.text.assign(bytes.begin(), bytes.end());
    std::string_view text = result.text;

    // With no newline, find gives npos; the min makes that the text's length, so the whole text is
    // the first line and remove_prefix below stays in range.
    size_t const firstLineEnd = std::min(text.find('\n'), text.size());
    std::string_view firstLine = text.substr(0, firstLineEnd);
    if (!firstLine.empty() && firstLine.back() == '\r') {
        firstLine.remove_suffix(1);
    }
    if (firstLine != CATALOGUE_MAGIC) {
        *error = "the archive is not an ubershader catalogue";
        return false;
    }
    text.remove_prefix(firstLineEnd);

    std::vector<std::string_view> blocks;
    if (!splitMaterialBlocks(text, &blocks, error)) {
        return false;
    }
    if (blocks.empty()) {
        *error = "the catalogue holds no material";
        return false;
    }
    if (blocks.size() > MAX_ARCHIVE_MATERIALS) {
        *error = "the catalogue holds more than " + std::to_string(MAX_ARCHIVE_MATERIALS) +
                " materials";
        return false;
    }
    for (std::string_view block : blocks) {
        ArchiveEntry entry;
        std::string reason;
        // Materials are numbered from 0 by those already accepted: a fault in the third block
        // reads "material 2".
        if (!parseMaterialDescription(block, &entry.description, &reason)) {
            *error = "material " + std::to_string(result.entries.size()) + ": " + reason;
            return false;
        }
        entry.package = std::string(block);
        result.entries.push_back(std::move(entry));
    }
    *archive = std::move(result);
    return true;
}

} // namespace filament::gltfio
