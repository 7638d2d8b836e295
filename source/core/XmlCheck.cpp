#include "XmlCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace XmlCheck
{
namespace
{
// What a byte may be, looked up in one table: names and spaces are most of a file, and
// a look-up is one comparison where a chain of them was up to eight.
enum Class : unsigned char
{
    nameStart = 1, // a letter or '_'
    nameChar = 2,  // those, digits, '-', '.' and ':'
    space = 4      // ' ', tab, line feed, carriage return
};

constexpr std::array<unsigned char, 256> makeClasses()
{
    std::array<unsigned char, 256> table {};

    for (int c = 0; c < 256; ++c)
    {
        const auto letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');

        if (letter || c == '_')
            table[(std::size_t) c] |= nameStart | nameChar;

        if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':')
            table[(std::size_t) c] |= nameChar;

        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            table[(std::size_t) c] |= space;
    }

    return table;
}

constexpr auto classes = makeClasses();

bool is (Class what, char c) { return (classes[(unsigned char) c] & what) != 0; }

class Checker
{
public:
    Checker (const char* t, std::size_t n) : text (t, n) {}

    bool run()
    {
        if (! isValidUtf8 (text.data(), text.size()))
            return false;

        skipSpace();

        if (startsWith ("<?xml") && ! declaration())
            return false;

        skipSpace();

        if (! element())
            return false;

        skipSpace();
        return pos == text.size();
    }

private:
    // After an attribute's name: `= "` or `= '`, spaces allowed around the sign; gives the quote.
    bool valueStart (char& quote)
    {
        skipSpace();

        if (! next ('='))
            return false;

        skipSpace();

        if (! (at ('"') || at ('\'')))
            return false;

        quote = text[pos++];
        return true;
    }

    // <?xml version="1.0" encoding="UTF-8"?>: names with plain values, nothing else.
    bool declaration()
    {
        pos += 5;

        for (;;)
        {
            const auto hadSpace = skipSpace();

            if (startsWith ("?>"))
            {
                pos += 2;
                return true;
            }

            if (! hadSpace || readName().empty())
                return false;

            char quote = 0;

            if (! valueStart (quote))
                return false;

            while (pos < text.size() && is (nameChar, text[pos]))
                ++pos;

            if (! next (quote))
                return false;
        }
    }

    bool element()
    {
        std::vector<std::string_view> open;

        do
        {
            if (! next ('<'))
                return false;

            if (next ('/'))
            {
                const auto name = readName();

                skipSpace();

                if (name.empty() || open.empty() || open.back() != name || ! next ('>'))
                    return false;

                open.pop_back();
            }
            else
            {
                const auto name = readName();

                if (name.empty() || ! attributes())
                    return false;

                if (next ('/'))
                {
                    if (! next ('>'))
                        return false;
                }
                else if (next ('>'))
                {
                    if (open.size() >= (std::size_t) maxDepth)
                        return false;

                    open.push_back (name);
                }
                else
                {
                    return false;
                }
            }

            if (! open.empty() && ! content())
                return false;
        }
        while (! open.empty());

        return true;
    }

    // Each name once: the parser would keep both, and a reader would see only the first.
    bool attributes()
    {
        names.clear();

        for (;;)
        {
            const auto hadSpace = skipSpace();

            if (at ('/') || at ('>'))
                return true;

            const auto name = hadSpace ? readName() : std::string_view();

            if (name.empty() || std::find (names.begin(), names.end(), name) != names.end())
                return false;

            names.push_back (name);

            char quote = 0;

            if (! valueStart (quote))
                return false;

            // A character reference never holds a quote, so the value ends at the next one.
            const auto close = text.find (quote, pos);

            if (close == std::string_view::npos)
                return false;

            while (skipPlainText (close) < close)
                if (text[pos] == '<' || ! character())
                    return false;

            pos = close + 1;
        }
    }

    // Text up to the next tag.
    bool content()
    {
        const auto tag = std::min (text.find ('<', pos), text.size());

        while (skipPlainText (tag) < tag)
            if (! character())
                return false;

        return pos < text.size();
    }

    // Moves past characters that need no closer look (all but '<', '&' and zero) before `end`,
    // and gives where it stopped. A run of them is found with memchr: most of a file is such
    // text, and looking at each byte in turn was most of the check's time.
    std::size_t skipPlainText (std::size_t end)
    {
        const auto* from = text.data() + pos;
        auto length = end - pos;

        for (const char special : { '<', '&', '\0' })
            if (const auto* found = static_cast<const char*> (std::memchr (from, special, length)))
                length = (std::size_t) (found - from);

        pos += length;
        return pos;
    }

    // One character of text or a character reference.
    bool character()
    {
        if (text[pos] == 0)
            return false;

        if (text[pos] != '&')
        {
            ++pos;
            return true;
        }

        const auto end = text.find (';', pos);

        if (end == std::string_view::npos || end - pos > 12)
            return false;

        if (! isReference (text.substr (pos + 1, end - pos - 1)))
            return false;

        pos = end + 1;
        return true;
    }

    // amp, lt, gt, quot, apos, or the number of a character a UTF-8 text can hold (never
    // zero or a surrogate): the parser puts any number it reads into the string as it is.
    static bool isReference (std::string_view name)
    {
        for (const auto* named : { "amp", "lt", "gt", "quot", "apos" })
            if (name == named)
                return true;

        if (name.size() < 2 || name[0] != '#')
            return false;

        const auto hex = name[1] == 'x' || name[1] == 'X';
        const auto digits = name.substr (hex ? 2 : 1);

        if (digits.empty() || digits.size() > (hex ? 6u : 7u))
            return false;

        unsigned long value = 0;

        for (const auto c : digits)
        {
            int digit = -1;

            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;

            if (digit < 0)
                return false;

            value = value * (hex ? 16u : 10u) + (unsigned long) digit;
        }

        return value > 0 && value <= 0x10ffff && ! (value >= 0xd800 && value <= 0xdfff);
    }

    std::string_view readName()
    {
        const auto start = pos;

        if (pos < text.size() && is (nameStart, text[pos]))
            while (pos < text.size() && is (nameChar, text[pos]))
                ++pos;

        return text.substr (start, pos - start);
    }

    bool skipSpace()
    {
        const auto start = pos;

        while (pos < text.size() && is (space, text[pos]))
            ++pos;

        return pos > start;
    }

    bool at (char c) const { return pos < text.size() && text[pos] == c; }
    bool next (char c) { return at (c) ? (++pos, true) : false; }
    bool startsWith (const char* s) const { return text.compare (pos, std::strlen (s), s) == 0; }

    std::string_view text;
    std::size_t pos = 0;
    std::vector<std::string_view> names; // of the element's attributes so far
};
} // namespace

bool isPlainWellFormedXml (const char* text, std::size_t length) noexcept
{
    // The only allocations are the list of open elements, at most maxDepth names, and the list
    // of an element's attribute names.
    try
    {
        return text != nullptr && Checker (text, length).run();
    }
    catch (...)
    {
        return false;
    }
}

bool isValidUtf8 (const char* text, std::size_t length) noexcept
{
    if (text == nullptr)
        return length == 0;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (std::size_t i = 0; i < length;)
    {
        // Plain ASCII eight bytes at a time: most text is.
        for (std::uint64_t word = 0; length - i >= sizeof (word); i += sizeof (word))
        {
            std::memcpy (&word, bytes + i, sizeof (word));

            if ((word & 0x8080808080808080ull) != 0)
                break;
        }

        if (i == length)
            break;

        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The sequence's length and the smallest value that needs it (anything smaller is an
        // overlong form); 0xc0, 0xc1 and 0xf5 to 0xff never start a sequence.
        std::size_t extra = 0;
        unsigned long value = 0, smallest = 0;

        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1, value = lead & 0x1fu, smallest = 0x80;
        else if (lead >= 0xe0 && lead <= 0xef)
            extra = 2, value = lead & 0x0fu, smallest = 0x800;
        else if (lead >= 0xf0 && lead <= 0xf4)
            extra = 3, value = lead & 0x07u, smallest = 0x10000;
        else
            return false;

        if (length - i <= extra)
            return false;

        for (std::size_t k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + k];

            if ((next & 0xc0u) != 0x80u)
                return false;

            value = (value << 6) | (next & 0x3fu);
        }

        if (value < smallest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        i += extra + 1;
    }

    return true;
}
} // namespace XmlCheck
