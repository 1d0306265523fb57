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

        // The same text turning in the 3D scene.
        setTextDefaults();
        setTextSize(0.02, 0.02);
        setTextPosition(0, -1, -6);
        setTextRotation(0, p * 360, 0);
        setDrawTextString("3D");
        drawText3d();
        glColor4f(1, 1, 1, 1);
    };
}
