/*
 * Wraps a std::string, turning 1-based, checked indexes into its 0-based ones.
 */
#include "String.h"

#include "Exception.h"

#include <utility>

// A null pointer becomes an empty text, since std::string must not be built from one.
String::String(const char* text) : text_(text ? text : "") {}

String::String(std::string text) : text_(std::move(text)) {}

String::String(char character) : text_(1, character) {}

int String::Length() const
{
    return static_cast<int>(text_.size());
}

bool String::IsEmpty() const
{
    return text_.empty();
}

char String::operator[](int index) const
{
    // In "abc", index 1 gives 'a' and 3 gives 'c'; 0 and 4 throw.
    if (index < 1 || index > Length())
        throw ERangeError("Range check error: character " + std::to_string(index)
                          + " of a text of length " + std::to_string(Length()) + ".");
    return text_[static_cast<std::size_t>(index - 1)];
}

const char* String::c_str() const
{
    return text_.c_str();
}

const std::string& String::str() const
{
    return text_;
}

String& String::operator+=(const String& tail)
{
    text_ += tail.text_;
    return *this;
}

// `head` is the function's own copy, extended and returned.
String operator+(String head, const String& tail)
{
    head += tail;
    return head;
}
