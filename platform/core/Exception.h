#pragma once

#include "String.h"

#include <exception>

// The platform's base exception: a message a user can act on.
class Exception : public std::exception {
public:
    explicit Exception(String message);

    const String& Message() const noexcept;
    const char* what() const noexcept override;

private:
    String message_;
};

// A character, row or other index outside its valid range.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// Memory could not be had for a request.
class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened for reading.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created or written.
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// An operation stopped at the user's request, such as a reading cancelled in
// its progress window: the dispatch ends the handler without an error box.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// How one kind of work words a failure that is not an Exception.
struct FailureWords {
    // For running out of memory: what it means there.
    String OutOfMemory;
    // Put before another standard exception's own text.
    String BeforeText;
    // For anything else thrown.
    String UnknownKind;
    // Whether the standard exception's text is ended with a full stop.
    enum class Ending { AsThrown, FullStop } TextEnding;
};

// The message a user is shown for `failure`, whatever was thrown: an
// Exception's own message, and otherwise `words`.
String FailureMessage(const std::exception_ptr& failure, const FailureWords& words);

// The same in a handler's words: for running out of memory, what to do about
// it; for another standard exception, its text after what it stopped; and
// for anything else, that it was of an unknown kind.
String FailureMessage(const std::exception_ptr& failure);
