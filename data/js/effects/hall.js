// The sculpture model with the engine camera flying around it, and glassy spheres circling it
// in the engine's view. Both are drawn through the sculpture shader, which lights them per pixel
// in the demo's colours (the model by its own first light, the spheres by the engine's).
function Hall() {
    // Filled by init, which runs once the window is open.
    /** @type {ObjectHandle | null} */
    this.model = null;
    /** @type {ObjectHandle[]} */
    this.moons = [];
    /** @type {number[][]} */
    this.moonColours = [];

    this.init = function() {
        this.model = loadObject("data/models/sculpture.3ds");
        useObjectCamera(this.model.ptr, 0);
        this.moons = [];
        this.moonColours = [];
        for (var i = 0; i < 3; i++) {
            this.moons.push(setObjectSphereData("hallMoon" + i, 0.3, 48, 32));
            this.moonColours.push(demoHue(0.5 + i * 0.17));
        }
        lightSetDiffuseColor(0, 1, 1, 1, 1);
        lightSetAmbientColor(0, 0.15, 0.15, 0.2, 1);
        lightSetSpecularColor(0, 1, 1, 1, 1);
    };

    // The sculpture shader's settings for what is drawn next: panels 1 reads the light panels
    // of the model's picture, 0 leaves the picture out; r, g, b is the body colour.
    this.shade = function(panels, r, g, b, t, fade) {
        setUniformInt(getUniformLocation("picture"), 0);
        setUniformFloat(getUniformLocation("panels"), panels);
        setUniformVec3(getUniformLocation("body"), r, g, b);
        setUniformFloat(getUniformLocation("time"), t);
        setUniformFloat(getUniformLocation("fade"), fade);
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        var fade = demoEnvelope(getSceneProgressPercent(), 0.1);
        var angle = t * 0.45;
        // Far enough that the sculpture and the spheres stay inside the frame all the way round.
        var radius = 5.0 - 0.9 * Math.sin(t * 0.5);
        var height = 1.4 + 1.1 * Math.sin(t * 0.3);

        activateShaderProgram("sculpture");
        // The model is drawn in its own space, z up: the camera is set there for it.
        setCameraPosition(Math.cos(angle) * radius, Math.sin(angle) * radius, height);
        setCameraLookAt(0, 0, 0.9);
        setCameraUpVector(0, 0, 1);
        setCameraPerspective(60, getWindowScreenAreaAspectRatio(), 0.1, 100);
        this.shade(1, 0.16, 0.08, 0.32, t, fade);
        displayObject(this.model.ptr, "Camera01", t * 30, 1);

        // The same camera in the engine's view, y up, for the circling spheres.
        setCameraPosition(Math.cos(angle) * radius, height, -Math.sin(angle) * radius);
        setCameraLookAt(0, 0.9, 0);
        setCameraUpVector(0, 1, 0);
        viewReset();
        lightSetPosition(0, 3, 5, 2);
        lightSetOn(0);
        for (var i = 0; i < this.moons.length; i++) {
            var a = t * (0.8 + i * 0.3) + i * 2.1;
            var c = this.moonColours[i];
            this.shade(0, c[0] * 0.3, c[1] * 0.3, c[2] * 0.3, t, fade);
            setObjectPosition(this.moons[i].ptr, Math.cos(a) * 1.9, 1.2 + Math.sin(a * 1.3) * 0.5, Math.sin(a) * 1.9);
            displayObject(this.moons[i].ptr);
        }
        lightSetOff(0);
        disableShaderProgram();
        setCameraPerspective(45, getWindowScreenAreaAspectRatio(), 1.0, 1000);
        viewReset();
    };
}
