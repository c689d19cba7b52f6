#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "vnscript/engine.h"

namespace vnscript {

bool readScriptFile(const std::string& path, std::string& text, std::string& error)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file (a FIFO, a device or a folder cannot be a script)";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxScriptBytes) {
        error = "larger than " + std::to_string(kMaxScriptBytes) + " bytes, the largest script there can be";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    // The size is checked again while reading: the file may have grown.
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, size_t(in.gcount()));
        if (bytes.size() > kMaxScriptBytes) {
            error = "larger than " + std::to_string(kMaxScriptBytes) + " bytes, the largest script there can be";
            return false;
        }
    }
    text = decodeScriptBytes(bytes);
    return true;
}

}  // namespace vnscript
