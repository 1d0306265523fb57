// Text in the built-in bitmap font, measured and centred on the canvas.

function processDemoScript() {
    setPlaylistLength("0:02");
    setScreenDimensions(640, 360);
}

function processPlayer() {
    addPlayerEffect("Caption", "data/js/caption.js");
    addPlayerScene(undefined, "caption", "Caption", "0:00", "0:02");
}
