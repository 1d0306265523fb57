#include "system/audio/sound.h"

#include <SDL/SDL.h>
#include <vorbis/vorbisfile.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/audio/analysis.h"
#include "system/audio/songCheck.h"
#include "system/audio/songDecode.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/timer/timer.h"

// The mixer's buffer in sample frames; large enough that a slow frame does not starve it.
static const int SOUND_CHUNK_SIZE = 4096;
// Longest playlist line, joined file name and title; the rest of a longer text is cut.
static const size_t PLAYLIST_TEXT_MAX = 4095;
// The mixer channel that plays a song decoded into memory.
static const int SONG_CHANNEL = 0;
// A song that starts this much later than its start on the clock is moved to the clock; a
// shorter delay is not worth a seek, which some decoders do only roughly.
static const float SONG_LATE_START = 0.1f;
// A song counts as finished this long after its length, so rounding in the length does not cut it.
static const float SONG_END_MARGIN = 0.4f;

struct SoundState {
    PlaylistSong playlist[MAX_PLAYLIST_SONGS];
    int size;
    int currentSong;
    int playing;
    unsigned char paused;
    int opened;
    // Mix_OpenAudio succeeded: without it nothing is loaded or started.
    int mixerOpen;
    int muted;
    float songPlayTime;
    // Demo time at which the current song was at its start.
    float songStartTime;
    // The current song is the playlist's entry, played by soundPlaySong; loading or clearing the
    // playlist ends that, so the advance never follows a playlist nobody plays.
    int followsPlaylist;
    int rate;
    Uint16 format;
    int channels;
    // The one handle given to Mix_PlayMusic, whether its entry is still in the playlist or not.
    Mix_Music *activeMusic;
    // Or the song decoded into memory (FLAC, whose decoder in the mixer spins on seeks), converted
    // to the mixer's format, and the part of it from the position on that its channel plays.
    Mix_Chunk *activeChunk;
    Mix_Chunk activeView;
    // Seconds of the active music, -1 when its format does not tell.
    double activeLength;
    int loadedMusicCount;
    // The start-up song the scripts named.
    char playlistMusic[256];
    // While set, songs are refused instead of played (a capture keeps the mixer shut).
    void (*refuseSong)(int index);
};

static const SoundState SOUND_INITIAL_STATE = {
    {}, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0.0f, 0, 44100, AUDIO_S16LSB, 2, NULL, NULL, {}, -1.0, 0, "", NULL,
};

static SoundState sound = SOUND_INITIAL_STATE;

// Halts the stream before the handle goes, since SDL_mixer may still be reading from it.
static void freeActiveMusic() {
    if (sound.activeChunk != NULL) {
        Mix_HaltChannel(SONG_CHANNEL);
        Mix_FreeChunk(sound.activeChunk);
        sound.activeChunk = NULL;
        sound.activeLength = -1.0;
        sound.loadedMusicCount--;
    }
    if (sound.activeMusic == NULL) {
        return;
    }
    Mix_HaltMusic();
    for (int i = 0; i < sound.size; i++) {
        if (sound.playlist[i].music == sound.activeMusic) {
            sound.playlist[i].music = NULL;
        }
    }
    Mix_FreeMusic(sound.activeMusic);
    sound.activeMusic = NULL;
    sound.activeLength = -1.0;
    sound.loadedMusicCount--;
}

// Entries keep no handle but the active one, so this frees every loaded song.
static void freeAllMusic() {
    freeActiveMusic();
    for (int i = 0; i < sound.size; i++) {
        if (sound.playlist[i].music != NULL) {
            Mix_FreeMusic(sound.playlist[i].music);
            sound.playlist[i].music = NULL;
            sound.loadedMusicCount--;
        }
    }
}

static void closeMixer() {
    if (sound.mixerOpen) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        freeAllMusic();
        Mix_CloseAudio();
    }
    sound.mixerOpen = 0;
    sound.opened = 0;
}

void soundInit() {
    if (sound.opened) {
        return;
    }
    if (Mix_OpenAudio(sound.rate, AUDIO_S16LSB, sound.channels, SOUND_CHUNK_SIZE) < 0) {
        LOG(LEVEL_ERROR,
            "ERROR! Mix_OpenAudio failed in Sound::init(void)\n\tRate:\t\t%i\n\tFormat:\t\t%i\n\tChannels:\t%i\n\tBuffer:\t\t%i",
            sound.rate, static_cast<int>(sound.format), sound.channels, SOUND_CHUNK_SIZE);
        // SDL keeps its audio subsystem marked initialised without a device after a failed open,
        // which would make every later open fail as well.
        if (SDL_WasInit(SDL_INIT_AUDIO)) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    } else {
        Mix_QuerySpec(&sound.rate, &sound.format, &sound.channels);
        LOG(LEVEL_PLAIN,
            "Mix_OpenAudio success in Sound::init(void)\n\tRate:\t\t%i\n\tFormat:\t\t%i\n\tChannels:\t%i",
            sound.rate, static_cast<int>(sound.format), sound.channels);
        sound.mixerOpen = 1;
    }
    // A failed open is not retried until the mixer is closed.
    sound.opened = 1;
}

void soundDeinit() {
    closeMixer();
    songCheckReset();
    analysisFreeSong();
    soundClearPlaylist();
    sound.playing = 0;
    sound.paused = 0;
}

static void removeAllSongs() {
    for (int i = 0; i < sound.size; i++) {
        PlaylistSong &song = sound.playlist[i];
        // The active handle stays with the stream so that the music plays on; it is freed when replaced.
        if (song.music != NULL && song.music != sound.activeMusic) {
            Mix_FreeMusic(song.music);
            sound.loadedMusicCount--;
        }
        free(song.title);
        free(song.filename);
        song = PlaylistSong{0, NULL, NULL, NULL};
    }
    sound.size = 0;
    sound.followsPlaylist = 0;
}

void soundClearPlaylist() { removeAllSongs(); }

int soundAddSongToPlaylist(const char *filename, const char *title, int length) {
    if (filename == NULL) {
        LOG(LEVEL_WARNING, "Song not added: no file name given!");
        return -1;
    }
    if (title == NULL) {
        title = "";
    }
    if (sound.size >= MAX_PLAYLIST_SONGS) {
        LOG(LEVEL_WARNING, "Playlist is full (%d songs)! Song not added: filename:'%s'", MAX_PLAYLIST_SONGS,
            filename);
        return -1;
    }
    const char *path = getFilePath(filename);
    if (path == NULL) {
        path = filename;
    }
    int index = sound.size;
    PlaylistSong &song = sound.playlist[index];
    song.length = length;
    song.title = memoryCopyText(title);
    song.filename = memoryCopyText(path);
    song.music = NULL;
    LOG(LEVEL_PLAIN, "%02d: filename:'%s', title:'%s', length:'%u'", index, song.filename, song.title,
        static_cast<unsigned int>(length));
    sound.size++;
    return index;
}

static void appendCut(std::string &text, const char *more) {
    size_t room = PLAYLIST_TEXT_MAX > text.size() ? PLAYLIST_TEXT_MAX - text.size() : 0;
    text.append(more, strnlen(more, room));
}

// Decimal as atoi reads it, but clamped instead of overflowing.
static int parseLength(const std::string &value) {
    long number = strtol(value.c_str(), NULL, 10);
    if (number > INT_MAX) {
        return INT_MAX;
    }
    if (number < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

struct PendingSong {
    std::string file;
    std::string title;
    int length;
};

static void parsePlaylistLine(const std::string &line, const std::string &prefix, PendingSong &pending) {
    size_t equals = line.find('=');
    std::string key;
    std::string value;
    for (size_t i = 0; i < line.size() && i < equals; i++) {
        if (line[i] < '0' || line[i] > '9') {
            key += line[i];
        }
    }
    if (equals != std::string::npos) {
        for (size_t i = equals + 1; i < line.size(); i++) {
            if (line[i] != '=') {
                value += line[i];
            }
        }
    }

    if (key == "File") {
        pending.file.clear();
        appendCut(pending.file, prefix.c_str());
        appendCut(pending.file, value.c_str());
    } else if (key == "Title") {
        pending.title.clear();
        appendCut(pending.title, value.c_str());
    } else if (key == "Length") {
        pending.length = parseLength(value);
    }

    if (pending.length != 0 && !pending.file.empty() && !pending.title.empty()) {
        soundAddSongToPlaylist(pending.file.c_str(), pending.title.c_str(), pending.length);
        pending = PendingSong{"", "", 0};
    }
}

void soundLoadPlaylist(const char *filename) {
    removeAllSongs();
    if (filename == NULL) {
        LOG(LEVEL_WARNING, "Playlist not found! filename:'%s'", "");
        return;
    }
    const char *path = getFilePath(filename);
    if (path == NULL) {
        path = filename;
    }
    std::string resolved(path);
    size_t lastSeparator = resolved.find_last_of("/\\");
    std::string prefix = lastSeparator == std::string::npos ? std::string() : resolved.substr(0, lastSeparator + 1);

    FILE *file = openRegularFile(resolved.c_str());
    if (file == NULL) {
        LOG(LEVEL_WARNING, "Playlist not found! filename:'%s'", resolved.c_str());
        return;
    }

    PendingSong pending{"", "", 0};
    std::string line;
    int c;
    // A line without its end is never parsed, so the text is only looked at when a line end comes.
    while ((c = fgetc(file)) != EOF && c != '\0') {
        if (c == '\n' || c == '\r') {
            if (!line.empty()) {
                parsePlaylistLine(line, prefix, pending);
            }
            line.clear();
        } else if (line.size() < PLAYLIST_TEXT_MAX) {
            line += static_cast<char>(c);
        }
    }
    fclose(file);
}

// SDL_mixer 1.2 cannot tell a song's length; for Ogg Vorbis the file itself does. -1 for other formats.
static double musicLength(Mix_Music *music, const char *filename) {
    if (Mix_GetMusicType(music) != MUS_OGG) {
        return -1.0;
    }
    OggVorbis_File file;
    if (ov_fopen(filename, &file) != 0) {
        return -1.0;
    }
    double length = ov_time_total(&file, -1);
    ov_clear(&file);
    return length >= 0.0 ? length : -1.0;
}

// Whether the mixer may load the song file: a regular file and, for a WAV file, a header it
// reads safely. A refused file is reported and plays nothing.
static bool songMayLoad(const char *path) {
    FILE *file = openRegularFile(path);
    if (file == NULL) {
        return false;
    }
    std::string problem = songWavProblem(file);
    fclose(file);
    if (!problem.empty()) {
        LOG(LEVEL_ERROR, "WAV file '%s' is refused: %s.", path, problem.c_str());
        return false;
    }
    return true;
}

// Plays a FLAC song from memory: decoded by libsndfile, handed to the mixer as a WAV file so
// that it converts it to its own format. False when it cannot be decoded.
static bool startDecodedSong(const char *path) {
    SongPcm pcm;
    std::string problem = songDecodePcm(path, &pcm);
    if (problem.empty() && pcm.samples.empty()) {
        problem = "it decodes to no samples";
    }
    if (!problem.empty()) {
        LOG(LEVEL_ERROR, "Song '%s' cannot be played: %s.", path, problem.c_str());
        return false;
    }
    std::vector<unsigned char> wav = songPcmToWav(pcm);
    const double frames = static_cast<double>(pcm.samples.size()) / pcm.channels;
    SongPcm().samples.swap(pcm.samples);
    sound.activeChunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    if (sound.activeChunk == NULL) {
        LOG(LEVEL_ERROR, "Song '%s' cannot be played: the mixer refused its samples (%s).", path, Mix_GetError());
        return false;
    }
    sound.loadedMusicCount++;
    sound.activeLength = frames / pcm.rate;
    sound.activeView = *sound.activeChunk;
    sound.activeView.allocated = 0;
    Mix_PlayChannel(SONG_CHANNEL, &sound.activeView, 0);
    return true;
}

static void startSong(PlaylistSong &song) {
    if (songIsFlac(song.filename)) {
        startDecodedSong(song.filename);
    } else {
        song.music = Mix_LoadMUS(song.filename);
        if (song.music == NULL) {
            return;
        }
        sound.loadedMusicCount++;
        sound.activeMusic = song.music;
        sound.activeLength = musicLength(song.music, song.filename);
        Mix_PlayMusic(song.music, 0);
    }
    // A stream left paused by the previous song would keep the new one silent.
    Mix_Resume(-1);
    Mix_ResumeMusic();
}

static void moveMusicTo(double position);
static double validPosition(double seconds);

static int playlistIndex(int index) {
    // A negative index counts from the end instead of reading before the table.
    int wrapped = index % sound.size;
    return wrapped < 0 ? wrapped + sound.size : wrapped;
}

void soundPlaySong(int index) {
    if (sound.refuseSong != NULL) {
        sound.refuseSong(index);
        return;
    }
    if (sound.size <= 0) {
        LOG(LEVEL_WARNING, "Playlist is empty! Cannot play song %d.", index);
        return;
    }
    index = playlistIndex(index);
    PlaylistSong &song = sound.playlist[index];
    LOG(LEVEL_PLAIN, "Playing: %02d: filename:'%s', title:'%s', length:'%d'", index, song.filename, song.title,
        song.length);

    if (sound.playing) {
        sound.paused = 0;
        soundPause();
        sound.songPlayTime = 0.0f;
        if (sound.mixerOpen) {
            Mix_RewindMusic();
            Mix_SetMusicPosition(0);
        }
        closeMixer();
    }
    soundInit();

    sound.playing = 1;
    sound.paused = 0;
    sound.currentSong = index;
    sound.songPlayTime = 0.0f;

    // The previous song may still be paused on the stream; its handle goes before the new one comes.
    freeActiveMusic();
    if (song.music != NULL) {
        Mix_FreeMusic(song.music);
        song.music = NULL;
        sound.loadedMusicCount--;
    }
    timerUpdate();
    const float start = timerGetTime();
    // A song is checked before the mixer meets it; a refused one plays nothing, like a missing one.
    if (sound.mixerOpen && songMayLoad(song.filename) && songCheckVerdict(song.filename, true) == SONG_SAFE) {
        startSong(song);
    }
    sound.followsPlaylist = 1;
    sound.songStartTime = start;
    // The rest of a check or a FLAC decode took clock time: the music joins the clock where it is.
    timerUpdate();
    if (timerGetTime() - start > SONG_LATE_START) {
        moveMusicTo(validPosition(timerGetTime() - start));
    }
    // After the start is taken: the music plays on while a new song is decoded, in step with the clock.
    analysisLoadSong(song.filename);
}

void soundPause() {
    if (sound.playing) {
        sound.playing = 0;
        sound.paused = 1;
        if (sound.mixerOpen) {
            Mix_Pause(-1);
            Mix_PauseMusic();
        }
    } else if (sound.paused) {
        sound.paused = 0;
        sound.playing = 1;
        if (sound.mixerOpen) {
            Mix_Resume(-1);
            Mix_ResumeMusic();
        }
    } else {
        LOG(LEVEL_PLAIN, "Nothing playing. Sound is not paused.");
    }
}

// The decoded song's channel plays it from the position on: a view into its samples, so a seek
// is a pointer, never a decoder searching the file.
static void moveDecodedSongTo(double position) {
    const int frameBytes = sound.channels * ((sound.format & 0xff) / 8);
    const double frames = std::floor(position * sound.rate);
    const double offset = frames * frameBytes;
    if (offset >= static_cast<double>(sound.activeChunk->alen)) {
        Mix_HaltChannel(SONG_CHANNEL);
        return;
    }
    // Held so that the channel never mixes from a view half changed, nor a buffer before a pause.
    SDL_LockAudio();
    sound.activeView.abuf = sound.activeChunk->abuf + static_cast<Uint32>(offset);
    sound.activeView.alen = sound.activeChunk->alen - static_cast<Uint32>(offset);
    Mix_PlayChannel(SONG_CHANNEL, &sound.activeView, 0);
    if (sound.paused) {
        Mix_Pause(SONG_CHANNEL);
    }
    SDL_UnlockAudio();
}

void soundStop() {
    sound.paused = 0;
    soundPause();
    sound.songPlayTime = 0.0f;
    if (sound.mixerOpen && sound.activeMusic != NULL) {
        Mix_RewindMusic();
        Mix_SetMusicPosition(0);
    }
    if (sound.mixerOpen && sound.activeChunk != NULL) {
        moveDecodedSongTo(0.0);
    }
}

void soundNextTrack() {
    if (sound.size <= 0) {
        LOG(LEVEL_WARNING, "Playlist is empty! No next track.");
        return;
    }
    sound.currentSong = playlistIndex(sound.currentSong + 1);
    if (sound.playing) {
        soundPlaySong(sound.currentSong);
    }
}

void soundPreviousTrack() {
    if (sound.size <= 0) {
        LOG(LEVEL_WARNING, "Playlist is empty! No previous track.");
        return;
    }
    if (sound.currentSong <= 0 || sound.currentSong > sound.size) {
        sound.currentSong = sound.size - 1;
    } else {
        sound.currentSong = sound.currentSong - 1;
    }
    if (sound.playing) {
        soundPlaySong(sound.currentSong);
    }
}

// Moves the active music to a position in seconds. Past the end of a song of known length the
// music is halted, so it stays silent instead of starting over; a song that has finished or was
// halted starts again when the position lies within it.
static void moveMusicTo(double position) {
    if (!sound.mixerOpen) {
        return;
    }
    if (sound.activeChunk != NULL) {
        moveDecodedSongTo(position);
        return;
    }
    if (sound.activeMusic == NULL) {
        return;
    }
    if (sound.activeLength >= 0.0 && position >= sound.activeLength) {
        Mix_HaltMusic();
        return;
    }
    // Held so that no buffer is mixed from the song's start between the calls.
    SDL_LockAudio();
    if (!Mix_PlayingMusic()) {
        Mix_PlayMusic(sound.activeMusic, 0);
        if (sound.paused) {
            Mix_PauseMusic();
        }
    }
    // Some decoders skip forward from where they are, so the position is taken from the start.
    Mix_RewindMusic();
    Mix_SetMusicPosition(position);
    SDL_UnlockAudio();
}

// NaN and negative positions count as 0; decoders get at most the int range, which they can convert.
static double validPosition(double seconds) {
    const double longest = static_cast<double>(INT_MAX);
    if (!(seconds > 0.0)) {
        return 0.0;
    }
    return seconds < longest ? seconds : longest;
}

void soundSetPosition(float seconds) { moveMusicTo(validPosition(seconds)); }

void soundSyncToTime(float demoTime) {
    double position = static_cast<double>(demoTime) - sound.songStartTime;
    // Back before the song started: it starts over at that time.
    if (position < 0.0) {
        sound.songStartTime = demoTime;
        position = 0.0;
    }
    moveMusicTo(validPosition(position));
}

void soundMute(int flag) { sound.muted = flag; }

int soundIsMute() { return sound.muted; }

int soundIsPlaying() { return sound.playing; }

int soundGetCurrentSong() { return sound.currentSong; }

int soundGetPlaylistSize() { return sound.size; }

static const PlaylistSong *songAt(int index) {
    if (index < 0 || index >= sound.size) {
        return NULL;
    }
    return &sound.playlist[index];
}

int soundGetSongLength(int index) {
    const PlaylistSong *song = songAt(index);
    return song ? song->length : 0;
}

const char *soundGetSongFilename(int index) {
    const PlaylistSong *song = songAt(index);
    return song ? song->filename : "";
}

const char *soundGetSongName(int index) {
    const PlaylistSong *song = songAt(index);
    return song ? song->title : "";
}

int soundGetTrackNumber(int index) {
    // Wraps like the C int it is, instead of overflowing.
    return static_cast<int>(static_cast<unsigned int>(index) + 1u);
}

float soundGetSongCurrentPlayTime() { return sound.songPlayTime; }

float soundGetSongStartTime() { return sound.songStartTime; }

void soundLoadSong(int number) {}

void soundUpdate() {
    const PlaylistSong *song = songAt(sound.currentSong);
    if (!sound.playing || !sound.followsPlaylist || song == NULL || song->length <= 0) {
        return;
    }
    sound.songPlayTime = timerGetTime() - sound.songStartTime;
    if (sound.songPlayTime > static_cast<float>(song->length) + SONG_END_MARGIN) {
        sound.currentSong = playlistIndex(sound.currentSong + 1);
        soundPlaySong(sound.currentSong);
    }
}

void soundGetMixerFormat(int *rate, Uint16 *format, int *channels) {
    if (rate != NULL) {
        *rate = sound.rate;
    }
    if (format != NULL) {
        *format = sound.format;
    }
    if (channels != NULL) {
        *channels = sound.channels;
    }
}

int soundIsPaused() { return sound.paused; }

int soundIsOpened() { return sound.opened; }

int soundIsMixerOpen() { return sound.mixerOpen; }

double soundGetActiveSongLength() { return sound.activeLength; }

int soundGetLoadedMusicCount() { return sound.loadedMusicCount; }

void soundFollowClock(TimerEvent event, float demoTime) {
    // A demo without music has nothing to pause or move.
    if (!sound.playing && !sound.paused) {
        return;
    }
    switch (event) {
    case TIMER_PAUSED:
        soundPause();
        break;
    case TIMER_RESUMED:
        // The mixer ran up to a buffer ahead of the clock before it paused; it resumes at the clock.
        soundSyncToTime(demoTime);
        soundPause();
        break;
    case TIMER_SEEKED:
        soundSyncToTime(demoTime);
        break;
    case TIMER_FRAME_RATE:
    case TIMER_LENGTH_SET:
        break;
    }
}

void setPlaylistMusic(const char *name) {
    snprintf(sound.playlistMusic, sizeof(sound.playlistMusic), "%s", name ? name : "");
}

const char *getPlaylistMusic() { return sound.playlistMusic; }

void soundSetRefusal(void (*refuseSong)(int index)) { sound.refuseSong = refuseSong; }

void soundReset() {
    closeMixer();
    songCheckReset();
    analysisFreeSong();
    removeAllSongs();
    sound = SOUND_INITIAL_STATE;
}
