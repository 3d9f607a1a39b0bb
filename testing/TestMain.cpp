// Entry point of every test program.
//
// Output is unbuffered so that a test which brings the process down still leaves what it printed,
// and an exception nobody handles is named on stderr before the process ends: without these a
// crash under Wine shows as a failure with no output at all.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS *info)
{
    const EXCEPTION_RECORD *record = info->ExceptionRecord;
    std::fprintf(stderr, "Unhandled exception 0x%08lX at address %p in test \"%s\"\n",
                 static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress,
                 ::testing::UnitTest::GetInstance()->current_test_info()
                     ? ::testing::UnitTest::GetInstance()->current_test_info()->name()
                     : "(none)");
    std::fflush(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

int main(int argc, char **argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    SetUnhandledExceptionFilter(ReportUnhandledException);
    // No error dialogs from the system either: a test must never wait for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
