// The demo's entry script. processDemoScript() runs before the window opens and only sets
// things; processPlayer() runs once the window is open and puts the effects on the time line.

function processDemoScript() {
    setPlaylistLength("0:10");
    setWindowScreenAreaAspectRatio(16, 9);
    setClearColor(0.02, 0.02, 0.06, 1.0);
    // With a song in data/music/, name it here and the demo plays in step with it:
    // setPlaylistMusic("data/music/song.ogg");
}

function processPlayer() {
    // The finishing pass that Orbit draws its frame through.
    addShaderProgram("finish");
    addShaderToProgramByName("finish", "finishFragment", "data/shaders/finish.fs");

    addPlayerEffect("Orbit", "data/js/orbit.js");
    // One scene over the whole demo; the end is absolute when written after "#".
    addPlayerScene(undefined, "orbit", "Orbit", "0:00", "#0:10");
}
