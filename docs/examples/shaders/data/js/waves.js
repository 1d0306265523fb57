function Waves() {
    this.run = function() {
        activateShaderProgram("waves");
        // Locations belong to the active program.
        setUniformFloat(getUniformLocation("time"), getSceneTimeFromStart());
        setUniformInt(getUniformLocation("bands"), 3);
        perspective2dBegin(1, 1);
        glBegin(GL_QUADS);
        glVertex2f(0, 0);
        glVertex2f(1, 0);
        glVertex2f(1, 1);
        glVertex2f(0, 1);
        glEnd();
        perspective2dEnd();
        disableShaderProgram();
    };
}
