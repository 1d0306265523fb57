// A field of points drifting towards the viewer, tinted slowly through the demo.
function Starfield() {
    this.stars = [];
    this.depth = 60.0;

    this.init = function() {
        for (var i = 0; i < 600; i++) {
            this.stars.push({
                x: (random() - 0.5) * 40.0,
                y: (random() - 0.5) * 24.0,
                z: random() * this.depth,
                size: 0.5 + random()
            });
        }
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        setCameraPosition(0, 0, 5);
        setCameraLookAt(0, 0, 0);
        setCameraUpVector(0, 1, 0);
        viewReset();

        // The stars speed up while the tunnel runs and calm down for the geometry.
        var speed = 6.0 + 10.0 * Math.max(0, Math.sin(t * 0.15));
        var tint = demoHue(0.6 + t * 0.01);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glPointSize(2.0 * demoFrameScale);
        glBegin(GL_POINTS);
        for (var i = 0; i < this.stars.length; i++) {
            var s = this.stars[i];
            var z = (s.z + t * speed) % this.depth;
            var near = z / this.depth;
            glColor4f(0.6 + 0.4 * tint[0], 0.6 + 0.4 * tint[1], 0.6 + 0.4 * tint[2], near * s.size);
            glVertex3f(s.x, s.y, z - this.depth + 4.0);
        }
        glEnd();
        glPointSize(1.0);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    };

    this.deinit = function() {
        this.stars = [];
    };
}
