#ifndef VELMORA_DISK_AUDIO_TONE_H
#define VELMORA_DISK_AUDIO_TONE_H

// A test song whose pitch tells the music position (a new pitch every second), and the reading of
// what SDL's disk audio driver wrote (44100 Hz, signed 16-bit little-endian stereo). Needs no engine
// code, so the end-to-end tests use it as well.

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

const int DISK_AUDIO_RATE = 44100;
const int DISK_AUDIO_FRAME_BYTES = 4;
// The mixer's buffer: the music may lead or trail the clock by this much.
const double DISK_AUDIO_BUFFER_SECONDS = 4096.0 / DISK_AUDIO_RATE;
// How far music in step with the clock may be from it, as measured: one buffer, and a little for the
// disk driver's pacing, which is not exactly real time.
const double MUSIC_IN_STEP_SECONDS = DISK_AUDIO_BUFFER_SECONDS + 0.03;

// Pitch of second k of a tone song; the steps are wide enough to tell apart in 10 ms.
inline double tonePitch(int second) { return 300.0 + 150.0 * second; }

// Writes an Ogg Vorbis song of the given seconds, second k at tonePitch(firstSecond + k), with sox;
// makes the folder when missing.
inline bool makeToneSong(const std::string &path, int seconds, int firstSecond = 0) {
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && system(("mkdir -p '" + path.substr(0, slash) + "'").c_str()) != 0) {
        return false;
    }
    std::string raw = path + ".raw";
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(seconds) * DISK_AUDIO_RATE * 2);
    const double twoPi = 6.283185307179586;
    for (int second = 0; second < seconds; second++) {
        double pitch = tonePitch(firstSecond + second);
        for (int i = 0; i < DISK_AUDIO_RATE; i++) {
            int16_t value = static_cast<int16_t>(16000.0 * std::sin(twoPi * pitch * i / DISK_AUDIO_RATE));
            samples.push_back(value);
            samples.push_back(value);
        }
    }
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
    out.close();
    std::string command = "sox -t raw -r 44100 -e signed -b 16 -c 2 " + raw + " " + path + " 2>/dev/null";
    bool made = system(command.c_str()) == 0;
    remove(raw.c_str());
    return made;
}

inline long long diskAudioSize(const std::string &rawPath) {
    struct stat info;
    return stat(rawPath.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

// The left channel of a disk audio output file.
inline std::vector<int16_t> readLeftChannel(const std::string &rawPath) {
    std::ifstream in(rawPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left(bytes.size() / DISK_AUDIO_FRAME_BYTES);
    for (size_t i = 0; i < left.size(); i++) {
        left[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i * 4]) | (static_cast<uint8_t>(bytes[i * 4 + 1]) << 8));
    }
    return left;
}

const int SILENCE_LEVEL = 200;

inline bool isLoud(int16_t sample) { return sample > SILENCE_LEVEL || sample < -SILENCE_LEVEL; }

// Pitch in Hz of frames [begin, end) from the zero crossings (with a little hysteresis so that
// noise around zero is not counted); 0 when there are too few.
inline double pitchOf(const std::vector<int16_t> &left, size_t begin, size_t end) {
    int sign = 0;
    long first = -1;
    long last = -1;
    int crossings = 0;
    for (size_t i = begin; i < end && i < left.size(); i++) {
        int now = left[i] > 300 ? 1 : (left[i] < -300 ? -1 : sign);
        if (sign != 0 && now != sign) {
            if (first < 0) {
                first = static_cast<long>(i);
            }
            last = static_cast<long>(i);
            crossings++;
        }
        sign = now;
    }
    if (crossings < 3 || last <= first) {
        return 0.0;
    }
    return (crossings - 1) / 2.0 / (static_cast<double>(last - first) / DISK_AUDIO_RATE);
}

inline double rmsOf(const std::vector<int16_t> &left, size_t begin, size_t end) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = begin; i < end && i < left.size(); i++, count++) {
        sum += static_cast<double>(left[i]) * left[i];
    }
    return count > 0 ? std::sqrt(sum / count) / 32768.0 : 0.0;
}

// The tone second whose pitch is nearest, -1 when none is within a third of a step.
inline int toneSecondOf(double pitch) {
    if (pitch <= 0.0) {
        return -1;
    }
    int second = static_cast<int>(std::lround((pitch - tonePitch(0)) / (tonePitch(1) - tonePitch(0))));
    if (second < 0 || std::fabs(pitch - tonePitch(second)) > (tonePitch(1) - tonePitch(0)) / 3.0) {
        return -1;
    }
    return second;
}

// Frames where sound stops and stays below the silence level for at least minSeconds (or to the end).
inline std::vector<size_t> silenceStarts(const std::vector<int16_t> &left, double minSeconds) {
    std::vector<size_t> starts;
    size_t minFrames = static_cast<size_t>(minSeconds * DISK_AUDIO_RATE);
    long lastLoud = -1;
    for (size_t i = 0; i <= left.size(); i++) {
        bool loud = i < left.size() && isLoud(left[i]);
        bool atEnd = i == left.size();
        if ((loud || atEnd) && lastLoud >= 0 && i - static_cast<size_t>(lastLoud) > minFrames) {
            starts.push_back(static_cast<size_t>(lastLoud) + 1);
        }
        if (loud) {
            lastLoud = static_cast<long>(i);
        }
    }
    return starts;
}

// The music position in seconds of the tone at frame end (where the tone stops): the tone's second
// there plus the time since its last change of second. NaN when no change from one second to the next
// lies within the 1.1 s before it (a seek or a pause came too close), so nothing can be told.
inline double tonePositionAt(const std::vector<int16_t> &left, size_t end) {
    const size_t window = DISK_AUDIO_RATE / 100;
    auto secondOfWindow = [&](size_t index) {
        if (end < (index + 1) * window) {
            return -2;
        }
        size_t to = end - index * window;
        return toneSecondOf(pitchOf(left, to - window, to));
    };
    size_t index = 0;
    int second = secondOfWindow(index);
    if (second < 1) {
        second = secondOfWindow(++index);
    }
    if (second < 1) {
        return NAN;
    }
    while (index < 110 && secondOfWindow(index) == second) {
        index++;
    }
    size_t boundary = end - index * window;
    // A window across the change holds both pitches; the change lies in its middle.
    if (secondOfWindow(index) != second - 1) {
        index++;
        boundary -= window / 2;
    }
    if (index >= 110 || secondOfWindow(index) != second - 1 || secondOfWindow(index + 1) != second - 1) {
        return NAN;
    }
    return second + static_cast<double>(end - boundary) / DISK_AUDIO_RATE;
}

#endif
