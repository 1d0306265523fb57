#include "system/audio/songCheck.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "system/audio/songDecode.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"

extern char **environ;

// The child reports on this descriptor; its standard output and error go nowhere.
static const int SONG_CHECK_REPORT_FD = 3;
// Positions the check seeks to, in seconds, as the clock's seeks and the editor's ruler would.
static const double SONG_CHECK_SEEKS[] = {0.0, 1.0, 2.5, 10.0, 60.0, 0.5};
// Mixed buffers to hear after each seek.
static const int SONG_CHECK_BUFFERS_AFTER_SEEK = 3;

#if defined(__SANITIZE_ADDRESS__)
#define SONG_CHECK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SONG_CHECK_SANITIZED 1
#endif
#endif

struct SongCheck {
    std::string path;
    // The file as it was checked: a song saved anew is checked anew.
    long long size;
    long long modified;
    pid_t pid;
    int fd;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut;
    SongVerdict verdict;
    std::string report;  // what the child wrote, then the reason for a refusal
    bool logged;
};

struct SongCheckState {
    std::string program;
    std::mutex lock;
    std::vector<std::unique_ptr<SongCheck>> checks;
};

static SongCheckState songCheck;

void songCheckSetProgram(const char *path) { songCheck.program = path != NULL ? path : ""; }

static void fileStamp(const char *path, long long *size, long long *modified) {
    struct stat info;
    if (stat(path, &info) != 0) {
        *size = -1;
        *modified = -1;
        return;
    }
    *size = static_cast<long long>(info.st_size);
    *modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000ll + info.st_mtim.tv_nsec;
}

// The check of the file at path as it is now; NULL when there is none. With the lock held.
static SongCheck *findCheck(const char *path) {
    long long size, modified;
    fileStamp(path, &size, &modified);
    for (std::unique_ptr<SongCheck> &check : songCheck.checks) {
        if (check->path == path && check->size == size && check->modified == modified) {
            return check.get();
        }
    }
    return NULL;
}

static void refuse(SongCheck &check, const std::string &reason) {
    check.verdict = SONG_REFUSED;
    check.report = reason;
}

// Starts the child; a check that cannot start refuses the song. With the lock held.
static SongCheck *startCheck(const char *path) {
    std::unique_ptr<SongCheck> check(new SongCheck{path, 0, 0, -1, -1, {}, false, SONG_CHECKING, "", false});
    fileStamp(path, &check->size, &check->modified);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        refuse(*check, std::string("its check could not start (") + strerror(errno) + ")");
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], SONG_CHECK_REPORT_FD);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // The window's and the log's descriptors are none of the child's business.
        posix_spawn_file_actions_addclosefrom_np(&actions, SONG_CHECK_REPORT_FD + 1);
        std::string program = songCheck.program;
        char *arguments[] = {&program[0], const_cast<char *>(SONG_CHECK_SWITCH), const_cast<char *>(path), NULL};
        int failed = posix_spawn(&check->pid, program.c_str(), &actions, NULL, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        check->fd = fds[0];
        if (failed != 0) {
            check->pid = -1;
            refuse(*check, std::string("its check could not start (") + strerror(failed) + ")");
        }
        check->deadline = std::chrono::steady_clock::now() + std::chrono::seconds(SONG_CHECK_SECONDS);
    }
    songCheck.checks.push_back(std::move(check));
    return songCheck.checks.back().get();
}

static std::string exitReason(const SongCheck &check, int status) {
    char text[160];
    if (check.timedOut || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
        snprintf(text, sizeof(text), "it took longer than %d s to decode", SONG_CHECK_SECONDS);
    } else if (WIFSIGNALED(status)) {
        snprintf(text, sizeof(text), "it crashed the decoder (%s)", strsignal(WTERMSIG(status)));
    } else if (WEXITSTATUS(status) != 0) {
        snprintf(text, sizeof(text), "its check ended with status %d", WEXITSTATUS(status));
    } else {
        return check.report;
    }
    return text;
}

// Takes what the child wrote and, once it has ended or its time is up, the verdict. With the lock held.
static void advance(SongCheck &check) {
    if (check.verdict != SONG_CHECKING) {
        return;
    }
    char buffer[512];
    ssize_t count;
    while ((count = read(check.fd, buffer, sizeof(buffer))) > 0) {
        check.report.append(buffer, static_cast<size_t>(count));
    }
    int status = 0;
    pid_t ended = waitpid(check.pid, &status, WNOHANG);
    if (ended == 0 && std::chrono::steady_clock::now() >= check.deadline) {
        kill(check.pid, SIGKILL);
        check.timedOut = true;
        ended = waitpid(check.pid, &status, 0);
    }
    if (ended == 0) {
        return;
    }
    check.pid = -1;
    std::string reason = ended < 0 ? "its check was lost" : exitReason(check, status);
    check.verdict = reason.empty() ? SONG_SAFE : SONG_REFUSED;
    check.report = reason;
}

// Polls the check until it ends; the child's end closes the pipe, which wakes the wait.
static SongVerdict waitFor(const char *path) {
    while (true) {
        int fd;
        int remaining;
        {
            std::lock_guard<std::mutex> held(songCheck.lock);
            SongCheck *check = findCheck(path);
            if (check == NULL) {
                return SONG_REFUSED;
            }
            advance(*check);
            if (check->verdict != SONG_CHECKING) {
                return check->verdict;
            }
            fd = check->fd;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(check->deadline -
                                                                                std::chrono::steady_clock::now());
            remaining = static_cast<int>(left.count()) + 1;
        }
        struct pollfd wake = {fd, POLLIN, 0};
        poll(&wake, 1, remaining < 100 ? remaining : 100);
    }
}

void songCheckStart(const char *path) {
    std::lock_guard<std::mutex> held(songCheck.lock);
    if (!songCheck.program.empty() && findCheck(path) == NULL) {
        startCheck(path);
    }
}

SongVerdict songCheckVerdict(const char *path, bool wait) {
    if (songCheck.program.empty()) {
        return SONG_SAFE;
    }
    songCheckStart(path);
    SongVerdict verdict = wait ? waitFor(path) : SONG_CHECKING;
    std::lock_guard<std::mutex> held(songCheck.lock);
    SongCheck *check = findCheck(path);
    if (check == NULL) {
        return SONG_REFUSED;
    }
    advance(*check);
    verdict = check->verdict;
    if (verdict == SONG_REFUSED && !check->logged) {
        LOG(LEVEL_ERROR, "Song '%s' is refused: %s. The demo plays on without it.", path, check->report.c_str());
        check->logged = true;
    }
    return verdict;
}

SongVerdict songCheckAwait(const char *path) {
    if (songCheck.program.empty()) {
        return SONG_SAFE;
    }
    return waitFor(path);
}

void songCheckReset() {
    std::lock_guard<std::mutex> held(songCheck.lock);
    for (std::unique_ptr<SongCheck> &check : songCheck.checks) {
        if (check->pid > 0) {
            kill(check->pid, SIGKILL);
            waitpid(check->pid, NULL, 0);
        }
        if (check->fd >= 0) {
            close(check->fd);
        }
    }
    songCheck.checks.clear();
}

static void countMixed(void *mixed, Uint8 *, int) { ++*static_cast<std::atomic<int> *>(mixed); }

// Waits until the mixer has mixed the buffers or the music has ended. The child's own limits
// bound a decoder that never returns.
static void hearBuffers(std::atomic<int> &mixed, int buffers) {
    int until = mixed + buffers;
    while (Mix_PlayingMusic() && mixed < until) {
        SDL_Delay(1);
    }
}

// Plays the song through the mixer on SDL's disk driver, which mixes as fast as it can into
// /dev/null: to its end (or 20 minutes of a module that loops), then after every seek.
static std::string decodeThroughMixer(const char *path) {
    const char *names[] = {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"};
    const char *values[] = {"disk", "/dev/null", "0"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; i++) {
        const char *old = getenv(names[i]);
        had[i] = old != NULL;
        saved[i] = old != NULL ? old : "";
        setenv(names[i], values[i], 1);
    }
    const int chunkFrames = 4096;
    int opened = Mix_OpenAudio(44100, AUDIO_S16LSB, 2, chunkFrames);
    for (int i = 0; i < 3; i++) {
        if (had[i]) {
            setenv(names[i], saved[i].c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
    if (opened < 0) {
        return std::string("its check could not open the mixer (") + Mix_GetError() + ")";
    }
    std::atomic<int> mixed{0};
    Mix_SetPostMix(countMixed, &mixed);
    Mix_Music *music = Mix_LoadMUS(path);
    // A song the mixer cannot load plays nothing, here as in the program.
    if (music != NULL) {
        const int songBuffers = SONG_DECODE_MAX_SECONDS * 44100 / chunkFrames;
        Mix_PlayMusic(music, 0);
        hearBuffers(mixed, songBuffers);
        for (double position : SONG_CHECK_SEEKS) {
            SDL_LockAudio();
            if (!Mix_PlayingMusic()) {
                Mix_PlayMusic(music, 0);
            }
            Mix_RewindMusic();
            Mix_SetMusicPosition(position);
            SDL_UnlockAudio();
            hearBuffers(mixed, SONG_CHECK_BUFFERS_AFTER_SEEK);
        }
        Mix_HaltMusic();
        Mix_FreeMusic(music);
    }
    Mix_SetPostMix(NULL, NULL);
    Mix_CloseAudio();
    return "";
}

std::string songCheckDecode(const char *path) {
    FILE *file = openRegularFile(path);
    if (file == NULL) {
        return "it is not a readable regular file";
    }
    std::string problem = songWavProblem(file);
    fclose(file);
    if (!problem.empty()) {
        return problem;
    }
    SongPcm pcm;
    problem = songDecodePcm(path, &pcm);
    if (songIsFlac(path)) {
        return problem.empty() ? "" : "it cannot be decoded: " + problem;
    }
    // libsndfile reads only some formats; those it does not read the mixer may still play.
    return decodeThroughMixer(path);
}

static void limit(int resource, rlim_t value) {
    struct rlimit bound = {value, value};
    setrlimit(resource, &bound);
}

int songCheckRunChild(const char *path) {
    // The check ends with the program that asked for it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    limit(RLIMIT_CPU, SONG_CHECK_SECONDS);
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, 0);
#ifndef SONG_CHECK_SANITIZED
    // A 20-minute song decoded twice over, with room to spare; the sanitizers reserve terabytes
    // of shadow memory up front, so they go without.
    limit(RLIMIT_AS, 3ull << 30);
#endif
    std::string reason = songCheckDecode(path);
    if (!reason.empty() && write(SONG_CHECK_REPORT_FD, reason.data(), reason.size()) < 0) {
        return 1;
    }
    return 0;
}
