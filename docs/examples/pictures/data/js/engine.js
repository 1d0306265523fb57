// Pictures: PNG files loaded as textures and placed on a canvas of setScreenDimensions' size.

function processDemoScript() {
    setPlaylistLength("0:02");
    // Pictures are placed on a 640 x 360 canvas, whatever the window's size.
    setScreenDimensions(640, 360);
}

function processPlayer() {
    addPlayerEffect("Pictures", "data/js/pictures.js");
    addPlayerScene(undefined, "pictures", "Pictures", "0:00", "0:02");
}
