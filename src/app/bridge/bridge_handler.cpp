/*
 * Carries out a window's bridge calls once the committed page is allowed to call and the call came
 * from that page. handle makes those checks; run then settles where the call's bytes come from,
 * inline or claimed by an upload token, and visits the operation. Commands go to the invoke
 * service, browser opening and window actions answer at once, and file reads and writes run as
 * file tasks that reply from their own thread. A read file is held in the shared read store under
 * a token; the page then fetches it in base64 parts by token and offset, and a delayed task calls
 * the store's expire.
 */
#include "app/bridge/bridge_handler.h"

#include "core/bridge/base64.h"
#include "core/bridge/read_store.h"
#include "core/downloads/downloads_scope.h"
#include "core/json/json_writer.h"
#include "core/web_address.h"

#include <mutex>

namespace quarn {

// The store is reached from file-task threads and from the delayed expiry task, so each access
// below takes this mutex.
struct BridgeHandler::HeldReads {
    std::mutex mutex;
    ReadStore store { ReadStore::Limits { .lifetime = read_lifetime } };
};

namespace {

// Quotes and escapes the text as a JSON string, so the product name and version reach the page as
// valid JSON.
std::string json_string(std::string_view text)
{
    std::string json;
    json::write_string(json, text);
    return json;
}

BridgeValue null_value()
{
    return BridgeValue::json("null");
}

// The default browser takes web, mail and telephone addresses; nothing that could
// start a local program or open a local file.
Result<void> check_browser_address(std::string const& url)
{
    // Text that does not parse as an absolute address is refused before opens_in_browser is asked.
    auto const address = parse_web_address(url);
    if (!address)
        return fail("Not an absolute address: " + url);
    if (!opens_in_browser(*address))
        return fail("Not allowed to open " + url);
    return {};
}

}

BridgeHandler::BridgeHandler(Application& application, BridgeServices services)
    : m_application(application)
    , m_services(std::move(services))
    , m_reads(std::make_shared<HeldReads>())
{
}

BridgeHandler::~BridgeHandler() = default;

void BridgeHandler::handle(Window& window, Result<bridge::Call> call, BridgeReply reply)
{
    // Access is checked before the parse result, so a page without access gets the access error
    // even for a malformed call; the sender is checked only on a parsed call.
    if (auto access = window.page_access().check(); !access)
        return reply(fail(access.error()));
    if (!call)
        return reply(fail(call.error()));
    if (auto sender = window.page_access().check_sender(call->sender); !sender)
        return reply(fail(sender.error()));
    run(window, std::move(call).value(), reply);
}

void BridgeHandler::run(Window& window, bridge::Call call, BridgeReply const& reply)
{
    // The call's bytes, whichever way they came.
    std::optional<std::vector<std::uint8_t>> attached;
    // An upload token is claimed through the service and a failed claim rejects the call before
    // its operation runs; inline bytes are moved out of the call.
    if (call.attachment) {
        if (auto* uploaded = std::get_if<bridge::UploadedBytes>(&*call.attachment)) {
            auto claimed = m_services.claim_upload(uploaded->token);
            if (!claimed)
                return reply(fail(claimed.error()));
            attached = std::move(claimed).value();
        } else {
            attached = std::move(std::get<std::vector<std::uint8_t>>(*call.attachment));
        }
    }

    std::visit(
        [&](auto& operation) {
            using Operation = std::decay_t<decltype(operation)>;
            if constexpr (std::is_same_v<Operation, bridge::Invoke>) {
                // Commands of the shell's own plugins are not for remote pages.
                if (operation.command.starts_with("plugin:"))
                    return reply(fail("Not allowed by the scope"));
                // The wrapper turns a successful command into a null result, and a failed one into
                // its failure text.
                m_services.invoke(
                    Invocation { std::move(operation.command), std::move(operation.arguments_json),
                        [reply](Result<void> outcome) {
                            if (!outcome)
                                return reply(fail(outcome.error()));
                            reply(null_value());
                        },
                        std::move(attached) });
            } else if constexpr (std::is_same_v<Operation, bridge::Open>) {
                if (auto allowed = check_browser_address(operation.url); !allowed)
                    return reply(fail(allowed.error()));
                m_application.open_in_browser(operation.url);
                reply(null_value());
            } else if constexpr (std::is_same_v<Operation, bridge::StartDragging>) {
                window.start_dragging();
                reply(null_value());
            } else if constexpr (std::is_same_v<Operation, bridge::IsFullscreen>) {
                reply(BridgeValue::json(window.is_fullscreen() ? "true" : "false"));
            } else if constexpr (std::is_same_v<Operation, bridge::SetFullscreen>) {
                window.set_fullscreen(operation.flag, FullScreenCause::Page);
                reply(null_value());
            } else if constexpr (std::is_same_v<Operation, bridge::ReadFile>) {
                // The downloads folder is resolved on the calling thread, so a failure replies at
                // once without starting a task.
                auto downloads = m_services.downloads_dir();
                if (!downloads)
                    return reply(fail(downloads.error()));
                // Held open for the carrier, which takes it in parts; closed after a
                // while if the carrier never does (the page went away).
                m_services.run_file_task(
                    [reply, reads = std::weak_ptr(m_reads), later = m_services.run_later,
                        folder = std::move(*downloads), name = std::move(operation.name)] {
                        auto file = open_scoped_file(folder, name);
                        if (!file)
                            return reply(fail(file.error()));
                        // The task holds only a weak pointer: when the handler is gone, the file
                        // is not kept and the page hears that the window is closing.
                        auto held = reads.lock();
                        if (!held)
                            return reply(fail("The window is closing"));
                        // Taken before the file is moved into the store.
                        auto const size = file->size;
                        Result<std::string> token = [&] {
                            std::lock_guard lock(held->mutex);
                            return held->store.hold(std::move(file).value(), ReadStore::Clock::now());
                        }();
                        if (!token)
                            return reply(fail(token.error()));
                        // Runs an expiry pass one second after the lifetime, 60000 ms plus 1000 ms
                        // for a lifetime of 60 s, so this token has aged past it; the pass also
                        // keeps only the weak pointer.
                        later(std::chrono::duration_cast<std::chrono::milliseconds>(read_lifetime)
                                + std::chrono::seconds(1),
                            [reads] {
                                if (auto held = reads.lock()) {
                                    std::lock_guard lock(held->mutex);
                                    held->store.expire(ReadStore::Clock::now());
                                }
                            });
                        // For token "t" and size 1234 the answer is {"token":"t","size":1234}.
                        reply(BridgeValue::json(
                            R"({"token":")" + *token + R"(","size":)" + std::to_string(size) + "}"));
                    });
            } else if constexpr (std::is_same_v<Operation, bridge::ReadPart>) {
                // A part is found by the token from readFile and a byte offset; no downloads
                // folder is needed, since the store already holds the file.
                m_services.run_file_task([reply, reads = std::weak_ptr(m_reads),
                                             token = std::move(operation.token), offset = operation.offset] {
                    auto held = reads.lock();
                    if (!held)
                        return reply(fail("The window is closing"));
                    // The lock covers only finding the part; read_part reads the bytes after the
                    // lock is released, so a slow read does not hold up other calls on the store.
                    Result<ReadStore::Part> part = [&] {
                        std::lock_guard lock(held->mutex);
                        return held->store.part(token, offset, ReadStore::Clock::now());
                    }();
                    if (!part)
                        return reply(fail(part.error()));
                    auto bytes = read_part(*part);
                    if (!bytes)
                        return reply(fail(bytes.error()));
                    // Sent as a String value, which the transport hands over without encoding and
                    // parsing it as JSON again.
                    reply(BridgeValue::string(encode_base64(*bytes)));
                });
            } else if constexpr (std::is_same_v<Operation, bridge::WriteFile>) {
                auto downloads = m_services.downloads_dir();
                if (!downloads)
                    return reply(fail(downloads.error()));
                // When an attachment came, it takes the place of the bytes in the call's
                // arguments.
                auto bytes = attached ? std::move(*attached) : std::move(operation.bytes);
                m_services.run_file_task([reply, folder = std::move(*downloads),
                                             name = std::move(operation.name), bytes = std::move(bytes)] {
                    auto written = write_scoped_file(folder, name, bytes);
                    if (!written)
                        return reply(fail(written.error()));
                    reply(null_value());
                });
            } else if constexpr (std::is_same_v<Operation, bridge::AppName>) {
                // config is dereferenced here, so a handler that answers these calls needs it set.
                reply(BridgeValue::json(json_string(m_services.config->product_name)));
            } else if constexpr (std::is_same_v<Operation, bridge::AppVersion>) {
                reply(BridgeValue::json(json_string(m_services.config->version)));
            }
        },
        call.request);
}

}
