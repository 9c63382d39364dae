#pragma once

#include <exception>
#include <string>

// An error object carrying a message text.  Every error the program can meet
// is one of these; the application object shows the message in a box.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}

    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The name of the error's class, as the last-resort error box shows it.
    virtual const char* ClassName() const noexcept { return "Exception"; }

private:
    std::string message_;
};

// A system resource (here: a timer) could not be had.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EOutOfResources"; }
};
