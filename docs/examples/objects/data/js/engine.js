// Objects: basic shapes made by name, placed, turned and coloured, seen by the engine camera.

function processDemoScript() {
    setPlaylistLength("0:02");
}

function processPlayer() {
    addPlayerEffect("Shapes", "data/js/shapes.js");
    addPlayerScene(undefined, "shapes", "Shapes", "0:00", "0:02");
}
