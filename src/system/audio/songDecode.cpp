#include "system/audio/songDecode.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cstring>

#include "system/io/io.h"

// The rates the mixer's converter reaches in a few steps, as for WAV files.
static const int SONG_DECODE_MIN_RATE = 4000;
static const int SONG_DECODE_MAX_RATE = 192000;
// More channels than this are no song the mixer mixes down well; the cap bounds the memory too.
static const int SONG_DECODE_MAX_CHANNELS = 8;
static const sf_count_t SONG_DECODE_READ_FRAMES = 8192;

// Little-endian fields of a WAV header.
static unsigned int readLe(const unsigned char *bytes, int count) {
    unsigned int value = 0;
    for (int i = count - 1; i >= 0; i--) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// SDL_mixer trusts a WAV file's chunk sizes: a size past the end of the file makes it free a
// buffer twice or loop for ever. So the chunks are walked as it walks them (no pad bytes; 'LIST'
// and 'fact' before 'fmt ', then chunks up to 'data') and everything it reads must lie within
// the file, in a format it plays: PCM of 8 or 16 bits, mono or stereo, at a rate its converter
// reaches in a few steps.
std::string songWavProblem(FILE *file) {
    unsigned char header[12];
    if (fseek(file, 0, SEEK_SET) != 0 || fread(header, 1, sizeof(header), file) != sizeof(header) ||
        memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0) {
        return "";
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        return "its size cannot be read";
    }
    const unsigned long long size = static_cast<unsigned long long>(info.st_size);
    unsigned long long at = sizeof(header);
    bool formatSeen = false;
    char text[160];
    while (true) {
        unsigned char chunk[24];
        if (at + 8 > size || fseek(file, static_cast<long>(at), SEEK_SET) != 0 || fread(chunk, 1, 8, file) != 8) {
            return formatSeen ? "it has no 'data' chunk" : "it has no 'fmt ' chunk";
        }
        std::string id(reinterpret_cast<const char *>(chunk), 4);
        unsigned long long length = readLe(chunk + 4, 4);
        if (at + 8 + length > size) {
            snprintf(text, sizeof(text), "its '%s' chunk claims %llu bytes but %llu follow", id.c_str(), length,
                     size - at - 8);
            return text;
        }
        if (id == "data" && formatSeen) {
            return "";
        }
        if (!formatSeen && id != "LIST" && id != "fact") {
            if (id != "fmt ") {
                return "its first chunk is '" + id + "', not 'fmt '";
            }
            if (length < 16 || fread(chunk + 8, 1, 16, file) != 16) {
                return "its 'fmt ' chunk is shorter than 16 bytes";
            }
            unsigned int encoding = readLe(chunk + 8, 2), channels = readLe(chunk + 10, 2);
            unsigned int rate = readLe(chunk + 12, 4), bits = readLe(chunk + 22, 2);
            if (encoding != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate < 4000 ||
                rate > 192000) {
                snprintf(text, sizeof(text),
                         "its format %u with %u bits, %u channels at %u Hz is not 8 or 16-bit PCM, mono or stereo, "
                         "4000 to 192000 Hz",
                         encoding, bits, channels, rate);
                return text;
            }
            formatSeen = true;
        }
        at += 8 + length;
    }
}

bool songIsFlac(const char *path) {
    FILE *file = openRegularFile(path);
    if (file == NULL) {
        return false;
    }
    char magic[4];
    bool flac = fread(magic, 1, sizeof(magic), file) == sizeof(magic) && memcmp(magic, "fLaC", 4) == 0;
    fclose(file);
    return flac;
}

std::string songDecodePcm(const char *path, SongPcm *pcm) {
    FILE *stream = openRegularFile(path);
    if (stream == NULL) {
        return "it is not a readable regular file";
    }
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    SNDFILE *file = sf_open_fd(fileno(stream), SFM_READ, &info, SF_FALSE);
    if (file == NULL) {
        std::string problem = std::string("libsndfile cannot read it (") + sf_strerror(NULL) + ")";
        fclose(stream);
        return problem;
    }
    std::string problem;
    if (info.channels < 1 || info.channels > SONG_DECODE_MAX_CHANNELS || info.samplerate < SONG_DECODE_MIN_RATE ||
        info.samplerate > SONG_DECODE_MAX_RATE) {
        problem = "it has " + std::to_string(info.channels) + " channels at " + std::to_string(info.samplerate) +
            " Hz, not 1 to " + std::to_string(SONG_DECODE_MAX_CHANNELS) + " channels at " +
            std::to_string(SONG_DECODE_MIN_RATE) + " to " + std::to_string(SONG_DECODE_MAX_RATE) + " Hz";
    } else {
        // The header's frame count is never trusted: the samples grow as the decoder yields them.
        // The mixer converts mono and stereo only: more channels are mixed down, even ones left.
        const int kept = info.channels < 2 ? info.channels : 2;
        const size_t ceiling = static_cast<size_t>(SONG_DECODE_MAX_SECONDS) * info.samplerate * kept;
        std::vector<int> block(static_cast<size_t>(SONG_DECODE_READ_FRAMES) * info.channels);
        pcm->samples.clear();
        sf_count_t read;
        while (pcm->samples.size() < ceiling &&
               (read = sf_readf_int(file, block.data(), SONG_DECODE_READ_FRAMES)) > 0) {
            for (sf_count_t i = 0; i < read && pcm->samples.size() < ceiling; i++) {
                const int *frame = &block[static_cast<size_t>(i) * info.channels];
                for (int out = 0; out < kept; out++) {
                    long long sum = 0;
                    int count = 0;
                    for (int c = out; c < info.channels; c += kept) {
                        sum += frame[c];
                        count++;
                    }
                    pcm->samples.push_back(static_cast<short>((sum / count) >> 16));
                }
            }
        }
        pcm->rate = info.samplerate;
        pcm->channels = kept;
    }
    sf_close(file);
    fclose(stream);
    return problem;
}

static void putLe(std::vector<unsigned char> &bytes, unsigned int value, int count) {
    for (int i = 0; i < count; i++) {
        bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xff));
    }
}

std::vector<unsigned char> songPcmToWav(const SongPcm &pcm) {
    const unsigned int dataBytes = static_cast<unsigned int>(pcm.samples.size() * sizeof(short));
    const unsigned int frameBytes = static_cast<unsigned int>(pcm.channels * sizeof(short));
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    putLe(bytes, 36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLe(bytes, 16, 4);
    putLe(bytes, 1, 2);
    putLe(bytes, static_cast<unsigned int>(pcm.channels), 2);
    putLe(bytes, static_cast<unsigned int>(pcm.rate), 4);
    putLe(bytes, static_cast<unsigned int>(pcm.rate) * frameBytes, 4);
    putLe(bytes, frameBytes, 2);
    putLe(bytes, 16, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    putLe(bytes, dataBytes, 4);
    const unsigned char *samples = reinterpret_cast<const unsigned char *>(pcm.samples.data());
    bytes.insert(bytes.end(), samples, samples + dataBytes);
    return bytes;
}
