# Included by CTest after the discovered tests are defined. Tests that open windows on the
# shared display, or take its clipboard, take its lock, since keyboard focus and selections
# belong to the whole display. They run on a display of their own (scripts/test.sh starts it
# and names it in ZORVA_FOCUS_DISPLAY; the test program moves to it when ZORVA_FOCUS_TEST is
# set), so windows that the other tests open there at the same time never take the focus.
# zorva_focus_tests(<list of tests> <regex>) does so for the tests of the list that match,
# and for those of test_app that match: the tests of each area's wiring into the processor
# (tests/app/<area>) run there.
function(zorva_focus_tests _list _regex)
  foreach(_t IN LISTS ${_list} test_app_TESTS)
    if(_t MATCHES "${_regex}")
      set_tests_properties("${_t}" PROPERTIES RESOURCE_LOCK x11display ENVIRONMENT_MODIFICATION "ZORVA_FOCUS_TEST=set:1")
    endif()
  endforeach()
endfunction()
# The program-run tests start the program on a display of their own, so they need no display
# lock; they run one at a time all the same, since each starts the whole program.
foreach(_test IN LISTS test_app_TESTS)
  if(_test MATCHES "^(ProgramQuit|ProgramClicks|ProgramSettings|ProgramRecording|ProgramScoreMenu|ProgramScoreHub|MusicSource/ProgramScoreHubSong|ProgramRun|ProgramSoundServer|ProgramTakeEditor|ProgramFirstFrame|ProgramLive[A-Za-z]*)\\.")
    set_tests_properties("${_test}" PROPERTIES RESOURCE_LOCK program)
  endif()
endforeach()
# The pad board, the pad window and the quick controls strip open windows on the shared
# display and wait for its keyboard focus.
zorva_focus_tests(test_pads_TESTS "^(Board|PadWindow|Strip)\\.")
# The recordings browser's preset code goes through the display's clipboard.
zorva_focus_tests(test_takes_TESTS "^BrowserTest\\.CopyPreset")
# The karaoke result view opens a window of its own, and its share screen takes the clipboard.
zorva_focus_tests(test_karaoke_TESTS "^(ResultWindow|ShareClipboard)\\.")
# The karaoke window's tests that open the window, or a menu of it, on the shared display.
zorva_focus_tests(test_karaoke_TESTS "^(KaraokeSound|KaraokeTry|TimelineFixture\\.AddMarker)")
# The take editor's dialog tests show the app dialog, which takes the keyboard focus; the
# floating record pill is a desktop window of its own and moves the pointer; the take editor
# inside the app dialog; the region call-out and the voice panel's preset picker are desktop
# windows of their own.
zorva_focus_tests(test_takes_TESTS "^(TakeEditorDialog\\.|Pill\\.|TakeEditorLayout\\.TheFrame(Governs|ShowsItsToasts)|TakeEditorRegions\\.TheCallOut|TakeVoicePanelTest\\.(Picker|APick))")
# The video maker is a desktop window of its own that takes the keyboard focus.
zorva_focus_tests(test_video_TESTS "^VideoMaker(Layout|Controls|Jobs|Life|Paint|Road)\\.")
# The camera's output window is a desktop window of its own, dragged with the pointer.
zorva_focus_tests(test_camera_TESTS "^OutputWindow(Engine)?\\.")
# The inspector's colour selector opens in a call-out box, which JUCE closes while no window
# of the program has the input focus.
zorva_focus_tests(test_live_TESTS "^InspectorPickers\\.TheCustomSwatch")
# The inspector's tests that press the mouse through a window of their own on the shared display.
zorva_focus_tests(test_live_TESTS "^InspectorPanels\\.(RefreshLeaves|ARowWhose)")
# The text field tests that go through the display's clipboard and its input method
# servers, with the preset picker and the take dialog (the window tests of test_ui all take
# the display).
zorva_focus_tests(test_ui_TESTS "^(FieldPaste|InputMethodAbsentTest)\\.|^[A-Za-z]+/InputMethod(HungServer)?Test\\.")
