// A full disk for the file writer, loaded into a program under test with
// LD_PRELOAD: write() to a temporary file of the atomic writer (".<name>.tesmarin-…")
// takes the first kFreeBytes bytes of the file and then fails with ENOSPC, as
// a disk that fills up during the save. Every other write goes through.
// Never part of the installed program.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr off_t kFreeBytes = 16;

using WriteFn = ssize_t (*)(int, const void*, size_t);

WriteFn realWrite()
{
    static const WriteFn real = reinterpret_cast<WriteFn>(::dlsym(RTLD_NEXT, "write"));
    return real;
}

bool isWriterTemporary(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    const char* name = slash ? slash + 1 : target;
    return name[0] == '.' && std::strstr(name, ".tesmarin-") != nullptr;
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    if (isWriterTemporary(fd)) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at < 0 || at >= kFreeBytes) {
            errno = ENOSPC;
            return -1;
        }
        if (off_t(size) > kFreeBytes - at)
            size = size_t(kFreeBytes - at);
    }
    return realWrite()(fd, data, size);
}
