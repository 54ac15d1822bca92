#pragma once

#include "devtools.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The frames of one page target and the execution contexts of their documents, as the
// protocol reports them: which frame (and so which address) a script that calls the
// stand-in runs in, without asking the page. It also tells whether the main frame's
// current document was announced (ContentLoading) yet: the browser may report a new
// document's context, and calls from it, before the frame's navigation.
class Documents {
public:
    // The main frame as Page.getFrameTree gives it.
    void start(Json const& frame_tree);
    // Feeds one event of the page's session; true when it committed a new document in
    // the main frame (Page.frameNavigated of the main frame).
    bool on_event(std::string const& method, Json const& params);

    std::string const& main_frame() const { return m_main_frame; }
    // The main frame's document address, with its fragment.
    std::string main_url() const { return url_of(m_main_frame); }
    std::string url_of(std::string const& frame) const;

    struct Context {
        std::string frame;
        bool main_world { false };
        // Whether the document's ContentLoading was raised (main frame only).
        bool announced { false };
    };
    Context const* context(int id) const;
    // The main world of the main frame's current document, when the browser has
    // reported it.
    std::optional<int> main_world_of_main_frame() const;
    // The main worlds of every frame's document.
    std::vector<int> main_worlds() const;

private:
    struct Frame {
        std::string url;
    };
    void committed(Json const& frame);

    std::string m_main_frame;
    std::map<std::string, Frame> m_frames;
    std::map<int, Context> m_contexts;
    // A main-world context of the main frame made from now on belongs to the document
    // that was committed last.
    bool m_expect_context { true };
    std::optional<int> m_main_world;
};

}
