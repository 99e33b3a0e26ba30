#include "login/message_output.h"

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#else
#include <unistd.h>
#endif

namespace korvalo::loginpipe {
namespace {

constexpr int kIn = 0, kOut = 1, kErr = 2;

#ifdef _WIN32
bool isOpen(int fd) {
    // -2: a standard descriptor that the parent gave no handle (a program without a console).
    const intptr_t handle = ::_get_osfhandle(fd);
    return handle != -1 && handle != -2;
}
int duplicate(int fd) {
    return ::_dup(fd);
}
int duplicateOnto(int from, int to) {
    return ::_dup2(from, to);
}
int openNullDevice() {
    int fd = -1;
    return ::_sopen_s(&fd, "NUL", _O_WRONLY | _O_BINARY, _SH_DENYNO, 0) == 0 ? fd : -1;
}
void closeDescriptor(int fd) {
    ::_close(fd);
}
#else
bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}
int duplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, kErr + 1);
}
int duplicateOnto(int from, int to) {
    return ::dup2(from, to);
}
int openNullDevice() {
    return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}
void closeDescriptor(int fd) {
    ::close(fd);
}
#endif

}  // namespace

int takeStandardOutputForMessages() {
    if (!isOpen(kOut)) return -1;
    std::fflush(stdout);
    // Without a standard error, the next descriptor made would take its number and the stray
    // output meant for it would land wherever that descriptor leads: the null device takes it
    // first.
    if (!isOpen(kErr)) {
        const int null = openNullDevice();
        if (null < 0) return -1;
        if (null != kErr) {
            const bool moved = duplicateOnto(null, kErr) >= 0;
            closeDescriptor(null);
            if (!moved) return -1;
        }
    }
    const int pipe = duplicate(kOut);
    if (pipe < 0) return -1;
    if (duplicateOnto(kErr, kOut) < 0) {
        closeDescriptor(pipe);
        return -1;
    }
#ifdef _WIN32
    ::_setmode(kIn, _O_BINARY);
    ::_setmode(pipe, _O_BINARY);
#endif
    return pipe;
}

}  // namespace korvalo::loginpipe
