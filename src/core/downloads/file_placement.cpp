#include "core/downloads/file_placement.h"

#include "core/downloads/download_names.h"
#include "core/downloads/file_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace quarn {

namespace {

// How a name is taken, from the best the file system supports down to one that
// works everywhere.
enum class Method { RenameNoReplace, Link, Placeholder };

bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// 0 when the name was taken, otherwise errno.
int take_name(int folder, std::string const& temporary, std::string const& candidate, Method& method)
{
    for (;;) {
        switch (method) {
        case Method::RenameNoReplace:
            if (renameat2(folder, temporary.c_str(), folder, candidate.c_str(), RENAME_NOREPLACE) == 0)
                return 0;
            if (!unsupported(errno))
                return errno;
            method = Method::Link;
            break;
        case Method::Link:
            if (linkat(folder, temporary.c_str(), folder, candidate.c_str(), 0) == 0) {
                unlinkat(folder, temporary.c_str(), 0);
                return 0;
            }
            if (!unsupported(errno))
                return errno;
            method = Method::Placeholder;
            break;
        case Method::Placeholder: {
            // Reserve the name with an exclusive create, then move the file over the
            // empty placeholder that only this save knows about.
            int const fd = openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                return errno;
            close(fd);
            if (renameat(folder, temporary.c_str(), folder, candidate.c_str()) == 0)
                return 0;
            int const error = errno;
            unlinkat(folder, candidate.c_str(), 0);
            return error;
        }
        }
    }
}

}

Result<std::string> place_without_replacing(int folder, std::string const& temporary, std::string const& name)
{
    Method method = Method::RenameNoReplace;
    std::string candidate = name;
    std::uint32_t counter = 0;
    for (;;) {
        int const error = take_name(folder, temporary, candidate, method);
        if (error == 0)
            return candidate;
        if (error != EEXIST) {
            errno = error;
            return fail(system_error("Can't save", candidate));
        }
        candidate = next_candidate(candidate, counter);
    }
}

}
