// The title, written stroke by stroke in vector lines in the 2D mode, then fading away.
function Logo() {
    // Letters on a 4 x 6 grid, each a list of polylines.
    this.letters = [
        [[[0, 6], [2, 0], [4, 6]]],
        [[[4, 6], [0, 6], [0, 0], [4, 0]], [[0, 3], [3, 3]]],
        [[[0, 6], [0, 0], [4, 0]]],
        [[[0, 0], [0, 6], [2, 3], [4, 6], [4, 0]]],
        [[[0, 0], [4, 0], [4, 6], [0, 6], [0, 0]]],
        [[[0, 0], [0, 6], [4, 6], [4, 3], [0, 3], [4, 0]]],
        [[[0, 0], [0, 4], [2, 6], [4, 4], [4, 0]], [[0, 3], [4, 3]]]
    ];
    this.unit = 24;
    this.advance = 140;

    this.strokeLength = function(line) {
        var length = 0;
        for (var i = 1; i < line.length; i++) {
            length += Math.sqrt(Math.pow(line[i][0] - line[i - 1][0], 2) + Math.pow(line[i][1] - line[i - 1][1], 2));
        }
        return length;
    };

    // Draws the first share (0..1) of a polyline.
    this.drawStroke = function(line, share, x0, y0) {
        var left = this.strokeLength(line) * share;
        glBegin(GL_LINE_STRIP);
        glVertex3f(x0 + line[0][0] * this.unit, y0 + line[0][1] * this.unit, 0);
        for (var i = 1; i < line.length && left > 0; i++) {
            var dx = line[i][0] - line[i - 1][0];
            var dy = line[i][1] - line[i - 1][1];
            var piece = Math.sqrt(dx * dx + dy * dy);
            var f = Math.min(1, left / piece);
            glVertex3f(x0 + (line[i - 1][0] + dx * f) * this.unit, y0 + (line[i - 1][1] + dy * f) * this.unit, 0);
            left -= piece;
        }
        glEnd();
    };

    this.drawTitle = function(written, r, g, b, alpha) {
        var width = (this.letters.length - 1) * this.advance + 4 * this.unit;
        var x0 = (1600 - width) / 2;
        var y0 = 450 - 3 * this.unit;
        glColor4f(r, g, b, alpha);
        for (var l = 0; l < this.letters.length; l++) {
            // Letters start one after another and each takes a third of the writing time.
            var slots = this.letters.length + 2;
            var share = Math.max(0, Math.min(1, (written - l / slots) * slots / 3.0));
            if (share <= 0) {
                continue;
            }
            for (var s = 0; s < this.letters[l].length; s++) {
                this.drawStroke(this.letters[l][s], share, x0 + l * this.advance, y0);
            }
        }
    };

    this.run = function() {
        var p = getSceneProgressPercent();
        var t = getSceneTimeFromStart();
        var written = Math.min(1, p / 0.5);
        var alpha = Math.min(1, (1 - p) / 0.25);
        var color = demoHue(0.5 + t * 0.04);

        perspective2dBegin(1600, 900);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glLineWidth(12.0 * demoFrameScale);
        this.drawTitle(written, color[0], color[1], color[2], alpha * 0.15);
        glLineWidth(3.0 * demoFrameScale);
        this.drawTitle(written, 0.9 + 0.1 * color[0], 0.9 + 0.1 * color[1], 0.9 + 0.1 * color[2], alpha);
        glLineWidth(1.0);
        glDisable(GL_BLEND);
        perspective2dEnd();
    };
}
