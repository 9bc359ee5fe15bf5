// score_sdk.js: the score overlay SDK served at /zorva/score-sdk.js; written by that subsystem.
