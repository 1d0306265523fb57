// 3DS models: a model file loaded with its meshes, materials, cameras and animation.

function processDemoScript() {
    setPlaylistLength("0:02");
}

function processPlayer() {
    addPlayerEffect("Model", "data/js/model.js");
    addPlayerScene(undefined, "model", "Model", "0:00", "0:02");
}
