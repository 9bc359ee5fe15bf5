#pragma once

// The test programs' precompiled header (tests/CMakeLists.txt): the program's JUCE
// header set plus GoogleTest. Each test file still includes what it uses itself.

#include <JucePch.h>

#include <gtest/gtest.h>
