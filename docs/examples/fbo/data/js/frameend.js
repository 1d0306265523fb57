// Back to the screen, and the frame drawn over it through the "invert" shader.
function FrameEnd() {
    this.run = function() {
        var frame = fboInit("frame");
        fboBind();
        fboUpdateViewport();
        activateShaderProgram("invert");
        setUniformInt(getUniformLocation("frame"), 0);
        glColor4f(1, 1, 1, 1);
        fboBindTextures(frame.ptr);
        fboDrawFullScreen(frame.ptr);
        fboBindTextures();
        disableShaderProgram();
    };
}
