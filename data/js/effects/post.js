// Draws the off-screen frame to the window through the finishing shader: bloom, grade,
// scan lines, vignette, and a white flash on the big cuts. The bloom is made at a quarter of
// the frame's size each way, a sixteenth of its pixels: bright parts, blurred across and down.
function Post() {
    this.cuts = [6.0, 16.0, 29.0, 38.0];

    this.flashAt = function(t) {
        var flash = 0;
        for (var i = 0; i < this.cuts.length; i++) {
            var since = t - this.cuts[i];
            if (since >= 0 && since < 0.6) {
                flash = Math.max(flash, 0.5 * (1 - since / 0.6));
            }
        }
        return flash;
    };

    // Draws the source FBO's colour over all of the target FBO through the active shader.
    this.pass = function(source, target) {
        fboBind(target.ptr);
        fboUpdateViewport(target.ptr);
        fboBindTextures(source.ptr);
        fboDrawFullScreen(target.ptr);
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        var frame = fboInit("post");
        var bloom = fboInit("postBloom", 0.25);
        var across = fboInit("postBloomAcross", 0.25);
        glColor4f(1, 1, 1, 1);

        activateShaderProgram("bright");
        setUniformInt(getUniformLocation("scene"), 0);
        setUniformFloat(getUniformLocation("texelX"), 1.0 / frame.width);
        setUniformFloat(getUniformLocation("texelY"), 1.0 / frame.height);
        this.pass(frame, bloom);

        activateShaderProgram("blur");
        setUniformInt(getUniformLocation("image"), 0);
        setUniformVec2(getUniformLocation("direction"), 1.0 / bloom.width, 0);
        this.pass(bloom, across);
        setUniformVec2(getUniformLocation("direction"), 0, 1.0 / bloom.height);
        this.pass(across, bloom);

        fboBind();
        fboUpdateViewport();
        activateShaderProgram("post");
        setUniformInt(getUniformLocation("scene"), 0);
        setUniformInt(getUniformLocation("bloom"), 2);
        setUniformFloat(getUniformLocation("glow"), 1.1 + 0.3 * Math.sin(t * 0.7));
        setUniformFloat(getUniformLocation("flash"), this.flashAt(t));
        fboBindTextures(frame.ptr);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, bloom.color.id);
        fboDrawFullScreen(frame.ptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        fboBindTextures();
        disableShaderProgram();
    };
}
