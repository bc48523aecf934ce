#include "Exception.h"

#include <utility>

Exception::Exception(String message) : message_(std::move(message)) {}

const String& Exception::Message() const noexcept
{
    return message_;
}

const char* Exception::what() const noexcept
{
    return message_.c_str();
}
