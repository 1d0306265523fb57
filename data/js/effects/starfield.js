// A field of points drifting towards the viewer, tinted slowly through the demo. The stars
// live in two typed arrays, positions and colours, that one glDrawArrays draws each frame.
function Starfield() {
    this.count = 4000;
    this.depth = 60.0;
    this.start = new Float32Array(this.count);  // depth at time 0
    this.size = new Float32Array(this.count);   // brightness weight
    this.points = new Float32Array(this.count * 3);
    this.colours = new Float32Array(this.count * 4);

    this.init = function() {
        for (var i = 0; i < this.count; i++) {
            this.points[i * 3] = (random() - 0.5) * 40.0;
            this.points[i * 3 + 1] = (random() - 0.5) * 24.0;
            this.start[i] = random() * this.depth;
            this.size[i] = 0.3 + 0.7 * random();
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
        var r = 0.6 + 0.4 * tint[0], g = 0.6 + 0.4 * tint[1], b = 0.6 + 0.4 * tint[2];
        var depth = this.depth, travelled = t * speed;
        var points = this.points, colours = this.colours, start = this.start, size = this.size;
        for (var i = 0; i < this.count; i++) {
            var z = (start[i] + travelled) % depth;
            points[i * 3 + 2] = z - depth + 4.0;
            var c = i * 4;
            colours[c] = r;
            colours[c + 1] = g;
            colours[c + 2] = b;
            colours[c + 3] = (z / depth) * size[i];
        }

        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glPointSize(2.0 * demoFrameScale);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glVertexPointer(3, GL_FLOAT, 0, points);
        glColorPointer(4, GL_FLOAT, 0, colours);
        glDrawArrays(GL_POINTS, 0, this.count);
        glDisableClientState(GL_COLOR_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPointSize(1.0);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
    };
}
