#ifndef VELMORA_FAKE_EDITOR_H
#define VELMORA_FAKE_EDITOR_H

// A small sync editor for tests, on the loopback address only: listens, accepts the demo, and
// speaks the editor's side of the protocol. Every wait is bounded; the destructor closes every
// socket. Needs no engine code, so the end-to-end tests use it as well.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

inline double fakeEditorNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

inline std::string bigEndian32(uint32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++) {
        bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    }
    return bytes;
}

inline std::string setKeyMessage(uint32_t track, uint32_t row, float value, unsigned char interpolation) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return std::string(1, '\0') + bigEndian32(track) + bigEndian32(row) + bigEndian32(bits) +
        std::string(1, static_cast<char>(interpolation));
}
inline std::string deleteKeyMessage(uint32_t track, uint32_t row) {
    return std::string(1, '\1') + bigEndian32(track) + bigEndian32(row);
}
inline std::string setRowMessage(uint32_t row) { return std::string(1, '\3') + bigEndian32(row); }
inline std::string pauseMessage(bool pause) { return std::string(1, '\4') + std::string(1, pause ? '\1' : '\0'); }
inline std::string saveTracksMessage() { return std::string(1, '\5'); }

class FakeEditor {
  public:
    // Listens on 127.0.0.1 at a port the system picks.
    FakeEditor() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ >= 0 && bind(listener_, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
            listen(listener_, 4) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~FakeEditor() {
        closeDemo();
        if (listener_ >= 0) {
            close(listener_);
        }
    }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Stops listening; a port that was listened on and is now closed refuses connections.
    void stopListening() {
        if (listener_ >= 0) {
            close(listener_);
            listener_ = -1;
        }
    }

    // Waits for the demo to connect, calling pump (the demo's frame, for in-process tests) meanwhile.
    bool accept(double timeoutSeconds, const std::function<void()> &pump = nullptr) {
        double end = fakeEditorNow() + timeoutSeconds;
        while (fakeEditorNow() < end) {
            if (pump) {
                pump();
            }
            pollfd ready = {listener_, POLLIN, 0};
            if (poll(&ready, 1, pump ? 1 : 20) > 0) {
                demo_ = ::accept(listener_, NULL, NULL);
                return demo_ >= 0;
            }
        }
        return false;
    }
    void closeDemo() {
        if (demo_ >= 0) {
            close(demo_);
            demo_ = -1;
        }
    }
    bool send(const std::string &bytes) {
        return demo_ >= 0 &&
            ::send(demo_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Reads what the demo sent, for at most the time, until enough bytes have arrived; false at the
    // demo's end of the connection.
    bool receive(size_t atLeast, double timeoutSeconds, const std::function<void()> &pump = nullptr) {
        double end = fakeEditorNow() + timeoutSeconds;
        while (received_.size() < atLeast && fakeEditorNow() < end) {
            if (pump) {
                pump();
            }
            if (!receiveAvailable(pump ? 1 : 20)) {
                return false;
            }
        }
        return received_.size() >= atLeast;
    }
    // One read of what has arrived, waiting at most the milliseconds; false at the end of the connection.
    bool receiveAvailable(int waitMilliseconds) {
        pollfd ready = {demo_, POLLIN, 0};
        if (demo_ < 0 || poll(&ready, 1, waitMilliseconds) <= 0) {
            return demo_ >= 0;
        }
        char buffer[4096];
        ssize_t count = recv(demo_, buffer, sizeof(buffer), 0);
        if (count <= 0) {
            return false;
        }
        received_.append(buffer, static_cast<size_t>(count));
        return true;
    }
    // The greeting, taken off what was received; empty when it has not come in full.
    std::string takeGreeting(double timeoutSeconds, const std::function<void()> &pump = nullptr) {
        const size_t length = strlen("hello, synctracker!");
        if (!receive(length, timeoutSeconds, pump)) {
            return "";
        }
        std::string greeting = received_.substr(0, length);
        received_.erase(0, length);
        return greeting;
    }
    // Takes the demo's whole messages off what was received: track names asked for, rows reported.
    // False when a byte is no message of the demo's.
    bool parseMessages() {
        size_t at = 0;
        while (at < received_.size()) {
            unsigned char command = static_cast<unsigned char>(received_[at]);
            if (command == 2 && received_.size() - at >= 5) {
                uint32_t length = readBigEndian32(at + 1);
                if (received_.size() - at - 5 < length) {
                    break;
                }
                trackNames.push_back(received_.substr(at + 5, length));
                at += 5 + length;
            } else if (command == 3 && received_.size() - at >= 5) {
                rows.push_back(readBigEndian32(at + 1));
                at += 5;
            } else if (command == 2 || command == 3) {
                break;
            } else {
                return false;
            }
        }
        received_.erase(0, at);
        return true;
    }
    // Receives and parses until the demo has asked for that many tracks.
    bool waitForTracks(size_t count, double timeoutSeconds, const std::function<void()> &pump = nullptr) {
        double end = fakeEditorNow() + timeoutSeconds;
        while (trackNames.size() < count && fakeEditorNow() < end) {
            if (pump) {
                pump();
            }
            if (!receiveAvailable(pump ? 1 : 20) || !parseMessages()) {
                return false;
            }
        }
        return trackNames.size() >= count;
    }

    std::vector<std::string> trackNames;
    std::vector<uint32_t> rows;

  private:
    uint32_t readBigEndian32(size_t at) const {
        uint32_t value = 0;
        for (int i = 0; i < 4; i++) {
            value = (value << 8) | static_cast<unsigned char>(received_[at + i]);
        }
        return value;
    }
    int listener_ = -1;
    int demo_ = -1;
    int port_ = 0;
    std::string received_;
};

#endif
