# Unity builds of the test programs: the files of one unity group (tests/UnityGroups.cmake)
# are compiled together as one file, so that the headers every test file includes (JUCE's,
# GoogleTest's, the helpers') and the templates they instantiate are worked through once
# per group instead of once per file (docs/testing.md has the figures). The libraries of
# Source/ and the tools are built file by file.
#
# The files of a group share one translation unit, so two of them that define the same
# name at file scope (a static helper, or one in an unnamed namespace) collide, and a macro
# or a using-directive of one file reaches the files after it. So the groups are named file
# by file, and a file in no group is compiled alone: a new test file builds as it would
# without unity builds until it is put in a group. Besides, zorva_unity_build keeps out of
# every group, reading the files at configure time:
#  - files that #define or #undef a macro themselves;
#  - files that include X11's headers, directly or through a header of the tree (X11
#    defines None, Bool, KeyPress, Status ... as macros, which break the files after it).
# A file is kept out by hand with
#   set_source_files_properties(FILE PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# or by taking it off its group's line. -DZORVA_UNITY_BUILD=OFF builds every file alone.
option(ZORVA_UNITY_BUILD "Compile the test programs' files in unity groups" ON)

# zorva_unity_group(NAME FILE...): FILEs (relative to the calling folder) form group NAME.
function(zorva_unity_group name)
  if(NOT ZORVA_UNITY_BUILD)
    return()
  endif()
  foreach(_f IN LISTS ARGN)
    get_filename_component(_path "${_f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(EXISTS "${_path}")
      set_source_files_properties("${_path}" PROPERTIES UNITY_GROUP "${name}")
    endif()
  endforeach()
endfunction()

# The headers of the tree that bring X11's macros: those that include an X11 header, and
# those that include one of them, to three levels.
function(zorva_x11_headers out)
  file(GLOB_RECURSE _headers ${CMAKE_SOURCE_DIR}/Source/*.h ${CMAKE_SOURCE_DIR}/tests/*.h)
  set(_pattern "X11/")
  set(_found "")
  foreach(_level 1 2 3)
    set(_new "")
    foreach(_h IN LISTS _headers)
      if(_h IN_LIST _found)
        continue()
      endif()
      file(STRINGS "${_h}" _hit REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*(${_pattern})" LIMIT_COUNT 1)
      if(_hit)
        list(APPEND _new "${_h}")
      endif()
    endforeach()
    if(NOT _new)
      break()
    endif()
    list(APPEND _found ${_new})
    foreach(_h IN LISTS _new)
      get_filename_component(_name "${_h}" NAME)
      string(REPLACE "." "\\." _name "${_name}")
      string(APPEND _pattern "|${_name}")
    endforeach()
  endforeach()
  set(${out} "${_pattern}" PARENT_SCOPE)
endfunction()

# zorva_unity_build(TARGET...): TARGETs compile their grouped files group by group.
function(zorva_unity_build)
  if(NOT ZORVA_UNITY_BUILD)
    return()
  endif()
  get_property(_x11 GLOBAL PROPERTY ZORVA_X11_INCLUDE_PATTERN)
  if(NOT _x11)
    zorva_x11_headers(_x11)
    set_property(GLOBAL PROPERTY ZORVA_X11_INCLUDE_PATTERN "${_x11}")
  endif()
  foreach(_target IN LISTS ARGN)
    set_target_properties(${_target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # GCC warns of a class with a member of a type from an unnamed namespace when the
    # class is defined in an included file, as every file of a group is.
    target_compile_options(${_target} PRIVATE -Wno-subobject-linkage)
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_dir ${_target} SOURCE_DIR)
    foreach(_s IN LISTS _sources)
      if(NOT _s MATCHES "\\.(cpp|cc|cxx)$" OR _s MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(_path "${_s}" ABSOLUTE BASE_DIR "${_dir}")
      file(STRINGS "${_path}" _own_macro REGEX "^[ \t]*#[ \t]*(define|undef)[ \t]" LIMIT_COUNT 1)
      file(STRINGS "${_path}" _x11_include REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]*(${_x11})" LIMIT_COUNT 1)
      if(_own_macro OR _x11_include)
        set_source_files_properties("${_path}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
