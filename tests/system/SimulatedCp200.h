#pragma once

// A CP200 control panel on 127.0.0.2, as the program meets one on the local network: it hears the program's
// address broadcast, answers it with its type, answers identify messages, records the display texts it is sent and
// sends key and encoder messages. Pulling it closes its sockets as a panel that was unplugged; plugging it opens
// them again. Only for a network namespace of the test's own: it binds the panels' port on every address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tintara_test {

class SimulatedCp200 {
public:
    static constexpr int kPort = 33106;
    static constexpr const char* kAddress = "127.0.0.2";

    /// A panel of `type` (1: CP200-B) with the ID that the program's settings give its slot.
    SimulatedCp200(std::uint16_t id, std::uint8_t type) : m_id(id), m_type(type) { Plug(); }
    ~SimulatedCp200() { Pull(); }
    SimulatedCp200(const SimulatedCp200&) = delete;
    SimulatedCp200& operator=(const SimulatedCp200&) = delete;

    /// False when a socket could not be bound: another panel, or no loopback interface.
    [[nodiscard]] bool IsPlugged() const { return m_panel >= 0; }

    void Plug() {
        if (m_panel >= 0) return;
        m_broadcasts = Bind(INADDR_ANY);
        m_panel = Bind(ntohl(inet_addr(kAddress)));
        if (m_broadcasts < 0 || m_panel < 0) {
            Close();
            return;
        }
        m_stop = false;
        m_thread = std::thread([this] { Serve(); });
    }
    void Pull() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        Close();
    }

    /// Sends bytes as one datagram to the program, once it has offered the panel an address.
    bool Send(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard lock(m_mutex);
        if (m_panel < 0 || m_program.sin_port == 0) return false;
        return ::sendto(m_panel, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_program),
                        sizeof m_program) == static_cast<ssize_t>(bytes.size());
    }
    /// Sends bytes from another socket to where the panel sends: a stranger on the network.
    bool SendFrom(int fd, const std::vector<std::uint8_t>& bytes) {
        std::lock_guard lock(m_mutex);
        if (m_program.sin_port == 0) return false;
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&m_program),
                        sizeof m_program) == static_cast<ssize_t>(bytes.size());
    }
    void Press(std::uint8_t key) {
        (void)Send({0x82, key, 0x01});
        (void)Send({0x82, key, 0x00});
    }
    void Turn(std::uint8_t encoder, std::int16_t movement) {
        const auto bits = static_cast<std::uint16_t>(movement);
        (void)Send({0x83, encoder, static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)});
    }

    /// The addresses the program offered this panel, dotted, one per accepted broadcast.
    std::vector<std::string> Offers() const {
        std::lock_guard lock(m_mutex);
        return m_offers;
    }
    /// Every display text in the order it came, as "display.line: text".
    std::vector<std::string> Texts() const {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    [[nodiscard]] int Identifies() const { return m_identifies; }

private:
    static int Bind(std::uint32_t address) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        const int on = 1;
        (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(kPort);
        local.sin_addr.s_addr = htonl(address);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void Close() {
        std::lock_guard lock(m_mutex);
        for (int* fd : {&m_broadcasts, &m_panel}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    void Serve() {
        while (!m_stop) {
            pollfd polls[2] = {{m_broadcasts, POLLIN, 0}, {m_panel, POLLIN, 0}};
            if (::poll(polls, 2, 20) <= 0) continue;
            for (const pollfd& poll : polls) {
                if ((poll.revents & POLLIN) == 0) continue;
                std::uint8_t bytes[600];
                sockaddr_in from{};
                socklen_t size = sizeof from;
                const ssize_t length =
                    ::recvfrom(poll.fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &size);
                if (length > 0) Take(bytes, static_cast<std::size_t>(length), from);
            }
        }
    }

    void Take(const std::uint8_t* bytes, std::size_t length, sockaddr_in from) {
        // A broadcast from an unbound route leaves with no source address: the program is on this host.
        if (from.sin_addr.s_addr == htonl(INADDR_ANY)) from.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::lock_guard lock(m_mutex);
        if (bytes[0] == 0x01 && length == 16) {
            if ((bytes[1] << 8 | bytes[2]) != m_id) return;  // another panel's
            m_offers.push_back(std::to_string(bytes[4]) + "." + std::to_string(bytes[5]) + "." +
                               std::to_string(bytes[6]) + "." + std::to_string(bytes[7]));
            m_program = from;
            const std::uint8_t reply[] = {0x81, 0, 0, 0, 0, 0, m_type};
            (void)::sendto(m_panel, reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        } else if (bytes[0] == 0x03 && length >= 4) {
            m_texts.push_back(std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + ": " +
                              std::string(reinterpret_cast<const char*>(bytes) + 3, length - 4));
        } else if (bytes[0] == 0x06 && length == 2) {
            ++m_identifies;
            const std::uint8_t reply[] = {0x86, bytes[1]};
            (void)::sendto(m_panel, reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        }
    }

    const std::uint16_t m_id;
    const std::uint8_t m_type;
    int m_broadcasts = -1;  // the address broadcast reaches every address's socket
    int m_panel = -1;       // the panel's own address: it answers from there
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_identifies{0};
    mutable std::mutex m_mutex;
    sockaddr_in m_program{};  // where the program's broadcast came from; by m_mutex
    std::vector<std::string> m_offers;
    std::vector<std::string> m_texts;
};

}  // namespace tintara_test
