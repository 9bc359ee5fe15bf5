// The raw overlay client of the karaoke tests, shared here for the scoring tests that run
// the overlay server beside a processor.
#include "../../karaoke/OverlayTestClient.cpp"
