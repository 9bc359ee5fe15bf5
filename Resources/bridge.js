// bridge.js: the page bridge injected into the karaoke web view (subsystem 9); written by that subsystem.
