// Lights: the engine's lights 0 to 7, coloured, placed or following an object.

function processDemoScript() {
    setPlaylistLength("0:02");
}

function processPlayer() {
    addPlayerEffect("Lit", "data/js/lit.js");
    addPlayerScene(undefined, "lit", "Lit", "0:00", "0:02");
}
