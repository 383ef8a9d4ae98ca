// A small JSON Schema validator for the keywords the tools' schemas use
// (type, const, enum, minimum, required, properties, additionalProperties,
// propertyNames, items, minItems, maxItems, oneOf, $ref to $defs).
#pragma once

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace zeftran::test {

// Walks a value and its schema together, recursing into references, alternatives, members and
// elements, and appends a message to `errors` for each mismatch instead of stopping at the first.
// A value is valid when the call adds nothing to the list. `root` stays the whole schema document
// at every depth, since references are resolved from it, while `at` grows into the path shown in
// messages.
inline void validateJson(const nlohmann::json& v, const nlohmann::json& schema, const nlohmann::json& root,
                         const std::string& at, std::vector<std::string>& errors) {
    using json = nlohmann::json;
    // A reference replaces the schema it stands in: other keywords beside it are not checked.
    if (schema.contains("$ref")) {
        std::string ref = schema["$ref"];
        if (ref.rfind("#/$defs/", 0) != 0) {
            errors.push_back(at + ": unknown reference " + ref);
            return;
        }
        // Drops the 8 characters of the prefix, so "#/$defs/move" looks up "move". The name must
        // exist there, as operator[] on a const json does not check it.
        validateJson(v, root["$defs"][ref.substr(8)], root, at, errors);
        return;
    }
    auto typeIs = [&](const std::string& t) {
        // A number parsed as 3 is both "integer" and "number"; 3.0 is stored as floating point and
        // is only "number".
        return (t == "object" && v.is_object()) || (t == "array" && v.is_array()) || (t == "string" && v.is_string()) ||
               (t == "boolean" && v.is_boolean()) || (t == "null" && v.is_null()) ||
               (t == "integer" && v.is_number_integer()) || (t == "number" && v.is_number());
    };
    if (schema.contains("type")) {
        bool ok = false;
        if (schema["type"].is_array())
            for (const auto& t : schema["type"]) ok = ok || typeIs(t);
        else
            ok = typeIs(schema["type"]);
        if (!ok) errors.push_back(at + ": type " + schema["type"].dump() + ", not " + v.dump());
    }
    if (schema.contains("const") && v != schema["const"]) errors.push_back(at + ": not " + schema["const"].dump());
    if (schema.contains("enum") && std::find(schema["enum"].begin(), schema["enum"].end(), v) == schema["enum"].end())
        errors.push_back(at + ": " + v.dump() + " not in the enum");
    // Values that are not numbers pass here; rejecting them is left to "type".
    if (schema.contains("minimum") && v.is_number() && v.get<double>() < schema["minimum"].get<double>())
        errors.push_back(at + ": below the minimum");
    if (schema.contains("oneOf")) {
        int matches = 0;
        for (const auto& s : schema["oneOf"]) {
            // Each alternative gets its own list, so the errors of those that don't match stay out
            // of the caller's.
            std::vector<std::string> e;
            validateJson(v, s, root, at, e);
            matches += e.empty() ? 1 : 0;
        }
        // Two matches fail just as none does.
        if (matches != 1) errors.push_back(at + ": matches " + std::to_string(matches) + " of oneOf");
    }
    if (v.is_object()) {
        for (const auto& r : schema.value("required", json::array()))
            if (!v.contains(r.get<std::string>())) errors.push_back(at + ": no " + r.get<std::string>());
        for (const auto& [k, x] : v.items()) {
            if (schema.contains("propertyNames")) validateJson(json(k), schema["propertyNames"], root, at + " key", errors);
            if (schema.contains("properties") && schema["properties"].contains(k))
                validateJson(x, schema["properties"][k], root, at + "." + k, errors);
            else if (schema.contains("additionalProperties") && schema["additionalProperties"].is_object())
                validateJson(x, schema["additionalProperties"], root, at + "." + k, errors);
            else if (schema.value("additionalProperties", true) == false)
                errors.push_back(at + ": unexpected key " + k);
        }
    }
    if (v.is_array()) {
        if (schema.contains("minItems") && v.size() < schema["minItems"].get<size_t>()) errors.push_back(at + ": too few");
        if (schema.contains("maxItems") && v.size() > schema["maxItems"].get<size_t>()) errors.push_back(at + ": too many");
        if (schema.contains("items"))
            for (size_t i = 0; i < v.size(); ++i)
                validateJson(v[i], schema["items"], root, at + "[" + std::to_string(i) + "]", errors);
    }
}

}  // namespace zeftran::test
