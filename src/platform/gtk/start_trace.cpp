#include "platform/gtk/start_trace.h"

#include <glib.h>

namespace quarn::shell {

void trace_start_step(char const* step)
{
    g_log("quarn-startup", G_LOG_LEVEL_DEBUG, "%s %" G_GINT64_FORMAT, step, g_get_monotonic_time());
}

}
