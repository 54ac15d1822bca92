#include "platform/gtk/main_loop.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>
#include <deque>
#include <mutex>

namespace quarn::shell {

namespace {

// GLib's own idle sources do not promise to run in the order they were added from
// several threads, so the order is kept here and one idle source drains the queue.
struct MainQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    bool scheduled { false };
};

MainQueue& main_queue()
{
    static MainQueue queue;
    return queue;
}

gboolean drain(gpointer)
{
    auto& queue = main_queue();
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.work.empty()) {
                queue.scheduled = false;
                return G_SOURCE_REMOVE;
            }
            next = std::move(queue.work.front());
            queue.work.pop_front();
        }
        next();
    }
}

}

void run_on_main(std::function<void()> work)
{
    auto& queue = main_queue();
    {
        std::lock_guard lock(queue.mutex);
        queue.work.push_back(std::move(work));
        if (queue.scheduled)
            return;
        queue.scheduled = true;
    }
    g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
}

void on_stop_signals(std::function<void()> handler)
{
    static std::function<void()> stop;
    stop = std::move(handler);
    auto const call = [](gpointer) -> gboolean {
        stop();
        return G_SOURCE_CONTINUE;
    };
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        g_unix_signal_add_full(G_PRIORITY_HIGH, signal, call, nullptr, nullptr);
}

}
