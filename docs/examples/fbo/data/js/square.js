function Square() {
    this.run = function() {
        var p = getSceneProgressPercent();
        perspective2dBegin(4, 4);
        glColor3f(1, 0.8, 0.2);
        glBegin(GL_QUADS);
        glVertex2f(1 + p, 1);
        glVertex2f(2 + p, 1);
        glVertex2f(2 + p, 3);
        glVertex2f(1 + p, 3);
        glEnd();
        perspective2dEnd();
    };
}
