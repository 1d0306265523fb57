function Shapes() {
    // Filled by init, which runs once the window is open.
    /** @type {ObjectHandle | null} */
    this.cube = null;
    /** @type {ObjectHandle | null} */
    this.sphere = null;
    /** @type {ObjectHandle | null} */
    this.disk = null;
    /** @type {ObjectHandle | null} */
    this.cylinder = null;

    this.init = function() {
        // Shapes are made once, by name; getObjectFromMemory finds one again by its name.
        this.cube = setObjectCubeData("exampleCube");
        this.sphere = setObjectSphereData("exampleSphere", 0.6, 24, 16);
        this.disk = setObjectDiskData("exampleDisk", 0.3, 0.8, 24, 2);
        // A shape made by its type text has unit size, as the cube: this tube is 1 wide and 1 long.
        this.cylinder = loadObjectBasicShape("exampleCylinder", "CYLINDER");
        setObjectColor(this.cube.ptr, 1, 0.5, 0.2, 1);
        setObjectColor(this.sphere.ptr, 0.2, 0.6, 1, 1);
        setObjectColor(getObjectFromMemory("exampleDisk").ptr, 0.9, 0.9, 0.3, 1);
    };

    this.run = function() {
        var t = getSceneTimeFromStart();
        setCameraPosition(0, 1, 6);
        setCameraLookAt(0, 0, 0);
        setCameraUpVector(0, 1, 0);
        setCameraPerspective(45, getWindowScreenAreaAspectRatio(), 0.1, 100);
        viewReset();

        setObjectPosition(this.cube.ptr, -2, 0, 0);
        setObjectRotation(this.cube.ptr, t * 90, t * 60, 0, 1, 1, 0);
        displayObject(this.cube.ptr);
        setObjectPosition(this.sphere.ptr, 0, 0, 0);
        displayObject(this.sphere.ptr);
        setObjectPosition(this.disk.ptr, 2, 0, 0);
        setObjectRotation(this.disk.ptr, t * 120, 0, 0, 1, 0, 0);
        displayObject(this.disk.ptr);
        // Its length runs along z from its position: turned, it shows its side.
        setObjectPosition(this.cylinder.ptr, 0, -1.5, 0);
        setObjectRotation(this.cylinder.ptr, 60, t * 90, 0, 1, 1, 0);
        setObjectScale(this.cylinder.ptr, 0.8, 0.8, 0.8);
        displayObject(this.cylinder.ptr);
    };
}
