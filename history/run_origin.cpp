/*
 * Reports where a run comes from: this machine's name, the user's name and the process id, with
 * names as Text in the code page utf8ToGbk produces, and whether a process id is still alive.
 * Windows and POSIX bodies are chosen at compile time; a failing system call yields an empty Text.
 */
#include "history/run_origin.h"

#include "text/code_page.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace korvalo::history {

#ifdef _WIN32
namespace {
Text gbkOfWide(const wchar_t* wide) {
    // This first call only measures, counting the terminating null, so 1 or less means an empty
    // name or a failed conversion.
    const int size = WideCharToMultiByte(936, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(936, 0, wide, -1, bytes.data(), size, nullptr, nullptr);
    // Drops that null, so size 6 leaves five bytes.
    bytes.resize(static_cast<std::size_t>(size - 1));
    return Text(bytes);
}
}  // namespace

Text thisMachine() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? gbkOfWide(name) : Text();
}

Text thisUser() {
    wchar_t name[257];
    DWORD size = 257;
    return GetUserNameW(name, &size) ? gbkOfWide(name) : Text();
}

long long thisProcessId() {
    return static_cast<long long>(GetCurrentProcessId());
}

bool processRuns(long long pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // A process that exists but may not be opened still counts as running.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
#else
Text thisMachine() {
    char name[256] = {};
    // Passing one byte less keeps the zeroed last byte, so a truncated name stays terminated.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return utf8ToGbk(name);
}

Text thisUser() {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return utf8ToGbk(found->pw_name);
    return {};
}

long long thisProcessId() {
    return static_cast<long long>(getpid());
}

bool processRuns(long long pid) {
    // Zero or negative would make kill address a process group.
    if (pid <= 0) return false;
    // Signal 0 only tests existence; EPERM means the process exists under another user.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
#endif

}  // namespace korvalo::history
