// A shader plasma under the geometry section, drawn as one quad over the canvas.
function Plasma() {
    this.run = function() {
        var p = getSceneProgressPercent();
        activateShaderProgram("plasma");
        setUniformFloat(getUniformLocation("time"), getSceneTimeFromStart());
        setUniformFloat(getUniformLocation("fade"), 0.55 * demoEnvelope(p, 0.15));
        perspective2dBegin(1, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(1, 1); glVertex2f(1, 1);
        glTexCoord2f(0, 1); glVertex2f(0, 1);
        glTexCoord2f(0, 0); glVertex2f(0, 0);
        glTexCoord2f(1, 0); glVertex2f(1, 0);
        glEnd();
        perspective2dEnd();
        disableShaderProgram();
    };
}
