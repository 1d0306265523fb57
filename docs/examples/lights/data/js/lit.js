function Lit() {
    // Filled by init, which runs once the window is open.
    /** @type {ObjectHandle | null} */
    this.sphere = null;
    /** @type {ObjectHandle | null} */
    this.lamp = null;

    this.init = function() {
        this.sphere = setObjectSphereData("litSphere", 1, 32, 24);
        this.lamp = setObjectSphereData("litLamp", 0.1, 8, 6);
        // Lit, a shape's colour is its material; unlit, it is drawn flat in its colour.
        setObjectColor(this.sphere.ptr, 0.6, 0.6, 0.6, 1);
        useObjectLighting(this.sphere.ptr, 1);
        setObjectColor(this.lamp.ptr, 1, 0.9, 0.7, 1);
        useObjectLighting(this.lamp.ptr, 0);
        lightInit(0);
        lightSetAmbientColor(0, 0.1, 0.1, 0.15, 1);
        lightSetDiffuseColor(0, 1, 0.9, 0.7, 1);
        lightSetSpecularColor(0, 1, 1, 1, 1);
        lightInit(1);
        lightSetDiffuseColor(1, 0.2, 0.3, 1, 1);
        lightSetPosition(1, -3, -2, 2);
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        setCameraPosition(0, 0, 5);
        setCameraLookAt(0, 0, 0);
        setCameraUpVector(0, 1, 0);
        setCameraPerspective(45, getWindowScreenAreaAspectRatio(), 0.1, 100);
        viewReset();

        // Light 0 follows the small lamp sphere around the big one.
        setObjectPosition(this.lamp.ptr, Math.cos(t * 3) * 2, 0.5, Math.sin(t * 3) * 2);
        lightSetPositionObject(0, this.lamp.ptr);
        lightSetOn(0);
        lightSetOn(1);
        displayObject(this.lamp.ptr);
        displayObject(this.sphere.ptr);
        lightSetOff(0);
        lightSetOff(1);
        // Without an object the light is detached again.
        lightSetPositionObject(0);
    };

    this.deinit = function() {
        lightSetOff(0);
        lightSetOff(1);
    };
}
