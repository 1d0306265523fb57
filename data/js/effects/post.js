// Draws the off-screen frame to the window through the finishing shader: glow, grade, scan
// lines, vignette, and a ring of light on the big cuts. The glow is made small, where blurring
// is cheap: the frame's bright parts at a quarter of its size each way, blurred across and
// down into a near glow, and that again at an eighth of the size into a wide one.
function Post() {
    this.cuts = [6.0, 16.0, 29.3, 37.5];
    this.flashLength = 0.7;

    // Seconds since the latest cut, or -1 outside a cut's flash.
    this.sinceCut = function(t) {
        for (var i = this.cuts.length - 1; i >= 0; i--) {
            var since = t - this.cuts[i];
            if (since >= 0 && since < this.flashLength) {
                return since;
            }
        }
        return -1;
    };

    // Draws the source FBO's colour over all of the target FBO through the active shader.
    this.pass = function(source, target) {
        fboBind(target.ptr);
        fboUpdateViewport(target.ptr);
        fboBindTextures(source.ptr);
        fboDrawFullScreen(target.ptr);
    };

    // Blurs source across into the helper and down into target, in steps of target's pixels.
    this.blur = function(source, helper, target, step) {
        setUniformVec2(getUniformLocation("direction"), step / target.width, 0);
        this.pass(source, helper);
        setUniformVec2(getUniformLocation("direction"), 0, step / target.height);
        this.pass(helper, target);
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        var frame = fboInit("post", demoFrameScale);
        var bloom = fboInit("postBloom", 0.25);
        var across = fboInit("postBloomAcross", 0.25);
        var wide = fboInit("postGlow", 0.125);
        var wideAcross = fboInit("postGlowAcross", 0.125);
        glColor4f(1, 1, 1, 1);

        activateShaderProgram("bright");
        setUniformInt(getUniformLocation("scene"), 0);
        // Four by four taps spread over each of the glow's pixels, whatever the frame's scale.
        setUniformFloat(getUniformLocation("texelX"), 0.25 / bloom.width);
        setUniformFloat(getUniformLocation("texelY"), 0.25 / bloom.height);
        this.pass(frame, bloom);

        activateShaderProgram("blur");
        setUniformInt(getUniformLocation("image"), 0);
        this.blur(bloom, across, bloom, 1.0);
        this.blur(bloom, wideAcross, wide, 1.5);

        var since = this.sinceCut(t);
        fboBind();
        fboUpdateViewport();
        activateShaderProgram("post");
        setUniformInt(getUniformLocation("scene"), 0);
        setUniformInt(getUniformLocation("bloom"), 2);
        setUniformInt(getUniformLocation("glowWide"), 3);
        setUniformFloat(getUniformLocation("glow"), 1.0 + 0.25 * Math.sin(t * 0.7));
        setUniformFloat(getUniformLocation("flash"), since < 0 ? 0 : 0.6 * (1 - since / this.flashLength));
        setUniformFloat(getUniformLocation("flashRadius"), 0.1 + Math.max(0, since) * 1.6);
        setUniformFloat(getUniformLocation("aspect"), frame.width / frame.height);
        setUniformVec2(getUniformLocation("texel"), demoFrameScale / frame.width, demoFrameScale / frame.height);
        fboBindTextures(frame.ptr);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, bloom.color.id);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, wide.color.id);
        fboDrawFullScreen(frame.ptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE2);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        fboBindTextures();
        disableShaderProgram();
    };
}
