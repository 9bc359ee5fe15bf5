#pragma once
// The program's version, from the project version in CMakeLists.txt.
#ifndef ZORVA_VERSION
 #define ZORVA_VERSION "0.0.0"
#endif

namespace appversion
{
inline constexpr const char* text = ZORVA_VERSION;
}
