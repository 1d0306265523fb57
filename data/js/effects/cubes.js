// A slowly turning ring of translucent cubes with bright edges, seen from an orbiting camera.
function Cubes() {
    this.count = 12;

    this.drawCube = function(r, g, b, alpha) {
        var faces = [
            [[-1, -1, 1], [1, -1, 1], [1, 1, 1], [-1, 1, 1]],
            [[1, -1, -1], [-1, -1, -1], [-1, 1, -1], [1, 1, -1]],
            [[-1, -1, -1], [-1, -1, 1], [-1, 1, 1], [-1, 1, -1]],
            [[1, -1, 1], [1, -1, -1], [1, 1, -1], [1, 1, 1]],
            [[-1, 1, 1], [1, 1, 1], [1, 1, -1], [-1, 1, -1]],
            [[-1, -1, -1], [1, -1, -1], [1, -1, 1], [-1, -1, 1]]
        ];
        var f, v;
        glColor4f(r * 0.5, g * 0.5, b * 0.5, alpha * 0.35);
        glBegin(GL_QUADS);
        for (f = 0; f < faces.length; f++) {
            for (v = 0; v < 4; v++) {
                glVertex3f(faces[f][v][0], faces[f][v][1], faces[f][v][2]);
            }
        }
        glEnd();
        glColor4f(r, g, b, alpha);
        for (f = 0; f < faces.length; f++) {
            glBegin(GL_LINE_LOOP);
            for (v = 0; v < 4; v++) {
                glVertex3f(faces[f][v][0], faces[f][v][1], faces[f][v][2]);
            }
            glEnd();
        }
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        var fade = demoEnvelope(getSceneProgressPercent(), 0.08);
        var orbit = t * 0.25;
        setCameraPosition(Math.sin(orbit) * 9.0, 3.0 + Math.sin(t * 0.4) * 2.0, Math.cos(orbit) * 9.0);
        setCameraLookAt(0, 0, 0);
        setCameraUpVector(0, 1, 0);
        viewReset();

        glClear(GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(0);
        glLineWidth(1.5 * demoFrameScale);
        for (var i = 0; i < this.count; i++) {
            var a = i / this.count * 360.0 + t * 15.0;
            var color = demoHue(i / this.count + t * 0.02);
            var pulse = 0.45 + 0.15 * Math.sin(t * 3.0 + i);
            glPushMatrix();
            glRotatef(a, 0, 1, 0);
            glTranslatef(4.0, Math.sin(t * 1.3 + i * 0.8) * 0.8, 0);
            glRotatef(t * 40.0 + i * 30.0, 1, 1, 0);
            glScalef(pulse, pulse, pulse);
            this.drawCube(color[0], color[1], color[2], fade);
            glPopMatrix();
        }
        glLineWidth(1.0);
        glDepthMask(1);
        glDisable(GL_BLEND);
    };
}
