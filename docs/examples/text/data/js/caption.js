function Caption() {
    this.text = "Hello from Velmora";

    this.run = function() {
        var p = getSceneProgressPercent();
        setTextDefaults();
        setTextSize(2, 2);
        setDrawTextString(this.text);
        // Measure first to centre the line on the 640 x 360 canvas.
        var width = getTextStringWidth();
        setTextPosition((640 - width) / 2, 170, 0);
        glColor4f(1, 1, 1, Math.min(1, p * 3));
        drawText2d();
        glColor4f(1, 1, 1, 1);
    };
}
