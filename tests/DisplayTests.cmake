# Included by CTest after the discovered tests are defined. Tests that open windows on the
# shared display, or take its clipboard, take its lock, since keyboard focus and selections
# belong to the whole display. They run on a display of their own (scripts/test.sh starts it
# and names it in ZORVA_FOCUS_DISPLAY; the test program moves to it when ZORVA_FOCUS_TEST is
# set), so windows that the other tests open there at the same time never take the focus.
macro(zorva_needs_focus _t)
  set_tests_properties("${_t}" PROPERTIES RESOURCE_LOCK x11display ENVIRONMENT_MODIFICATION "ZORVA_FOCUS_TEST=set:1")
endmacro()
# The program-run tests start the program on a display of their own, so they need no display
# lock; they run one at a time all the same, since each starts the whole program.
foreach(_test IN LISTS test_app_TESTS)
  if(_test MATCHES "^(ProgramQuit|ProgramClicks|ProgramSettings|ProgramRecording|ProgramScoreMenu|ProgramScoreHub|MusicSource/ProgramScoreHubSong|ProgramRun|ProgramSoundServer|ProgramTakeEditor)\\.")
    set_tests_properties("${_test}" PROPERTIES RESOURCE_LOCK program)
  endif()
endforeach()
# The pad board, the pad window and the quick controls strip open windows on the shared
# display and wait for its keyboard focus.
foreach(_test IN LISTS test_pads_TESTS)
  if(_test MATCHES "^(Board|PadWindow|Strip)\\.")
    zorva_needs_focus("${_test}")
  endif()
endforeach()
# The recordings browser's preset code goes through the display's clipboard.
foreach(_test IN LISTS test_takes_TESTS)
  if(_test MATCHES "^BrowserTest\\.CopyPreset")
    zorva_needs_focus("${_test}")
  endif()
endforeach()
# The karaoke result view opens a window of its own, and its share screen takes the clipboard.
foreach(_test IN LISTS test_karaoke_TESTS)
  if(_test MATCHES "^(ResultWindow|ShareClipboard)\\.")
    zorva_needs_focus("${_test}")
  endif()
endforeach()
# The karaoke window's tests that open the window, or a menu of it, on the shared display.
foreach(_test IN LISTS test_karaoke_TESTS)
  if(_test MATCHES "^(KaraokeSound|KaraokeTry|TimelineFixture\\.AddMarker)")
    zorva_needs_focus("${_test}")
  endif()
endforeach()
# The take editor's dialog tests show the app dialog, which takes the keyboard focus.
foreach(_test IN LISTS test_takes_TESTS)
  if(_test MATCHES "^TakeEditorDialog\\.")
    zorva_needs_focus("${_test}")
  endif()
endforeach()
# The floating record pill is a desktop window of its own and moves the pointer.
foreach(_test IN LISTS test_takes_TESTS)
  if(_test MATCHES "^Pill\\.")
    zorva_needs_focus("${_test}")
  endif()
endforeach()
# The take editor inside the app dialog, on the shared display.
foreach(_test IN LISTS test_takes_TESTS)
  if(_test MATCHES "^TakeEditorLayout\\.TheFrameGoverns")
    zorva_needs_focus("${_test}")
  endif()
endforeach()
# The video maker is a desktop window of its own that takes the keyboard focus.
foreach(_test IN LISTS test_video_TESTS)
  if(_test MATCHES "^VideoMaker(Layout|Controls|Jobs|Life|Paint|Road)\\.")
    zorva_needs_focus("${_test}")
  endif()
endforeach()
# The region call-out and the voice panel's preset picker are desktop windows of their own.
foreach(_test IN LISTS test_takes_TESTS)
  if(_test MATCHES "^(TakeEditorRegions\\.TheCallOut|TakeVoicePanel\\.ThePicker)")
    set_tests_properties("${_test}" PROPERTIES RESOURCE_LOCK x11display)
  endif()
endforeach()
