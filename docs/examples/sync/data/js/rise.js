function Rise() {
    this.run = function() {
        // The track file is data/sync/box%3Aheight.track; an editor connected in tool mode
        // changes its keys live.
        var height = syncGetValue("box:height");
        perspective2dBegin(1, 1);
        glColor3f(0.9, 0.4, 0.6);
        glBegin(GL_QUADS);
        glVertex2f(0.4, height);
        glVertex2f(0.6, height);
        glVertex2f(0.6, height + 0.2);
        glVertex2f(0.4, height + 0.2);
        glEnd();
        perspective2dEnd();
    };
}
