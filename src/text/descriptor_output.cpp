#include "text/descriptor_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zorvek {

DescriptorOutputBuffer::DescriptorOutputBuffer(int descriptor, bool lineBuffered, std::size_t size)
    : descriptor_(descriptor),
      lineBuffered_(lineBuffered),
      buffer_(new char[size < 1 ? 1 : size]),
      size_(size < 1 ? 1 : size) {
    setp(buffer_.get(), buffer_.get() + size_);
}

DescriptorOutputBuffer::~DescriptorOutputBuffer() { (void)drain(); }

bool DescriptorOutputBuffer::drain() {
    if (failure_ != 0) {
        // Nothing more goes out once a write has failed; the reason stays.
        setp(buffer_.get(), buffer_.get() + size_);
        errno = failure_;
        return false;
    }
    const char* next = pbase();
    const char* const end = pptr();
    while (next < end) {
        const ssize_t written = ::write(descriptor_, next, static_cast<std::size_t>(end - next));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failure_ = written < 0 ? errno : EIO;
            setp(buffer_.get(), buffer_.get() + size_);
            errno = failure_;
            return false;
        }
        next += written;
    }
    setp(buffer_.get(), buffer_.get() + size_);
    return true;
}

DescriptorOutputBuffer::int_type DescriptorOutputBuffer::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    if (lineBuffered_ && traits_type::to_char_type(c) == '\n' && !drain()) return traits_type::eof();
    return c;
}

std::streamsize DescriptorOutputBuffer::xsputn(const char* text, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        if (pptr() == epptr() && !drain()) return done;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize piece = count - done < room ? count - done : room;
        std::memcpy(pptr(), text + done, static_cast<std::size_t>(piece));
        pbump(static_cast<int>(piece));
        done += piece;
    }
    if (lineBuffered_ && std::memchr(text, '\n', static_cast<std::size_t>(count)) != nullptr && !drain()) return 0;
    return done;
}

int DescriptorOutputBuffer::sync() { return drain() ? 0 : -1; }

std::string writeFailureCause(const std::ostream& stream) {
    if (const auto* buffer = dynamic_cast<const DescriptorOutputBuffer*>(stream.rdbuf());
        buffer != nullptr && buffer->failure() != 0)
        return std::strerror(buffer->failure());
    if (errno != 0) return std::strerror(errno);
    return "the output was refused";
}

}  // namespace zorvek
