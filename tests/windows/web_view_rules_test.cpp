#include "core/bridge/page_access.h"
#include "core/config/app_location.h"
#include "platform/win32/com_result.h"
#include "platform/win32/new_windows.h"
#include "platform/win32/web_messages.h"
#include "platform/win32/web_origin.h"
#include "platform/win32/web_resources.h"
#include "platform/win32/web_view_keys.h"
#include "platform/win32/web_view_placement.h"
#include "platform/win32/web_view_recovery.h"

#include <gtest/gtest.h>

#include <array>

// What the WebView2 shell decides without the runtime: the reserved origin, the asset
// store's answers, the carrier's messages and who may send them.
namespace quarn::win32 {
namespace {

// The mapping keeps path, query and fragment, and holds only for the exact reserved host under
// https; a longer host, a lookalike or plain http is left as it is in both directions.
TEST(WebOrigin, TheProgramsOwnOriginMapsToTheReservedHostAndBack)
{
    auto const local = resolve_app_location("docs/start.html?x=1#top");
    ASSERT_TRUE(local.ok());
    EXPECT_EQ(to_web_view_address(*local), "https://app.quarn.invalid/docs/start.html?x=1#top");
    EXPECT_EQ(to_program_address(to_web_view_address(*local)), *local);
    EXPECT_EQ(to_web_view_address("quarn://app/"), "https://app.quarn.invalid/");

    // Other addresses pass unchanged, including hosts that merely begin alike.
    for (std::string_view other : { "https://corvana.example/", "https://app.quarn.invalid.example/",
             "https://app.quarn.invalidx/", "quarn://apple/", "http://app.quarn.invalid/" }) {
        EXPECT_EQ(to_program_address(other), other);
        EXPECT_EQ(to_web_view_address(other), other);
    }
}

// The data.bin entry is built with an explicit length because a string_view made from a character
// pointer stops at the first NUL byte.
constexpr std::array assets {
    Asset { "/index.html", "<p>home</p>" },
    Asset { "/app.js", "run()" },
    Asset { "/my file.CSS", "p{}" },
    Asset { "/data.bin", std::string_view("\0\1", 2) },
};

TEST(WebResources, ServesTheStoreUnderTheReservedOrigin)
{
    struct Case {
        std::string_view method;
        std::string_view address;
        int status;
        std::string_view type;
        std::string_view body;
    };
    // Both the bare host and "/" serve /index.html. The query and fragment are dropped before
    // lookup. %20 is decoded to match "/my file.CSS", and its upper-case extension still gives
    // text/css. ".." is not resolved (404), a cut-off or non-hex escape is a 400, and POST gets a
    // 405.
    Case const cases[] {
        { "GET", "https://app.quarn.invalid/", 200, "text/html; charset=utf-8", "<p>home</p>" },
        { "GET", "https://app.quarn.invalid", 200, "text/html; charset=utf-8", "<p>home</p>" },
        { "GET", "https://app.quarn.invalid/app.js?v=2#x", 200, "text/javascript; charset=utf-8", "run()" },
        { "GET", "https://app.quarn.invalid/my%20file.CSS", 200, "text/css; charset=utf-8", "p{}" },
        { "GET", "https://app.quarn.invalid/data.bin", 200, "application/octet-stream",
            std::string_view("\0\1", 2) },
        { "HEAD", "https://app.quarn.invalid/app.js", 200, "text/javascript; charset=utf-8", "" },
        { "GET", "https://app.quarn.invalid/missing.js", 404, "text/plain; charset=utf-8", "" },
        { "GET", "https://app.quarn.invalid/../index.html", 404, "text/plain; charset=utf-8", "" },
        { "GET", "https://app.quarn.invalid/app%2", 400, "text/plain; charset=utf-8", "" },
        { "GET", "https://app.quarn.invalid/%zz", 400, "text/plain; charset=utf-8", "" },
        { "POST", "https://app.quarn.invalid/app.js", 405, "text/plain; charset=utf-8", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::string(c.address));
        auto const answer = answer_app_request(assets, c.method, c.address);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        // The headers come as one string, so each header is checked by searching for its whole
        // line.
        EXPECT_NE(answer->headers.find("Content-Type: " + std::string(c.type)), std::string::npos)
            << answer->headers;
        if (c.status == 200) {
            EXPECT_EQ(answer->body, c.body);
            EXPECT_NE(answer->headers.find("Content-Length: "), std::string::npos);
        } else {
            // Error answers carry a text body, although only successful ones are checked for
            // Content-Length.
            EXPECT_FALSE(answer->body.empty());
        }
    }
}

// Media elements seek with one range of bytes; anything that is not one range of bytes
// gets the whole file, as HTTP lets a server answer.
TEST(WebResources, AnswersOneRangeOfBytes)
{
    std::string_view const media = "0123456789";
    std::array const store { Asset { "/clip.webm", media } };
    struct Case {
        std::string_view range;
        int status;
        std::string_view body;
        std::string_view content_range; // empty: none
    };
    Case const cases[] {
        { "bytes=0-", 206, "0123456789", "bytes 0-9/10" },
        { "bytes=2-5", 206, "2345", "bytes 2-5/10" },
        { "bytes=9-9", 206, "9", "bytes 9-9/10" },
        { "bytes=7-", 206, "789", "bytes 7-9/10" },
        { "bytes=4-400", 206, "456789", "bytes 4-9/10" },
        { "bytes=-3", 206, "789", "bytes 7-9/10" },
        { "bytes=-30", 206, "0123456789", "bytes 0-9/10" },
        { " Bytes= 1-2 ", 206, "12", "bytes 1-2/10" },
        { "bytes=10-", 416, "", "bytes */10" },
        { "bytes=12-20", 416, "", "bytes */10" },
        { "bytes=-0", 416, "", "bytes */10" },
        { "bytes=999999999999999999-", 416, "", "bytes */10" },
        // Not one range of bytes: the whole file.
        { "", 200, "0123456789", "" },
        { "bytes=0-1,4-5", 200, "0123456789", "" },
        { "bytes=5-2", 200, "0123456789", "" },
        { "items=0-1", 200, "0123456789", "" },
        { "bytes=a-b", 200, "0123456789", "" },
        { "bytes=-", 200, "0123456789", "" },
        { "bytes=1", 200, "0123456789", "" },
        { "bytes=+1-2", 200, "0123456789", "" },
        { "bytes=9999999999999999999-", 200, "0123456789", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.range));
        auto const answer = answer_app_request(store, "GET", "https://app.quarn.invalid/clip.webm", c.range);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        auto const has
            = [&](std::string const& line) { return answer->headers.find(line) != std::string::npos; };
        if (c.content_range.empty()) {
            EXPECT_FALSE(has("Content-Range")) << answer->headers;
        } else {
            EXPECT_TRUE(has("Content-Range: " + std::string(c.content_range))) << answer->headers;
        }
        // A 416 is checked only for a non-empty body, so its length and type headers are skipped.
        if (c.status == 416) {
            EXPECT_FALSE(answer->body.empty());
            continue;
        }
        EXPECT_EQ(answer->body, c.body);
        // Every 200 and 206 answer states its own body's length and advertises byte ranges, so a
        // player knows it may seek.
        EXPECT_TRUE(has("Content-Length: " + std::to_string(c.body.size()))) << answer->headers;
        EXPECT_TRUE(has("Accept-Ranges: bytes")) << answer->headers;
        EXPECT_TRUE(has("Content-Type: video/webm")) << answer->headers;
    }

    // HEAD says the same without a body; an empty file has no range to give.
    auto const head = answer_app_request(store, "HEAD", "https://app.quarn.invalid/clip.webm", "bytes=2-5");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 206);
    EXPECT_TRUE(head->body.empty());
    EXPECT_NE(head->headers.find("Content-Length: 4"), std::string::npos) << head->headers;
    // An empty file has no byte to start a range at, so even "bytes=0-" is a 416, while a request
    // with no range still gets a 200.
    std::array const empty { Asset { "/empty.txt", "" } };
    EXPECT_EQ(
        answer_app_request(empty, "GET", "https://app.quarn.invalid/empty.txt", "bytes=0-")->status, 416);
    EXPECT_EQ(answer_app_request(empty, "GET", "https://app.quarn.invalid/empty.txt", "")->status, 200);
    // A range of a missing file is still a missing file.
    EXPECT_EQ(
        answer_app_request(store, "GET", "https://app.quarn.invalid/gone.webm", "bytes=0-")->status, 404);
}

TEST(WebResources, LeavesEveryOtherAddressToTheWebView)
{
    // An address the store does not own gets no answer at all, not an error, so the web view loads
    // it itself.
    for (std::string_view other :
        { "https://corvana.example/index.html", "https://app.quarn.invalid.example/",
            "http://app.quarn.invalid/index.html", "quarn://app/index.html" })
        EXPECT_FALSE(answer_app_request(assets, "GET", other)) << other;
}

TEST(CarrierMessages, ReadsACallWithItsNumberAndSender)
{
    // The second argument is the sender's address; it is copied into the call, and with no
    // base64Bytes field the call has no attachment.
    auto const message = read_carrier_message(
        R"({"id":7,"request":{"op":"invoke","command":"download","args":{"url":"https://x.example/a"}}})",
        "quarn://app/index.html");
    ASSERT_TRUE(message.ok()) << message.error();
    EXPECT_EQ(message->id, 7);
    ASSERT_TRUE(message->call.ok()) << message->call.error();
    auto const* invoke = std::get_if<bridge::Invoke>(&message->call->request);
    ASSERT_TRUE(invoke);
    EXPECT_EQ(invoke->command, "download");
    EXPECT_EQ(message->call->sender, "quarn://app/index.html");
    EXPECT_FALSE(message->call->attachment);
}

TEST(CarrierMessages, CarriesBytesAsBase64BesideTheRequest)
{
    // "AAEC/w==" decodes to the four bytes 0, 1, 2, 255. They become the attachment beside the
    // request, whose own bytes array stays empty, and the id may come last.
    auto const message = read_carrier_message(
        R"({"base64Bytes":"AAEC/w==","request":{"op":"writeFile","name":"a.bin","bytes":[]},"id":3})", "s");
    ASSERT_TRUE(message.ok()) << message.error();
    ASSERT_TRUE(message->call.ok()) << message->call.error();
    ASSERT_TRUE(message->call->attachment);
    auto const* bytes = std::get_if<std::vector<std::uint8_t>>(&*message->call->attachment);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t> { 0, 1, 2, 255 }));

    // appName takes no bytes: the message still reads, so its id can be answered, but the call
    // itself is the error.
    auto const refused
        = read_carrier_message(R"({"id":4,"base64Bytes":"AAEC","request":{"op":"appName"}})", "s");
    ASSERT_TRUE(refused.ok());
    EXPECT_FALSE(refused->call.ok());
}

// A message whose call number can be read is answered with the error; one without a
// number has nobody to answer.
TEST(CarrierMessages, AMalformedMessageIsAnErrorOfItsCall)
{
    struct Case {
        std::string_view json;
        bool answerable;
        std::string_view error_part;
    };
    // An answerable case must still read id 5 even when the JSON is cut off. The unanswerable
    // cases have no id, a negative id, a fractional id, or no object at all. An empty error_part
    // matches any text, because find of an empty string returns 0, so those cases only need some
    // error.
    Case const cases[] {
        { R"({"id":5})", true, "no request" },
        { R"({"id":5,"request":{"op":"nothing"}})", true, "" },
        { R"({"id":5,"request":{"op":"appName"},"extra":1})", true, "extra" },
        { R"({"id":5,"request":{"op":"appName"},"base64Bytes":3})", true, "" },
        { R"({"id":5,"request":{"op":"appName"})", true, "" },
        { R"({"request":{"op":"appName"}})", false, "no call number" },
        { R"({"id":-1,"request":{"op":"appName"}})", false, "" },
        { R"({"id":1.5,"request":{"op":"appName"}})", false, "" },
        { R"("just text")", false, "" },
        { "", false, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        auto const message = read_carrier_message(c.json, "s");
        ASSERT_EQ(message.ok(), c.answerable);
        // The error of the call is used when the message read, and the message's own error
        // otherwise; in both cases it must be non-empty.
        std::string const error
            = message ? (message->call.ok() ? "" : message->call.error()) : message.error();
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        if (message) {
            EXPECT_EQ(message->id, 5);
        }
    }
}

TEST(CarrierMessages, RepliesAreJsonThatCarriesTheValueOrTheError)
{
    // A JSON value is embedded raw. A string is escaped only where JSON requires it, for the quote
    // and the newline, while é passes through as UTF-8. A failure carries "error" in place of
    // "value".
    EXPECT_EQ(encode_carrier_reply(1, BridgeValue::json(R"({"a":[1,2]})")),
        R"({"quarnBridge":"reply","id":1,"ok":true,"value":{"a":[1,2]}})");
    EXPECT_EQ(encode_carrier_reply(2, BridgeValue::string("l\u00e9\"\n")),
        "{\"quarnBridge\":\"reply\",\"id\":2,\"ok\":true,\"value\":\"l\u00e9\\\"\\n\"}");
    EXPECT_EQ(encode_carrier_reply(3, fail("Not allowed: \"x\"")),
        R"({"quarnBridge":"reply","id":3,"ok":false,"error":"Not allowed: \"x\""})");
}

TEST(CarrierMessages, ReadsThePagesAnswerAboutADownloadItSavedItself)
{
    // A claim answer must hold a whole-number claim and a boolean saved, in any order. A call
    // message, a missing or non-boolean saved, any extra key, an array or empty text are not claim
    // answers.
    auto const saved = read_claim_answer(R"({"claim":4,"saved":true})");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->id, 4);
    EXPECT_TRUE(saved->saved);
    auto const kept = read_claim_answer(R"({"saved":false,"claim":9})");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->saved);
    for (std::string_view other : { R"({"id":4,"request":{"op":"appName"}})", R"({"claim":4})",
             R"({"claim":4,"saved":"yes"})", R"({"claim":4,"saved":true,"x":1})", "[]", "" })
        EXPECT_FALSE(read_claim_answer(other)) << other;
}

// The web view reports the sender under the reserved host; the page access knows the
// program's addresses.
TEST(CarrierMessages, OnlyTheCommittedPagesOriginMaySend)
{
    // The page under the reserved host is committed as its program address, and a sender from the
    // same origin passes. A sender from another site is refused with an error that names its
    // address.
    PageAccess access({ { "corvana.example", { "quarn" } } }, "quarn");
    access.committed(to_program_address("https://app.quarn.invalid/index.html"));
    EXPECT_TRUE(access.check_sender(to_program_address("https://app.quarn.invalid/other.html")).ok());
    auto const foreign = access.check_sender(to_program_address("https://evil.example/frame.html"));
    ASSERT_FALSE(foreign.ok());
    EXPECT_NE(foreign.error().find("https://evil.example/frame.html"), std::string::npos);

    // Committing a page outside the program does not let that page call, even as its own sender,
    // so matching the committed origin is not enough on its own.
    access.committed("https://elsewhere.example/");
    auto const refused = access.check_sender("https://elsewhere.example/");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("https://elsewhere.example/"), std::string::npos);
}

// A web view that cannot start says why: the start's fatal stop carries this text.
TEST(ComResult, AFailedCallSaysWhatFailedAndTheSystemsWordsForIt)
{
    EXPECT_TRUE(check(S_OK, "start the web view").ok());
    // HRESULT_FROM_WIN32 wraps ERROR_ACCESS_DENIED as 0x80070005. The text is "cannot ", then the
    // action, then the hex code and the system's message in parentheses, with no "system error"
    // wording of its own.
    auto const denied = check(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "start the web view");
    ASSERT_FALSE(denied.ok());
    EXPECT_TRUE(denied.error().starts_with("cannot start the web view (error 0x80070005: "))
        << denied.error();
    EXPECT_TRUE(denied.error().ends_with(")")) << denied.error();
    EXPECT_EQ(denied.error().find("system error"), std::string::npos) << denied.error();
    // A code of no facility the system describes keeps the bare number.
    EXPECT_EQ(check(static_cast<HRESULT>(0xA0041234), "start the web view").error(),
        "cannot start the web view (error 0xA0041234)");
}

// The runtime's zoom, reload and history keys would act a second time on top of the
// page scripts'; find, print, F5 and Alt with an arrow stay the runtime's.
TEST(WebViewKeys, TheRuntimeLeavesThePageScriptsShortcutsToThem)
{
    struct Case {
        char const* name;
        KeyDown press;
        bool page_owns;
    };
    // KeyDown is built as key, Ctrl, Shift, Alt, and AltGr arrives as Ctrl with Alt. Shift changes
    // the answer per key: Ctrl+Shift+= (the + zoom) and Ctrl+Shift+Down stay the page's, while
    // Ctrl+Shift+R, Ctrl+Shift+- and Ctrl+Shift+0 go to the runtime.
    Case const cases[] {
        { "Ctrl+=", { VK_OEM_PLUS, true }, true },
        { "Ctrl+Shift+= (+)", { VK_OEM_PLUS, true, true }, true },
        { "Ctrl+keypad +", { VK_ADD, true }, true },
        { "Ctrl+-", { VK_OEM_MINUS, true }, true },
        { "Ctrl+keypad -", { VK_SUBTRACT, true }, true },
        { "Ctrl+0", { '0', true }, true },
        { "Ctrl+keypad 0", { VK_NUMPAD0, true }, true },
        { "Ctrl+R", { 'R', true }, true },
        { "Ctrl+[", { VK_OEM_4, true }, true },
        { "Ctrl+]", { VK_OEM_6, true }, true },
        { "Ctrl+Up", { VK_UP, true }, true },
        { "Ctrl+Shift+Down", { VK_DOWN, true, true }, true },
        { "Ctrl+Shift+R", { 'R', true, true }, false },
        { "Ctrl+Shift+- (_)", { VK_OEM_MINUS, true, true }, false },
        { "Ctrl+Shift+0", { '0', true, true }, false },
        { "AltGr+0 (a character)", { '0', true, false, true }, false },
        { "R", { 'R' }, false },
        { "=", { VK_OEM_PLUS }, false },
        { "F5", { VK_F5 }, false },
        { "F12", { VK_F12 }, false },
        { "Ctrl+F", { 'F', true }, false },
        { "Ctrl+P", { 'P', true }, false },
        { "Alt+Left", { VK_LEFT, false, false, true }, false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(page_owns_key(c.press), c.page_owns) << c.name;
}

TEST(WebViewPlacement, OnlyAShownWindowWithAnAreaShowsTheWebViewAndNoEmptyBoundsAreGiven)
{
    RECT const area { 0, 0, 800, 600 };
    RECT const empty { 0, 0, 0, 0 };
    struct Case {
        char const* name;
        bool shown;
        bool minimized;
        RECT client;
        bool visible;
    };
    // The web view is visible only when the window is shown, not minimized, and has a client area
    // of at least one pixel in both width and height. Bounds are given exactly then, equal to the
    // client rectangle, so a minimized window that reports an area still gets none.
    Case const cases[] {
        { "shown", true, false, area, true },
        { "minimized", true, true, empty, false },
        { "minimized, an area reported", true, true, area, false },
        { "hidden", false, false, area, false },
        { "hidden while minimized", false, true, empty, false },
        { "shown without an area", true, false, empty, false },
        { "shown, one pixel wide", true, false, { 0, 0, 1, 600 }, true },
        { "shown, no height", true, false, { 0, 0, 800, 0 }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const placement = web_view_placement(c.shown, c.minimized, c.client);
        EXPECT_EQ(placement.visible, c.visible);
        ASSERT_EQ(placement.bounds.has_value(), c.visible);
        if (placement.bounds) {
            EXPECT_TRUE(EqualRect(&*placement.bounds, &c.client));
        }
    }
}

TEST(NewWindows, OnlyWebAddressesOfOtherSitesGoToTheDefaultBrowser)
{
    struct Case {
        std::string_view address;
        bool opens;
    };
    // Only http and https in any letter case open in the browser, and only for hosts other than
    // the exact reserved one. A lookalike host opens, and every other scheme, empty text or text
    // that is not an address stays put.
    Case const cases[] {
        { "https://corvana.example/help", true },
        { "http://corvana.example:8080/a?b#c", true },
        { "HTTPS://Corvana.Example/", true },
        { "https://app.quarn.invalid/other.html", false }, // the program's own pages
        { "https://app.quarn.invalid.example/", true },
        { "mailto:me@corvana.example", false },
        { "file:///C:/Windows/notepad.exe", false },
        { "javascript:alert(1)", false },
        { "about:blank", false },
        { "blob:https://corvana.example/1234", false },
        { "data:text/html,hi", false },
        { "", false },
        { "not an address", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(new_window_opens_in_browser(c.address), c.opens) << c.address;
}

TEST(NewWindows, TheContextMenuLosesTheItemsThatOpenAnotherWindow)
{
    // Only these item names count as opening another window; an unknown name or an empty one is
    // kept in the menu.
    for (std::string_view gone : { "openLinkInNewWindow", "openLinkInNewTab", "openImageInNewTab",
             "openVideoInNewWindow", "openAudioInNewWindow" })
        EXPECT_TRUE(opens_another_window(gone)) << gone;
    for (std::string_view kept : { "copyLinkLocation", "saveLinkAs", "saveImageAs", "copyImage", "back",
             "reload", "print", "custom", "spellCheck", "" })
        EXPECT_FALSE(opens_another_window(kept)) << kept;
}

TEST(WebViewRecovery, APageProcessIsReloadedAndAnEndedBrowserMakesANewWebView)
{
    struct Case {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        Recovery recovery;
    };
    // Only a browser process that exited needs a new web view, and only the page's render process
    // exiting or hanging gets a reload; every other kind gets no recovery.
    Case const cases[] {
        { COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, Recovery::Recreate },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, Recovery::Reload },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, Recovery::Reload },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, Recovery::None },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, Recovery::None },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, Recovery::None },
        { COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, Recovery::None },
    };
    for (auto const& c : cases)
        EXPECT_EQ(recovery_for(c.kind), c.recovery) << c.kind;
}

TEST(WebViewRecovery, TheNoticeIsInTheUsersLanguageAndFitsAToast)
{
    // in builds a lookup that answers only LANG, with the given value, and answers nothing when
    // lang is null, so the notice reads the language from that variable alone.
    auto const in = [](char const* lang) {
        return [lang](std::string_view name) -> std::optional<std::string> {
            if (name == "LANG" && lang)
                return std::string(lang);
            return std::nullopt;
        };
    };
    EXPECT_EQ(recovery_notice(in("en_GB.UTF-8")), "The page stopped unexpectedly and was loaded again~");
    // A missing LANG gives the same text as the C locale; an en_GB locale gets the English text
    // and zh_CN gets its own.
    EXPECT_EQ(recovery_notice(in(nullptr)), recovery_notice(in("C")));
    EXPECT_EQ(recovery_notice(in("zh_CN.UTF-8")),
        "\u9875\u9762\u610f\u5916\u505c\u6b62\uff0c\u5df2\u91cd\u65b0\u52a0\u8f7d~");
    // Neither locale's text may hold quotes, a backslash, angle brackets or an ampersand, so it
    // can go into a toast's text unescaped.
    for (char const* lang : { "en_US.UTF-8", "zh_TW.UTF-8" }) {
        std::string const text = recovery_notice(in(lang));
        EXPECT_EQ(text.find_first_of("\"'\\<>&"), std::string::npos) << text;
    }
}

}
}
