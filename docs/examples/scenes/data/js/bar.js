// One effect, several scenes: the scene's name picks where the bar is drawn, and its progress
// how long the bar is. Scenes that overlap draw in the order they were added.
function Bar() {
    this.places = { left: [0, 0], right: [2, 0], top: [1, 1], bottom: [1, -1] };

    this.run = function() {
        var place = this.places[getSceneName()];
        var p = getSceneProgressPercent();
        var x = 20 + place[0] * 100;
        var y = 80 + place[1] * 50;
        perspective2dBegin(320, 180);
        glColor3f(0.3 + 0.3 * place[0], 0.8, 1 - 0.3 * place[0]);
        glBegin(GL_QUADS);
        glVertex2f(x, y);
        glVertex2f(x + 80 * p, y);
        glVertex2f(x + 80 * p, y + 20);
        glVertex2f(x, y + 20);
        glEnd();
        perspective2dEnd();
    };
}
