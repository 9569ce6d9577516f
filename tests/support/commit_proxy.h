// A relay on a loopback port of its own in front of the test's PostgreSQL server, which can lose
// a connection at its next COMMIT: after the server answered it (the commit took, its answer
// never arrives) or before the COMMIT reaches the server (nothing was committed). What a server
// that stops, or a failover, does to a write at the worst moment, made exact.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class CommitProxy {
public:
    enum class Drop { Never, AfterCommit, BeforeCommit };

    CommitProxy() = default;
    CommitProxy(const CommitProxy&) = delete;
    CommitProxy& operator=(const CommitProxy&) = delete;
    ~CommitProxy() {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        for (const Pair& p : pairs_) closePair(p);
        if (listener_ >= 0) ::close(listener_);
    }

    /// Listens on a free loopback port and relays every connection to `targetPort`.
    bool start(int targetPort) {
        target_ = targetPort;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 16) != 0)
            return false;
        socklen_t len = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        running_ = true;
        thread_ = std::thread([this] { run(); });
        return true;
    }
    int port() const { return port_; }
    /// The next COMMIT any connection sends, past `skipped` others, loses that connection, as
    /// `how` says.
    void dropAtNextCommit(Drop how, int skipped = 0) {
        skip_ = skipped;
        drop_ = how;
    }
    /// Whether a connection was lost at a COMMIT since start.
    bool dropped() const { return dropped_; }

private:
    struct Pair {
        int client;
        int server;
        bool awaitingAnswer = false;  // the COMMIT went on; its answer is to be swallowed
    };

    static void closePair(const Pair& p) {
        ::shutdown(p.client, SHUT_RDWR);
        ::close(p.client);
        ::shutdown(p.server, SHUT_RDWR);
        ::close(p.server);
    }

    int connectTarget() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(target_));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static bool sendAll(int fd, const char* data, ssize_t n) {
        while (n > 0) {
            const ssize_t sent = ::send(fd, data, static_cast<size_t>(n), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            data += sent;
            n -= sent;
        }
        return true;
    }

    /// The simple-query message of a COMMIT: 'Q', its length, the text and its terminator.
    static bool holdsCommit(const char* data, ssize_t n) {
        static const char text[] = "COMMIT";
        const std::string bytes(data, static_cast<size_t>(n));
        return bytes.find(std::string(text, sizeof text)) != std::string::npos;
    }

    void run() {
        std::vector<char> buffer(1 << 16);
        while (running_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const Pair& p : pairs_) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            // A pair accepted below was not polled this turn: it has nothing to read yet.
            const size_t polled = pairs_.size();
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client >= 0) {
                    const int server = connectTarget();
                    if (server >= 0)
                        pairs_.push_back({client, server});
                    else
                        ::close(client);
                }
            }
            std::vector<Pair> kept;
            for (size_t i = 0; i < pairs_.size(); ++i) {
                Pair p = pairs_[i];
                bool alive = true;
                const short fromClient = i < polled ? fds[1 + 2 * i].revents : 0;
                const short fromServer = i < polled ? fds[2 + 2 * i].revents : 0;
                if (fromClient & (POLLIN | POLLHUP | POLLERR)) {
                    const ssize_t n = ::recv(p.client, buffer.data(), buffer.size(), 0);
                    const Drop how = drop_;
                    if (n <= 0) {
                        alive = false;
                    } else if (how != Drop::Never && holdsCommit(buffer.data(), n) &&
                               skip_-- <= 0) {
                        drop_ = Drop::Never;
                        if (how == Drop::BeforeCommit) {
                            dropped_ = true;
                            alive = false;
                        } else {
                            p.awaitingAnswer = true;
                            alive = sendAll(p.server, buffer.data(), n);
                        }
                    } else {
                        alive = sendAll(p.server, buffer.data(), n);
                    }
                }
                if (alive && (fromServer & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(p.server, buffer.data(), buffer.size(), 0);
                    if (n <= 0) {
                        alive = false;
                    } else if (p.awaitingAnswer) {
                        // The server committed and answered: the answer goes nowhere.
                        dropped_ = true;
                        alive = false;
                    } else {
                        alive = sendAll(p.client, buffer.data(), n);
                    }
                }
                if (alive)
                    kept.push_back(p);
                else
                    closePair(p);
            }
            pairs_.swap(kept);
        }
    }

    int listener_ = -1;
    int target_ = 0;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<Drop> drop_{Drop::Never};
    std::atomic<bool> dropped_{false};
    std::atomic<int> skip_{0};
    std::thread thread_;
    std::vector<Pair> pairs_;  // the relay thread's own
};

}  // namespace testsupport
