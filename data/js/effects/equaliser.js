// Bars above the frame's time line, between its lower corners, that follow the soundtrack's
// spectrum, falling back slowly after a peak.
function Equaliser() {
    var BANDS = 48;
    this.heights = [];

    this.init = function() {
        for (var i = 0; i < BANDS; i++) {
            this.heights[i] = 0;
        }
    };

    this.run = function() {
        var spectrum = soundGetSpectrum(BANDS);
        var level = soundGetLevel();
        var fade = demoEnvelope(getSceneProgressPercent(), 0.05);
        // Clear of the frame: the time line is at 60, its corners reach in to 100 from the sides.
        var left = 120, base = 76;
        var width = 1360 / BANDS;

        perspective2dBegin(1600, 900);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glBegin(GL_QUADS);
        for (var i = 0; i < BANDS; i++) {
            // Quick to rise, slow to fall, so a beat stays visible for a few frames.
            this.heights[i] = Math.max(spectrum[i], this.heights[i] * 0.9);
            var h = 4 + 80 * Math.sqrt(this.heights[i]);
            var c = demoHue(i / BANDS * 0.7 + 0.55);
            var x = left + i * width + 3;
            glColor4f(c[0], c[1], c[2], 0.1 * fade);
            glVertex3f(x, base, 0);
            glVertex3f(x + width - 6, base, 0);
            glColor4f(c[0], c[1], c[2], (0.3 + level) * fade);
            glVertex3f(x + width - 6, base + h, 0);
            glVertex3f(x, base + h, 0);
        }
        glEnd();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glColor4f(1, 1, 1, 1);
        perspective2dEnd();
    };
}
