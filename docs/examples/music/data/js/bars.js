function Bars() {
    this.bands = 16;

    this.run = function() {
        // Both are computed from the decoded soundtrack, so they follow seeks and pauses, and
        // work when the sound is muted.
        var level = soundGetLevel();
        var spectrum = soundGetSpectrum(this.bands);
        perspective2dBegin(this.bands, 1);
        glColor3f(0.2 + level, 0.8, 0.4);
        glBegin(GL_QUADS);
        for (var i = 0; i < spectrum.length; i++) {
            var h = Math.min(1, spectrum[i]);
            glVertex2f(i + 0.1, 0);
            glVertex2f(i + 0.9, 0);
            glVertex2f(i + 0.9, h);
            glVertex2f(i + 0.1, h);
        }
        glEnd();
        perspective2dEnd();
    };
}
