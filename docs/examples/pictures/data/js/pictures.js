function Pictures() {
    // Filled by init, which runs once the window is open.
    /** @type {Texture | null} */
    this.stripes = null;
    /** @type {Texture | null} */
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
        // Centred both ways (1): the position then moves it from the centre of the canvas.
        setTextureDefaults(this.stripes.ptr);
        alignTextureCenter(this.stripes.ptr, 1);
        setTexturePositionPixel(this.stripes.ptr, 0, 40);
        scaleTexture(this.stripes.ptr, 2, 2);
        setTextureAngle(this.stripes.ptr, p * 90);
        showImage(this.stripes.ptr);

        setTextureDefaults(this.ball.ptr);
        setTextureBlendFunc(this.ball.ptr, GL_SRC_ALPHA, GL_ONE);
        // Without alignment the position is the lower left corner, counted from the canvas's.
        setTexturePositionPercent(this.ball.ptr, 0.05 + p * 0.8, 0.1);
        showImage(this.ball.ptr);
    };
}
