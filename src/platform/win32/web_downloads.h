#pragma once

#include "app/platform.h"
#include "core/config/environment.h"

#include <objidl.h>

#include <WebView2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::win32 {

// How long a download of an in-page address waits, deferred, for the page's answer:
// a page whose script failed never answers, and the download must not wait for good.
// The page answers once its own save has ended, which for a file of some size takes
// a moment; a save slower than this may leave the file twice rather than not at all.
inline constexpr std::chrono::seconds page_answer_limit { 5 };

// Takes over the downloads that the web view starts by itself (an attachment, a type
// it cannot show, a download link that the page scripts did not divert): they land
// in the Downloads folder under a free name, through a temporary file that the web
// view writes, with the same notices as the program's own download commands; the web
// view's own download list stays hidden. Used on the UI thread.
class WebDownloads {
public:
    // `ask_page(id, address)` asks the page whether its scripts saved the click on an
    // in-page address themselves; the answer comes back through claim_answered.
    using AskPage = std::function<void(std::int64_t id, std::string const& address)>;
    // Runs a closure on the UI thread after a delay.
    using Later = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

    WebDownloads(Application&, Environment, Later);
    WebDownloads(WebDownloads const&) = delete;
    WebDownloads& operator=(WebDownloads const&) = delete;
    ~WebDownloads();

    // A download that the web view of the window `window` starts.
    void start(ICoreWebView2DownloadStartingEventArgs*, std::string const& window, AskPage const&);
    void claim_answered(std::int64_t id, bool saved);
    // The window `window` has a new document: the page that was asked is gone, and
    // its downloads go ahead as unclaimed.
    void page_replaced(std::string_view window);
    // The program ends with its web views closed: the downloads still under way are
    // given up, and their temporary files go, since the handlers of their operations
    // never run again to remove them.
    void abandon();

    struct Starting;
    struct Transfer;

private:
    void take_over(Starting&);
    // Ends a question: the page's answer, or no answer (false) once it can't come.
    void settle(std::int64_t id, bool saved);

    Application& m_application;
    Environment m_environment;
    Later m_later;
    // Goes with this object: a time limit that ends after it does nothing.
    std::shared_ptr<WebDownloads*> m_self;
    // Downloads of in-page addresses waiting for the page's answer, by question. Each
    // leaves at its answer, at its page's going or at the time limit, whichever comes
    // first, and its deferral is completed then.
    std::map<std::int64_t, std::unique_ptr<Starting>> m_asking;
    std::int64_t m_last_question { 0 };
    // The downloads that the web view writes, until they end.
    std::vector<std::weak_ptr<Transfer>> m_transfers;
};

}
