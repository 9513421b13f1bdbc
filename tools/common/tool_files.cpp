/*
 * Wraps the frontend's whole-file helpers for the tools: each call returns a bool and, on failure,
 * writes a message naming the file into the caller's buffer.
 */
#include "tools/common/tool_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/fe_files.h"

bool tool_read_file(const char *path, std::vector<uint8_t> *out, char *msg, size_t msg_size)
{
    size_t len = 0;
    char *data = fe_read_file(path, &len);
    if (!data) {
        std::snprintf(msg, msg_size, "cannot read %s: %s", path, std::strerror(errno));
        return false;
    }
    // Copied into the vector and then freed, so the caller owns only the vector.
    out->assign(data, data + len);
    std::free(data);
    return true;
}

bool tool_write_file(const char *path, const void *data, size_t len, char *msg, size_t msg_size)
{
    // The helper says why on stderr.
    if (fe_write_file_atomic(path, data, len))
        return true;
    std::snprintf(msg, msg_size, "cannot write %s", path);
    return false;
}
