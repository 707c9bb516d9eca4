#pragma once
// A stream buffer that writes every character straight to an open C file, so that
// the diagnostic printers can write to a FILE* through an output stream. It holds no
// buffer of its own, does not own the file and flushes it when destroyed.

#include <cstdio>
#include <streambuf>

namespace base::io {

class FileStreamBuffer : public std::streambuf {
public:
    explicit FileStreamBuffer(std::FILE* file) : file(file) {}
    ~FileStreamBuffer() override { std::fflush(file); }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const int written = std::fputc(traits_type::to_char_type(c), file);
        return written == EOF ? traits_type::eof() : traits_type::to_int_type(traits_type::to_char_type(written));
    }

private:
    std::FILE* file;
};

} // namespace base::io
