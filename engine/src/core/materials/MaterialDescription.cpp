/*
 * Turns the text of material packages into MaterialDescription values and answers lookups on them.
 * splitMaterialBlocks cuts a text holding several packages into views, each of which
 * parseMaterialDescription can then read. The parser walks the lines, splits them into words and
 * dispatches on the first word, gathering the results in a local description that reaches the
 * caller only when the whole block is valid. The TYPES table ties type names, enum values and byte
 * layouts together, both for the parser and for the size and name queries.
 */
#include "core/materials/MaterialDescription.h"

#include <math/mat3.h>
#include <math/mat4.h>
#include <math/vec4.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace filament {

namespace {

using ParameterType = Material::ParameterType;

// Describes one parameter type. The component count times the scalar width equals size, which lets
// writeDefaults place scalars one after another: float3 has 3 components of 4 bytes and a size of
// 12.
struct TypeInfo {
    const char* name;
    ParameterType type;
    uint8_t components;
    char scalar;        // 'f' float, 'i' int32, 'u' uint32, 'b' bool
    uint8_t size;       // bytes of the C++ type
};

// The order matters to infoOf, which returns index 4, the float row, for an enum value that has no
// row. Inserting a row before float would change that fallback.
constexpr TypeInfo TYPES[] = {
    { "bool", ParameterType::BOOL, 1, 'b', sizeof(bool) },
    { "bool2", ParameterType::BOOL2, 2, 'b', sizeof(math::bool2) },
    { "bool3", ParameterType::BOOL3, 3, 'b', sizeof(math::bool3) },
    { "bool4", ParameterType::BOOL4, 4, 'b', sizeof(math::bool4) },
    { "float", ParameterType::FLOAT, 1, 'f', sizeof(float) },
    { "float2", ParameterType::FLOAT2, 2, 'f', sizeof(math::float2) },
    { "float3", ParameterType::FLOAT3, 3, 'f', sizeof(math::float3) },
    { "float4", ParameterType::FLOAT4, 4, 'f', sizeof(math::float4) },
    { "int", ParameterType::INT, 1, 'i', sizeof(int32_t) },
    { "int2", ParameterType::INT2, 2, 'i', sizeof(math::int2) },
    { "int3", ParameterType::INT3, 3, 'i', sizeof(math::int3) },
    { "int4", ParameterType::INT4, 4, 'i', sizeof(math::int4) },
    { "uint", ParameterType::UINT, 1, 'u', sizeof(uint32_t) },
    { "uint2", ParameterType::UINT2, 2, 'u', sizeof(math::uint2) },
    { "uint3", ParameterType::UINT3, 3, 'u', sizeof(math::uint3) },
    { "uint4", ParameterType::UINT4, 4, 'u', sizeof(math::uint4) },
    { "mat3", ParameterType::MAT3, 9, 'f', sizeof(math::mat3f) },
    { "mat4", ParameterType::MAT4, 16, 'f', sizeof(math::mat4f) },
};

TypeInfo const* findType(std::string_view name) noexcept {
    for (TypeInfo const& info : TYPES) {
        if (name == info.name) {
            return &info;
        }
    }
    return nullptr;
}

TypeInfo const& infoOf(ParameterType type) noexcept {
    for (TypeInfo const& info : TYPES) {
        if (info.type == type) {
            return info;
        }
    }
    return TYPES[4];
}

// Newline is left out because the text is cut at newlines before it gets here. Carriage return
// counts as space, so text with CRLF line ends parses the same way.
bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Whitespace-separated words of a line, without its comment.
std::vector<std::string_view> tokenize(std::string_view line) {
    // The comment starts at the first '#', even in the middle of a word, so "opaque#x" yields the
    // word "opaque".
    size_t const hash = line.find('#');
    if (hash != std::string_view::npos) {
        line = line.substr(0, hash);
    }
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) {
            ++i;
        }
        size_t const start = i;
        while (i < line.size() && !isSpace(line[i])) {
            ++i;
        }
        if (i > start) {
            tokens.push_back(line.substr(start, i - start));
        }
    }
    return tokens;
}

// Calls fn(lineNumber, tokens) for each non-blank line until fn returns false.
template<typename F>
bool forEachLine(std::string_view text, F&& fn) {
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Blank and comment lines are counted too, so the number matches the position in the text,
        // starting at 1.
        ++lineNumber;
        std::vector<std::string_view> const tokens = tokenize(text.substr(pos, end - pos));
        // Steps over the newline. After a last line without one, pos lies past the end of the text
        // and the loop stops.
        pos = end + 1;
        if (!tokens.empty() && !fn(lineNumber, tokens)) {
            return false;
        }
    }
    return true;
}

// strtof needs a terminated string, which a view into a longer text is not, so the token is copied
// to a stack buffer. 64 characters plus the terminator fill its 65 bytes, hence the length limit.
bool parseFloat(std::string_view token, float* out) noexcept {
    if (token.empty() || token.size() > 64) {
        return false;
    }
    char buffer[65];
    memcpy(buffer, token.data(), token.size());
    buffer[token.size()] = 0;
    char* end = nullptr;
    float const value = strtof(buffer, &end);
    // Requiring the end pointer to reach the terminator rejects partial numbers such as "1.5x",
    // and the finite check rejects "inf", "nan" and overflowing values such as "1e99".
    if (end != buffer + token.size() || !std::isfinite(value)) {
        return false;
    }
    *out = value;
    return true;
}

template<typename T>
bool parseInteger(std::string_view token, T* out) noexcept {
    // from_chars takes no leading space or plus sign, accepts a minus only for signed types and
    // reports overflow as an error. The whole token must also be consumed, so "12abc" fails,
    // although *out then already holds 12.
    auto const [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), *out);
    return ec == std::errc() && ptr == token.data() + token.size();
}

bool parseBool(std::string_view token, bool* out) noexcept {
    if (token == "true" || token == "1") {
        *out = true;
    } else if (token == "false" || token == "0") {
        *out = false;
    } else {
        return false;
    }
    return true;
}

// Limits the length and characters of material, feature and parameter names. Brackets are not
// allowed, so an array suffix can never become part of a name.
bool isValidName(std::string_view name) noexcept {
    if (name.empty() || name.size() > MAX_PACKAGE_NAME) {
        return false;
    }
    for (char c : name) {
        bool const ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "name" or "name[count]".
bool parseParameterName(std::string_view token, std::string* name, uint32_t* count) {
    size_t const bracket = token.find('[');
    if (bracket == std::string_view::npos) {
        *count = 1;
        *name = std::string(token);
        return isValidName(token);
    }
    if (token.back() != ']') {
        return false;
    }
    // Drops both brackets: for "w[16]" bracket is 1 and the size is 5, so the two characters from
    // index 2 remain, "16". For "w[]" the digits are empty and parseInteger fails.
    std::string_view const digits = token.substr(bracket + 1, token.size() - bracket - 2);
    if (!parseInteger(digits, count) || *count == 0 || *count > MAX_ARRAY_COUNT) {
        return false;
    }
    *name = std::string(token.substr(0, bracket));
    return isValidName(*name);
}

// Fills out with the bytes of count values. Without any tokens all bytes are zero; otherwise each
// component of each element must be given. A bad token leaves out partly written, which is
// harmless to the parser's caller because the whole description is then dropped.
bool writeDefaults(TypeInfo const& info, uint32_t count,
        std::vector<std::string_view> const& values, std::vector<uint8_t>* out) {
    out->assign(size_t(info.size) * count, 0);
    if (values.empty()) {
        return true;
    }
    if (values.size() != size_t(info.components) * count) {
        return false;
    }
    size_t const scalarSize = info.scalar == 'b' ? sizeof(bool) : 4;
    for (uint32_t element = 0; element < count; ++element) {
        uint8_t* const base = out->data() + size_t(info.size) * element;
        for (size_t c = 0; c < info.components; ++c) {
            // For float3[2] the last token has element 1 and c 2: it is values[5], and it lands at
            // byte 12 + 8 = 20 of 24.
            std::string_view const token = values[element * info.components + c];
            uint8_t* const dst = base + c * scalarSize;
            bool ok = false;
            if (info.scalar == 'f') {
                float v = 0;
                ok = parseFloat(token, &v);
                memcpy(dst, &v, sizeof(v));
            } else if (info.scalar == 'i') {
                int32_t v = 0;
                ok = parseInteger(token, &v);
                memcpy(dst, &v, sizeof(v));
            } else if (info.scalar == 'u') {
                uint32_t v = 0;
                ok = parseInteger(token, &v);
                memcpy(dst, &v, sizeof(v));
            } else {
                bool v = false;
                ok = parseBool(token, &v);
                memcpy(dst, &v, sizeof(v));
            }
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

std::string lineError(size_t line, const char* what) {
    return "line " + std::to_string(line) + ": " + what;
}

} // namespace

size_t getParameterSize(Material::ParameterType type) noexcept {
    return infoOf(type).size;
}

const char* getParameterTypeName(Material::ParameterType type) noexcept {
    return infoOf(type).name;
}

// Returns a pointer into parameters, which a later change to that vector can invalidate. The
// parser also calls this to detect a repeated name.
ParameterDecl const* MaterialDescription::findParameter(std::string_view name) const noexcept {
    for (ParameterDecl const& p : parameters) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

FeatureSupport MaterialDescription::getFeature(std::string_view name) const noexcept {
    for (FeatureDecl const& f : features) {
        if (f.name == name) {
            return f.support;
        }
    }
    return FeatureSupport::UNSUPPORTED;
}

// Reads one block in three phases: the first non-blank line must name the material, statements
// follow in any order, and only blank or comment lines may come after "end". On failure *out keeps
// its old value and *error describes the first problem met.
bool parseMaterialDescription(std::string_view text, MaterialDescription* out,
        std::string* error) {
    MaterialDescription d;
    bool started = false;
    bool ended = false;
    size_t parameterBytes = 0;
    bool const ok = forEachLine(text, [&](size_t line,
            std::vector<std::string_view> const& tokens) -> bool {
        std::string_view const key = tokens[0];
        if (ended) {
            *error = lineError(line, "text after \"end\"");
            return false;
        }
        if (!started) {
            if (key != "material" || tokens.size() != 2 || !isValidName(tokens[1])) {
                *error = lineError(line, "expected \"material <name>\"");
                return false;
            }
            d.name = std::string(tokens[1]);
            started = true;
            return true;
        }
        // A keyword with the wrong number of words matches no branch from here on and ends as
        // "unknown statement". So does a second "material" line before "end".
        if (key == "end" && tokens.size() == 1) {
            ended = true;
            return true;
        }
        // A later shading, blending, doubleSided or maskThreshold line replaces the value of an
        // earlier one.
        if (key == "shading" && tokens.size() == 2) {
            if (tokens[1] == "lit") {
                d.shading = Material::Shading::LIT;
            } else if (tokens[1] == "unlit") {
                d.shading = Material::Shading::UNLIT;
            } else if (tokens[1] == "specularGlossiness") {
                d.shading = Material::Shading::SPECULAR_GLOSSINESS;
            } else {
                *error = lineError(line, "unknown shading");
                return false;
            }
            return true;
        }
        if (key == "blending" && tokens.size() == 2) {
            if (tokens[1] == "opaque") {
                d.blending = Material::BlendingMode::OPAQUE;
            } else if (tokens[1] == "masked") {
                d.blending = Material::BlendingMode::MASKED;
            } else if (tokens[1] == "transparent") {
                d.blending = Material::BlendingMode::TRANSPARENT;
            } else if (tokens[1] == "fade") {
                d.blending = Material::BlendingMode::FADE;
            } else {
                *error = lineError(line, "unknown blending");
                return false;
            }
            return true;
        }
        if (key == "doubleSided" && tokens.size() == 2) {
            if (!parseBool(tokens[1], &d.doubleSided)) {
                *error = lineError(line, "doubleSided takes true or false");
                return false;
            }
            return true;
        }
        if (key == "maskThreshold" && tokens.size() == 2) {
            if (!parseFloat(tokens[1], &d.maskThreshold)) {
                *error = lineError(line, "maskThreshold takes a number");
                return false;
            }
            return true;
        }
        if (key == "feature" && tokens.size() == 3 && isValidName(tokens[1])) {
            FeatureDecl f;
            f.name = std::string(tokens[1]);
            if (tokens[2] == "required") {
                f.support = FeatureSupport::REQUIRED;
            } else if (tokens[2] == "optional") {
                f.support = FeatureSupport::OPTIONAL;
            } else if (tokens[2] == "unsupported") {
                f.support = FeatureSupport::UNSUPPORTED;
            } else {
                *error = lineError(line, "feature support is required, optional or unsupported");
                return false;
            }
            if (d.features.size() >= MAX_PARAMETERS) {
                *error = lineError(line, "too many features");
                return false;
            }
            d.features.push_back(std::move(f));
            return true;
        }
        if (key == "parameter" && tokens.size() >= 3) {
            ParameterDecl p;
            if (!parseParameterName(tokens[2], &p.name, &p.count)) {
                *error = lineError(line, "bad parameter name or array count");
                return false;
            }
            if (d.findParameter(p.name)) {
                *error = lineError(line, "parameter declared twice");
                return false;
            }
            if (d.parameters.size() >= MAX_PARAMETERS) {
                *error = lineError(line, "too many parameters");
                return false;
            }
            if (tokens[1] == "sampler2d") {
                if (tokens.size() != 3 || p.count != 1) {
                    *error = lineError(line, "a sampler takes no default and is no array");
                    return false;
                }
                // A sampler keeps the initial FLOAT type and has empty defaults, so readers must
                // test this flag before they use the type.
                p.sampler = true;
            } else {
                TypeInfo const* info = findType(tokens[1]);
                if (!info) {
                    *error = lineError(line, "unknown parameter type");
                    return false;
                }
                p.type = info->type;
                // The sum cannot wrap: one declaration adds at most 64 * 1024 = 65536 bytes, and
                // parsing stops once the total passes the limit. A single mat4 array of 1024 fills
                // it exactly and is accepted. Testing before writeDefaults keeps an array that
                // breaks the limit from being allocated.
                parameterBytes += size_t(info->size) * p.count;
                if (parameterBytes > MAX_PARAMETER_BYTES) {
                    *error = lineError(line, "the parameters exceed 65536 bytes");
                    return false;
                }
                std::vector<std::string_view> const values(tokens.begin() + 3, tokens.end());
                if (!writeDefaults(*info, p.count, values, &p.defaults)) {
                    *error = lineError(line, "bad default value");
                    return false;
                }
            }
            d.parameters.push_back(std::move(p));
            return true;
        }
        *error = lineError(line, "unknown statement");
        return false;
    });
    if (!ok) {
        return false;
    }
    if (!started || !ended) {
        *error = started ? "missing \"end\"" : "empty package";
        return false;
    }
    *out = std::move(d);
    return true;
}

// Finds only the borders of blocks and leaves their content to the parser. Text without any block
// succeeds and adds nothing. On failure the blocks found so far stay in *blocks. Line numbers in
// these errors count from the start of the whole text, whereas parseMaterialDescription counts
// from the start of the view it is given.
bool splitMaterialBlocks(std::string_view text, std::vector<std::string_view>* blocks,
        std::string* error) {
    size_t blockStart = std::string_view::npos;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        ++lineNumber;
        std::vector<std::string_view> const tokens = tokenize(text.substr(pos, end - pos));
        if (!tokens.empty()) {
            if (blockStart == std::string_view::npos) {
                if (tokens[0] != "material") {
                    *error = lineError(lineNumber, "expected \"material <name>\"");
                    return false;
                }
                blockStart = pos;
            } else if (tokens[0] == "end") {
                // The view runs from the start of the "material" line to the end of the "end"
                // line, without its newline. An "end" followed by more words closes the block here
                // too, and the parser then rejects that line.
                blocks->push_back(text.substr(blockStart, end - blockStart));
                blockStart = std::string_view::npos;
            }
        }
        pos = end + 1;
    }
    if (blockStart != std::string_view::npos) {
        *error = "missing \"end\" of the last material";
        return false;
    }
    return true;
}

} // namespace filament
