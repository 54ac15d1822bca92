/*
 * Implements the DevTools client as a WebSocket whose reader thread parses each incoming text as
 * JSON and posts it to the UI queue. There State::deliver routes answers by id to their waiting
 * replies and events to listeners. A call runs on the UI thread, takes the next id, records its
 * reply in State::waiting and then sends. When the socket ends, the reader posts close, which
 * fails every waiting reply and makes later calls refuse. The reader holds only a weak pointer to
 * State, so work posted after the client is destroyed does nothing.
 */
#include "devtools.h"

#include "web_socket.h"

#include <atomic>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

namespace standin {

namespace {

constexpr auto connect_limit = std::chrono::seconds(10);
constexpr char closed_error[] = "the connection to the browser is closed";

std::string to_utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    // The first call asks for the UTF-8 byte count and the second converts into a buffer of
    // exactly that size; e.g. L"é" gives size 2.
    int const size = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

// The endpoint as it may be shown on a line of its own: control characters and bytes
// outside ASCII as \xNN.
std::string printable(std::string_view text)
{
    std::string shown;
    for (unsigned char const c : text) {
        // Only bytes 0x20 to 0x7e pass as they are; e.g. a carriage return becomes \x0d, so an
        // endpoint holding CR LF cannot split the log line.
        if (c >= ' ' && c < 0x7f) {
            shown.push_back(static_cast<char>(c));
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return shown;
}

// A member that should be a string; empty when it is missing or of another type, or
// when `object` is no object.
std::string string_member(Json const& object, char const* name)
{
    auto const found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The protocol's error {code, message, data} as one line.
std::string error_text(Json const& error)
{
    // e.g. {message: "Not found", data: "x"} gives "Not found: x"; a missing or non-string message
    // gives the fixed text instead.
    std::string text = string_member(error, "message");
    if (text.empty())
        text = "an error without a message";
    if (std::string const data = string_member(error, "data"); !data.empty())
        text += ": " + data;
    return text;
}

}

// What the UI thread's side holds; the reader thread reaches it only through work
// posted to the UI queue, which finds it gone once the client is destroyed.
struct DevTools::State {
    std::shared_ptr<UiQueue> queue;
    std::shared_ptr<WebSocket> socket;
    std::thread reader;
    std::atomic<bool> connected { true };
    std::int64_t last_id { 0 };
    std::map<std::int64_t, Reply> waiting;
    int last_listener { 0 };
    std::vector<std::pair<int, std::shared_ptr<Listener>>> listeners;

    void deliver(Json const& message);
    void close();
};

void DevTools::State::deliver(Json const& message)
{
    // A message with an integer id is an answer; anything else counts as an event only if it has a
    // string method.
    if (auto const id = message.find("id"); id != message.end() && id->is_number_integer()) {
        auto const found = waiting.find(id->get<std::int64_t>());
        // An id that is not waiting is dropped, e.g. a second answer to the same id, or one that
        // comes after close already answered it.
        if (found == waiting.end())
            return;
        // Moved out and erased before the call, so the reply may make new calls that add to
        // waiting without its own entry still there.
        Reply const reply = std::move(found->second);
        waiting.erase(found);
        if (!reply)
            return;
        if (auto const error = message.find("error"); error != message.end()) {
            reply(Json::object(), error_text(*error));
        } else {
            auto const result = message.find("result");
            // A missing or non-object result reaches the reply as an empty object with an empty
            // error.
            reply(result != message.end() && result->is_object() ? *result : Json::object(), {});
        }
        return;
    }
    auto const method = message.find("method");
    if (method == message.end() || !method->is_string())
        return;
    auto const params = message.find("params");
    Json const no_params = Json::object();
    Json const& arguments = params != message.end() ? *params : no_params;
    std::string const session = string_member(message, "sessionId");
    // A listener may unlisten itself or another one meanwhile: the list as it was,
    // each still checked before its call.
    auto const listening = listeners;
    // The copy holds each listener's shared_ptr, so a listener that unlistens itself stays alive
    // until its call returns.
    for (auto const& [number, listener] : listening) {
        bool const still
            = std::ranges::any_of(listeners, [&](auto const& entry) { return entry.first == number; });
        if (still)
            (*listener)(method->get<std::string>(), arguments, session);
    }
}

void DevTools::State::close()
{
    // Cleared first, so any reply below that calls again is refused rather than waiting on a
    // socket that has ended.
    connected = false;
    // Swapped out before any reply runs, so a reply cannot change the map being walked.
    auto const answered = std::exchange(waiting, {});
    for (auto const& [id, reply] : answered) {
        if (reply)
            reply(Json::object(), closed_error);
    }
}

std::string DevTools::endpoint_from_environment()
{
    wchar_t const name[] = L"WEBVIEW2_STANDIN_DEVTOOLS";
    // With no buffer the call returns the size needed, terminator included; zero means the
    // variable is not set.
    DWORD const size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    DWORD const length = GetEnvironmentVariableW(name, value.data(), size);
    // The second call returns the length without the terminator; a result as large as the buffer
    // means the value grew between the calls and is treated as unset.
    if (length == 0 || length >= size)
        return {};
    value.resize(length);
    return to_utf8(value);
}

std::shared_ptr<DevTools> DevTools::connect(std::string const& endpoint, std::shared_ptr<UiQueue> queue)
{
    if (!queue)
        return nullptr;
    std::string error;
    std::shared_ptr<WebSocket> socket = WebSocket::connect(endpoint, connect_limit, error);
    if (!socket) {
        std::fprintf(stderr, "webview2-standin: cannot reach the browser at %s: %s\n",
            printable(endpoint).c_str(), error.c_str());
        return nullptr;
    }
    std::shared_ptr<DevTools> client(new DevTools);
    client->m_state = std::make_shared<State>();
    State& state = *client->m_state;
    state.queue = std::move(queue);
    state.socket = socket;
    // The reader holds the queue and the socket, never the state: the client's end
    // joins it before either goes.
    std::weak_ptr<State> const weak = client->m_state;
    UiQueue* const ui = state.queue.get();
    state.reader = std::thread([socket, ui, weak] {
        std::string error;
        while (auto text = socket->receive(error)) {
            Json message = Json::parse(*text, nullptr, false);
            // The raw text is freed once parsed, so a message of several MiB is not held twice
            // while it waits in the queue.
            text.reset();
            if (message.is_discarded() || !message.is_object()) {
                std::fprintf(
                    stderr, "webview2-standin: the browser sent a message that is not a JSON object\n");
                continue;
            }
            ui->post([weak, message = std::move(message)] {
                if (auto const state = weak.lock())
                    state->deliver(message);
            });
        }
        if (!error.empty())
            std::fprintf(
                stderr, "webview2-standin: the connection to the browser broke: %s\n", error.c_str());
        // Posted after every message the reader saw, so close runs on the UI thread after all
        // earlier deliveries.
        ui->post([weak] {
            if (auto const state = weak.lock())
                state->close();
        });
    });
    return client;
}

DevTools::~DevTools()
{
    if (!m_state)
        return;
    // Closing and interrupting the socket ends a reader blocked in receive, so the join does not
    // wait on the browser.
    m_state->socket->close();
    m_state->socket->interrupt();
    if (m_state->reader.joinable())
        m_state->reader.join();
}

void DevTools::call(std::string const& method, Json params, std::string const& session, Reply reply)
{
    State& state = *m_state;
    // A refusal reaches the reply through the queue, never inside call, just as real answers do.
    auto const refuse = [&] {
        if (!reply)
            return;
        state.queue->post([reply = std::move(reply)] { reply(Json::object(), closed_error); });
    };
    if (!state.connected) {
        refuse();
        return;
    }
    std::int64_t const id = ++state.last_id;
    Json message = { { "id", id }, { "method", method },
        { "params", params.is_null() ? Json::object() : std::move(params) } };
    if (!session.empty())
        message["sessionId"] = session;
    // Invalid UTF-8 from a caller becomes U+FFFD rather than an exception.
    std::string const text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Recorded even without a reply, so deliver finds the id and drops its answer; a failed send
    // takes the entry back and refuses.
    state.waiting.emplace(id, reply);
    if (!state.socket->send_text(text)) {
        state.waiting.erase(id);
        refuse();
    }
}

int DevTools::listen(Listener listener)
{
    // Numbers start at 1 and are never reused, so an old number cannot remove a newer listener;
    // unlisten of an unknown number removes nothing.
    int const number = ++m_state->last_listener;
    m_state->listeners.emplace_back(number, std::make_shared<Listener>(std::move(listener)));
    return number;
}

void DevTools::unlisten(int number)
{
    std::erase_if(m_state->listeners, [&](auto const& entry) { return entry.first == number; });
}

bool DevTools::connected() const
{
    return m_state->connected;
}

}
