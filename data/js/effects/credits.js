// The closing: the logo picture with sparkles circling it, the credits in two columns under
// it, roles to the left of a centre line and names to its right, and a farewell at the foot.
function Credits() {
    this.lines = [
        ["code", "velmora engine"],
        ["music", "synthesised with sox"],
        ["pictures", "drawn by a script"],
        ["type", "DejaVu Sans"]
    ];
    this.farewell = "thanks for watching";
    // Filled by init, which runs once the window is open.
    /** @type {FontFace | null} */
    this.roleFace = null;
    /** @type {FontFace | null} */
    this.nameFace = null;
    /** @type {FontFace | null} */
    this.farewellFace = null;
    /** @type {Texture | null} */
    this.logo = null;
    /** @type {Texture | null} */
    this.glow = null;
    /** @type {Texture | null} */
    this.sparkle = null;

    this.init = function() {
        this.logo = imageLoadImage("data/gfx/logo.png");
        this.glow = imageLoadImage("data/gfx/glow.png");
        this.sparkle = imageLoadImage("data/gfx/sparkle.png");
        this.roleFace = loadFontFace("DejaVu Sans:bold", 38);
        this.nameFace = loadFontFace("DejaVu Sans", 46);
        this.farewellFace = loadFontFace("DejaVu Sans:bold", 60);
    };

    // Writes one line at x: its left end there for align 0, its middle for 0.5, its right end for 1.
    this.write = function(face, text, x, y, align, r, g, b, a) {
        setTextFace(face);
        setDrawTextString(text);
        setTextPosition(x - getTextStringWidth() * align, y, 0);
        glColor4f(r, g, b, a);
        drawText2d();
    };

    this.sprite = function(picture, x, y, size, angle, r, g, b, a) {
        setTextureDefaults(picture);
        setTextureBlendFunc(picture, GL_SRC_ALPHA, GL_ONE);
        setTexturePositionPixel(picture, x - 64 * size, y - 64 * size);
        scaleTexture(picture, size, size);
        setTextureAngle(picture, angle);
        glColor4f(r, g, b, a);
        showImage(picture);
    };

    this.run = function() {
        var p = getSceneProgressPercent();
        var t = getSceneTimeFromStart();
        var fade = demoEnvelope(p, 0.12);

        // Sparkles on an ellipse around the logo, each with its own hue.
        for (var i = 0; i < 12; i++) {
            var a = t * 0.6 + i * Math.PI / 6;
            var color = demoHue(i / 12 + t * 0.05);
            var x = 800 + Math.cos(a) * 420;
            var y = 680 + Math.sin(a) * 110;
            this.sprite(this.glow.ptr, x, y, 0.9, 0, color[0], color[1], color[2], 0.6 * fade);
            this.sprite(this.sparkle.ptr, x, y, 0.5 + 0.2 * Math.sin(t * 3 + i), t * 40 + i * 30, 1, 1, 1, 0.8 * fade);
        }

        var logo = this.logo.ptr;
        setTextureDefaults(logo);
        alignTextureCenter(logo, 2);
        setTexturePositionPixel(logo, 0, 680 - 128);
        scaleTexture(logo, 2, 2);
        // The logo comes in quickly, right behind the ring of light that opens the credits.
        glColor4f(1, 1, 1, demoEnvelope(p, 0.05));
        showImage(logo);

        setTextDefaults();
        for (var l = 0; l < this.lines.length; l++) {
            var shown = Math.max(0, Math.min(1, (p - 0.1 - l * 0.07) / 0.08)) * fade;
            var y = 480 - l * 72;
            // The smaller face sits a little higher, so both stand on one baseline.
            this.write(this.roleFace.ptr, this.lines[l][0], 770, y + 5, 1, 0.35, 0.9, 1.0, shown);
            this.write(this.nameFace.ptr, this.lines[l][1], 830, y, 0, 0.95, 0.9, 1.0, shown);
        }
        var farewell = Math.max(0, Math.min(1, (p - 0.45) / 0.1)) * fade;
        this.write(this.farewellFace.ptr, this.farewell, 800, 176, 0.5, 1.0, 0.45, 0.9, farewell);
        setTextFace();
        glColor4f(1, 1, 1, 1);
    };
}
