// The smallest demo: one effect on one scene for two seconds.

// Runs first, before the window opens: settings only.
function processDemoScript() {
    setPlaylistLength("0:02");
    setWindowScreenAreaAspectRatio(16, 9);
    setClearColor(0.1, 0.1, 0.2, 1.0);
}

// Runs once the window is open: registers the effects, then the scenes that use them.
function processPlayer() {
    addPlayerEffect("Pulse", "data/js/pulse.js");
    addPlayerScene(undefined, "pulse", "Pulse", "0:00", "0:02");
}
