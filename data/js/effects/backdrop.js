// The nebula picture behind the opening, turning and swelling slowly.
function Backdrop() {
    // Filled by init, which runs once the window is open.
    /** @type {Texture | null} */
    this.nebula = null;

    this.init = function() {
        this.nebula = imageLoadImage("data/gfx/nebula.png");
    };

    this.run = function() {
        var p = getSceneProgressPercent();
        var t = getSceneTimeFromStart();
        var picture = this.nebula.ptr;
        // 512 pixels times 3.6 covers the diagonal of the 1600 x 900 canvas at any angle.
        var scale = 3.6 + t * 0.04;
        setTextureDefaults(picture);
        alignTextureCenter(picture, 1);
        scaleTexture(picture, scale, scale);
        setTextureAngle(picture, t * 1.5);
        glColor4f(1, 1, 1, 0.5 * demoEnvelope(p, 0.12));
        showImage(picture);
        glColor4f(1, 1, 1, 1);
    };
}
