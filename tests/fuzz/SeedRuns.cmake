# Make test's part of the fuzz targets (read by tests/CMakeLists.txt). Each target of
# FuzzTargets.cmake builds as a plain program: its own file compiled here, linked with
# the objects the area libraries already compiled for the program sources it lists (so
# a source missing from its list fails the link here as it would in make fuzz, and no
# program source is compiled twice) and with the driver main of FuzzDriver.cpp. A CTest
# per target (FuzzSeeds.<target>) has it write its seeds and run each once. A last
# CTest (FuzzSourcesUnderClang) checks that the fuzz sources and the program sources
# they list still compile under clang, which only make fuzz compiles them with.
set(ZORVA_ROOT ${CMAKE_SOURCE_DIR})
set(ZORVA_FUZZ_VERSION ${PROJECT_VERSION})

add_library(zorva_fuzz_driver OBJECT ${CMAKE_CURRENT_LIST_DIR}/FuzzDriver.cpp)
target_link_libraries(zorva_fuzz_driver PRIVATE zorva_juce zorva_warnings)
target_compile_options(zorva_fuzz_driver PRIVATE ${ZORVA_TEST_OPTIMISATION})

function(zorva_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 F "" "" "SOURCES;INCLUDE_DIRS;DEFINES;PKG_MODULES;LIBS;SEED_FOLDERS")
  set(_own)
  set(_objects)
  foreach(_s IN LISTS F_SOURCES)
    string(FIND "${_s}" "${ZORVA_ROOT}/Source/" _at)
    if(_at EQUAL 0)
      # Source/<area>/<path>.cpp is compiled into zorva_<area> as <area>/<path>.cpp.o.
      string(LENGTH "${ZORVA_ROOT}/Source/" _n)
      string(SUBSTRING "${_s}" ${_n} -1 _relative)
      string(REGEX MATCH "^[^/]+" _area "${_relative}")
      string(REPLACE "." "\\." _pattern "/zorva_${_area}.dir/${_relative}.o")
      list(APPEND _objects "$<FILTER:$<TARGET_OBJECTS:zorva_${_area}>,INCLUDE,${_pattern}$>")
    else()
      list(APPEND _own ${_s})
    endif()
  endforeach()
  add_executable(${name} ${_own} ${_objects} $<TARGET_OBJECTS:zorva_fuzz_driver>)
  target_include_directories(${name} PRIVATE ${ZORVA_ROOT}/Source ${F_INCLUDE_DIRS})
  target_compile_definitions(${name} PRIVATE ${F_DEFINES})
  target_compile_options(${name} PRIVATE ${ZORVA_TEST_OPTIMISATION})
  zorva_fuzz_pkg_targets(_pkgs ${F_PKG_MODULES})
  target_link_libraries(${name} PRIVATE zorva_juce zorva_warnings ${_pkgs} ${F_LIBS})
  # The test programs' precompiled header serves these files too (the JUCE modules are
  # most of their compile time); they take the flags it was built with: GoogleTest's (its
  # library adds no code: nothing here calls it) and the sound server's -pthread.
  get_property(_pch_owner GLOBAL PROPERTY ZORVA_TEST_PCH_TARGET)
  if(_pch_owner)
    target_precompile_headers(${name} REUSE_FROM ${_pch_owner})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE ZORVA_REPO_DIR="${CMAKE_SOURCE_DIR}")
    if(NOT F_DEFINES MATCHES "ZORVA_VERSION=")
      target_compile_definitions(${name} PRIVATE ZORVA_VERSION="${ZORVA_FUZZ_VERSION}")
    endif()
    target_compile_options(${name} PRIVATE -pthread)
    target_link_libraries(${name} PRIVATE GTest::gtest)
    zorva_skip_pch_where_juce_is_configured(${_own})
  endif()
  add_test(NAME FuzzSeeds.${name}
           COMMAND bash ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run-seeds.sh $<TARGET_FILE:${name}>
                   ${CMAKE_CURRENT_BINARY_DIR}/fuzz-seeds/${name} ${F_SEED_FOLDERS})
  set_tests_properties(FuzzSeeds.${name} PROPERTIES TIMEOUT 300)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/FuzzTargets.cmake)
# The picture target's HEIC inputs go to the helper the program starts, as in the program.
target_compile_definitions(picture_fuzz PRIVATE ZORVA_PICTURE_DECODER_EXE="$<TARGET_FILE:zorva-picture>")
add_dependencies(picture_fuzz zorva-picture)

# The clang check configures the fuzz build (clang, no compiling) in a folder of its own
# and runs each of its compile commands for the fuzz sources and the program sources as
# far as clang's code generation, writing nothing; skipped where clang is not installed.
add_test(NAME FuzzSourcesUnderClang
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/clang-check.sh ${ZORVA_ROOT} ${CMAKE_CURRENT_BINARY_DIR}/fuzz-clang)
set_tests_properties(FuzzSourcesUnderClang PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 PROCESSORS 2)
