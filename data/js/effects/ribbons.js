// Glowing ribbons that weave through the ring of cubes; drawn after it in the same scene group.
// Each ribbon is bright along its middle and fades to nothing at both edges, so it has no
// hard rim.
function Ribbons() {
    this.ribbons = 3;
    this.steps = 90;

    // One half of a ribbon: a strip from its middle line (y) out to an edge (y + side * width).
    this.half = function(points, side, r, g, b) {
        glBegin(GL_QUAD_STRIP);
        for (var i = 0; i < points.length; i++) {
            var q = points[i];
            glColor4f(r, g, b, q.glow);
            glVertex3f(q.x, q.y, q.z);
            glColor4f(r, g, b, 0);
            glVertex3f(q.x, q.y + side * q.width, q.z);
        }
        glEnd();
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        var fade = demoEnvelope(getSceneProgressPercent(), 0.15);

        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glDepthMask(0);
        // The edges fade to nothing: the engine's alpha test would cut them off short.
        glDisable(GL_ALPHA_TEST);
        for (var k = 0; k < this.ribbons; k++) {
            var color = demoHue(0.55 + k * 0.12 + t * 0.03);
            var phase = k * 2.1;
            var points = [];
            for (var i = 0; i <= this.steps; i++) {
                var u = i / this.steps;
                var a = u * Math.PI * 2.0 + t * (0.5 + 0.1 * k);
                var radius = 3.0 + Math.sin(a * 3.0 + phase + t) * 1.2;
                points.push({
                    x: Math.cos(a) * radius,
                    y: Math.sin(a * 2.0 + phase + t * 1.5) * 1.5,
                    z: Math.sin(a) * radius,
                    width: 0.12 + 0.14 * Math.abs(Math.sin(a * 4.0 + t)),
                    glow: fade * (0.5 + 0.4 * Math.sin(u * Math.PI * 6.0 + t * 4.0 + k))
                });
            }
            this.half(points, -1, color[0], color[1], color[2]);
            this.half(points, 1, color[0], color[1], color[2]);
        }
        glEnable(GL_ALPHA_TEST);
        glDepthMask(1);
        glDisable(GL_BLEND);
    };
}
