// A full-screen veil in the 2D mode; the scene's name says which way it goes.
function Fade() {
    this.run = function() {
        var p = getSceneProgressPercent();
        var name = getSceneName();
        var r = 0, g = 0, b = 0, alpha;
        if (name == "fadeIn") {
            alpha = 1.0 - p;
        } else if (name == "fadeOut") {
            alpha = p;
        } else {
            r = g = b = 1.0;
            alpha = (1.0 - p) * 0.8;
        }

        perspective2dBegin(1600, 900);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(r, g, b, Math.max(0, Math.min(1, alpha)));
        glBegin(GL_QUADS);
        glVertex3f(0, 0, 0);
        glVertex3f(1600, 0, 0);
        glVertex3f(1600, 900, 0);
        glVertex3f(0, 900, 0);
        glEnd();
        glDisable(GL_BLEND);
        perspective2dEnd();
    };
}
