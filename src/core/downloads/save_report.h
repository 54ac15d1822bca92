#pragma once

#include "core/config/environment.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// What stopped a save, as the desktop notification tells the user.
enum class SaveFailureKind {
    ServerStatus, // the server answered with an error status
    Transfer, // the server or the network broke the transfer off; the client's words say which
    Disk, // the file could not be written or named
    Request, // the address or the name could not be used
};

struct SaveFailure {
    SaveFailureKind kind { SaveFailureKind::Transfer };
    std::string detail; // the words of whatever failed, in English; may be empty
    unsigned status { 0 }; // with ServerStatus
};

// A desktop notification's texts.
struct SaveMessage {
    std::string summary;
    std::string body;
};

// The texts of a finished or failed save, in the user's language (see wants_chinese).
SaveMessage saved_message(std::string_view file_name, Environment const&);
SaveMessage failed_message(std::string_view file_name, SaveFailure const&, Environment const&);

// The words of a save's actions, and of a save that waits for its turn.
struct SaveActionLabels {
    std::string open;
    std::string show_in_folder;
    std::string cancel;
    std::string waiting;
};
SaveActionLabels save_action_labels(Environment const&);

// How far a running save has come; `expected` when the size is known.
struct SaveProgress {
    std::uint64_t received { 0 };
    std::optional<std::uint64_t> expected;
};

// "45 %" when the size is known, the bytes so far ("3.2 MB") otherwise.
std::string progress_figure(SaveProgress const&);

// A byte count in decimal units, one decimal from MB on: "512 B", "17 kB", "3.2 MB".
std::string byte_count(std::uint64_t bytes);

// When a running save shows its progress: a save that ends within `delay` shows none,
// a longer one at most once per `interval`, so that a fast transfer pays nothing for
// being watched.
class ProgressPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressPacer(Clock::time_point start, std::chrono::milliseconds delay = std::chrono::seconds(2),
        std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    // Whether progress at `now` is to be shown; true at most once per interval.
    bool due(Clock::time_point now);
    // From when on progress is due next.
    Clock::time_point next_due() const { return m_next; }

private:
    Clock::time_point m_next;
    std::chrono::milliseconds m_interval;
};

}
