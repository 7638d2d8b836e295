#include "XmlCheck.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace XmlCheck
{
namespace
{
class Checker
{
public:
    Checker (const char* t, std::size_t n) : text (t, n) {}

    bool run()
    {
        skipSpace();

        if (startsWith ("<?xml"))
        {
            const auto end = text.find ("?>", pos);

            if (end == std::string_view::npos)
                return false;

            pos = end + 2;
        }

        skipSpace();

        if (! element())
            return false;

        skipSpace();
        return pos == text.size();
    }

private:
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

    bool attributes()
    {
        for (;;)
        {
            const auto hadSpace = skipSpace();

            if (at ('/') || at ('>'))
                return true;

            if (! hadSpace || readName().empty())
                return false;

            skipSpace();

            if (! next ('='))
                return false;

            skipSpace();

            if (! (at ('"') || at ('\'')))
                return false;

            const auto quote = text[pos++];

            while (pos < text.size() && text[pos] != quote)
                if (text[pos] == '<' || ! character())
                    return false;

            if (! next (quote))
                return false;
        }
    }

    // Text up to the next tag.
    bool content()
    {
        while (pos < text.size() && text[pos] != '<')
            if (! character())
                return false;

        return pos < text.size();
    }

    // One character of text or an entity reference.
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

        if (end == std::string_view::npos || end == pos + 1 || end - pos > 12)
            return false;

        for (auto i = pos + 1; i < end; ++i)
            if (! isNameChar (text[i]) && text[i] != '#')
                return false;

        pos = end + 1;
        return true;
    }

    std::string_view readName()
    {
        const auto start = pos;

        if (pos < text.size() && (isLetter (text[pos]) || text[pos] == '_'))
            while (pos < text.size() && isNameChar (text[pos]))
                ++pos;

        return text.substr (start, pos - start);
    }

    bool skipSpace()
    {
        const auto start = pos;

        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;

        return pos > start;
    }

    static bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isNameChar (char c) { return isLetter (c) || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':'; }

    bool at (char c) const { return pos < text.size() && text[pos] == c; }
    bool next (char c) { return at (c) ? (++pos, true) : false; }
    bool startsWith (const char* s) const { return text.compare (pos, std::strlen (s), s) == 0; }

    std::string_view text;
    std::size_t pos = 0;
};
} // namespace

bool isPlainWellFormedXml (const char* text, std::size_t length) noexcept
{
    return text != nullptr && Checker (text, length).run();
}
} // namespace XmlCheck
