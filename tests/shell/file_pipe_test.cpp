// A file's bytes through a pipe to a reader of the test, as a page's file read sends them
// to the web process.
#include "../unit/environment_fixture.h"
#include "platform/gtk/file_pipe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <unistd.h>

namespace quarn::shell {
namespace {

using namespace std::chrono_literals;

class FilePipe : public ::testing::Test {
protected:
    // A file of `size` bytes, opened for reading, which says it holds `said` bytes.
    OpenFile file(std::size_t size, std::size_t said)
    {
        content.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>(i * 13 + (i >> 12));
        auto const path = folder.path() / "file.bin";
        std::ofstream(path, std::ios::binary) << content;
        return OpenFile { FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), said };
    }

    // Reads from the pipe's read end until its end, or until `most` bytes, and closes it.
    static std::future<std::string> reader(FileDescriptor end, std::size_t most = SIZE_MAX)
    {
        return std::async(std::launch::async, [given = std::move(end), most]() mutable {
            FileDescriptor const end = std::move(given);
            std::string got;
            char buffer[1 << 16];
            while (got.size() < most) {
                ssize_t const count = ::read(end.get(), buffer, std::min(sizeof buffer, most - got.size()));
                if (count <= 0)
                    break;
                got.append(buffer, static_cast<std::size_t>(count));
            }
            return got;
        });
    }

    static bool sigpipe_pending()
    {
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGPIPE) == 1;
    }

    testing::TemporaryFolder folder;
    std::string content;
};

TEST_F(FilePipe, EveryByteArrivesInOrderAndTheReaderSeesTheEnd)
{
    auto pipe = new_file_pipe();
    ASSERT_TRUE(pipe.ok()) << pipe.error();
    auto const opened = file((5 << 20) + 3, (5 << 20) + 3);
    auto got = reader(std::move(pipe->first));
    send_file_to_pipe(opened, pipe->second, 30s);
    pipe->second = FileDescriptor();
    EXPECT_TRUE(got.get() == content);
}

// A file that became shorter since it was opened, a reader that goes away midway and a
// reader that stops taking: the sending ends, and the reader, if still there, sees the
// bytes end early.
TEST_F(FilePipe, SendingEndsEarlyWhenTheFileOrTheReaderFails)
{
    {
        SCOPED_TRACE("the file is shorter than it said");
        auto pipe = new_file_pipe();
        auto const opened = file(3 << 20, (3 << 20) + 1000);
        auto got = reader(std::move(pipe->first));
        send_file_to_pipe(opened, pipe->second, 30s);
        pipe->second = FileDescriptor();
        EXPECT_TRUE(got.get() == content);
    }
    {
        SCOPED_TRACE("the reader goes away");
        auto pipe = new_file_pipe();
        auto const opened = file(8 << 20, 8 << 20);
        auto got = reader(std::move(pipe->first), 100 << 10);
        auto const began = std::chrono::steady_clock::now();
        // Without care, the write after the reader has gone ends the test program.
        send_file_to_pipe(opened, pipe->second, 30s);
        EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
        EXPECT_EQ(got.get().size(), std::size_t(100 << 10));
        EXPECT_FALSE(sigpipe_pending());
    }
    {
        SCOPED_TRACE("the reader takes nothing");
        auto pipe = new_file_pipe();
        auto const opened = file(8 << 20, 8 << 20);
        auto const began = std::chrono::steady_clock::now();
        send_file_to_pipe(opened, pipe->second, 300ms);
        EXPECT_GE(std::chrono::steady_clock::now() - began, 300ms);
        pipe->second = FileDescriptor();
        auto const got = reader(std::move(pipe->first)).get();
        EXPECT_GT(got.size(), 0u);
        EXPECT_LT(got.size(), content.size());
        EXPECT_TRUE(got == content.substr(0, got.size()));
    }
}

}
}
