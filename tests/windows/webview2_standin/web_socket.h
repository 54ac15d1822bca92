#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A WebSocket client (RFC 6455) over Winsock for the browser's loopback DevTools
// endpoint, ws://HOST:PORT/PATH. It sends text messages, as the protocol uses, and
// hands over a binary message's bytes as they are. Written here because no maintained
// WebSocket client is packaged for mingw-w64. One thread receives; any thread may send
// (sends are serialised), and any thread may interrupt.
class WebSocket {
public:
    // Connects and does the opening handshake within `limit`; nullptr and `error` set
    // when the address is not a ws:// address, the server cannot be reached or does not
    // accept the upgrade.
    static std::unique_ptr<WebSocket> connect(
        std::string const& address, std::chrono::milliseconds limit, std::string& error);
    WebSocket(WebSocket const&) = delete;
    WebSocket& operator=(WebSocket const&) = delete;
    ~WebSocket();

    // One masked text frame of any length; false once the connection is gone.
    bool send_text(std::string_view);
    // The next whole message (fragments joined), answering pings on the way; nothing
    // once the connection is closed or broken (`error` says why, empty for an orderly
    // close or an interrupt).
    std::optional<std::string> receive(std::string& error);
    // Sends a close frame (status 1000), best effort.
    void close();
    // Makes a receive that waits, or the next one, return nothing soon, from any thread.
    void interrupt();

private:
    // A Winsock SOCKET, kept as its integer so that this header needs no Winsock
    // header (which must come before windows.h).
    using Handle = std::uintptr_t;
    explicit WebSocket(Handle);
    bool send_frame(unsigned char opcode, std::string_view payload);
    bool send_all(char const* data, std::size_t size);
    bool read(char* into, std::size_t size, std::string& error);
    bool fill(std::string& error);

    Handle m_socket;
    std::mutex m_send_mutex;
    bool m_close_sent { false };
    std::atomic<bool> m_interrupted { false };
    // Received bytes not yet taken, m_buffer[m_start, m_end).
    std::vector<char> m_buffer;
    std::size_t m_start { 0 };
    std::size_t m_end { 0 };
};

}
