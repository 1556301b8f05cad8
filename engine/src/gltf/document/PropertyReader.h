// Reading typed glTF JSON properties with simdjson, for the document readers (internal).
#pragma once

#include "gltf/document/Document.h"

#include <simdjson.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace filament::gltfio::doc::json {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Doubles outside the float range become infinities instead of undefined conversions.
inline float toFloat(double value) noexcept {
    // A NaN compares false with both limits below, so it gets a line of its own. A value such as
    // 1e39, a valid double but above FLT_MAX, becomes positive infinity.
    if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
    if (value > double(FLT_MAX)) return std::numeric_limits<float>::infinity();
    if (value < -double(FLT_MAX)) return -std::numeric_limits<float>::infinity();
    return float(value);
}

// Reads typed properties, keeping the first error as "<where>.<key>: <what>". The "<where>.<key>"
// text is put together only for a message: reading a valid file builds none.
class PropertyReader {
    // A property's place, "<where>.<key>", or "<where>" alone without a key.
    struct At {
        // Held by reference: an At must not outlive the string it was made from, so the readers
        // create it as a temporary or a local and pass it down, and never store it.
        const std::string& where;
        const char* key = nullptr;
        std::string text() const { return key ? where + "." + key : where; }
    };

public:
    // The string belongs to the caller and has to outlive the reader.
    explicit PropertyReader(std::string& error) : mError(error) {}

    // Returns false in every case, so that a caller can write `return fail(...)`. It overwrites
    // the message: the first error is the one kept only because readers stop as soon as something
    // returns false.
    bool fail(const std::string& where, const std::string& what) {
        mError = where + ": " + what;
        return false;
    }

    // A key written with a null value counts as present, so `"scene": null` is not treated as
    // absent and then fails the type check of the reader that asked.
    static bool has(object o, const char* key, element& out) {
        return o.at_key(key).get(out) == simdjson::SUCCESS;
    }

    bool asObject(element e, const std::string& where, object& out) {
        return asObject(e, At{ where }, out);
    }

    bool asArray(element e, const std::string& where, array& out) {
        return asArray(e, At{ where }, out);
    }

    // The return value says whether the file is valid, `present` whether `out` was filled: an
    // absent key gives true with `present` false.
    bool optObject(object o, const char* key, const std::string& where, object& out,
            bool& present) {
        element e;
        present = has(o, key, e);
        return !present || asObject(e, At{ where, key }, out);
    }

    bool optString(object o, const char* key, const std::string& where, std::string& out) {
        element e;
        if (!has(o, key, e)) return true;
        std::string_view s;
        if (e.get_string().get(s) != simdjson::SUCCESS) {
            return fail(where + "." + key, "must be a string");
        }
        // The view points into memory of the simdjson parser, which is a local of readJson(), so
        // the text is copied to outlast it.
        out.assign(s.data(), s.size());
        return true;
    }

    bool uintValue(element e, const std::string& where, uint64_t& out) {
        return uintValue(e, At{ where }, out);
    }

    bool uintValue(element e, const At& at, uint64_t& out) {
        // Numbers written as plain integers end here, up to the full 64-bit range; the limit below
        // concerns doubles only.
        if (e.get_uint64().get(out) == simdjson::SUCCESS) return true;
        // Integral doubles ("3.0") are numbers too; anything else is not an integer.
        double d = 0.0;
        // 9007199254740992 is 2^53, below which a double holds each whole number exactly. So 3.0
        // gives 3 and 1e3 gives 1000, while 3.5 fails the floor test and -1 fails the sign test.
        if (e.get_double().get(d) == simdjson::SUCCESS && d >= 0.0 && d < 9007199254740992.0 &&
                std::floor(d) == d) {
            out = uint64_t(d);
            return true;
        }
        return fail(at.text(), "must be a non-negative integer");
    }

    // `present` is for callers that must tell an absent key from one written with the default
    // value.
    bool optUint(object o, const char* key, const std::string& where, uint64_t& out,
            bool* present = nullptr) {
        element e;
        const bool found = has(o, key, e);
        if (present) *present = found;
        return !found || uintValue(e, At{ where, key }, out);
    }

    // A missing key is reported on the parent ("accessors[2]: 'count' is required"), a bad value
    // on the property itself ("accessors[2].count: must be a non-negative integer").
    bool reqUint(object o, const char* key, const std::string& where, uint64_t& out) {
        element e;
        if (!has(o, key, e)) return fail(where, std::string("'") + key + "' is required");
        return uintValue(e, At{ where, key }, out);
    }

    bool optUint32(object o, const char* key, const std::string& where, uint32_t& out) {
        // Starting from `out` keeps the caller's default when the key is absent, since optUint()
        // then leaves `value` alone.
        uint64_t value = out;
        if (!optUint(o, key, where, value)) return false;
        // Checked before narrowing: 4294967296 would otherwise turn into 0.
        if (value > UINT32_MAX) return fail(where + "." + key, "is too large");
        out = uint32_t(value);
        return true;
    }

    bool indexValue(element e, const std::string& where, uint32_t& out) {
        return indexValue(e, At{ where }, out);
    }

    bool indexValue(element e, const At& at, uint32_t& out) {
        uint64_t value = 0;
        if (!uintValue(e, at, value)) return false;
        // The limit is that of int32_t, not uint32_t, because optIndex() stores the result as
        // signed: 2147483648 is refused here and cannot turn negative there. Whether the index
        // exists in its collection is left to validateDocument().
        if (value > uint64_t(INT32_MAX)) {
            return fail(at.text(), "index " + std::to_string(value) + " is out of range");
        }
        out = uint32_t(value);
        return true;
    }

    // An absent key leaves `out` as the caller set it, which is how the struct's default survives.
    bool optIndex(object o, const char* key, const std::string& where, int32_t& out) {
        element e;
        if (!has(o, key, e)) return true;
        uint32_t value = 0;
        if (!indexValue(e, At{ where, key }, value)) return false;
        out = int32_t(value);
        return true;
    }

    bool reqIndex(object o, const char* key, const std::string& where, uint32_t& out) {
        element e;
        if (!has(o, key, e)) return fail(where, std::string("'") + key + "' is required");
        return indexValue(e, At{ where, key }, out);
    }

    bool numberValue(element e, const std::string& where, double& out) {
        return numberValue(e, At{ where }, out);
    }

    bool numberValue(element e, const At& at, double& out) {
        // simdjson converts JSON integers too, so 1 and 1.0 both pass.
        return e.get_double().get(out) == simdjson::SUCCESS || fail(at.text(), "must be a number");
    }

    bool optFloat(object o, const char* key, const std::string& where, float& out,
            bool* present = nullptr) {
        element e;
        const bool found = has(o, key, e);
        if (present) *present = found;
        if (!found) return true;
        double value = 0.0;
        if (!numberValue(e, At{ where, key }, value)) return false;
        out = toFloat(value);
        return true;
    }

    bool reqFloat(object o, const char* key, const std::string& where, float& out) {
        element e;
        if (!has(o, key, e)) return fail(where, std::string("'") + key + "' is required");
        double value = 0.0;
        if (!numberValue(e, At{ where, key }, value)) return false;
        out = toFloat(value);
        return true;
    }

    bool optBool(object o, const char* key, const std::string& where, bool& out) {
        element e;
        if (!has(o, key, e)) return true;
        return e.get_bool().get(out) == simdjson::SUCCESS ||
                fail(At{ where, key }.text(), "must be a boolean");
    }

    // A number array of exactly `n` elements.
    bool optFloats(object o, const char* key, const std::string& where, float* out, size_t n,
            bool* present = nullptr) {
        element e;
        const bool found = has(o, key, e);
        if (present) *present = found;
        if (!found) return true;
        const At path{ where, key };
        array a;
        if (!asArray(e, path, a)) return false;
        // The length is tested before anything is written, so an array of the wrong length leaves
        // `out` untouched. A non-number further in does not: the items before it are already
        // stored.
        if (a.size() != n) return fail(path.text(), "must have " + std::to_string(n) + " elements");
        size_t i = 0;
        for (element item : a) {
            double value = 0.0;
            // size() saturates, so it does not prove the length by itself; this keeps the loop
            // from writing past the `n` floats the caller provides.
            if (i == n) return fail(path.text(), "must have " + std::to_string(n) + " elements");
            if (!numberValue(item, path, value)) return false;
            out[i++] = toFloat(value);
        }
        return true;
    }

    // Reads the optional array `key` element by element; an absent key leaves `out` as it is.
    template<typename T, typename Read>
    bool optArray(object o, const char* key, const std::string& where, std::vector<T>& out,
            Read read) {
        element e;
        if (!has(o, key, e)) return true;
        const At path{ where, key };
        array a;
        if (!asArray(e, path, a)) return false;
        // A present key replaces the old content, even when its array is empty.
        out.clear();
        const size_t count = a.size();
        // A saturated size is not the real count, so nothing is reserved and the vector grows by
        // itself.
        if (count < kSaturatedSize) out.reserve(count);
        for (element item : a) {
            T value{};
            // The items share the array's path, so an error names the array and not the position
            // in it. On failure `out` keeps the items read so far.
            if (!read(item, path, value)) return false;
            out.push_back(std::move(value));
        }
        return true;
    }

    bool optNumbers(object o, const char* key, const std::string& where,
            std::vector<double>& out) {
        return optArray(o, key, where, out,
                [this](element item, const At& path, double& value) {
                    return numberValue(item, path, value);
                });
    }

    bool optFloatVector(object o, const char* key, const std::string& where,
            std::vector<float>& out) {
        // Read as doubles first, then narrowed through toFloat(). Unlike optArray(), an absent key
        // empties `out`, because `values` stays empty and is copied over it.
        std::vector<double> values;
        if (!optNumbers(o, key, where, values)) return false;
        out.clear();
        out.reserve(values.size());
        for (double v : values) out.push_back(toFloat(v));
        return true;
    }

    bool optIndices(object o, const char* key, const std::string& where,
            std::vector<uint32_t>& out) {
        return optArray(o, key, where, out,
                [this](element item, const At& path, uint32_t& value) {
                    return indexValue(item, path, value);
                });
    }

    bool optStrings(object o, const char* key, const std::string& where,
            std::vector<std::string>& out) {
        element e;
        if (!has(o, key, e)) return true;
        const At path{ where, key };
        array a;
        if (!asArray(e, path, a)) return false;
        // Items are appended without clearing `out`, so it should come in empty.
        for (element item : a) {
            std::string_view s;
            if (item.get_string().get(s) != simdjson::SUCCESS) {
                return fail(path.text(), "must hold strings");
            }
            out.emplace_back(s.data(), s.size());
        }
        return true;
    }

    // Keeps the value as compact JSON text, whatever its type, so this cannot fail and needs no
    // path. An absent key leaves `out` as it is.
    static void extras(object o, const char* key, std::string& out) {
        element e;
        if (has(o, key, e)) out = simdjson::minify(e);
    }

    // Calls read(object, where, index) for every item of the top-level array `key`, where
    // "<key>[<index>]" is rewritten in one buffer from item to item.
    template<typename T, typename F>
    bool collection(object root, const char* key, std::vector<T>& out, F&& read) {
        element e;
        if (!has(root, key, e)) return true;
        array a;
        if (!asArray(e, key, a)) return false;
        // array::size() saturates on huge arrays: those grow one item at a time past it.
        out.clear();
        // clear() keeps the capacity, so the room prepareNodes() reserved for the nodes is still
        // there.
        const size_t count = a.size();
        if (count < kSaturatedSize) out.reserve(count);
        std::string where = std::string(key) + "[";
        // The length of the part that stays. For "nodes" it is 6: each pass cuts the text back to
        // "nodes[" and adds the index, giving "nodes[12]" for the thirteenth item.
        const size_t prefix = where.size();
        for (element item : a) {
            where.resize(prefix);
            where += std::to_string(out.size());
            where += ']';
            object o;
            // The item is added before it is read, so `read` fills it in place and nothing is
            // moved afterwards. It must not grow `out` itself, as that could invalidate the
            // reference it was given. On failure the last item remains, partly filled.
            out.emplace_back();
            if (!asObject(item, where, o) || !read(o, where, out.back())) return false;
        }
        return true;
    }

private:
    // simdjson counts an array's items up to this; larger arrays report this size.
    static constexpr size_t kSaturatedSize = 0xFFFFFF;

    bool asObject(element e, const At& at, object& out) {
        return e.get_object().get(out) == simdjson::SUCCESS || fail(at.text(), "must be an object");
    }

    bool asArray(element e, const At& at, array& out) {
        return e.get_array().get(out) == simdjson::SUCCESS || fail(at.text(), "must be an array");
    }

    std::string& mError;
};

} // namespace filament::gltfio::doc::json
