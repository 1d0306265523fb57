// An effect file defines a constructor named like the effect. The engine makes one instance
// when the effect's first scene loads, calls init once, run every frame its scene is active,
// and deinit when the player is torn down or the file is reloaded.
function Pulse() {
    // The constructor and init run while the demo loads: load and prepare here.
    this.size = 0.5;

    this.init = function() {
        debugPrint("Pulse ready for scene " + getSceneName());
    };

    // run draws one frame; the scene getters describe the scene being drawn.
    this.run = function() {
        var p = getSceneProgressPercent();
        var s = this.size * (0.5 + 0.5 * Math.sin(p * Math.PI));
        perspective2dBegin(2, 2);
        glColor4f(1, 0.6 * p, 0.2, 1);
        glBegin(GL_QUADS);
        glVertex2f(1 - s, 1 - s);
        glVertex2f(1 + s, 1 - s);
        glVertex2f(1 + s, 1 + s);
        glVertex2f(1 - s, 1 + s);
        glEnd();
        perspective2dEnd();
    };

    // deinit frees what init made; nothing to free here.
    this.deinit = function() {
        debugPrint("Pulse done");
    };
}
