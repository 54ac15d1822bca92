#include "platform/gtk/default_handler.h"

#include "platform/gtk/page_drawing.h"

namespace quarn::shell {

void open_with_default_handler(std::string const& uri)
{
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), launch_context_for_other_programs().get(), nullptr, nullptr, nullptr);
}

}
