# Included by CTest after the discovered tests are defined: every test that starts a
# private PulseAudio server (or, for the program starts "Starts/ProgramStart.…/PipeWire_N",
# a private PipeWire server) takes one "pulse" slot, so only a few servers start and
# play at once (tests/resources.json holds the count; scripts/test.sh passes it).
foreach(_test IN LISTS test_routing_TESTS test_app_TESTS test_karaoke_TESTS)
  if(_test MATCHES "^(PulseServerTest|ProcessTapPulseTest|PulseDeviceTypeOnAServer|MixOutOnServer|ProgramSoundServer|ProgramRecording|GuardOnAServer|RoutingPanelOnAServer|KaraokeSound|KaraokeTry|ProgramScoreHub|MusicSource/ProgramScoreHubSong|Starts/ProgramStart)\\.")
    set_tests_properties("${_test}" PROPERTIES RESOURCE_GROUPS "pulse:1")
  endif()
endforeach()
