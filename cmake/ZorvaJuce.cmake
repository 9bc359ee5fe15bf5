# One static library holds every JUCE module we use; the program, the tests,
# the benchmark and the tools all link it, so the modules compile once per build tree.
pkg_check_modules(JUCE_SYSTEM REQUIRED IMPORTED_TARGET freetype2 fontconfig alsa libpng libjpeg)
add_library(zorva_juce STATIC)
target_link_libraries(zorva_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
    juce::juce_cryptography
  PUBLIC
    PkgConfig::CODECS PkgConfig::CURL PkgConfig::JUCE_SYSTEM Threads::Threads dl rt)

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
target_compile_definitions(zorva_juce PUBLIC ${ZORVA_JUCE_DEFINITIONS})
target_compile_options(zorva_juce PRIVATE -w)

# Hand the modules' include folders and link needs to every user, as system headers.
target_include_directories(zorva_juce SYSTEM INTERFACE
  $<TARGET_PROPERTY:zorva_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zorva_juce INTERFACE
  $<TARGET_PROPERTY:zorva_juce,COMPILE_DEFINITIONS>)
