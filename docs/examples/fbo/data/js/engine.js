// Frame buffer objects: one scene draws into an off-screen frame, a later one puts that frame on
// the screen through a shader.

function processDemoScript() {
    setPlaylistLength("0:02");
}

function processPlayer() {
    addShaderProgram("invert");
    addShaderToProgramByName("invert", "invertFragment", "data/shaders/invert.fs");

    addPlayerEffect("FrameBegin", "data/js/framebegin.js");
    addPlayerEffect("Square", "data/js/square.js");
    addPlayerEffect("FrameEnd", "data/js/frameend.js");
    // Registration order is drawing order: begin, draw, end.
    addPlayerScene(undefined, "frameBegin", "FrameBegin", "0:00", "#0:02");
    addPlayerScene(undefined, "square", "Square", "0:00", "#0:02");
    addPlayerScene(undefined, "frameEnd", "FrameEnd", "0:00", "#0:02");
}
