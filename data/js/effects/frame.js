// A quiet 2D frame over everything: corner marks and a time line that fills with the demo.
function Frame() {
    // Set once the soundtrack has been named in the log.
    this.announced = false;

    this.corner = function(x, y, dx, dy) {
        glBegin(GL_LINE_STRIP);
        glVertex3f(x + dx * 60, y, 0);
        glVertex3f(x, y, 0);
        glVertex3f(x, y + dy * 60, 0);
        glEnd();
    };

    // Names the soundtrack once, from the playlist the engine started it from.
    this.announceMusic = function() {
        var song = soundGetCurrentSong();
        if (soundGetPlaylistSize() > 0 && soundIsPlaying()) {
            debugPrint("Now playing track " + soundGetTrackNumber(song) + " of " + soundGetPlaylistSize() +
                       ": " + soundGetSongFilename(song));
        }
        this.announced = true;
    };

    this.run = function() {
        if (!this.announced) {
            this.announceMusic();
        }
        var p = getSceneProgressPercent();
        var t = getSceneTimeFromStart();
        var pulse = 0.35 + 0.15 * Math.sin(t * Math.PI);

        perspective2dBegin(1600, 900);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glLineWidth(2.0);
        glColor4f(0.8, 0.85, 1.0, pulse);
        this.corner(40, 40, 1, 1);
        this.corner(1560, 40, -1, 1);
        this.corner(40, 860, 1, -1);
        this.corner(1560, 860, -1, -1);

        glColor4f(0.8, 0.85, 1.0, 0.15);
        glBegin(GL_LINES);
        glVertex3f(120, 60, 0);
        glVertex3f(1480, 60, 0);
        glEnd();
        glColor4f(0.8, 0.85, 1.0, 0.6);
        glBegin(GL_QUADS);
        glVertex3f(120, 58, 0);
        glVertex3f(120 + 1360 * p, 58, 0);
        glVertex3f(120 + 1360 * p, 62, 0);
        glVertex3f(120, 62, 0);
        glEnd();
        glLineWidth(1.0);
        glDisable(GL_BLEND);
        perspective2dEnd();
    };
}
