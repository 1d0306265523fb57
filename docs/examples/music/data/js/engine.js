// Music: the soundtrack plays in step with the demo clock; its loudness and spectrum at the demo
// time drive the picture.

function processDemoScript() {
    setPlaylistLength("0:03");
    setPlaylistMusic("data/music/beat.ogg");
}

function processPlayer() {
    addPlayerEffect("Bars", "data/js/bars.js");
    addPlayerScene(undefined, "bars", "Bars", "0:00", "0:03");
}
