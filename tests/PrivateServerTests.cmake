# Included by CTest after the discovered tests are defined: every test that starts a
# private PulseAudio server takes one "pulse" slot, so only a few servers start and play
# at once (tests/resources.json holds the counts; scripts/test.sh passes it). The program
# starts ("Starts/ProgramStart.…", on PulseAudio or PipeWire) mostly wait out their minute:
# they take a "starts" slot of their own, so they neither queue behind the other server
# tests nor hold those back for ten minutes of waiting.
foreach(_test IN LISTS test_routing_TESTS test_app_TESTS test_karaoke_TESTS test_editor_TESTS)
  if(_test MATCHES "^(PulseServerTest|ProcessTapPulseTest|PulseDeviceTypeOnAServer|MixOutOnServer|ProgramSoundServer|MicSetupOnAServer|ProgramRecording|ProgramSettings|GuardOnAServer|RoutingPanelOnAServer|SupportReportOnAServer|KaraokeSound|KaraokeTry|ProgramScoreHub|MusicSource/ProgramScoreHubSong)\\.")
    set_tests_properties("${_test}" PROPERTIES RESOURCE_GROUPS "pulse:1")
  elseif(_test MATCHES "^(Starts/ProgramStart|ProgramLateServer)\\.")
    set_tests_properties("${_test}" PROPERTIES RESOURCE_GROUPS "starts:1")
  endif()
endforeach()
