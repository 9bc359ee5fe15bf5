# The drawings of the line icons (StudioIcons), generated at build time.
#
# tools/iconpaths/icons.txt names, for every icon, the lucide-static SVG file that holds
# its drawing (or "-" when Source/ui/StudioIcons.cpp draws it in code). The SVG files are
# not committed: scripts/setup.sh (run by `make`) fetches them into build/deps/icons. Our
# generator tools/iconpaths (plain C++, built first as the host tool zorva_iconpaths)
# turns them into StudioIconData.h and StudioIconData.cpp in the build tree; the source is
# compiled into zorva_ui. It runs again whenever the list, an SVG file or the generator
# changes.

set(ZORVA_ICON_DIR "${CMAKE_SOURCE_DIR}/build/deps/icons" CACHE PATH
    "Folder with the lucide-static SVG icons named in tools/iconpaths/icons.txt (fetched by scripts/setup.sh)")

set(_zi_list "${CMAKE_SOURCE_DIR}/tools/iconpaths/icons.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_zi_list}")

# The SVG files the list needs: the third field of each row, without an element selection.
set(_zi_svgs)
file(STRINGS "${_zi_list}" _zi_rows REGEX "^[ \t]*[0-9]")
foreach(_row IN LISTS _zi_rows)
  string(REGEX REPLACE "[ \t]+" ";" _fields "${_row}")
  list(LENGTH _fields _n)
  if(_n LESS 3)
    message(FATAL_ERROR "${_zi_list}: bad row \"${_row}\"")
  endif()
  list(GET _fields 2 _drawing)
  if(NOT _drawing STREQUAL "-")
    string(REGEX REPLACE ":.*$" "" _drawing "${_drawing}")
    list(APPEND _zi_svgs "${ZORVA_ICON_DIR}/${_drawing}.svg")
  endif()
endforeach()
list(REMOVE_DUPLICATES _zi_svgs)

set(_zi_missing)
foreach(_file IN LISTS _zi_svgs ITEMS "${ZORVA_ICON_DIR}/LICENSE")
  if(NOT EXISTS "${_file}")
    list(APPEND _zi_missing "${_file}")
  endif()
endforeach()
if(_zi_missing)
  list(LENGTH _zi_missing _n)
  list(GET _zi_missing 0 _first)
  message(FATAL_ERROR
    "Icon drawings missing: ${_n} files, the first ${_first}\n"
    "The lucide-static icons are not committed; they are fetched from the npm registry.\n"
    "Run `make` (or `bash scripts/setup.sh`) in ${CMAKE_SOURCE_DIR} first, or point "
    "-DZORVA_ICON_DIR at a folder that holds them.")
endif()

# The generator: a host tool, C++17, no JUCE.
add_executable(zorva_iconpaths ${CMAKE_SOURCE_DIR}/tools/iconpaths/iconpaths.cpp)
set_target_properties(zorva_iconpaths PROPERTIES CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF)
target_compile_options(zorva_iconpaths PRIVATE -Wall -Wextra $<$<BOOL:${ZORVA_WARNINGS_AS_ERRORS}>:-Werror>)

set(ZORVA_ICON_DATA_DIR "${CMAKE_BINARY_DIR}/generated/icons")
set(_zi_out "${ZORVA_ICON_DATA_DIR}")
file(MAKE_DIRECTORY "${_zi_out}")

# StudioIconData.cpp is the rule's output; StudioIconData.h is a byproduct that the
# generator leaves untouched when its content is unchanged.
add_custom_command(
  OUTPUT "${_zi_out}/StudioIconData.cpp"
  BYPRODUCTS "${_zi_out}/StudioIconData.h"
  COMMAND zorva_iconpaths "${_zi_list}" "${ZORVA_ICON_DIR}" "${_zi_out}"
  DEPENDS zorva_iconpaths "${_zi_list}" ${_zi_svgs} "${ZORVA_ICON_DIR}/LICENSE"
  COMMENT "Generating the icon drawings (StudioIconData)"
  VERBATIM)
add_custom_target(zorva_icon_data DEPENDS "${_zi_out}/StudioIconData.cpp")

# zorva_ui is defined later (Source/), so its sources are added once the top-level
# CMakeLists.txt is done. The custom target orders the generation before zorva_ui's
# compilation, as the rule lives in this directory and zorva_ui in another.
function(_zorva_icons_attach)
  target_sources(zorva_ui PRIVATE "${ZORVA_ICON_DATA_DIR}/StudioIconData.cpp" "${ZORVA_ICON_DATA_DIR}/StudioIconData.h")
  target_include_directories(zorva_ui PUBLIC "${ZORVA_ICON_DATA_DIR}")
  add_dependencies(zorva_ui zorva_icon_data)
endfunction()
cmake_language(DEFER CALL _zorva_icons_attach)
