// A black full-screen veil in the 2D mode; the scene's name says which way it goes.
function Fade() {
    this.run = function() {
        var p = getSceneProgressPercent();
        var alpha = getSceneName() == "fadeIn" ? 1.0 - p : p;

        perspective2dBegin(1600, 900);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0, 0, 0, Math.max(0, Math.min(1, alpha)));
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
