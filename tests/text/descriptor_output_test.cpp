#include "text/descriptor_output.hpp"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <ostream>

#include <gtest/gtest.h>

#include "text/errors.hpp"
#include "text/layout.hpp"

namespace zorvek {
namespace {

// A pipe whose reading end is closed, with SIGPIPE ignored while it lives.
class ClosedPipe {
public:
    ClosedPipe() {
        previous_ = std::signal(SIGPIPE, SIG_IGN);
        if (pipe(ends_) != 0) ADD_FAILURE() << "no pipe";
        close(ends_[0]);
    }
    ~ClosedPipe() {
        close(ends_[1]);
        std::signal(SIGPIPE, previous_);
    }
    int writeEnd() const { return ends_[1]; }

private:
    int ends_[2] = {-1, -1};
    void (*previous_)(int) = SIG_DFL;
};

TEST(DescriptorOutput, WritesWhatIsBufferedAtFlush) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        DescriptorOutputBuffer buffer(ends[1], false, 8);
        std::ostream out(&buffer);
        out << "twelve bytes" << std::flush;
        EXPECT_TRUE(out);
        EXPECT_EQ(buffer.failure(), 0);
    }
    close(ends[1]);
    char got[32] = {};
    EXPECT_EQ(read(ends[0], got, sizeof got), 12);
    EXPECT_STREQ(got, "twelve bytes");
    close(ends[0]);
}

TEST(DescriptorOutput, FailureSeenByALaterWriteNamesStandardOutputAndTheCause) {
    ClosedPipe pipe;
    DescriptorOutputBuffer buffer(pipe.writeEnd(), false);
    std::ostream out(&buffer);
    TextTarget screen{&out, true, "standard output"};
    // A flush nobody checks (as before a keyboard read) fails first.
    out << "prompt";
    out.flush();
    errno = 0;
    try {
        writeText(screen, "next line");
        FAIL() << "no FileError";
    } catch (const FileError& e) {
        EXPECT_EQ(e.cause(), std::strerror(EPIPE));
        EXPECT_EQ(std::string(e.what()), std::string("cannot write to standard output: ") + std::strerror(EPIPE));
    }
}

TEST(DescriptorOutput, FailureAtTheLastFlushIsAFileError) {
    ClosedPipe pipe;
    DescriptorOutputBuffer buffer(pipe.writeEnd(), false);
    std::ostream out(&buffer);
    TextTarget screen{&out, true, "standard output"};
    writeText(screen, "\nStop - Program terminated.\n");  // buffered: no failure yet
    EXPECT_THROW(flushTarget(screen), FileError);
}

}  // namespace
}  // namespace zorvek
