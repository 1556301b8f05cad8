/*
 * Recognizes data: URIs and decodes their base64 payload in one pass: split at the first comma,
 * check the header's parameters, then turn characters into bytes through a bit accumulator.
 * Outputs may be partly written when decoding fails.
 */
#include "gltf/document/DataUri.h"

namespace filament::gltfio::doc {

namespace {

int base64Value(char c) noexcept {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;    // '-' and '_': the URL-safe alphabet
    if (c == '/' || c == '_') return 63;
    return -1;
}

} // namespace

bool isDataUri(std::string_view uri) noexcept {
    return uri.size() >= 5 && uri.substr(0, 5) == "data:";
}

bool decodeDataUri(std::string_view uri, std::string& mimeType, std::vector<uint8_t>& bytes,
        std::string& error) {
    if (!isDataUri(uri)) {
        error = "not a data: URI";
        return false;
    }
    const size_t comma = uri.find(',');
    if (comma == std::string_view::npos) {
        error = "malformed data: URI (no ',')";
        return false;
    }
    std::string_view header = uri.substr(5, comma - 5);
    const std::string_view payload = uri.substr(comma + 1);

    // Header: media type, then ";"-separated parameters, the last one "base64".
    const size_t semicolon = header.find(';');
    // Without a semicolon the whole header is the media type, and the loop below does not run.
    mimeType = std::string(header.substr(0, semicolon));
    bool base64 = false;
    while (header.find(';') != std::string_view::npos) {
        header = header.substr(header.find(';') + 1);
        const std::string_view token = header.substr(0, header.find(';'));
        if (token.empty()) {
            error = "malformed data: URI (empty parameter)";
            return false;
        }
        // Overwritten for each parameter, so only the last one counts.
        // "text/plain;charset=utf-8;base64" goes from false to true, while "base64" followed by
        // another parameter ends as false and is refused.
        base64 = token == "base64";
        if (!base64 && token.find('=') == std::string_view::npos) {
            error = "malformed data: URI (bad parameter)";
            return false;
        }
    }
    if (!base64) {
        error = "unsupported data: URI (only base64 payloads are supported)";
        return false;
    }

    size_t length = payload.size();
    while (length > 0 && payload[length - 1] == '=') {
        length--;
    }
    // Padding may be absent but not longer than two characters. A remainder of one character
    // carries 6 bits, too few for a byte.
    if (payload.size() - length > 2 || length % 4 == 1) {
        error = "malformed base64 payload in data: URI";
        return false;
    }
    bytes.clear();
    // The extra 2 covers a last group of two or three characters: 7 characters give 3 + 2 = 5
    // bytes.
    bytes.reserve(length / 4 * 3 + 2);
    uint32_t accumulator = 0;
    int bits = 0;
    for (size_t i = 0; i < length; i++) {
        const int value = base64Value(payload[i]);
        if (value < 0) {
            error = "invalid character in base64 payload of data: URI";
            return false;
        }
        accumulator = (accumulator << 6) | uint32_t(value);
        bits += 6;
        // For "TWE=", the bit count runs 6, 12, then 4 after a byte, then 10, and 2 after the
        // second byte. Those last 2 bits are dropped, leaving "Ma".
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(uint8_t(accumulator >> bits));
        }
    }
    return true;
}

} // namespace filament::gltfio::doc
