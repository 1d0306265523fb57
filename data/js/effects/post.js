// Draws the off-screen frame to the window through the finishing shader: bloom, grade,
// scan lines, vignette, and a white flash on the big cuts.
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

    this.run = function() {
        var t = getSceneTimeFromStart();
        var frame = fboInit("post");
        fboBind();
        fboUpdateViewport();

        activateShaderProgram("post");
        setUniformInt(getUniformLocation("scene"), 0);
        setUniformFloat(getUniformLocation("time"), t);
        setUniformFloat(getUniformLocation("texelX"), 1.0 / frame.width);
        setUniformFloat(getUniformLocation("texelY"), 1.0 / frame.height);
        setUniformFloat(getUniformLocation("glow"), 1.1 + 0.3 * Math.sin(t * 0.7));
        setUniformFloat(getUniformLocation("flash"), this.flashAt(t));
        glColor4f(1, 1, 1, 1);
        fboBindTextures(frame.ptr);
        fboDrawFullScreen(frame.ptr);
        fboBindTextures();
        disableShaderProgram();
    };
}
