// config_json.hpp: the configuration record's JSON reader and writer.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "app/app_error.hpp"

namespace tarvox {

struct Config;

// Arrays and objects nested deeper than this are a fault, wherever they stand:
// a configuration needs four levels.
inline constexpr std::size_t kMaxJsonDepth = 512;

// Reads a Config from JSON text; the error text ends in " at line L column C".
// The whole text must be one JSON value with nothing but white space around it.
std::expected<Config, JsonError> parse_config(std::string_view json);
// The writing format, byte for byte (no line feed at the end). Texts are
// written as they are, so they must be valid UTF-8 (Config::save checks).
std::string write_config(const Config& config);

}  // namespace tarvox
