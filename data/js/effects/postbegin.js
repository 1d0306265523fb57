// Sends everything drawn after it, up to the "post" scene, into an off-screen frame.
function PostBegin() {
    this.run = function() {
        // Looked up by name every frame: the frame survives refreshes under the same name.
        var frame = fboInit("post", demoFrameScale);
        fboBind(frame.ptr);
        fboUpdateViewport(frame.ptr);
    };
}
