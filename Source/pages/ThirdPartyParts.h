#pragma once
// The parts made by others that the program carries or links, read from its copyright
// file (packaging/copyright, Debian's machine-readable format, built into the program and
// installed as /usr/share/doc/zorva-studio/copyright), so that the About page and the
// package name the same parts.
//
// A Files paragraph is one part: the first line of its Comment is the part's name, its
// License line the licence; paragraphs with the same name (one part under two licences
// for different files) are one part. The header paragraph's Comment lists the libraries
// linked at run time, one an indented line "name (Debian package): licence".
#include <juce_core/juce_core.h>
#include <vector>

namespace thirdparty
{
struct Part
{
    juce::String name, licence;
    bool operator== (const Part& other) const { return name == other.name && licence == other.licence; }
};

// The parts a copyright file names, the Files paragraphs first, in the file's order.
// Paragraphs that are not in the format are passed over.
std::vector<Part> partsOf (const juce::String& copyrightText);

// The copyright file built into the program, and its parts.
juce::String builtInText();
const std::vector<Part>& shipped();
}
