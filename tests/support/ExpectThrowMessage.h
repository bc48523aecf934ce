#pragma once

#include <Exception.h>

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <string>

// Expects `statement` to throw `Type` (or a class derived from it) whose
// message is exactly `text`; anything else it throws, or nothing, fails the
// test there, naming the statement.
#define EXPECT_THROW_MESSAGE(statement, Type, text)                                                      \
    do {                                                                                                 \
        if (const ::testing::AssertionResult thrown_ = ThrowsMessage<Type>([&] { statement; }, #statement, \
                                                                           #Type, text);                 \
            !thrown_)                                                                                    \
            ADD_FAILURE() << thrown_.message();                                                          \
    } while (false)

// A file's name in double quotes, as the messages name it.
std::string InQuotes(const std::filesystem::path& path);

// What EXPECT_THROW_MESSAGE found, in words.
testing::AssertionResult ThrewMessage(const char* statement, const char* type, const String& message,
                                      const std::string& expected);
testing::AssertionResult ThrewOther(const char* statement, const char* type, const std::exception_ptr& thrown);
testing::AssertionResult ThrewNothing(const char* statement, const char* type, const std::string& expected);

template <class Type, class Statement>
testing::AssertionResult ThrowsMessage(Statement statement, const char* statementText, const char* typeName,
                                       const std::string& expected)
{
    try {
        statement();
    } catch (const Type& thrown) {
        return ThrewMessage(statementText, typeName, thrown.Message(), expected);
    } catch (...) {
        return ThrewOther(statementText, typeName, std::current_exception());
    }
    return ThrewNothing(statementText, typeName, expected);
}

// The message of the Exception that `statement` throws, or "" when it throws
// none: what a test expects another path to report in the same words.
template <class Statement>
std::string ThrownMessage(Statement statement)
{
    try {
        statement();
    } catch (const Exception& thrown) {
        return thrown.Message().str();
    }
    return {};
}
