// The sculpture model, lit by its own lights and textured, with the engine camera flying
// around it and swooping through its loops, and lit spheres circling it in the engine's view.
function Hall() {
    // Filled by init, which runs once the window is open.
    /** @type {ObjectHandle | null} */
    this.model = null;
    /** @type {ObjectHandle[]} */
    this.moons = [];

    this.init = function() {
        this.model = loadObject("data/models/sculpture.3ds");
        useObjectCamera(this.model.ptr, 0);
        this.moons = [];
        for (var i = 0; i < 3; i++) {
            var moon = setObjectSphereData("hallMoon" + i, 0.35, 24, 16);
            var color = demoHue(0.55 + i * 0.15);
            setObjectColor(moon.ptr, color[0], color[1], color[2], 1);
            this.moons.push(moon);
        }
        lightSetDiffuseColor(0, 1, 1, 1, 1);
        lightSetAmbientColor(0, 0.15, 0.15, 0.2, 1);
        lightSetSpecularColor(0, 1, 1, 1, 1);
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        var fade = demoEnvelope(getSceneProgressPercent(), 0.1);
        var angle = t * 0.45;
        var radius = 4.6 - 2.2 * Math.sin(t * 0.5);
        var height = 1.3 + 1.4 * Math.sin(t * 0.3);

        // The model is drawn in its own space, z up: the camera is set there for it.
        setCameraPosition(Math.cos(angle) * radius, Math.sin(angle) * radius, height);
        setCameraLookAt(0, 0, 1.1);
        setCameraUpVector(0, 0, 1);
        setCameraPerspective(60, getWindowScreenAreaAspectRatio(), 0.1, 100);
        glColor4f(fade, fade, fade, 1);
        displayObject(this.model.ptr, "Camera01", t * 30, 1);

        // The same camera in the engine's view, y up, for the circling spheres.
        setCameraPosition(Math.cos(angle) * radius, height, -Math.sin(angle) * radius);
        setCameraLookAt(0, 1.1, 0);
        setCameraUpVector(0, 1, 0);
        viewReset();
        lightSetPosition(0, 3, 5, 2);
        lightSetOn(0);
        glEnable(GL_COLOR_MATERIAL);
        for (var i = 0; i < this.moons.length; i++) {
            var a = t * (0.8 + i * 0.3) + i * 2.1;
            setObjectPosition(this.moons[i].ptr, Math.cos(a) * 2.6, 1.1 + Math.sin(a * 1.3) * 0.8, Math.sin(a) * 2.6);
            setObjectScale(this.moons[i].ptr, fade, fade, fade);
            displayObject(this.moons[i].ptr);
        }
        glDisable(GL_COLOR_MATERIAL);
        lightSetOff(0);
        setCameraPerspective(45, getWindowScreenAreaAspectRatio(), 1.0, 1000);
        viewReset();
    };
}
