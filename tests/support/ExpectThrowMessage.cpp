/*
 * Turns the outcome of ThrowsMessage into an assertion result: success only for an exactly equal
 * message, otherwise a failure that quotes the statement and tells what came instead.
 */
#include "ExpectThrowMessage.h"

std::string InQuotes(const std::filesystem::path& path)
{
    return '"' + path.string() + '"';
}

testing::AssertionResult ThrewMessage(const char* statement, const char* type, const String& message,
                                      const std::string& expected)
{
    if (message.str() == expected)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << statement << "\nthrew " << type << " with the message\n  \"" << message.str()
                                       << "\"\ninstead of\n  \"" << expected << "\"";
}

// The caller's catch (...) knows no type, so the exception arrives as a pointer and is thrown
// again here for the handlers to sort out. One that is neither kind, such as an int, adds nothing,
// and the opening words stand alone.
testing::AssertionResult ThrewOther(const char* statement, const char* type, const std::exception_ptr& thrown)
{
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << statement << "\nthrew something other than " << type;
    try {
        std::rethrow_exception(thrown);
    } catch (const Exception& other) {
        failure << ": an Exception with the message \"" << other.Message().str() << "\"";
    } catch (const std::exception& other) {
        failure << ": a std::exception saying \"" << other.what() << "\"";
    } catch (...) {
    }
    return failure;
}

testing::AssertionResult ThrewNothing(const char* statement, const char* type, const std::string& expected)
{
    return testing::AssertionFailure() << statement << "\nthrew nothing, instead of " << type
                                       << " with the message\n  \"" << expected << "\"";
}
