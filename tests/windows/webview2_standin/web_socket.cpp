#include <winsock2.h>

#include "web_socket.h"

#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

// Both the starting buffer size and the free space `fill` makes at the tail before each `recv`; a
// `read` with at least this many bytes still to go skips the buffer.
constexpr std::size_t read_size = 64 * 1024;
// Bound on an unfinished handshake answer: once more than 16 KiB have arrived without the blank
// line that ends the head, `connect` gives up rather than growing the buffer.
constexpr std::size_t largest_handshake = 16 * 1024;
// Far above the browser's largest messages (screencast frames, file bodies of tens of
// MiB), and a bound on what a broken peer can make this process allocate.
constexpr std::uint64_t largest_message = std::uint64_t { 1 } << 30;
// A browser that stops reading does not hold a sender for ever.
constexpr DWORD send_limit_ms = 30'000;
// Longest single `select` wait in `wait_readable`, so `interrupted` is rechecked at least this
// often.
constexpr auto receive_slice = std::chrono::milliseconds(100);

// Frame opcodes; values 0x8 and above are control frames, which `receive` detects with bit 0x08.
enum Opcode : unsigned char {
    continuation = 0x0,
    text = 0x1,
    binary = 0x2,
    close_frame = 0x8,
    ping = 0x9,
    pong = 0xa,
};

// Close statuses, sent as the first two payload bytes of a close frame, big-endian.
constexpr std::uint16_t normal_closure = 1000;
constexpr std::uint16_t protocol_error = 1002;
constexpr std::uint16_t too_big = 1009;

// Turns a Winsock or Windows error code into the system's text in UTF-8. FormatMessageW allocates
// the wide text, a first WideCharToMultiByte call sizes the result, and a second fills it. The
// trailing line break of the system text is stripped below. When the system has no text, the
// result is "error " followed by the decimal code.
std::string system_message(int code)
{
    wchar_t* text = nullptr;
    DWORD const length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length) {
        int const size
            = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(
            CP_UTF8, 0, text, static_cast<int>(length), message.data(), size, nullptr, nullptr);
        // The buffer allocated with FORMAT_MESSAGE_ALLOCATE_BUFFER belongs to the caller and must
        // be released with LocalFree.
        LocalFree(text);
        while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
            message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

// Starts Winsock 2.2 once per process: the function-local static is initialised by the first
// caller, thread-safely, and later calls return the stored result without retrying a failed start.
bool start_winsock()
{
    static bool const started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Fills `size` bytes from the system's preferred random generator; used for the handshake nonce
// and each frame's mask.
bool random_bytes(unsigned char* into, std::size_t size)
{
    return BCRYPT_SUCCESS(
        BCryptGenRandom(nullptr, into, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// Base64 on one line. The first call only asks for the length, which counts a terminating null;
// the second writes the text and sets `length` to the characters without it, so the resize drops
// the null. For example, 16 bytes give 24 characters and a 20-byte digest gives 28. Any failure
// gives an empty string, which `connect` treats as an error.
std::string base64(unsigned char const* data, std::size_t size)
{
    DWORD length = 0;
    DWORD const flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(size), flags, nullptr, &length))
        return {};
    std::string encoded(length, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(size), flags, encoded.data(), &length))
        return {};
    encoded.resize(length);
    return encoded;
}

// Deleters that let unique_ptr close the CNG handles on every return path of `sha1`.
struct AlgorithmCloser {
    void operator()(void* algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct HashDestroyer {
    void operator()(void* hash) const { BCryptDestroyHash(hash); }
};

// SHA-1 digest of `data` through CNG, nothing on failure. The hash handle is declared after the
// algorithm handle, so it is destroyed first, before the provider it was made from.
std::optional<std::array<unsigned char, 20>> sha1(std::string_view data)
{
    BCRYPT_ALG_HANDLE algorithm_handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm_handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0)))
        return std::nullopt;
    std::unique_ptr<void, AlgorithmCloser> const algorithm(algorithm_handle);
    BCRYPT_HASH_HANDLE hash_handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptCreateHash(algorithm.get(), &hash_handle, nullptr, 0, nullptr, 0, 0)))
        return std::nullopt;
    std::unique_ptr<void, HashDestroyer> const hash(hash_handle);
    std::array<unsigned char, 20> digest {};
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data.data()));
    if (!BCRYPT_SUCCESS(BCryptHashData(hash.get(), bytes, static_cast<ULONG>(data.size()), 0))
        || !BCRYPT_SUCCESS(BCryptFinishHash(hash.get(), digest.data(), digest.size(), 0)))
        return std::nullopt;
    return digest;
}

// Lowercases header names and values. Each char is passed to tolower as unsigned, so bytes above
// 0x7f never arrive as negative values.
std::string lower(std::string_view text)
{
    std::string result(text);
    std::ranges::transform(result, result.begin(), [](unsigned char c) { return std::tolower(c); });
    return result;
}

// Strips only spaces and tabs, the optional whitespace around an HTTP header value.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

struct Address {
    std::string host; // as written, with brackets for IPv6
    std::string port;
    std::string path;
};

// ws://HOST:PORT/PATH with a numeric port; the path goes into the request line as it
// is, so it may hold visible ASCII only (no spaces, no line breaks).
std::optional<Address> parse_address(std::string_view address)
{
    constexpr std::string_view scheme = "ws://";
    if (!address.starts_with(scheme))
        return std::nullopt;
    address.remove_prefix(scheme.size());
    auto const slash = address.find('/');
    std::string_view const authority = address.substr(0, slash);
    std::string_view const path = slash == std::string_view::npos ? "/" : address.substr(slash);
    auto const colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    std::string_view const host = authority.substr(0, colon);
    std::string_view const port = authority.substr(colon + 1);
    // At most five digits keeps stoi far from int overflow; 0 and anything above 65535, such as
    // "70000", are refused below.
    if (port.empty() || port.size() > 5
        || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (int const number = std::stoi(std::string(port)); number == 0 || number > 65535)
        return std::nullopt;
    auto const visible = [](char c) { return c > ' ' && c < 0x7f; };
    auto const host_char
        = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".-[]:", c); };
    if (!std::ranges::all_of(host, host_char) || !std::ranges::all_of(path, visible))
        return std::nullopt;
    return Address { std::string(host), std::string(port), std::string(path) };
}

// A connected socket before `deadline`, or INVALID_SOCKET and `error`.
SOCKET connect_socket(Address const& address, Clock::time_point deadline, std::string& error)
{
    // getaddrinfo takes an IPv6 literal without brackets, while the Host header and the error
    // texts keep them.
    std::string host = address.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (int const code = getaddrinfo(host.c_str(), address.port.c_str(), &hints, &found)) {
        error = "cannot resolve " + address.host + ": " + system_message(code);
        return INVALID_SOCKET;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> const results(found, &freeaddrinfo);
    // Preset so that an empty result list still reports something; each failed address below
    // overwrites it, so the caller sees the last failure.
    error = "no address for " + address.host;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        SOCKET const handle = socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
        if (handle == INVALID_SOCKET) {
            error = "cannot make a socket: " + system_message(WSAGetLastError());
            continue;
        }
        // Connects non-blocking so that `select` can bound the wait by `deadline`; the socket goes
        // back to blocking once connected.
        u_long non_blocking = 1;
        ioctlsocket(handle, FIONBIO, &non_blocking);
        int code = 0;
        if (::connect(handle, entry->ai_addr, static_cast<int>(entry->ai_addrlen)) == SOCKET_ERROR) {
            code = WSAGetLastError();
            if (code == WSAEWOULDBLOCK) {
                // Time left in microseconds, clamped to zero once the deadline has passed, so
                // select only polls; for example, 2.5 s left gives a timeval of 2 s and 500000 µs.
                auto const left
                    = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
                timeval wait { static_cast<long>(std::max<long long>(left, 0) / 1'000'000),
                    static_cast<long>(std::max<long long>(left, 0) % 1'000'000) };
                fd_set writable;
                fd_set failed;
                FD_ZERO(&writable);
                FD_ZERO(&failed);
                FD_SET(handle, &writable);
                FD_SET(handle, &failed);
                // Winsock marks a finished connect as writable and a failed one in the except set;
                // the first argument is ignored on Windows.
                int const ready = select(0, nullptr, &writable, &failed, &wait);
                if (ready == 0) {
                    code = WSAETIMEDOUT;
                } else if (ready == SOCKET_ERROR) {
                    code = WSAGetLastError();
                } else {
                    int socket_error = 0;
                    int size = sizeof socket_error;
                    getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socket_error), &size);
                    // SO_ERROR holds the outcome of the connect. When the socket is flagged as
                    // failed yet SO_ERROR is zero, the failure is reported as a refused connection
                    // rather than taken as success.
                    code = FD_ISSET(handle, &failed) && !socket_error ? WSAECONNREFUSED : socket_error;
                }
            }
        }
        if (code) {
            error = "cannot connect to " + address.host + ":" + address.port + ": " + system_message(code);
            closesocket(handle);
            continue;
        }
        // Blocking from here on: reads wait through select, and sends block for at most
        // `send_limit_ms` through SO_SNDTIMEO. TCP_NODELAY keeps small frames from waiting to be
        // coalesced.
        u_long blocking = 0;
        ioctlsocket(handle, FIONBIO, &blocking);
        BOOL const no_delay = TRUE;
        setsockopt(
            handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char const*>(&no_delay), sizeof no_delay);
        DWORD const send_timeout = send_limit_ms;
        setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char const*>(&send_timeout),
            sizeof send_timeout);
        // A success clears the text left by earlier addresses that failed.
        error.clear();
        return handle;
    }
    return INVALID_SOCKET;
}

// Waits until the socket has bytes (true), or until it is interrupted or `deadline`
// passes (false, `error` set for the deadline only).
bool wait_readable(SOCKET handle, std::atomic<bool> const& interrupted,
    std::optional<Clock::time_point> deadline, std::string& error)
{
    // Waits in slices of at most `receive_slice` so that `interrupted` is checked between them.
    // With a deadline, the slice shrinks to the time left, so the wait never overshoots it;
    // without one, the wait has no end.
    for (;;) {
        if (interrupted)
            return false;
        auto slice = std::chrono::duration_cast<std::chrono::microseconds>(receive_slice);
        if (deadline) {
            auto const left = std::chrono::duration_cast<std::chrono::microseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                error = "the server did not answer in time";
                return false;
            }
            slice = std::min(slice, left);
        }
        // The slice is at most 100000 µs, so it fits in tv_usec with zero seconds.
        timeval wait { 0, static_cast<long>(slice.count()) };
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(handle, &readable);
        int const ready = select(0, &readable, nullptr, nullptr, &wait);
        if (ready == SOCKET_ERROR) {
            error = "cannot wait on the connection: " + system_message(WSAGetLastError());
            return false;
        }
        if (ready > 0)
            return true;
    }
}

}

// Works in order: parse, start Winsock, connect, send the upgrade with a random 16-byte key, read
// the answer's head, then check its status and headers. One deadline, taken at entry, covers both
// connecting and waiting for the answer. Each failure returns nullptr with `error` set.
std::unique_ptr<WebSocket> WebSocket::connect(
    std::string const& text, std::chrono::milliseconds limit, std::string& error)
{
    auto const deadline = Clock::now() + limit;
    auto const address = parse_address(text);
    if (!address) {
        error = "not a ws://HOST:PORT/PATH address";
        return nullptr;
    }
    if (!start_winsock()) {
        error = "cannot start Winsock";
        return nullptr;
    }
    SOCKET const handle = connect_socket(*address, deadline, error);
    if (handle == INVALID_SOCKET)
        return nullptr;
    // Owned from here, so every early return below closes the socket through the destructor.
    std::unique_ptr<WebSocket> socket(new WebSocket(handle));

    std::array<unsigned char, 16> nonce {};
    if (!random_bytes(nonce.data(), nonce.size())) {
        error = "cannot make the handshake's key";
        return nullptr;
    }
    std::string const key = base64(nonce.data(), nonce.size());
    // The server must answer with the Base64 of SHA-1 over the key joined with this fixed GUID
    // from RFC 6455; `expected` is that value computed locally.
    auto const digest = sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
    if (key.empty() || !digest) {
        error = "cannot make the handshake's key";
        return nullptr;
    }
    std::string const expected = base64(digest->data(), digest->size());
    // Host repeats the address as written, brackets included for IPv6, together with the port.
    std::string const request = "GET " + address->path + " HTTP/1.1\r\nHost: " + address->host + ":"
        + address->port + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key
        + "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    if (!socket->send_all(request.data(), request.size())) {
        error = "cannot send the handshake: " + system_message(WSAGetLastError());
        return nullptr;
    }

    // The answer's head; what follows it is already the first frames.
    std::string_view head;
    // Reads through `fill` into the object's own buffer, so any bytes after the blank line stay
    // there for the first `receive`. `head` keeps the CRLF of its last header line, so every line
    // parsed below ends in CRLF and `remove_prefix` stays in range.
    for (;;) {
        std::string_view const received(
            socket->m_buffer.data() + socket->m_start, socket->m_end - socket->m_start);
        if (auto const end = received.find("\r\n\r\n"); end != std::string_view::npos) {
            head = received.substr(0, end + 2);
            socket->m_start += end + 4;
            break;
        }
        // Checked only after the search fails, so a head that fits is accepted even when frames
        // arriving behind it push the buffer past the limit.
        if (received.size() > largest_handshake) {
            error = "the handshake's answer is too long";
            return nullptr;
        }
        // An interrupt leaves `error` empty in wait_readable, and a server close leaves it empty
        // in fill, so both get the closing message below.
        if (!wait_readable(handle, socket->m_interrupted, deadline, error) || !socket->fill(error)) {
            if (error.empty())
                error = "the server closed the connection during the handshake";
            return nullptr;
        }
    }
    auto const line_end = head.find("\r\n");
    std::string_view const status = head.substr(0, line_end);
    // Only an HTTP/1.1 101 status line is accepted; any other status is reported with its whole
    // line.
    if (!status.starts_with("HTTP/1.1 101")) {
        error = "the server refused the upgrade: " + std::string(status);
        return nullptr;
    }
    bool upgrade = false;
    bool connection = false;
    bool accepted = false;
    // Walks "Name: value" lines and skips lines without a colon. Names compare case-insensitively,
    // and a repeated header's last occurrence wins. Connection only has to contain "upgrade", as
    // in "keep-alive, Upgrade", while the accept value must match exactly.
    for (std::string_view rest = head.substr(line_end + 2); !rest.empty();) {
        auto const end = rest.find("\r\n");
        std::string_view const line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        auto const colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string const name = lower(trim(line.substr(0, colon)));
        std::string_view const value = trim(line.substr(colon + 1));
        if (name == "upgrade")
            upgrade = lower(value) == "websocket";
        else if (name == "connection")
            connection = lower(value).find("upgrade") != std::string::npos;
        else if (name == "sec-websocket-accept")
            accepted = value == expected;
    }
    if (!upgrade || !connection) {
        error = "the server's answer to the upgrade is not a WebSocket's";
        return nullptr;
    }
    if (!accepted) {
        error = "the server's Sec-WebSocket-Accept does not answer the key";
        return nullptr;
    }
    return socket;
}

// The buffer starts with `read_size` bytes, all free.
WebSocket::WebSocket(Handle handle)
    : m_socket(handle)
    , m_buffer(read_size)
{
}

WebSocket::~WebSocket()
{
    // No close frame is sent here; for an orderly end, callers use `close` first.
    closesocket(m_socket);
}

bool WebSocket::send_text(std::string_view message)
{
    return send_frame(text, message);
}

void WebSocket::close()
{
    // Status 1000 as two big-endian bytes.
    unsigned char const status[] = { normal_closure >> 8, normal_closure & 0xff };
    send_frame(close_frame, std::string_view(reinterpret_cast<char const*>(status), sizeof status));
}

void WebSocket::interrupt()
{
    // The flag is set before shutdown so that the recv or select failure the shutdown causes is
    // seen as an interrupt and leaves `error` empty. Shutting down both directions also makes
    // later sends fail.
    m_interrupted = true;
    shutdown(m_socket, SD_BOTH);
}

bool WebSocket::send_frame(unsigned char opcode, std::string_view payload)
{
    // The lock keeps frames from different threads from interleaving on the wire and guards
    // `m_close_sent`. After a close frame, every send returns false; the flag is set before
    // sending, so a close that fails to go out still blocks later frames.
    std::lock_guard lock(m_send_mutex);
    if (m_close_sent)
        return false;
    if (opcode == close_frame)
        m_close_sent = true;
    // Client frames are masked with a fresh random key; without one, the frame is not sent.
    std::array<unsigned char, 4> mask {};
    if (!random_bytes(mask.data(), mask.size()))
        return false;
    // Header and masked payload in one buffer: one send for small messages, and one
    // copy of a large one.
    std::string frame;
    // At most 14 header bytes: 2 fixed, 8 for the longest length and 4 for the mask.
    frame.reserve(14 + payload.size());
    // FIN is always set, so each frame sent is a whole message.
    frame.push_back(static_cast<char>(0x80 | opcode));
    std::uint64_t const size = payload.size();
    // Length in its shortest form, each with the mask bit 0x80 set. For example, 100 bytes fit the
    // seven-bit field as 0x80|100; 300 bytes give 0xfe, then 0x01 0x2c; 70000 bytes give 0xff,
    // then eight big-endian bytes.
    if (size < 126) {
        frame.push_back(static_cast<char>(0x80 | size));
    } else if (size <= 0xffff) {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(size >> 8));
        frame.push_back(static_cast<char>(size & 0xff));
    } else {
        frame.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.push_back(static_cast<char>((size >> shift) & 0xff));
    }
    frame.append(reinterpret_cast<char const*>(mask.data()), mask.size());
    std::size_t const start = frame.size();
    frame.append(payload);
    // Payload byte i is XORed with mask byte i mod 4.
    for (std::size_t i = 0; i < payload.size(); ++i)
        frame[start + i] = static_cast<char>(frame[start + i] ^ mask[i % 4]);
    return send_all(frame.data(), frame.size());
}

// Loops because send may write only part of the buffer, and caps each call at INT_MAX because send
// takes an int. Returns false on an error, including the SO_SNDTIMEO timeout.
bool WebSocket::send_all(char const* data, std::size_t size)
{
    while (size > 0) {
        int const piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
        int const sent = send(m_socket, data, piece, 0);
        if (sent == SOCKET_ERROR || sent == 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Appends what the socket has to the buffer (after waiting, when the caller did).
bool WebSocket::fill(std::string& error)
{
    // An empty buffer has both ends rewound. Otherwise, when fewer than `read_size` bytes are free
    // at the tail, the unread bytes move to the front, and the buffer grows if that is still not
    // enough. Example: size 65536, m_start 60000, m_end 65000 leaves 536 bytes free. So 5000 bytes
    // move, m_end becomes 5000, and 60536 free bytes are still short, so the buffer grows to
    // 70536.
    if (m_start == m_end) {
        m_start = 0;
        m_end = 0;
    } else if (m_buffer.size() - m_end < read_size) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
        if (m_buffer.size() - m_end < read_size)
            m_buffer.resize(m_end + read_size);
    }
    // Blocks until data arrive unless the caller waited first, and takes whatever fits in the free
    // tail.
    int const received
        = recv(m_socket, m_buffer.data() + m_end, static_cast<int>(m_buffer.size() - m_end), 0);
    // Both an interrupt and a peer's close (zero bytes) return false with `error` left empty.
    if (received == SOCKET_ERROR) {
        if (!m_interrupted)
            error = "cannot read from the connection: " + system_message(WSAGetLastError());
        return false;
    }
    if (received == 0)
        return false;
    m_end += static_cast<std::size_t>(received);
    return true;
}

// Exactly `size` bytes: what the buffer holds, then a large rest straight from the
// socket into its place, without passing through the buffer.
bool WebSocket::read(char* into, std::size_t size, std::string& error)
{
    // Buffered bytes go first. Example: 100000 wanted with 1000 buffered. The 1000 are copied, and
    // since 99000 is at least `read_size`, recv writes straight into `into`. Once fewer than 65536
    // remain, the rest goes through `fill` and is copied.
    std::size_t const buffered = std::min(size, m_end - m_start);
    std::memcpy(into, m_buffer.data() + m_start, buffered);
    m_start += buffered;
    into += buffered;
    size -= buffered;
    while (size > 0) {
        if (!wait_readable(m_socket, m_interrupted, std::nullopt, error))
            return false;
        if (size >= read_size) {
            int const piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
            int const received = recv(m_socket, into, piece, 0);
            if (received == SOCKET_ERROR) {
                if (!m_interrupted)
                    error = "cannot read from the connection: " + system_message(WSAGetLastError());
                return false;
            }
            if (received == 0)
                return false;
            into += received;
            size -= static_cast<std::size_t>(received);
        } else {
            if (!fill(error))
                return false;
            std::size_t const taken = std::min(size, m_end - m_start);
            std::memcpy(into, m_buffer.data() + m_start, taken);
            m_start += taken;
            into += taken;
            size -= taken;
        }
    }
    return true;
}

// Reads each frame's header and payload with `read`. Control frames may arrive between fragments:
// a ping is answered with a pong carrying the same body, and a pong is ignored. A close is
// answered with its status echoed, and the method returns nothing with `error` empty. A protocol
// breach goes through `fail`.
std::optional<std::string> WebSocket::receive(std::string& error)
{
    error.clear();
    // Sends a close frame with `status` before reporting; once a close has gone out, send_frame
    // sends nothing more.
    auto const fail = [&](std::uint16_t status, std::string message) -> std::optional<std::string> {
        unsigned char const code[]
            = { static_cast<unsigned char>(status >> 8), static_cast<unsigned char>(status & 0xff) };
        send_frame(close_frame, std::string_view(reinterpret_cast<char const*>(code), sizeof code));
        error = std::move(message);
        return std::nullopt;
    };
    std::string message;
    bool in_message = false;
    for (;;) {
        unsigned char head[2];
        if (!read(reinterpret_cast<char*>(head), sizeof head, error))
            return std::nullopt;
        // Byte 0 holds FIN at 0x80, reserved bits at 0x70 and the opcode in the low four bits.
        // Byte 1 holds the mask bit 0x80 and a seven-bit length, where 126 and 127 announce a 2-
        // or 8-byte big-endian length.
        bool const final = head[0] & 0x80;
        unsigned char const opcode = head[0] & 0x0f;
        std::uint64_t size = head[1] & 0x7f;
        // No extension is negotiated, so reserved bits must be clear, and a server's frames must
        // not be masked.
        if (head[0] & 0x70)
            return fail(protocol_error, "a frame with reserved bits set");
        if (head[1] & 0x80)
            return fail(protocol_error, "a masked frame from the server");
        if (size >= 126) {
            unsigned char extended[8];
            std::size_t const length = size == 126 ? 2 : 8;
            if (!read(reinterpret_cast<char*>(extended), length, error))
                return std::nullopt;
            size = 0;
            // For example, 126 followed by 0x01 0x2c gives 300.
            for (std::size_t i = 0; i < length; ++i)
                size = size << 8 | extended[i];
        }
        bool const control = opcode & 0x08;
        if (control) {
            // Control frames are unfragmented and at most 125 bytes, so the stack array fits every
            // one that gets past this check.
            if (!final || size > 125)
                return fail(protocol_error, "a fragmented or long control frame");
            char payload[125];
            if (!read(payload, static_cast<std::size_t>(size), error))
                return std::nullopt;
            std::string_view const body(payload, static_cast<std::size_t>(size));
            if (opcode == close_frame) {
                // The answer echoes the status; an orderly end, no error.
                send_frame(close_frame, body.substr(0, std::min<std::size_t>(body.size(), 2)));
                return std::nullopt;
            }
            if (opcode == ping)
                send_frame(pong, body);
            else if (opcode != pong)
                return fail(protocol_error, "a control frame of unknown kind");
            continue;
        }
        if (opcode == continuation) {
            if (!in_message)
                return fail(protocol_error, "a continuation frame outside a message");
        } else if (opcode == text || opcode == binary) {
            if (in_message)
                return fail(protocol_error, "a new message inside a fragmented one");
            in_message = true;
        } else {
            return fail(protocol_error, "a data frame of unknown kind");
        }
        // `message.size()` never exceeds `largest_message`, so this subtraction cannot wrap,
        // whereas adding `size` could overflow for an eight-byte length near 2^64. For example,
        // with 1 GiB minus 10 bytes already joined, a 10-byte fragment fits and an 11-byte one
        // does not.
        if (size > largest_message - message.size())
            return fail(too_big, "a message larger than 1 GiB");
        // The string's growth is geometric, so joined fragments are copied O(1) times
        // on average.
        std::size_t const start = message.size();
        // Resized before reading, so the payload lands in the string directly.
        message.resize(start + static_cast<std::size_t>(size));
        if (!read(message.data() + start, static_cast<std::size_t>(size), error))
            return std::nullopt;
        // A non-final frame loops for the next fragment; control frames in between do not end the
        // message.
        if (final)
            return message;
    }
}

}
