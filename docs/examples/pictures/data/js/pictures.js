function Pictures() {
    // Filled by init, which runs once the window is open.
    this.stripes = null;
    this.ball = null;

    this.init = function() {
        // A name that names a file from the working directory is used as it is.
        this.stripes = imageLoadImage("data/gfx/stripes.png");
        this.ball = imageLoadImage("data/gfx/ball.png");
        // A picture that cannot be loaded gives an object whose ptr is none; test it.
        if (!this.ball.ptr) {
            debugPrint("no ball picture");
        }
    };

    this.run = function() {
        var p = getSceneProgressPercent();
        // Handles are the objects' ptr properties.
        setTextureDefaults(this.stripes.ptr);
        alignTextureCenter(this.stripes.ptr, 1);
        setTexturePositionPercent(this.stripes.ptr, 0.5, 0.5);
        scaleTexture(this.stripes.ptr, 3, 3);
        setTextureAngle(this.stripes.ptr, p * 90);
        showImage(this.stripes.ptr);

        setTextureDefaults(this.ball.ptr);
        setTextureBlendFunc(this.ball.ptr, GL_SRC_ALPHA, GL_ONE);
        setTexturePositionPixel(this.ball.ptr, 40 + p * 500, 150);
        showImage(this.ball.ptr);
    };
}
