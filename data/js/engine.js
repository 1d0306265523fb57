// Velmora: a short abstract demo. Effects and scenes are registered in draw order: scenes
// that overlap in time are drawn in the order they are added here.

function processDemoScript() {
    setPlaylistLength("0:46");
    setPlaylistMusic("data/music/velmora.ogg");
    setWindowScreenAreaAspectRatio(16, 9);
    setClearColor(0.01, 0.01, 0.03, 1.0);
    // Pictures and text are placed on the same 1600 x 900 canvas the effects draw on.
    setScreenDimensions(1600, 900);
}

function processPlayer() {
    addShaderProgram("post");
    addShaderToProgramByName("post", "postVertex", "data/shaders/post.vs");
    addShaderToProgramByName("post", "postFragment", "data/shaders/post.fs");
    addShaderProgram("bright");
    addShaderToProgramByName("bright", "postVertex", "data/shaders/post.vs");
    addShaderToProgramByName("bright", "brightFragment", "data/shaders/bright.fs");
    addShaderProgram("blur");
    addShaderToProgramByName("blur", "postVertex", "data/shaders/post.vs");
    addShaderToProgramByName("blur", "blurFragment", "data/shaders/blur.fs");
    addShaderProgram("plasma");
    addShaderToProgramByName("plasma", "plasmaFragment", "data/shaders/plasma.fs");
    addShaderProgram("sculpture");
    addShaderToProgramByName("sculpture", "sculptureVertex", "data/shaders/sculpture.vs");
    addShaderToProgramByName("sculpture", "sculptureFragment", "data/shaders/sculpture.fs");

    addPlayerEffect("PostBegin", "data/js/effects/postbegin.js");
    addPlayerEffect("Backdrop", "data/js/effects/backdrop.js");
    addPlayerEffect("Plasma", "data/js/effects/plasma.js");
    addPlayerEffect("Starfield", "data/js/effects/starfield.js");
    addPlayerEffect("Tunnel", "data/js/effects/tunnel.js");
    addPlayerEffect("Cubes", "data/js/effects/cubes.js");
    addPlayerEffect("Ribbons", "data/js/effects/ribbons.js");
    addPlayerEffect("Hall", "data/js/effects/hall.js");
    addPlayerEffect("Logo", "data/js/effects/logo.js");
    addPlayerEffect("Subtitle", "data/js/effects/subtitle.js");
    addPlayerEffect("Credits", "data/js/effects/credits.js");
    addPlayerEffect("Equaliser", "data/js/effects/equaliser.js");
    addPlayerEffect("Post", "data/js/effects/post.js");
    addPlayerEffect("Frame", "data/js/effects/frame.js");
    addPlayerEffect("Fade", "data/js/effects/fade.js");

    // Scenes between "postBegin" and "post" draw into the off-screen frame that the
    // finishing shader then puts on the screen; the frame and the fades draw over it.
    addPlayerScene(undefined, "postBegin", "PostBegin", "0:00", "#0:46");
    addPlayerScene(undefined, "backdrop", "Backdrop", "0:00", "#0:17");
    addPlayerScene(undefined, "plasma", "Plasma", "0:16", "#0:29.6");
    addPlayerScene(undefined, "stars", "Starfield", "0:00", "#0:46");
    addPlayerScene(undefined, "tunnel", "Tunnel", "0:06", "#0:17");
    // A group without an effect of its own: its children run while it is active.
    addPlayerScene(undefined, "geometry", undefined, "0:16", "#0:29.6");
    addPlayerScene("geometry", "cubes", "Cubes", "0:16", "#0:29.6");
    addPlayerScene("geometry", "ribbons", "Ribbons", "0:22", "#0:29.6");
    // The sculpture follows the geometry without overlapping it, behind a ring of light the
    // finishing pass sends out from the centre at 0:29.3 (see post.js). It fades away inside
    // another ring at 0:37.5, and the credits come in behind that one.
    addPlayerScene(undefined, "hall", "Hall", "0:29.6", "#0:37.8");
    addPlayerScene(undefined, "logo", "Logo", "0:01", "#0:07");
    addPlayerScene(undefined, "subtitle", "Subtitle", "0:02.5", "#0:07.5");
    addPlayerScene(undefined, "credits", "Credits", "0:37.6", "#0:45.5");
    addPlayerScene(undefined, "equaliser", "Equaliser", "0:00", "#0:46");
    addPlayerScene(undefined, "post", "Post", "0:00", "#0:46");
    addPlayerScene(undefined, "frame", "Frame", "0:00", "#0:46");
    // One fade effect, two scenes: the scene's name picks the way it goes.
    addPlayerScene(undefined, "fadeIn", "Fade", "0:00", "0:02");
    addPlayerScene(undefined, "fadeOut", "Fade", "0:43", "#0:46");
}

// Shared helpers for the effects.

// The scenes are drawn into the finishing pass's frame buffer object at this many times the
// window's size each way, and the pass filters it down: that smooths their edges. The window's
// multisampling would not reach them, FBOs stay single-sampled, and it costs as much.
var demoFrameScale = 1.5;

// Hue 0..1 to an [r, g, b] array at full saturation and value.
function demoHue(h) {
    h = (h - Math.floor(h)) * 6.0;
    var f = h - Math.floor(h);
    switch (Math.floor(h)) {
    case 0: return [1, f, 0];
    case 1: return [1 - f, 1, 0];
    case 2: return [0, 1, f];
    case 3: return [0, 1 - f, 1];
    case 4: return [f, 0, 1];
    default: return [1, 0, 1 - f];
    }
}

// 0 at the edges of a scene, 1 in its middle, ramping over the given share of its length.
function demoEnvelope(progress, share) {
    return Math.max(0, Math.min(1, progress / share, (1 - progress) / share));
}
