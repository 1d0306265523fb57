// Sync tracks: values keyed on rows of the music's beat, read each frame by name.

function processDemoScript() {
    setPlaylistLength("0:02");
}

function processPlayer() {
    // 120 beats a minute, 8 rows a beat: row 16 is one second.
    syncSetBpm(120, 8);
    addPlayerEffect("Rise", "data/js/rise.js");
    addPlayerScene(undefined, "rise", "Rise", "0:00", "0:02");
}
