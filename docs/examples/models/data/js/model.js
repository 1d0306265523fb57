function Model() {
    // Filled by init, which runs once the window is open.
    /** @type {ObjectHandle | null} */
    this.model = null;

    this.init = function() {
        this.model = loadObject("data/models/sculpture.3ds");
        if (!this.model.ptr) {
            debugPrint("the model did not load");
        }
        // 0: seen through the engine camera; 1: through the model's own camera.
        useObjectCamera(this.model.ptr, 0);
        lightInit(0);
        lightSetDiffuseColor(0, 1, 1, 1, 1);
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        // This model is modelled z up: the camera is set in its space.
        setCameraPosition(Math.cos(t) * 5, Math.sin(t) * 5, 2);
        setCameraLookAt(0, 0, 1);
        setCameraUpVector(0, 0, 1);
        setCameraPerspective(60, getWindowScreenAreaAspectRatio(), 0.1, 100);
        lightSetPosition(0, 3, 5, 4);
        lightSetOn(0);
        // The camera name and the animation time (in frames) matter for models; the last
        // argument clears the depth buffer first.
        displayObject(this.model.ptr, "Camera01", t * 30, 1);
        lightSetOff(0);
        viewReset();
    };
}
