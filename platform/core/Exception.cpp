/*
 * Carries a message in an exception and turns a captured failure of any type into text for the
 * user. FailureMessage rethrows the failure and lets the order of its catch clauses choose the
 * words.
 */
#include "Exception.h"

#include <new>
#include <string>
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

String FailureMessage(const std::exception_ptr& failure, const FailureWords& words)
{
    try {
        // Needs a non-null pointer. The handlers run from derived to base: bad_alloc is itself a
        // std::exception and would otherwise get its raw text, while an EOutOfMemory keeps its own
        // message.
        std::rethrow_exception(failure);
    } catch (const Exception& E) {
        return E.Message();
    } catch (const std::bad_alloc&) {
        return words.OutOfMemory;
    } catch (const std::exception& E) {
        std::string text = E.what();
        // With FullStop, "stoi" becomes "stoi." and a text already ending in a full stop is
        // unchanged.
        if (words.TextEnding == FailureWords::Ending::FullStop && !text.ends_with('.'))
            text += '.';
        return words.BeforeText + text;
    } catch (...) {
        return words.UnknownKind;
    }
}

String FailureMessage(const std::exception_ptr& failure)
{
    static const FailureWords handlerWords{
        "Out of memory: the last command needed more memory than the system could give. Close other programs, or "
        "choose a smaller picture, and try again.",
        "The last command stopped on an error: ", "The last command stopped on an error of an unknown kind.",
        FailureWords::Ending::FullStop};
    return FailureMessage(failure, handlerWords);
}
