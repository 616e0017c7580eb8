// Whether a text is one JSON value, with the JSON library's answer
// (nlohmann::json::accept) but without its lexer's per-character cost: the
// trace asks it of every request's decoded form, most of whose bytes are
// plain ASCII inside strings (hex data), which it passes sixteen at a time.
// The rare forms it does not judge itself (a number with a fraction or an
// exponent, a long integer, deep nesting) it hands to the library. Unlike
// the library it refuses a text that starts with a byte-order mark: spliced
// into a line, the mark would break it.
#pragma once

#include <cstddef>
#include <string_view>

namespace sim {

[[nodiscard]] bool IsJsonText(std::string_view text);

// The number of bytes at the start of `text` that a JSON string carries as
// they stand: ASCII from 0x20 on, neither a quote nor a backslash.
[[nodiscard]] std::size_t PlainStringBytes(std::string_view text);

}  // namespace sim
