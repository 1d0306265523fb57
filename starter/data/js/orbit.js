// A ring of squares that turns and breathes. It is drawn into the frame buffer object "frame",
// and that frame is put on the screen through the shader "finish" (data/shaders/finish.fs).
function Orbit() {
    // Made by init, which runs once the window is open.
    /** @type {Fbo | null} */
    this.frame = null;
    this.squares = 12;

    /** @this {Orbit} */
    this.init = function() {
        this.frame = fboInit("frame");
    };

    /** @this {Orbit} */
    this.run = function() {
        var t = getSceneTimeFromStart();

        // Into the frame buffer object.
        fboBind(this.frame.ptr);
        fboUpdateViewport(this.frame.ptr);
        glClearColor(0.02, 0.02, 0.06, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        perspective2dBegin(16, 9);
        for (var i = 0; i < this.squares; i++) {
            var angle = t * 0.8 + i * 2 * Math.PI / this.squares;
            var radius = 2.8 + 0.6 * Math.sin(t * 2 + i);
            var size = 0.35 + 0.15 * Math.sin(t * 3 + i * 0.5);
            glPushMatrix();
            glTranslatef(8 + radius * Math.cos(angle), 4.5 + radius * Math.sin(angle), 0);
            glRotatef(t * 90 + i * 30, 0, 0, 1);
            glColor4f(0.5 + 0.5 * Math.sin(i * 0.52), 0.5 + 0.5 * Math.sin(i * 0.52 + 2.1),
                      0.5 + 0.5 * Math.sin(i * 0.52 + 4.2), 1);
            glBegin(GL_QUADS);
            glVertex2f(-size, -size);
            glVertex2f(size, -size);
            glVertex2f(size, size);
            glVertex2f(-size, size);
            glEnd();
            glPopMatrix();
        }
        perspective2dEnd();

        // Back to the screen, with the frame drawn through the shader.
        fboBind();
        fboUpdateViewport();
        activateShaderProgram("finish");
        setUniformInt(getUniformLocation("frame"), 0);
        setUniformFloat(getUniformLocation("time"), t);
        glColor4f(1, 1, 1, 1);
        fboBindTextures(this.frame.ptr);
        fboDrawFullScreen(this.frame.ptr);
        fboBindTextures();
        disableShaderProgram();
    };

    /** @this {Orbit} */
    this.deinit = function() {
        fboDeinit(this.frame.ptr);
    };
}
