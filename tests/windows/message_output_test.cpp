// The login program started as the windowed program starts it on Windows: its standard output
// a pipe, and no standard error at all (a program without a console has none to pass on). Only
// the message may come through the pipe, whatever else it prints.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "login/login_pipe.h"

namespace korvalo::loginpipe {
namespace {

struct HelperRun {
    std::string output;
    DWORD exitCode = 0xFFFFFFFF;
};

// The helper beside this test program, with `standardError` as its standard error handle.
HelperRun runHelper(HANDLE standardError) {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring helper(self, length);
    helper = helper.substr(0, helper.find_last_of(L"\\/") + 1) + L"win_message_output_helper.exe";

    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    HelperRun run;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = standardError;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + helper + L"\"";
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
            run.output.append(buffer, read);
        WaitForSingleObject(process.hProcess, 60000);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    CloseHandle(readEnd);
    return run;
}

TEST(WindowsMessageOutput, StrayOutputNeverReachesThePipe) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             &inheritable, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        HANDLE standardError;
    };
    const Case cases[] = {{"no standard error", nullptr}, {"standard error to NUL", nul}};
    for (const Case& c : cases) {
        const HelperRun run = runHelper(c.standardError);
        EXPECT_EQ(run.exitCode, 0u) << c.name;
        EXPECT_EQ(run.output, encode({"loaded", {"1"}})) << c.name;
    }
    CloseHandle(nul);
}

}  // namespace
}  // namespace korvalo::loginpipe
