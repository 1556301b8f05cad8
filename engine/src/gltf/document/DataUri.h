// data: URIs (RFC 2397), base64 payloads only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace filament::gltfio::doc {

bool isDataUri(std::string_view uri) noexcept;

// Decodes "data:[<mediatype>][;param=value]*;base64,<payload>" into `bytes`, with the media
// type (possibly empty) in `mimeType`. False with a message on a malformed URI or payload.
bool decodeDataUri(std::string_view uri, std::string& mimeType, std::vector<uint8_t>& bytes,
        std::string& error);

} // namespace filament::gltfio::doc
