// zorva_resgen: writes the embedded resource table (namespace BinaryData).
//
//   zorva_resgen OUTPUT_FOLDER FILE...
//
// The files are given in table order. For each one the program derives the resource
// name from the file name (the dot becomes an underscore, ASCII letters, digits and
// underscores are kept, every other character is dropped) and writes, into the output
// folder, "BinaryData.h" (declarations) and "BinaryData.cpp" (the bytes, the two name
// lists and the two lookup functions).
//
// getNamedResource selects by the 31-hash of the name, as JUCE's own generator does, but then also
// compares the name itself, so a different name with the same hash yields null.
//
// The run fails (exit status 1, nothing written) when a file cannot be read, when a name
// is empty, not a usable C++ identifier, or equal to another name, or when two names
// have the same hash. BinaryData.cpp is always written (it is the build rule's output);
// BinaryData.h holds no sizes and is only replaced when its content changes, so new bytes
// in a resource recompile BinaryData.cpp alone, not the code that includes the header.
//
// Plain C++17, no JUCE: it is built and run on the build machine before anything else.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
struct Resource
{
    std::string path;         // as given on the command line
    std::string originalName; // file name without folders
    std::string name;         // resource name (C++ identifier)
    std::string bytes;
    std::uint32_t hash = 0;
};

struct Failure
{
    std::string message;
};

std::string fileNameOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

bool isAsciiLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit (char c) { return c >= '0' && c <= '9'; }

std::string resourceNameOf (const std::string& originalName)
{
    std::string out;
    for (char c : originalName)
    {
        if (c == '.' || c == '_')
            out += '_';
        else if (isAsciiLetter (c) || isAsciiDigit (c))
            out += c;
        // everything else (hyphens, spaces, non-ASCII bytes) is dropped
    }
    return out;
}

// The table's hash: start at 0; for each byte, hash * 31 + the byte as a signed value,
// modulo 2^32.
std::uint32_t hashOf (const std::string& name)
{
    std::uint32_t hash = 0;
    for (char c : name)
        hash = 31u * hash + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (c)));
    return hash;
}

const std::set<std::string>& reservedWords()
{
    static const std::set<std::string> words {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
        "case", "catch", "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept",
        "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
        "co_return", "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast",
        "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto",
        "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
        "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
        "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static",
        "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local",
        "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using",
        "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
        // the names the table itself declares
        "namedResourceList", "namedResourceListSize", "originalFilenames", "getNamedResource",
        "getNamedResourceOriginalFilename", "BinaryData"
    };
    return words;
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw Failure { "cannot open \"" + path + "\"" };
    std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw Failure { "cannot read \"" + path + "\"" };
    if (bytes.size() > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        throw Failure { "\"" + path + "\" is too large for an int size" };
    return bytes;
}

// Appends one byte as it stands inside a C++ string literal: printable ASCII is
// copied, everything else becomes a three-digit octal escape, which can never run
// into a following digit.
void appendEscaped (std::string& out, unsigned char c)
{
    static const char* const octal = "01234567";
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?')
    {
        out += static_cast<char> (c);
        return;
    }
    out += '\\';
    out += octal[(c >> 6) & 7];
    out += octal[(c >> 3) & 7];
    out += octal[c & 7];
}

// Appends `bytes` as a C++ string literal, split over lines of adjacent literals.
void appendLiteral (std::string& out, const std::string& bytes, const char* indent)
{
    constexpr std::size_t lineWidth = 120;
    std::string line;
    auto flush = [&]
    {
        out += indent;
        out += '"';
        out += line;
        out += "\"\n";
        line.clear();
    };

    for (char ch : bytes)
    {
        appendEscaped (line, static_cast<unsigned char> (ch));
        if (line.size() >= lineWidth)
            flush();
    }

    if (! line.empty() || bytes.empty())
        flush();
}

// A short text as a single C++ string literal.
std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (char ch : text)
        appendEscaped (out, static_cast<unsigned char> (ch));
    return out + "\"";
}

std::string hex32 (std::uint32_t value)
{
    char buffer[16];
    std::snprintf (buffer, sizeof (buffer), "0x%08xu", static_cast<unsigned int> (value));
    return buffer;
}

std::string makeHeader (const std::vector<Resource>& resources)
{
    std::ostringstream h;
    h << "// Generated by zorva_resgen (tools/resgen) from the files in Resources/: do not edit.\n"
         "// The embedded resource table.\n\n"
         "#pragma once\n\n"
         "namespace BinaryData\n{\n";
    for (const auto& r : resources)
        h << "    extern const char* " << r.name << ";\n"
          << "    extern const int " << r.name << "Size;\n\n";
    h << "    // Number of entries in the lists below.\n"
         "    const int namedResourceListSize = " << resources.size() << ";\n\n"
         "    // The resource names, in table order.\n"
         "    extern const char* namedResourceList[];\n\n"
         "    // The original file names, parallel to namedResourceList.\n"
         "    extern const char* originalFilenames[];\n\n"
         "    // The bytes of the resource with this name, with their number written to\n"
         "    // dataSizeInBytes; null with a size of 0 for a null, empty or unknown name.\n"
         "    const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);\n\n"
         "    // The file name the named resource was made from, or null for an unknown name.\n"
         "    const char* getNamedResourceOriginalFilename (const char* resourceNameUTF8);\n"
         "}\n";
    return h.str();
}

std::string makeSource (const std::vector<Resource>& resources)
{
    std::string s;
    s += "// Generated by zorva_resgen (tools/resgen) from the files in Resources/: do not edit.\n"
         "// The embedded resource table.\n\n"
         "#include \"BinaryData.h\"\n"
         "#include <cstring>\n\n"
         "// Each array ends with one extra zero byte that is not part of the resource's size,\n"
         "// so text resources can also be read as C strings.\n"
         "namespace zorva_resgen_data\n{\n";
    for (std::size_t i = 0; i < resources.size(); ++i)
    {
        const auto& r = resources[i];
        s += "// " + r.originalName + " (" + std::to_string (r.bytes.size()) + " bytes)\n";
        s += "static const char data" + std::to_string (i) + "[] =\n";
        appendLiteral (s, r.bytes, "    ");
        s += ";\n\n";
    }
    s += "}\n\n";

    for (std::size_t i = 0; i < resources.size(); ++i)
    {
        const auto& r = resources[i];
        s += "const char* BinaryData::" + r.name + " = ::zorva_resgen_data::data" + std::to_string (i) + ";\n";
        s += "const int BinaryData::" + r.name + "Size = " + std::to_string (r.bytes.size()) + ";\n";
    }

    s += "\nconst char* BinaryData::namedResourceList[] =\n{\n";
    for (const auto& r : resources)
        s += "    " + quoted (r.name) + ",\n";
    s += "};\n\nconst char* BinaryData::originalFilenames[] =\n{\n";
    for (const auto& r : resources)
        s += "    " + quoted (r.originalName) + ",\n";
    s += "};\n\n";

    s += "const char* BinaryData::getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes)\n"
         "{\n"
         "    dataSizeInBytes = 0;\n"
         "    if (resourceNameUTF8 == nullptr)\n"
         "        return nullptr;\n\n"
         "    unsigned int hash = 0;\n"
         "    for (const char* p = resourceNameUTF8; *p != 0; ++p)\n"
         "        hash = 31u * hash + static_cast<unsigned int> (static_cast<int> (static_cast<signed char> (*p)));\n\n"
         "    // Select by hash, then compare the name itself: a different name with the\n"
         "    // same hash is not the resource.\n"
         "    const char* candidate = nullptr;\n"
         "    const char* data = nullptr;\n"
         "    int size = 0;\n\n"
         "    switch (hash)\n"
         "    {\n";
    for (const auto& r : resources)
        s += "        case " + hex32 (r.hash) + ": candidate = " + quoted (r.name) + "; data = " + r.name
             + "; size = " + r.name + "Size; break;\n";
    s += "        default: return nullptr;\n"
         "    }\n\n"
         "    if (std::strcmp (resourceNameUTF8, candidate) != 0)\n"
         "        return nullptr;\n\n"
         "    dataSizeInBytes = size;\n"
         "    return data;\n"
         "}\n\n";

    s += "const char* BinaryData::getNamedResourceOriginalFilename (const char* resourceNameUTF8)\n"
         "{\n"
         "    if (resourceNameUTF8 == nullptr)\n"
         "        return nullptr;\n\n"
         "    for (int i = 0; i < namedResourceListSize; ++i)\n"
         "        if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)\n"
         "            return originalFilenames[i];\n\n"
         "    return nullptr;\n"
         "}\n";
    return s;
}

bool sameContent (const std::string& path, const std::string& content)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    std::string existing ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    return existing == content;
}

// Writes to a temporary file beside the target, then renames it into place.
void writeFile (const std::string& path, const std::string& content)
{
    const auto temp = path + ".tmp";
    {
        std::ofstream out (temp, std::ios::binary | std::ios::trunc);
        if (! out)
            throw Failure { "cannot write \"" + temp + "\"" };
        out.write (content.data(), static_cast<std::streamsize> (content.size()));
        out.close();
        if (! out)
        {
            std::remove (temp.c_str());
            throw Failure { "cannot write \"" + temp + "\"" };
        }
    }
    if (std::rename (temp.c_str(), path.c_str()) != 0)
    {
        std::remove (temp.c_str());
        throw Failure { "cannot replace \"" + path + "\"" };
    }
}

std::vector<Resource> collect (const std::vector<std::string>& paths)
{
    std::vector<Resource> resources;
    std::map<std::string, std::string> byName;          // resource name -> path
    std::map<std::uint32_t, std::string> byHash;        // hash -> resource name
    std::string problems;

    for (const auto& path : paths)
    {
        Resource r;
        r.path = path;
        r.originalName = fileNameOf (path);
        r.name = resourceNameOf (r.originalName);
        r.hash = hashOf (r.name);

        if (r.name.empty())
        {
            problems += "  \"" + path + "\": the file name gives an empty resource name\n";
            continue;
        }
        if (isAsciiDigit (r.name.front()))
            problems += "  \"" + path + "\": resource name " + r.name + " starts with a digit\n";
        if (reservedWords().count (r.name) != 0)
            problems += "  \"" + path + "\": resource name " + r.name + " is a reserved word or a name of the table\n";

        if (auto it = byName.find (r.name); it != byName.end())
            problems += "  \"" + path + "\" and \"" + it->second + "\" both give the resource name " + r.name + "\n";
        else
            byName[r.name] = path;

        if (auto it = byHash.find (r.hash); it != byHash.end() && it->second != r.name)
            problems += "  resource names " + r.name + " and " + it->second + " have the same hash " + hex32 (r.hash) + "\n";
        else
            byHash[r.hash] = r.name;

        resources.push_back (std::move (r));
    }

    // "x" and "xSize" would both declare xSize.
    for (const auto& r : resources)
        if (byName.count (r.name + "Size") != 0)
            problems += "  resource names " + r.name + " and " + r.name + "Size clash (" + r.name + "Size)\n";

    if (! problems.empty())
        throw Failure { "the resource table cannot be generated:\n" + problems };

    for (auto& r : resources)
        r.bytes = readFile (r.path);

    return resources;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: zorva_resgen OUTPUT_FOLDER FILE...\n"
                     "Writes BinaryData.h and BinaryData.cpp (namespace BinaryData) into OUTPUT_FOLDER\n"
                     "from the files, in the order given.\n";
        return 2;
    }

    try
    {
        std::string folder = argv[1];
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();

        const auto resources = collect (std::vector<std::string> (argv + 2, argv + argc));
        const auto header = makeHeader (resources);
        const auto source = makeSource (resources);

        std::error_code ec;
        std::filesystem::create_directories (folder, ec);
        if (ec)
            throw Failure { "cannot create the folder \"" + folder + "\": " + ec.message() };

        if (! sameContent (folder + "/BinaryData.h", header))
            writeFile (folder + "/BinaryData.h", header);
        writeFile (folder + "/BinaryData.cpp", source);
        return 0;
    }
    catch (const Failure& f)
    {
        std::cerr << "zorva_resgen: error: " << f.message << (f.message.back() == '\n' ? "" : "\n");
        return 1;
    }
    catch (const std::exception& e)
    {
        std::cerr << "zorva_resgen: error: " << e.what() << "\n";
        return 1;
    }
}
