#pragma once

// A strict check that a text is plain, well-formed XML of the kind settings and state files
// hold: an optional declaration, one root element, elements, attributes in quotes, text and
// entity references; nothing else (no comments, CDATA or processing instructions). The
// framework's XML parser is only given text that passes: some damaged texts make it read
// past their end or never finish.

#include <cstddef>

namespace XmlCheck
{
bool isPlainWellFormedXml (const char* text, std::size_t length) noexcept;
} // namespace XmlCheck
