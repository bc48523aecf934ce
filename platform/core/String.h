#pragma once

#include <string>

// The platform's 8-bit text. Characters are counted from 1, and every
// character access is range-checked.
class String {
public:
    String() = default;
    String(const char* text);
    String(std::string text);
    // A text of exactly one character.
    explicit String(char character);

    int Length() const;
    bool IsEmpty() const;

    // Character `index`, 1 <= index <= Length(); raises ERangeError otherwise.
    char operator[](int index) const;

    const char* c_str() const;
    const std::string& str() const;

    String& operator+=(const String& tail);
    friend String operator+(String head, const String& tail);
    friend bool operator==(const String&, const String&) = default;

private:
    std::string text_;
};
