// Rings of light receding into the distance, each one twisted and coloured by its depth.
function Tunnel() {
    this.rings = 36;
    this.segments = 48;
    this.spacing = 1.5;

    this.run = function() {
        var t = getSceneTimeFromStart();
        var fade = demoEnvelope(getSceneProgressPercent(), 0.12);
        setCameraPosition(Math.sin(t * 0.7) * 0.4, Math.cos(t * 0.5) * 0.3, 2.0);
        setCameraLookAt(0, 0, -10);
        // The roll in degrees is a sync track (data/sync/tunnel%3Aroll.track), keyed to the beat.
        var roll = syncGetValue("tunnel:roll") * Math.PI / 180.0;
        setCameraUpVector(Math.sin(roll), Math.cos(roll), 0);
        viewReset();

        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glLineWidth(2.0 * demoFrameScale);
        var travel = (t * 6.0) % this.spacing;
        for (var r = 0; r < this.rings; r++) {
            var z = -r * this.spacing + travel;
            var along = r / this.rings;
            var color = demoHue(t * 0.05 + along * 0.5);
            var radius = 2.0 + 0.4 * Math.sin(t * 2.0 + r * 0.35);
            glPushMatrix();
            glTranslatef(Math.sin(t + r * 0.2) * 0.6, Math.cos(t * 0.8 + r * 0.2) * 0.6, z);
            glRotatef(t * 20.0 + r * 7.0, 0, 0, 1);
            glColor4f(color[0], color[1], color[2], fade * (1.0 - along));
            glBegin(GL_LINE_LOOP);
            for (var i = 0; i < this.segments; i++) {
                var a = i / this.segments * Math.PI * 2.0;
                var wobble = 1.0 + 0.12 * Math.sin(a * 6.0 + t * 3.0);
                glVertex3f(Math.cos(a) * radius * wobble, Math.sin(a) * radius * wobble, 0);
            }
            glEnd();
            glPopMatrix();
        }
        glLineWidth(1.0);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    };
}
