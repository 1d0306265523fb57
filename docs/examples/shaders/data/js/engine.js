// Shaders: a program built from a vertex and a fragment shader file, with uniforms set per frame.

function processDemoScript() {
    setPlaylistLength("0:02");
}

function processPlayer() {
    // Programs are declared by name and built when the player loads (and rebuilt in tool mode
    // when a shader file is saved).
    addShaderProgram("waves");
    addShaderToProgramByName("waves", "wavesVertex", "data/shaders/waves.vs");
    addShaderToProgramByName("waves", "wavesFragment", "data/shaders/waves.fs");

    addPlayerEffect("Waves", "data/js/waves.js");
    addPlayerScene(undefined, "waves", "Waves", "0:00", "0:02");
}
