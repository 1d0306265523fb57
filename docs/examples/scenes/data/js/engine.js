// Scenes on the time line: time texts, durations and '#' absolute ends, a parent with children,
// and one effect shared by several scenes.

function processDemoScript() {
    setPlaylistLength("0:03");
}

function processPlayer() {
    addPlayerEffect("Bar", "data/js/bar.js");

    // Start "0:00", end "0:01.5": the end is a duration, so this runs from 0 to 1.5 s.
    addPlayerScene(undefined, "left", "Bar", "0:00", "0:01.5");
    // An end after '#' is absolute: from 1.0 s to 3.0 s on the time line.
    addPlayerScene(undefined, "right", "Bar", "0:01", "#0:03");
    // A parent without an effect of its own (undefined) runs its active children in order.
    addPlayerScene(undefined, "group", undefined, "0:00.5", "#0:02.5");
    addPlayerScene("group", "top", "Bar", "0:00.5", "#0:02.5");
    addPlayerScene("group", "bottom", "Bar", "0:01", "#0:02");
}
