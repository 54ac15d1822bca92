#pragma once

#include "app/platform.h"
#include "core/config/environment.h"

#include <objidl.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quarn::win32 {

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

    WebDownloads(Application&, Environment);
    WebDownloads(WebDownloads const&) = delete;
    WebDownloads& operator=(WebDownloads const&) = delete;
    ~WebDownloads();

    void start(ICoreWebView2DownloadStartingEventArgs*, AskPage const&);
    void claim_answered(std::int64_t id, bool saved);

    struct Starting;

private:
    void take_over(Starting&);

    Application& m_application;
    Environment m_environment;
    // Downloads of in-page addresses waiting for the page's answer, by question.
    std::map<std::int64_t, std::unique_ptr<Starting>> m_asking;
    std::int64_t m_last_question { 0 };
};

}
