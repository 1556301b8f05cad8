#include "ResourceUri.h"

#include <cctype>
#include <string>

namespace velkari {

namespace {

int hexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The text as a host that decodes escapes reads it; it ends where a decoded zero byte would end
// the host's path.
std::string percentDecoded(const char* uri) {
    std::string decoded;
    for (const char* c = uri; *c; c++) {
        const int high = *c == '%' ? hexValue(c[1]) : -1;
        const int low = high >= 0 ? hexValue(c[2]) : -1;
        if (low < 0) {
            decoded += *c;
            continue;
        }
        const char byte = static_cast<char>(high * 16 + low);
        if (byte == '\0') break;
        decoded += byte;
        c += 2;
    }
    return decoded;
}

bool isAsciiLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The scheme of a URI: letters, digits, '+', '-' and '.' from a leading letter up to the first
// ':', before any '/', '?' or '#'. Empty when there is none.
std::string schemeOf(const std::string& uri) {
    if (uri.empty() || !isAsciiLetter(uri[0])) return {};
    for (size_t k = 1; k < uri.size(); k++) {
        const char c = uri[k];
        if (c == ':') return uri.substr(0, k);
        if (!isAsciiLetter(c) && !std::isdigit(static_cast<unsigned char>(c)) && c != '+' &&
                c != '-' && c != '.') {
            return {};
        }
    }
    return {};
}

bool isSeparator(char c) noexcept { return c == '/' || c == '\\'; }

// Judges one form of the URI: a scheme other than "data", an absolute path, or '..' segments
// that climb above the folder refuse it. '\' separates too, as it does for some hosts.
bool staysInFolder(const std::string& path) {
    const std::string scheme = schemeOf(path);
    if (!scheme.empty()) return scheme == "data";
    if (path.empty() || isSeparator(path[0])) return false;
    int depth = 0;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = begin;
        while (end < path.size() && !isSeparator(path[end])) end++;
        const std::string segment = path.substr(begin, end - begin);
        if (segment == "..") {
            if (--depth < 0) return false;
        } else if (!segment.empty() && segment != ".") {
            depth++;
        }
        begin = end + 1;
    }
    return true;
}

} // namespace

bool staysInResourceFolder(const char* uri) {
    return uri && staysInFolder(uri) && staysInFolder(percentDecoded(uri));
}

} // namespace velkari
