// The ubershader archive: a zstd frame holding a catalogue of material packages.
//
//   ubershader-catalogue 1
//   material <name>
//   ... (one package, see filament/Material.h)
//   end
//   material <name>
//   ...
#ifndef VELKARI_GLTF_MATERIALS_UBERARCHIVE_H
#define VELKARI_GLTF_MATERIALS_UBERARCHIVE_H

#include "core/materials/MaterialDescription.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace filament::gltfio {

struct ArchiveEntry {
    MaterialDescription description;
    std::string package;            // the block of the catalogue it was parsed from
};

struct UberArchive {
    std::string text;               // the decompressed catalogue
    std::vector<ArchiveEntry> entries;
};

constexpr size_t MAX_ARCHIVE_SIZE = 16u << 20;
constexpr size_t MAX_ARCHIVE_MATERIALS = 256;

// Decompresses and parses an archive. False, with the reason in `error`, when the bytes are not
// one zstd frame, or the catalogue is malformed or holds no material.
bool loadUberArchive(const void* data, size_t size, UberArchive* archive, std::string* error);

} // namespace filament::gltfio

#endif
