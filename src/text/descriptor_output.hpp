// Standard output written with write(2) through a buffer of its own.
//
// The C library's buffered stdout reports a failed write (a pipe whose reader
// has gone, a full disk) only to the call that happens to flush it, and the
// reason is lost by the next call. This buffer keeps the reason of the first
// failure, so that the message can name it however late the failure is seen:
// a flush before a keyboard read has no one to tell. At a terminal it is
// line-buffered, like stdout, so that each line appears as it is written.
#pragma once

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>
#include <memory>

namespace zorvek {

class DescriptorOutputBuffer : public std::streambuf {
public:
    // descriptor: an open file descriptor; lineBuffered: write out at every '\n'.
    DescriptorOutputBuffer(int descriptor, bool lineBuffered, std::size_t size = 65536);
    ~DescriptorOutputBuffer() override;
    DescriptorOutputBuffer(const DescriptorOutputBuffer&) = delete;
    DescriptorOutputBuffer& operator=(const DescriptorOutputBuffer&) = delete;

    // errno of the first failed write, 0 while every write succeeded.
    int failure() const { return failure_; }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Write out what is buffered; false (and failure_ set) when a write fails.
    bool drain();

    int descriptor_;
    bool lineBuffered_;
    // Not zeroed: a page of it is touched only when output reaches it.
    std::unique_ptr<char[]> buffer_;
    std::size_t size_;
    int failure_ = 0;
};

// Why writing to a stream failed: the recorded reason of a
// DescriptorOutputBuffer, else errno, else a general cause.
std::string writeFailureCause(const std::ostream& stream);

}  // namespace zorvek
