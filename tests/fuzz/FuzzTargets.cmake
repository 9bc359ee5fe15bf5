# Every fuzz target and what it is built from, read by both builds that make them: the
# fuzz build (tests/fuzz/CMakeLists.txt: clang, libFuzzer and the sanitizers) and the
# program's own build (tests/CMakeLists.txt: each target as a plain program that runs
# its seeds once, so make test notices when a target no longer builds or crashes on one).
# The including file defines zorva_fuzz_target(name SOURCES ... [INCLUDE_DIRS ...]
# [DEFINES ...] [PKG_MODULES ...] [SEED_FOLDERS ...]) before it includes this one:
#   SOURCES       the target's own file (in tests/fuzz) and the program sources it tests
#   INCLUDE_DIRS  include folders beyond Source
#   DEFINES       compile definitions
#   PKG_MODULES   pkg-config modules it links
#   SEED_FOLDERS  committed seed folders it reads besides the seeds it writes itself
# Needs ZORVA_ROOT and ZORVA_FUZZ_VERSION (the program's version).

# The pkg-config modules a target names, found once each: PkgConfig::ZORVA_PKG_<module>.
function(zorva_fuzz_pkg_targets out)
  set(_targets)
  foreach(_m IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "ZORVA_PKG_${_m}" _v)
    if(NOT TARGET PkgConfig::${_v})
      pkg_check_modules(${_v} REQUIRED IMPORTED_TARGET GLOBAL ${_m})
    endif()
    list(APPEND _targets PkgConfig::${_v})
  endforeach()
  set(${out} ${_targets} PARENT_SCOPE)
endfunction()

set(_fuzz_dir ${ZORVA_ROOT}/tests/fuzz)
set(_src ${ZORVA_ROOT}/Source)

# Share codes: sharedpreset::parse on the program's real parameter layout.
zorva_fuzz_target(share_code_fuzz
  SOURCES ${_fuzz_dir}/share_code_fuzz.cpp
    ${_src}/app/Parameters.cpp
    ${_src}/core/Paths.cpp
    ${_src}/core/RegularFile.cpp
    ${_src}/core/compat/JsonText.cpp
    ${_src}/dsp/ParameterTable.cpp
    ${_src}/dsp/ParameterView.cpp
    ${_src}/dsp/ParametricEq.cpp
    ${_src}/dsp/MusicEq.cpp
    ${_src}/dsp/Scales.cpp
    ${_src}/presets/CommunityStore.cpp
    ${_src}/presets/SharedPreset.cpp
    ${_src}/presets/StoreFiles.cpp
    ${_src}/presets/StudioPresets.cpp
  INCLUDE_DIRS ${ZORVA_ROOT}/tests
  DEFINES ZORVA_VERSION="${ZORVA_FUZZ_VERSION}"
  PKG_MODULES zlib)

# The sound library's catalogue reader: the server's answer and the cached file.
zorva_fuzz_target(catalogue_fuzz
  SOURCES ${_fuzz_dir}/catalogue_fuzz.cpp
    ${_src}/core/RegularFile.cpp
    ${_src}/core/compat/JsonText.cpp
    ${_src}/pads/PkCatalog.cpp
  DEFINES ZORVA_BUILT_IN_CATALOGUE="${ZORVA_ROOT}/Resources/catalog.json")

# The scene and camera-setup file readers (shared files), with the drawn mask's raster
# and the composite layout of what they read.
zorva_fuzz_target(scene_file_fuzz
  SOURCES ${_fuzz_dir}/scene_file_fuzz.cpp
    ${_src}/camera/AmbientModel.cpp
    ${_src}/camera/CameraSetups.cpp
    ${_src}/camera/CompositeLayout.cpp
    ${_src}/camera/DrawnMask.cpp
    ${_src}/camera/SceneFileParts.cpp
    ${_src}/camera/SceneStore.cpp
    ${_src}/camera/SceneStoreStage.cpp
    ${_src}/core/Paths.cpp
    ${_src}/core/RegularFile.cpp
    ${_src}/core/compat/JsonText.cpp
  INCLUDE_DIRS ${ZORVA_ROOT}/tests
  PKG_MODULES cairo)

# The assistant's answer reading and tool-call checks: errorFrom, parseChatResponse,
# parseJsonFallback, checkCall and resultJson under a fixed policy.
zorva_fuzz_target(assistant_fuzz
  SOURCES ${_fuzz_dir}/assistant_fuzz.cpp
    ${_src}/assistant/ChatResponseFormat.cpp
    ${_src}/assistant/ToolChecks.cpp
    ${_src}/assistant/ToolPolicy.cpp
    ${_src}/core/RegularFile.cpp
    ${_src}/core/compat/JsonText.cpp
    ${_src}/dsp/ParameterTable.cpp
    ${_src}/dsp/ParameterView.cpp
    ${_src}/dsp/ParametricEq.cpp
    ${_src}/dsp/MusicEq.cpp
    ${_src}/dsp/Scales.cpp
    ${_src}/presets/ParamDisplay.cpp
  INCLUDE_DIRS ${ZORVA_ROOT}/tests
  SEED_FOLDERS ${_fuzz_dir}/assistant-corpus)

# Release notes and update payloads: releasenotes::parse and applyServerUpdatePayload
# with the trust rules of the download addresses.
set(_updates_core
  ${_src}/core/CheckedFetch.cpp
  ${_src}/core/Paths.cpp
  ${_src}/core/RegularFile.cpp
  ${_src}/core/SharedSettings.cpp
  ${_src}/core/XmlGate.cpp
  ${_src}/core/compat/JsonText.cpp
  ${_src}/core/linux/Launcher.cpp
  ${_src}/updates/JsonReads.cpp
  ${_src}/updates/WorkerToken.cpp)
zorva_fuzz_target(release_notes_fuzz
  SOURCES ${_fuzz_dir}/release_notes_fuzz.cpp
    ${_updates_core}
    ${_src}/updates/DataBackup.cpp
    ${_src}/updates/ReleaseNotes.cpp
    ${_src}/updates/UpdateCheck.cpp
    ${_src}/updates/UpdateDownload.cpp
    ${_src}/updates/UpdateManager.cpp
    ${_src}/updates/linux/PackageInstall.cpp
  DEFINES ZORVA_VERSION="${ZORVA_FUZZ_VERSION}"
  PKG_MODULES expat)

# The notification JSON from outside: the store file, session replies, feed items, links.
zorva_fuzz_target(notification_fuzz
  SOURCES ${_fuzz_dir}/notification_fuzz.cpp
    ${_updates_core}
    ${_src}/presets/StoreFiles.cpp
    ${_src}/updates/NotificationCenter.cpp
  DEFINES ZORVA_VERSION="${ZORVA_FUZZ_VERSION}"
  PKG_MODULES expat)

# The person segmenter's model loading (outside bytes): the file reader and the XNNPACK
# build, seeded with the shipped models.
find_path(ZORVA_FLATBUFFERS_INCLUDE flatbuffers/flatbuffers.h REQUIRED)
find_path(ZORVA_XNNPACK_INCLUDE xnnpack.h REQUIRED)
find_library(ZORVA_XNNPACK_LIB XNNPACK REQUIRED)
find_library(ZORVA_PTHREADPOOL_LIB pthreadpool REQUIRED)
zorva_fuzz_target(tflite_model_fuzz
  SOURCES ${_fuzz_dir}/tflite_model_fuzz.cpp
    ${_src}/camera/linux/LinuxSegmenter.cpp
    ${_src}/camera/linux/PixelBuffer.cpp
    ${_src}/camera/linux/TfliteModel.cpp
    ${_src}/core/CpuFeatures.cpp
  INCLUDE_DIRS ${ZORVA_ROOT}/tests ${ZORVA_FLATBUFFERS_INCLUDE} ${ZORVA_XNNPACK_INCLUDE}
  LIBS ${ZORVA_XNNPACK_LIB} ${ZORVA_PTHREADPOOL_LIB}
  DEFINES ZORVA_MODEL_DIR="${ZORVA_ROOT}/build/deps/models")

# The picture reader (outside bytes of every kind it reads: PNG, JPEG, GIF, BMP, WebP,
# TIFF, HEIC) with the walks before each decoder, under smaller caps than the program's.
zorva_fuzz_target(picture_fuzz
  SOURCES ${_fuzz_dir}/picture_fuzz.cpp
    ${ZORVA_ROOT}/tests/support/DamagedPictures.cpp
    ${_src}/core/PictureFile.cpp
    ${_src}/core/Paths.cpp
    ${_src}/core/RegularFile.cpp
    ${_src}/core/compat/JsonText.cpp
    ${_src}/core/linux/FfmpegPicture.cpp
    ${_src}/core/linux/HeifPicture.cpp
    ${_src}/core/linux/JpegPicture.cpp
    ${_src}/core/linux/PictureChild.cpp
    ${_src}/core/linux/PngPicture.cpp
  INCLUDE_DIRS ${ZORVA_ROOT}/tests
  PKG_MODULES libavcodec libavutil libswscale libheif libturbojpeg libpng)
# The readers of the program's XML files: the XML gate and its parse (expat) over any
# bytes, as text, as the bytes they are (the settings reader too) and as a plug-in state,
# each held to the others, on a small stack.
zorva_fuzz_target(saved_state_fuzz
  SOURCES ${_fuzz_dir}/saved_state_fuzz.cpp
    ${_src}/core/Paths.cpp
    ${_src}/core/RegularFile.cpp
    ${_src}/core/SharedSettings.cpp
    ${_src}/core/XmlGate.cpp
    ${_src}/core/compat/JsonText.cpp
  INCLUDE_DIRS ${ZORVA_ROOT}/tests
  PKG_MODULES expat)
# The score overlay server's request answering (any bytes as a request) over a data
# folder with a theme, a link out of it and a file beside it that must never be served.
zorva_fuzz_target(respond_fuzz
  SOURCES ${_fuzz_dir}/respond_fuzz.cpp
    ${_src}/core/Paths.cpp
    ${_src}/core/RegularFile.cpp
    ${_src}/core/SharedSettings.cpp
    ${_src}/core/XmlGate.cpp
    ${_src}/core/compat/JsonText.cpp
    ${_src}/karaoke/ScoreOverlayServer.cpp
    ${_src}/ui/I18n.cpp
  PKG_MODULES expat
  LIBS zorva_resources)
