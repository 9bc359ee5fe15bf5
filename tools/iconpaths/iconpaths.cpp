// zorva_iconpaths: turns the line drawings of the icon set into C++ data.
//
//   zorva_iconpaths ICON_LIST SVG_FOLDER OUTPUT_FOLDER
//
// ICON_LIST is tools/iconpaths/icons.txt: one row per StudioIcons::Id value, naming the
// SVG file (from lucide-static, fetched by scripts/setup.sh into build/deps/icons) that
// holds the icon's drawing, or "-" for an icon drawn in code. The tool reads each SVG's
// drawing elements (path, circle, ellipse, rect, line, polyline, polygon), checks them
// and writes
//
//   StudioIconData.h    the record types and the table's declaration (rewritten only
//                       when its content changes, so a new drawing recompiles one file)
//   StudioIconData.cpp  the table: per icon, its elements in document order (written
//                       every run: it is the build rule's output)
//
// Path data is parsed completely (every command of the SVG path grammar, relative and
// absolute, implicit repetition, packed arc flags and numbers such as "1.5.5" or "1-2")
// and written back as absolute commands with explicit separators; circles and ellipses
// become ellipse records, rectangles with equal corner radii become rounded-rectangle
// records, everything else becomes path data. A file the tool cannot read in full fails
// the build with the file name and the reason, rather than giving a wrong picture.
//
// Host tool: plain C++17, no JUCE, locale-independent number handling.

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr int numIcons = 160;
constexpr double gridSize = 24.0;

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail (const std::string& what) { throw Failure (what); }

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        fail ("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile (const std::string& path, const std::string& content)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << content;
    if (! out.flush())
        fail ("cannot write " + path);
}

// Writes `content` unless the file already holds exactly that.
void writeIfChanged (const std::string& path, const std::string& content)
{
    {
        std::ifstream in (path, std::ios::binary);
        if (in)
        {
            std::ostringstream s;
            s << in.rdbuf();
            if (s.str() == content)
                return;
        }
    }
    writeFile (path, content);
}

// Shortest fixed notation with at most four decimals ("3", "-0.5", "7.601").
std::string number (double v)
{
    if (std::abs (v) < 0.00005)
        v = 0.0;
    char buf[64];
    auto res = std::to_chars (buf, buf + sizeof (buf), v, std::chars_format::fixed, 4);
    std::string s (buf, res.ptr);
    if (s.find ('.') != std::string::npos)
    {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// A float literal of `v` for C++ source ("3.0f", "0.5f").
std::string floatLiteral (double v)
{
    auto s = number (v);
    if (s.find ('.') == std::string::npos)
        s += ".0";
    return s + "f";
}

//==============================================================================
// SVG path data

class PathDataReader
{
public:
    explicit PathDataReader (const std::string& text) : s (text) {}

    // Returns the data as absolute commands; fails on anything outside the grammar.
    std::string toAbsolute()
    {
        std::string out;
        char command = 0;
        bool first = true;

        for (;;)
        {
            skipSeparators();
            if (pos >= s.size())
                break;

            const char c = s[pos];
            if (std::isalpha (static_cast<unsigned char> (c)))
            {
                if (std::string ("MmLlHhVvCcSsQqTtAaZz").find (c) == std::string::npos)
                    fail ("unknown path command '" + std::string (1, c) + "'");
                command = c;
                ++pos;
            }
            else if (command == 0 || command == 'Z' || command == 'z')
            {
                fail ("number without a command at offset " + std::to_string (pos));
            }
            // else: the previous command repeats (a move repeats as a line)

            if (first && command != 'M' && command != 'm')
                fail ("path data must start with a move");
            first = false;

            const bool rel = std::islower (static_cast<unsigned char> (command)) != 0;
            const double ox = rel ? x : 0.0, oy = rel ? y : 0.0;

            switch (std::toupper (static_cast<unsigned char> (command)))
            {
                case 'M':
                {
                    x = ox + num(); y = oy + num();
                    startX = x; startY = y;
                    emit (out, 'M', { x, y });
                    command = rel ? 'l' : 'L';
                    break;
                }
                case 'L':
                    x = ox + num(); y = oy + num();
                    emit (out, 'L', { x, y });
                    break;
                case 'H':
                    x = ox + num();
                    emit (out, 'H', { x });
                    break;
                case 'V':
                    y = oy + num();
                    emit (out, 'V', { y });
                    break;
                case 'C':
                {
                    const double x1 = ox + num(), y1 = oy + num(), x2 = ox + num(), y2 = oy + num();
                    x = ox + num(); y = oy + num();
                    emit (out, 'C', { x1, y1, x2, y2, x, y });
                    break;
                }
                case 'S':
                {
                    const double x2 = ox + num(), y2 = oy + num();
                    x = ox + num(); y = oy + num();
                    emit (out, 'S', { x2, y2, x, y });
                    break;
                }
                case 'Q':
                {
                    const double x1 = ox + num(), y1 = oy + num();
                    x = ox + num(); y = oy + num();
                    emit (out, 'Q', { x1, y1, x, y });
                    break;
                }
                case 'T':
                    x = ox + num(); y = oy + num();
                    emit (out, 'T', { x, y });
                    break;
                case 'A':
                {
                    const double rx = num(), ry = num(), rotation = num();
                    const bool large = flag(), sweep = flag();
                    x = ox + num(); y = oy + num();
                    if (rx < 0.0 || ry < 0.0)
                        fail ("negative arc radius");
                    emit (out, 'A', { rx, ry, rotation }, { large, sweep }, { x, y });
                    break;
                }
                case 'Z':
                    x = startX; y = startY;
                    out += out.empty() ? "Z" : " Z";
                    break;
                default:
                    break;
            }
            checkInGrid();
        }

        if (out.empty())
            fail ("empty path data");
        return out;
    }

private:
    const std::string& s;
    size_t pos = 0;
    double x = 0, y = 0, startX = 0, startY = 0;

    void skipSeparators()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == ',' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
            ++pos;
    }

    double num()
    {
        skipSeparators();
        const size_t begin = pos;
        if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
            ++pos;
        bool digits = false, dot = false;
        while (pos < s.size())
        {
            const char c = s[pos];
            if (c >= '0' && c <= '9') { digits = true; ++pos; }
            else if (c == '.' && ! dot) { dot = true; ++pos; }
            else break;
        }
        if (digits && pos < s.size() && (s[pos] == 'e' || s[pos] == 'E'))
        {
            size_t p = pos + 1;
            if (p < s.size() && (s[p] == '+' || s[p] == '-'))
                ++p;
            if (p < s.size() && s[p] >= '0' && s[p] <= '9')
            {
                pos = p;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
                    ++pos;
            }
        }
        if (! digits)
            fail ("number expected at offset " + std::to_string (begin));

        std::string text = s.substr (begin, pos - begin);
        if (text[0] == '+')
            text.erase (0, 1);
        double v = 0;
        const auto res = std::from_chars (text.data(), text.data() + text.size(), v);
        if (res.ec != std::errc() || res.ptr != text.data() + text.size() || ! std::isfinite (v))
            fail ("bad number '" + text + "'");
        return v;
    }

    bool flag()
    {
        skipSeparators();
        if (pos >= s.size() || (s[pos] != '0' && s[pos] != '1'))
            fail ("arc flag (0 or 1) expected at offset " + std::to_string (pos));
        return s[pos++] == '1';
    }

    void checkInGrid() const
    {
        if (x < 0.0 || x > gridSize || y < 0.0 || y > gridSize)
            fail ("point (" + number (x) + ", " + number (y) + ") lies outside the 24-unit grid");
    }

    static void emit (std::string& out, char c, std::initializer_list<double> values,
                      std::initializer_list<bool> flags = {}, std::initializer_list<double> tail = {})
    {
        if (! out.empty())
            out += ' ';
        out += c;
        const char* sep = "";
        for (double v : values) { out += sep; out += number (v); sep = " "; }
        for (bool f : flags) { out += sep; out += f ? '1' : '0'; }
        for (double v : tail) { out += sep; out += number (v); }
    }
};

//==============================================================================
// SVG elements

enum class Kind { svgPath, ellipse, roundedRect };

struct Element
{
    Kind kind = Kind::svgPath;
    std::string svgPath;
    double x = 0, y = 0, w = 0, h = 0, r = 0;

    bool operator== (const Element& o) const
    {
        return kind == o.kind && svgPath == o.svgPath && x == o.x && y == o.y && w == o.w && h == o.h && r == o.r;
    }
};

using Attributes = std::map<std::string, std::string>;

struct Tag
{
    std::string name;
    Attributes attributes;
};

// The start tags of an SVG file, in document order (comments, declarations and end tags
// are skipped; an SVG icon file holds nothing else that matters).
std::vector<Tag> readTags (const std::string& xml)
{
    std::vector<Tag> tags;
    size_t pos = 0;
    auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };

    while ((pos = xml.find ('<', pos)) != std::string::npos)
    {
        if (xml.compare (pos, 4, "<!--") == 0)
        {
            const auto end = xml.find ("-->", pos + 4);
            if (end == std::string::npos)
                fail ("unterminated comment");
            pos = end + 3;
            continue;
        }
        if (xml.compare (pos, 2, "<?") == 0 || xml.compare (pos, 2, "<!") == 0 || xml.compare (pos, 2, "</") == 0)
        {
            const auto end = xml.find ('>', pos);
            if (end == std::string::npos)
                fail ("unterminated tag");
            pos = end + 1;
            continue;
        }

        ++pos;
        Tag tag;
        while (pos < xml.size() && ! isSpace (xml[pos]) && xml[pos] != '>' && xml[pos] != '/')
            tag.name += xml[pos++];
        if (tag.name.empty())
            fail ("tag without a name");

        for (;;)
        {
            while (pos < xml.size() && isSpace (xml[pos]))
                ++pos;
            if (pos >= xml.size())
                fail ("unterminated <" + tag.name + ">");
            if (xml[pos] == '>' || xml.compare (pos, 2, "/>") == 0)
            {
                pos = xml.find ('>', pos) + 1;
                break;
            }
            std::string name;
            while (pos < xml.size() && xml[pos] != '=' && ! isSpace (xml[pos]) && xml[pos] != '>')
                name += xml[pos++];
            while (pos < xml.size() && isSpace (xml[pos]))
                ++pos;
            if (pos >= xml.size() || xml[pos] != '=')
                fail ("attribute '" + name + "' of <" + tag.name + "> has no value");
            ++pos;
            while (pos < xml.size() && isSpace (xml[pos]))
                ++pos;
            if (pos >= xml.size() || (xml[pos] != '"' && xml[pos] != '\''))
                fail ("attribute '" + name + "' of <" + tag.name + "> is not quoted");
            const char quote = xml[pos++];
            const auto end = xml.find (quote, pos);
            if (end == std::string::npos)
                fail ("unterminated attribute '" + name + "'");
            tag.attributes[name] = xml.substr (pos, end - pos);
            pos = end + 1;
        }
        tags.push_back (std::move (tag));
    }
    return tags;
}

double attribute (const Tag& tag, const char* name, bool required = true, double fallback = 0.0)
{
    const auto it = tag.attributes.find (name);
    if (it == tag.attributes.end())
    {
        if (required)
            fail ("<" + tag.name + "> lacks '" + name + "'");
        return fallback;
    }
    const std::string& text = it->second;
    double v = 0;
    const auto res = std::from_chars (text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || ! std::isfinite (v))
        fail ("<" + tag.name + "> has a bad '" + name + "': \"" + text + "\"");
    return v;
}

std::vector<double> pointList (const Tag& tag)
{
    const auto it = tag.attributes.find ("points");
    if (it == tag.attributes.end())
        fail ("<" + tag.name + "> lacks 'points'");
    std::string text = it->second;
    for (auto& c : text)
        if (c == ',' || c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    std::vector<double> values;
    std::istringstream in (text);
    in.imbue (std::locale::classic());
    std::string item;
    while (in >> item)
    {
        double v = 0;
        const auto res = std::from_chars (item.data(), item.data() + item.size(), v);
        if (res.ec != std::errc() || res.ptr != item.data() + item.size() || ! std::isfinite (v))
            fail ("<" + tag.name + "> has a bad point value \"" + item + "\"");
        values.push_back (v);
    }
    if (values.size() < 4 || values.size() % 2 != 0)
        fail ("<" + tag.name + "> needs at least two whole points");
    return values;
}

Element pathElement (const std::string& data)
{
    Element e;
    e.kind = Kind::svgPath;
    e.svgPath = PathDataReader (data).toAbsolute();
    return e;
}

void checkBox (const std::string& what, double x, double y, double w, double h)
{
    if (w <= 0.0 || h <= 0.0)
        fail (what + " has no area");
    if (x < 0.0 || y < 0.0 || x + w > gridSize || y + h > gridSize)
        fail (what + " lies outside the 24-unit grid");
}

Element convert (const Tag& tag)
{
    if (tag.attributes.count ("transform") != 0)
        fail ("<" + tag.name + "> has a transform, which the icon set does not support");

    if (tag.name == "path")
    {
        const auto it = tag.attributes.find ("d");
        if (it == tag.attributes.end())
            fail ("<path> lacks 'd'");
        return pathElement (it->second);
    }
    if (tag.name == "circle" || tag.name == "ellipse")
    {
        const double cx = attribute (tag, "cx", false), cy = attribute (tag, "cy", false);
        const double rx = tag.name == "circle" ? attribute (tag, "r") : attribute (tag, "rx");
        const double ry = tag.name == "circle" ? rx : attribute (tag, "ry");
        Element e;
        e.kind = Kind::ellipse;
        e.x = cx - rx; e.y = cy - ry; e.w = 2.0 * rx; e.h = 2.0 * ry;
        checkBox ("<" + tag.name + ">", e.x, e.y, e.w, e.h);
        return e;
    }
    if (tag.name == "rect")
    {
        Element e;
        e.x = attribute (tag, "x", false);
        e.y = attribute (tag, "y", false);
        e.w = attribute (tag, "width");
        e.h = attribute (tag, "height");
        checkBox ("<rect>", e.x, e.y, e.w, e.h);
        // A missing radius takes the other one's value (as SVG does); radii are capped at
        // half the side.
        const bool hasRx = tag.attributes.count ("rx") != 0, hasRy = tag.attributes.count ("ry") != 0;
        double rx = hasRx ? attribute (tag, "rx") : 0.0;
        double ry = hasRy ? attribute (tag, "ry") : rx;
        if (! hasRx)
            rx = ry;
        rx = std::min (std::max (rx, 0.0), e.w / 2.0);
        ry = std::min (std::max (ry, 0.0), e.h / 2.0);

        if (rx > 0.0 && rx == ry)
        {
            e.kind = Kind::roundedRect;
            e.r = rx;
            return e;
        }
        const double x0 = e.x, y0 = e.y, x1 = e.x + e.w, y1 = e.y + e.h;
        std::string d;
        if (rx <= 0.0 || ry <= 0.0)
        {
            d = "M" + number (x0) + " " + number (y0) + " H" + number (x1) + " V" + number (y1)
              + " H" + number (x0) + " Z";
        }
        else
        {
            const std::string a = "A" + number (rx) + " " + number (ry) + " 0 0 1 ";
            d = "M" + number (x0 + rx) + " " + number (y0) + " H" + number (x1 - rx) + " "
              + a + number (x1) + " " + number (y0 + ry) + " V" + number (y1 - ry) + " "
              + a + number (x1 - rx) + " " + number (y1) + " H" + number (x0 + rx) + " "
              + a + number (x0) + " " + number (y1 - ry) + " V" + number (y0 + ry) + " "
              + a + number (x0 + rx) + " " + number (y0) + " Z";
        }
        return pathElement (d);
    }
    if (tag.name == "line")
    {
        return pathElement ("M" + number (attribute (tag, "x1", false)) + " " + number (attribute (tag, "y1", false))
                            + " L" + number (attribute (tag, "x2", false)) + " " + number (attribute (tag, "y2", false)));
    }
    if (tag.name == "polyline" || tag.name == "polygon")
    {
        const auto values = pointList (tag);
        std::string d = "M" + number (values[0]) + " " + number (values[1]);
        for (size_t i = 2; i < values.size(); i += 2)
            d += " L" + number (values[i]) + " " + number (values[i + 1]);
        if (tag.name == "polygon")
            d += " Z";
        return pathElement (d);
    }
    fail ("unsupported element <" + tag.name + ">");
}

std::vector<Element> readDrawing (const std::string& file)
{
    const auto tags = readTags (readFile (file));
    if (tags.empty() || tags.front().name != "svg")
        fail ("no <svg> element");
    const auto viewBox = tags.front().attributes.find ("viewBox");
    if (viewBox == tags.front().attributes.end() || viewBox->second != "0 0 24 24")
        fail ("the view box is not \"0 0 24 24\"");

    std::vector<Element> elements;
    for (size_t i = 1; i < tags.size(); ++i)
    {
        const auto& name = tags[i].name;
        if (name == "title" || name == "desc")
            continue;
        if (name == "svg" || name == "g" || name == "defs" || name == "use" || name == "symbol")
            fail ("unsupported element <" + name + ">");
        elements.push_back (convert (tags[i]));
    }
    if (elements.empty())
        fail ("no drawing elements");
    return elements;
}

//==============================================================================
// The icon list

struct Row
{
    int value = 0;
    std::string enumerator;
    std::string source;      // empty: drawn in code
    std::set<int> keep;      // 1-based element numbers; empty: all
    std::string selection;   // the text after ':' (for naming)
};

std::set<int> parseSelection (const std::string& text, const std::string& where)
{
    std::set<int> keep;
    std::istringstream in (text);
    std::string part;
    while (std::getline (in, part, ','))
    {
        const auto dash = part.find ('-');
        int a = 0, b = 0;
        const auto parseInt = [&] (const std::string& t, int& v) {
            const auto res = std::from_chars (t.data(), t.data() + t.size(), v);
            if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size() || v < 1)
                fail (where + ": bad element selection \"" + text + "\"");
        };
        if (dash == std::string::npos)
        {
            parseInt (part, a);
            b = a;
        }
        else
        {
            parseInt (part.substr (0, dash), a);
            parseInt (part.substr (dash + 1), b);
        }
        if (b < a)
            fail (where + ": bad element selection \"" + text + "\"");
        for (int i = a; i <= b; ++i)
            keep.insert (i);
    }
    if (keep.empty())
        fail (where + ": empty element selection");
    return keep;
}

bool isIdentifier (const std::string& s)
{
    if (s.empty() || ! (std::isalpha (static_cast<unsigned char> (s[0])) || s[0] == '_'))
        return false;
    for (char c : s)
        if (! (std::isalnum (static_cast<unsigned char> (c)) || c == '_'))
            return false;
    return true;
}

bool isIconName (const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (! ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

std::vector<Row> readList (const std::string& file)
{
    std::vector<Row> rows;
    std::istringstream in (readFile (file));
    std::string line;
    int lineNumber = 0;
    while (std::getline (in, line))
    {
        ++lineNumber;
        const auto where = file + ":" + std::to_string (lineNumber);
        std::istringstream fields (line);
        std::string value, enumerator, drawing, extra;
        if (! (fields >> value) || value[0] == '#')
            continue;
        if (! (fields >> enumerator >> drawing) || (fields >> extra && extra[0] != '#'))
            fail (where + ": expected \"value enumerator drawing\"");

        Row row;
        const auto res = std::from_chars (value.data(), value.data() + value.size(), row.value);
        if (res.ec != std::errc() || res.ptr != value.data() + value.size() || row.value != (int) rows.size())
            fail (where + ": value " + value + " out of order (expected " + std::to_string (rows.size()) + ")");
        if (! isIdentifier (enumerator))
            fail (where + ": bad enumerator \"" + enumerator + "\"");
        row.enumerator = enumerator;
        if (drawing != "-")
        {
            const auto colon = drawing.find (':');
            row.source = drawing.substr (0, colon);
            if (colon != std::string::npos)
            {
                row.selection = drawing.substr (colon + 1);
                row.keep = parseSelection (row.selection, where);
            }
            if (! isIconName (row.source))
                fail (where + ": bad icon name \"" + row.source + "\"");
        }
        rows.push_back (row);
    }
    if ((int) rows.size() != numIcons)
        fail (file + ": " + std::to_string (rows.size()) + " icons listed, " + std::to_string (numIcons) + " expected");
    return rows;
}

std::string cString (const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string header()
{
    return R"(// Generated by zorva_iconpaths from tools/iconpaths/icons.txt. Do not edit.
#pragma once

// The drawings of the icon set on the 24-unit grid, one entry per StudioIcons::Id value.
namespace StudioIconData
{
constexpr int numIcons = 160;

enum class Kind : unsigned char
{
    svgPath,     // svgPath holds SVG path data (absolute commands)
    ellipse,     // x, y, width, height
    roundedRect  // x, y, width, height, cornerRadius (all four corners)
};

struct Element
{
    Kind kind;
    const char* svgPath;
    float x, y, width, height, cornerRadius;
};

struct Drawing
{
    const char* enumerator;   // the StudioIcons::Id enumerator's name
    const char* source;       // the SVG icon it comes from, or nullptr when drawn in code
    const Element* elements;  // in drawing order; nullptr when drawn in code
    int numElements;
};

extern const Drawing drawings[numIcons];
} // namespace StudioIconData
)";
}

std::string licenceComment (const std::string& folder)
{
    std::ifstream in (folder + "/LICENSE", std::ios::binary);
    if (! in)
        return "";
    std::string out = "//\n// The drawings come with this licence:\n//\n", line;
    while (std::getline (in, line))
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        out += line.empty() ? "//\n" : "//   " + line + "\n";
    }
    return out;
}

std::string source (const std::vector<Row>& rows, const std::string& svgFolder)
{
    std::string version;
    {
        std::ifstream in (svgFolder + "/VERSION");
        std::getline (in, version);
    }

    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << "// Generated by zorva_iconpaths from tools/iconpaths/icons.txt and the SVG drawings in\n"
        << "// build/deps/icons" << (version.empty() ? "" : " (" + version + ")") << ". Do not edit.\n"
        << licenceComment (svgFolder)
        << "\n#include \"StudioIconData.h\"\n\nnamespace StudioIconData\n{\nnamespace\n{\n";

    // One element array per distinct drawing (rows may share one).
    std::map<std::string, std::string> arrays;   // source + selection -> array name
    std::map<std::string, size_t> sizes;
    for (const auto& row : rows)
    {
        if (row.source.empty())
            continue;
        const auto key = row.source + ":" + row.selection;
        if (arrays.count (key) != 0)
            continue;

        const auto file = svgFolder + "/" + row.source + ".svg";
        std::vector<Element> all;
        try
        {
            all = readDrawing (file);
        }
        catch (const Failure& f)
        {
            fail (file + ": " + f.what());
        }

        std::vector<Element> kept;
        for (size_t i = 0; i < all.size(); ++i)
            if (row.keep.empty() || row.keep.count ((int) i + 1) != 0)
                kept.push_back (all[i]);
        if (! row.keep.empty() && *row.keep.rbegin() > (int) all.size())
            fail (file + ": the selection \"" + row.selection + "\" names element " + std::to_string (*row.keep.rbegin())
                  + " of " + std::to_string (all.size()));

        std::string name = "d" + std::to_string (arrays.size());
        arrays[key] = name;
        sizes[key] = kept.size();

        out << "// " << row.source << (row.selection.empty() ? "" : " (elements " + row.selection + ")") << "\n"
            << "const Element " << name << "[] = {\n";
        for (const auto& e : kept)
        {
            if (e.kind == Kind::svgPath)
                out << "    { Kind::svgPath, " << cString (e.svgPath) << ", 0, 0, 0, 0, 0 },\n";
            else
                out << "    { Kind::" << (e.kind == Kind::ellipse ? "ellipse" : "roundedRect") << ", nullptr, "
                    << floatLiteral (e.x) << ", " << floatLiteral (e.y) << ", " << floatLiteral (e.w) << ", "
                    << floatLiteral (e.h) << ", " << floatLiteral (e.r) << " },\n";
        }
        out << "};\n\n";
    }

    out << "} // namespace\n\nconst Drawing drawings[numIcons] = {\n";
    for (const auto& row : rows)
    {
        out << "    { " << cString (row.enumerator) << ", ";
        if (row.source.empty())
        {
            out << "nullptr, nullptr, 0 },";
        }
        else
        {
            const auto key = row.source + ":" + row.selection;
            out << cString (row.source) << ", " << arrays[key] << ", " << sizes[key] << " },";
        }
        out << " // " << row.value << "\n";
    }
    out << "};\n} // namespace StudioIconData\n";
    return out.str();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: zorva_iconpaths ICON_LIST SVG_FOLDER OUTPUT_FOLDER\n";
        return 2;
    }
    try
    {
        const auto rows = readList (argv[1]);
        const auto cpp = source (rows, argv[2]);
        const std::string outFolder = argv[3];
        writeIfChanged (outFolder + "/StudioIconData.h", header());
        writeFile (outFolder + "/StudioIconData.cpp", cpp);
    }
    catch (const std::exception& e)
    {
        std::cerr << "zorva_iconpaths: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
