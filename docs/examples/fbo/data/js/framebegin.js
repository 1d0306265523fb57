// Sends what the next scenes draw into the FBO named "frame".
function FrameBegin() {
    // Filled by init, which runs once the window is open.
    /** @type {Fbo | null} */
    this.frame = null;

    this.init = function() {
        // fboInit makes the FBO at its first call and returns the same one later; it needs the
        // window, so it is called from init or run, never from processDemoScript.
        this.frame = fboInit("frame");
    };

    this.run = function() {
        fboBind(this.frame.ptr);
        fboUpdateViewport(this.frame.ptr);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
}
