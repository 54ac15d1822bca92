#pragma once

#include "ui_queue.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace standin {

using Json = nlohmann::json;

class WebSocket;

// A client of the browser's DevTools protocol on its browser endpoint, with flattened
// sessions for targets. Calls may be made on the UI thread only; every answer and
// event reaches its callback there too, through the UI queue, in the order the browser
// sent them.
class DevTools : public std::enable_shared_from_this<DevTools> {
public:
    // The browser's endpoint (ws://127.0.0.1:PORT/devtools/browser/ID), from the
    // environment variable WEBVIEW2_STANDIN_DEVTOOLS; empty when it is not set.
    static std::string endpoint_from_environment();
    // Connects and does the WebSocket handshake (blocking, on the UI thread); nullptr
    // and a message on standard error when the browser cannot be reached.
    static std::shared_ptr<DevTools> connect(std::string const& endpoint, std::shared_ptr<UiQueue>);
    DevTools(DevTools const&) = delete;
    DevTools& operator=(DevTools const&) = delete;
    ~DevTools();

    // The answer's "result" object, or the protocol's error message (result empty).
    using Reply = std::function<void(Json const& result, std::string const& error)>;
    // `session` is a target's session id from Target.attachToTarget (flatten: true);
    // empty for the browser itself.
    void call(std::string const& method, Json params, std::string const& session = {}, Reply reply = {});

    // Every event the browser sends: its method, its params and its session id (empty
    // for the browser's own). Returns a number for unlisten.
    using Listener
        = std::function<void(std::string const& method, Json const& params, std::string const& session)>;
    int listen(Listener);
    void unlisten(int);

    // False once the connection is gone (the browser ended); calls then answer with an
    // error.
    bool connected() const;

private:
    DevTools() = default;
    struct State;
    std::shared_ptr<State> m_state;
};

}
