// A few pieces of JSON, written by hand: strings escaped, numbers locale-independent.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace sonavel::cli {

// A JSON string literal, quotes included. Control characters are escaped; a byte that does not
// belong to well-formed UTF-8 becomes U+FFFD.
void AppendJsonString(std::string& out, std::string_view text);
// The shortest text that reads back to the same double; null for a value JSON cannot hold.
void AppendJsonNumber(std::string& out, double value);
void AppendJsonNumber(std::string& out, std::int64_t value);
inline void AppendJsonBool(std::string& out, bool value) { out += value ? "true" : "false"; }

}  // namespace sonavel::cli
