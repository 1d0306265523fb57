// The line under the title, typed in letter by letter and centred on its full length.
function Subtitle() {
    this.text = "a real-time demo engine";
    // Filled by init, which runs once the window is open.
    /** @type {FontFace | null} */
    this.face = null;

    this.init = function() {
        this.face = loadFontFace("DejaVu Sans:bold", 46);
    };

    this.run = function() {
        var p = getSceneProgressPercent();
        var typed = Math.floor(Math.min(1, p / 0.45) * this.text.length);
        var alpha = Math.min(1, (1 - p) / 0.2);

        setTextDefaults();
        setTextFace(this.face.ptr);
        setDrawTextString(this.text);
        var width = getTextStringWidth();
        setTextPosition((1600 - width) / 2, 250, 0);
        setDrawTextString(this.text.substring(0, typed) + (typed < this.text.length && (p * 40) % 2 < 1 ? "_" : ""));
        glColor4f(0.75, 0.9, 1.0, alpha);
        drawText2d();
        setTextFace();
        glColor4f(1, 1, 1, 1);
    };
}
