/*
 * Keeps, from one page's Page and Runtime events, each frame's current address and the frame of
 * each execution context, and works out which main-world context belongs to the main frame's
 * latest document. start seeds the main frame from Page.getFrameTree; on_event then updates frames
 * through committed and contexts directly. A new document's context may come before or after its
 * frameNavigated, so m_expect_context and each Context's announced flag pair them in either order,
 * and m_main_world holds the result.
 */
#include "documents.h"

namespace standin {

void Documents::start(Json const& frame_tree)
{
    Json const& frame = frame_tree.value("frameTree", Json::object()).value("frame", Json::object());
    m_main_frame = frame.value("id", "");
    m_frames[m_main_frame].url = frame.value("url", "") + frame.value("urlFragment", "");
}

std::string Documents::url_of(std::string const& frame) const
{
    auto const found = m_frames.find(frame);
    return found == m_frames.end() ? std::string() : found->second.url;
}

Documents::Context const* Documents::context(int id) const
{
    auto const found = m_contexts.find(id);
    return found == m_contexts.end() ? nullptr : &found->second;
}

std::optional<int> Documents::main_world_of_main_frame() const
{
    return m_main_world;
}

std::vector<int> Documents::main_worlds() const
{
    std::vector<int> found;
    for (auto const& [id, context] : m_contexts) {
        if (context.main_world)
            found.push_back(id);
    }
    return found;
}

bool Documents::on_event(std::string const& method, Json const& params)
{
    if (method == "Page.frameNavigated") {
        Json const& frame = params.value("frame", Json::object());
        // A frame without parentId is the main frame, and only its commits return true.
        bool const main = !frame.contains("parentId");
        committed(frame);
        if (!main)
            return false;
        // Contexts the browser reported before this commit are the new document's;
        // when there were none, the next one is.
        bool early = false;
        for (auto& [id, context] : m_contexts) {
            if (context.frame == m_main_frame && context.main_world && !context.announced) {
                context.announced = true;
                m_main_world = id;
                early = true;
            }
        }
        // Example: a context 7 made before this commit is taken above and nothing more is
        // expected; with none, the flag stays set so executionContextCreated takes the next
        // main-world context of the main frame.
        m_expect_context = !early;
        return true;
    }
    if (method == "Page.navigatedWithinDocument") {
        m_frames[params.value("frameId", "")].url = params.value("url", "");
    } else if (method == "Page.frameDetached") {
        m_frames.erase(params.value("frameId", ""));
    } else if (method == "Runtime.executionContextCreated") {
        Json const& context = params.value("context", Json::object());
        Json const& data = context.value("auxData", Json::object());
        Context made { data.value("frameId", ""), data.value("isDefault", false), false };
        int const id = context.value("id", 0);
        if (made.frame == m_main_frame && made.main_world) {
            made.announced = m_expect_context;
            m_expect_context = false;
            if (made.announced)
                m_main_world = id;
        }
        m_contexts[id] = made;
    } else if (method == "Runtime.executionContextDestroyed") {
        int const id = params.value("executionContextId", 0);
        m_contexts.erase(id);
        // Only the id held as the main world clears m_main_world; other contexts just leave the
        // map.
        if (m_main_world == id)
            m_main_world.reset();
    } else if (method == "Runtime.executionContextsCleared" || method == "Inspector.targetCrashed") {
        // A page whose process ended has no contexts left; the next process numbers
        // its own.
        m_contexts.clear();
        m_main_world.reset();
    }
    return false;
}

// An error page stands for the address that failed, as the web view's Source does.
void Documents::committed(Json const& frame)
{
    std::string const id = frame.value("id", "");
    if (!frame.contains("parentId"))
        m_main_frame = id;
    // unreachableUrl, when present and not empty, wins over the frame's own url and fragment.
    std::string url = frame.value("unreachableUrl", "");
    if (url.empty())
        url = frame.value("url", "") + frame.value("urlFragment", "");
    m_frames[id].url = url;
}

}
