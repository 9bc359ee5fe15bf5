# Each JUCE module we use compiles into a static library of its own, zorva_juce_<module>
# (the module's name without "juce_"): zorva_juce_core, zorva_juce_gui_basics, ... A library
# links PUBLIC the module libraries its module header names as dependencies and the system
# libraries its own code calls, so a library of ours can link only the modules it uses.
# zorva_juce links all of them for the program, the tests, the benchmark and the tools.
#
# Debian's JUCE package describes a module as an INTERFACE target whose sources are the
# module's .cpp files and which links the targets of its dependency modules: two libraries
# linking two of those targets would both compile the modules they share. So a library here
# takes only its own module's sources from that target, maps the target's dependency modules
# to our libraries, and every module compiles exactly once per build tree.
set(ZORVA_JUCE_MODULES
  core events data_structures graphics gui_basics gui_extra
  audio_basics audio_devices audio_formats audio_processors audio_utils dsp
  cryptography)

# The system libraries the modules' own code calls, beyond those their headers name
# (zlib for juce_core, freetype for juce_graphics, alsa for juce_audio_devices).
# JACK, X11 and FFTW are opened at run time, so nothing links them.
pkg_check_modules(JUCE_IMAGE_CODECS REQUIRED IMPORTED_TARGET libpng libjpeg)
pkg_check_modules(JUCE_FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
set(ZORVA_JUCE_SYSTEM_core PkgConfig::CURL Threads::Threads dl rt)
set(ZORVA_JUCE_SYSTEM_graphics PkgConfig::JUCE_FONTS PkgConfig::JUCE_IMAGE_CODECS)
set(ZORVA_JUCE_SYSTEM_audio_formats PkgConfig::CODECS)

# Modules a module's code calls beyond its header's dependencies, because every module sees
# every other one available: juce_gui_basics hands X11 embedding events to juce_gui_extra
# (a cycle, which CMake resolves by repeating the two static libraries on the link line),
# and juce_audio_devices includes juce_graphics, whose colour constants it then initialises.
set(ZORVA_JUCE_ALSO_gui_basics gui_extra)
set(ZORVA_JUCE_ALSO_audio_devices graphics)

set(ZORVA_JUCE_DEFINITIONS
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JucePlugin_Build_Standalone=1
  JucePlugin_Enable_IAA=0
  JucePlugin_Enable_ARA=0
  JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_WEB_BROWSER=0
  JUCE_DSP_USE_SHARED_FFTW=1
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
  JUCE_ALSA=1
  JUCE_JACK=1
  JUCE_INCLUDE_FLAC_CODE=0
  JUCE_INCLUDE_OGGVORBIS_CODE=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=0
  JUCE_PLUGINHOST_VST3=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# One configuration for every translation unit that includes JUCE, ours and the modules'
# own: our settings, JUCE_MODULE_AVAILABLE_<module> for every module we use (a module
# compiles its optional parts for the others it sees), the modules' include folders as
# system headers and the C++ standard they ask for.
add_library(zorva_juce_settings INTERFACE)
target_compile_definitions(zorva_juce_settings INTERFACE ${ZORVA_JUCE_DEFINITIONS})
foreach(_m IN LISTS ZORVA_JUCE_MODULES)
  target_compile_definitions(zorva_juce_settings INTERFACE
    $<TARGET_PROPERTY:juce_${_m},INTERFACE_COMPILE_DEFINITIONS>)
  target_include_directories(zorva_juce_settings SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce_${_m},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_features(zorva_juce_settings INTERFACE
    $<TARGET_PROPERTY:juce_${_m},INTERFACE_COMPILE_FEATURES>)
endforeach()

# zorva_juce: every module library. It is a static library of one empty file rather than
# an INTERFACE target so that a build tree may still give it compile options
# (target_compile_options(zorva_juce PRIVATE ...), as the sanitized fuzz build does); the
# module libraries compile with those options too.
add_library(zorva_juce STATIC ${CMAKE_CURRENT_LIST_DIR}/empty.cpp)
target_link_libraries(zorva_juce PRIVATE zorva_juce_settings)
target_compile_options(zorva_juce PRIVATE -w)

foreach(_m IN LISTS ZORVA_JUCE_MODULES)
  set(_lib zorva_juce_${_m})
  get_target_property(_sources juce_${_m} INTERFACE_SOURCES)
  get_target_property(_links juce_${_m} INTERFACE_LINK_LIBRARIES)
  if(NOT _sources)
    message(FATAL_ERROR "The JUCE module juce_${_m} lists no sources")
  endif()
  # The module compiles in an object library that depends on no other target, so all the
  # modules compile side by side; a library's link dependencies order only the archiving.
  add_library(${_lib}_objects OBJECT ${_sources})
  target_link_libraries(${_lib}_objects PRIVATE zorva_juce_settings ${ZORVA_JUCE_SYSTEM_${_m}})
  target_compile_options(${_lib}_objects PRIVATE -w $<TARGET_PROPERTY:zorva_juce,COMPILE_OPTIONS>)
  add_library(${_lib} STATIC $<TARGET_OBJECTS:${_lib}_objects>)
  target_link_libraries(${_lib} PUBLIC zorva_juce_settings ${ZORVA_JUCE_SYSTEM_${_m}})
  foreach(_dep IN LISTS ZORVA_JUCE_ALSO_${_m})
    target_link_libraries(${_lib} PUBLIC zorva_juce_${_dep})
  endforeach()
  # The module target links its dependency modules (by name) and the libraries its header
  # names (zlib, alsa's and freetype's pkg-config targets, the header-only SDK targets).
  foreach(_link IN LISTS _links)
    set(_dep)
    if(_link MATCHES "^(juce::)?juce_(.+)$")
      set(_dep ${CMAKE_MATCH_2})
    endif()
    if(_dep AND TARGET juce_${_dep} AND NOT _dep MATCHES "_headers$|^atomic_wrapper$")
      if(NOT _dep IN_LIST ZORVA_JUCE_MODULES)
        message(FATAL_ERROR "juce_${_m} depends on juce_${_dep}, which ZORVA_JUCE_MODULES lacks")
      endif()
      target_link_libraries(${_lib} PUBLIC zorva_juce_${_dep})
    else()
      target_link_libraries(${_lib} PUBLIC ${_link})
    endif()
  endforeach()
  target_link_libraries(zorva_juce PUBLIC ${_lib})
endforeach()
