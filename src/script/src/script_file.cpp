#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vnscript/engine.h"

namespace vnscript {

bool readRegularFile(const std::string& path, size_t maxBytes, std::string& bytes, std::string& error)
{
    // Opened without waiting (a FIFO with no writer would block the open
    // itself) and checked on the descriptor that is read, so a name swapped
    // for a FIFO or a device after a check cannot slip through.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file (a FIFO, a device or a folder cannot be read as one)";
        return false;
    }
    const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes, the most it may have";
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        error = tooLarge;
        return false;
    }
    // The size is checked again while reading: the file may have grown.
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, size_t(n));
        if (bytes.size() > maxBytes) {
            error = tooLarge;
            return false;
        }
    }
    return true;
}

bool readScriptFile(const std::string& path, std::string& text, std::string& error)
{
    std::string bytes;
    if (!readRegularFile(path, kMaxScriptBytes, bytes, error))
        return false;
    text = decodeScriptBytes(bytes);
    return true;
}

}  // namespace vnscript
