#pragma once

// A strict check that a text is plain, well-formed XML of the kind settings and state files
// hold: valid UTF-8, an optional declaration, one root element, elements, attributes in
// quotes, text and the five named or numeric character references; nothing else (no comments,
// CDATA, processing instructions or entities of other names). The framework's XML parser and
// string code are only given text that passes: some damaged texts make them read past their
// end, never finish, or build strings that are not UTF-8.

#include <cstddef>

namespace XmlCheck
{
// Deepest nesting accepted: what we store is two levels deep, and the framework's parser
// recurses once per level, so a deep text could exhaust the host's stack.
constexpr int maxDepth = 32;

bool isPlainWellFormedXml (const char* text, std::size_t length) noexcept;

// True when the bytes are well-formed UTF-8: every sequence complete, its continuation bytes
// in place, in its shortest form, no surrogate and nothing above U+10FFFF. The framework's
// own test lets some of these through (it never looks at continuation bytes), and its string
// code then steps over a text's end.
bool isValidUtf8 (const char* text, std::size_t length) noexcept;
} // namespace XmlCheck
