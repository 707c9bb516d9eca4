#pragma once
// The exception family. Messages of the KorvanException family are formatted
// printf-style into a fixed buffer and silently cut at 255 characters. Never pass
// text that comes from outside as the format: write ("%s", text).

#include <boost/format.hpp>
#include <cstdarg>
#include <exception>
#include <stdexcept>
#include <string>

#define KORVAN_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

class KorvanException : public std::exception {
public:
    static constexpr std::size_t maxLength = 255;

    const char* what() const noexcept override { return message; }

protected:
    KorvanException() { message[0] = '\0'; }
    void format(const char* fmt, va_list args);
    void setText(const char* text);

private:
    char message[maxLength + 1];
};

class SystemException : public KorvanException {
public:
    explicit SystemException(const char* fmt, ...) KORVAN_PRINTF_FORMAT(2, 3);
};

class RuntimeException : public KorvanException {
public:
    explicit RuntimeException(const char* fmt, ...) KORVAN_PRINTF_FORMAT(2, 3);

protected:
    RuntimeException() = default;
};

class InvalidOptionsException : public KorvanException {
public:
    explicit InvalidOptionsException(const char* fmt, ...) KORVAN_PRINTF_FORMAT(2, 3);
};

// Raised while expanding a state: carries the state text and the channel involved.
// The message is a message key, copied as it stands, never used as a format.
class SuccessorException : public RuntimeException {
public:
    SuccessorException(const std::string& state, const std::string& channel, const std::string& message);

    const std::string& state() const { return stateText; }
    const std::string& channel() const { return channelText; }

private:
    std::string stateText;
    std::string channelText;
};

// An internal error: a broken invariant of the system itself.
class Bug : public std::logic_error {
public:
    explicit Bug(const std::string& message) : std::logic_error(message) {}
    explicit Bug(const boost::format& message) : std::logic_error(message.str()) {}
};
