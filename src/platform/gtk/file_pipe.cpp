#include "platform/gtk/file_pipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace quarn::shell {

Result<std::pair<FileDescriptor, FileDescriptor>> new_file_pipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return fail(std::string("Can't pass the file on: ") + std::strerror(errno));
    // Larger than the usual 64 KiB, so that each side works in fewer, longer steps;
    // only a hint, which the system may refuse.
    (void)fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    return std::pair { FileDescriptor(ends[0]), FileDescriptor(ends[1]) };
}

void send_file_to_pipe(
    OpenFile const& file, FileDescriptor const& pipe, std::chrono::milliseconds stalled_after)
{
    // A write to a pipe whose reader is gone raises SIGPIPE, which ends the program:
    // blocked in this thread, and taken back when raised, so that only EPIPE is left.
    sigset_t broken_pipe;
    sigemptyset(&broken_pipe);
    sigaddset(&broken_pipe, SIGPIPE);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &broken_pipe, &before);
    loff_t offset = 0;
    auto const size = static_cast<loff_t>(file.size);
    while (offset < size) {
        ssize_t const count = splice(file.descriptor.get(), &offset, pipe.get(), nullptr,
            static_cast<std::size_t>(size - offset), SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (count > 0 || (count < 0 && errno == EINTR))
            continue;
        // A full pipe: wait for room. When the reader is gone, the next splice fails.
        pollfd room { pipe.get(), POLLOUT, 0 };
        if (count < 0 && errno == EAGAIN && poll(&room, 1, static_cast<int>(stalled_after.count())) > 0)
            continue;
        break;
    }
    timespec const at_once {};
    while (sigtimedwait(&broken_pipe, nullptr, &at_once) == SIGPIPE) { }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}
