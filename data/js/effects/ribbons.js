// Glowing ribbons that weave through the ring of cubes; drawn after it in the same scene group.
function Ribbons() {
    this.ribbons = 3;
    this.steps = 90;

    this.run = function() {
        var t = getSceneTimeFromStart();
        var fade = demoEnvelope(getSceneProgressPercent(), 0.15);

        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthMask(0);
        for (var k = 0; k < this.ribbons; k++) {
            var color = demoHue(0.55 + k * 0.12 + t * 0.03);
            var phase = k * 2.1;
            glBegin(GL_QUAD_STRIP);
            for (var i = 0; i <= this.steps; i++) {
                var u = i / this.steps;
                var a = u * Math.PI * 2.0 + t * (0.5 + 0.1 * k);
                var radius = 3.0 + Math.sin(a * 3.0 + phase + t) * 1.2;
                var x = Math.cos(a) * radius;
                var z = Math.sin(a) * radius;
                var y = Math.sin(a * 2.0 + phase + t * 1.5) * 1.5;
                var width = 0.08 + 0.1 * Math.abs(Math.sin(a * 4.0 + t));
                var glow = fade * (0.35 + 0.35 * Math.sin(u * Math.PI * 6.0 + t * 4.0 + k));
                glColor4f(color[0], color[1], color[2], glow);
                glVertex3f(x, y - width, z);
                glVertex3f(x, y + width, z);
            }
            glEnd();
        }
        glDepthMask(1);
        glDisable(GL_BLEND);
    };
}
