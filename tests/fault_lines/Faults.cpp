// Null writes at lines that fault_line_test names: each line stays where it
// is. Built as a save's quick and optimised builds are, and loaded by the
// runner as an operation's module.

#include <OperationSignature.h>

[[gnu::noipa]] void Called() {}

[[gnu::noipa]] void WriteAsTheFirstStatement(std::uint8_t* at)
{
    *at = 1;
}

[[gnu::noipa]] void WriteAfterACall(std::uint8_t* at)
{
    Called();
    *at = 1;
}

// The operations the test runs, each handing its write a null pointer that
// the compiler cannot see is null.
void NullWriteAsTheFirstStatement(const ChannelPlane (&)[3], const OpenedPicture&, std::int32_t, std::int32_t)
{
    std::uint8_t* volatile nowhere = nullptr;
    WriteAsTheFirstStatement(nowhere);
}

void NullWriteAfterACall(const ChannelPlane (&)[3], const OpenedPicture&, std::int32_t, std::int32_t)
{
    std::uint8_t* volatile nowhere = nullptr;
    WriteAfterACall(nowhere);
}
