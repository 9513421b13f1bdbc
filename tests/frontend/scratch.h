// Scratch folders and whole-file helpers of the frontend tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "frontend/fe_files.h"
#include "frontend/fe_ini.h"

// A scratch folder under /tmp, removed with its contents.
struct scratch_dir {
    std::string path;
    scratch_dir()
    {
        char name[] = "/tmp/vtq-run-XXXXXX";
        if (mkdtemp(name))
            path = name;
    }
    ~scratch_dir()
    {
        if (!path.empty() && std::system(("rm -rf '" + path + "'").c_str()) != 0)
            path.clear();
    }
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    std::string at(const char *name) const { return path + "/" + name; }
};

inline std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> read_bytes(const std::string &path)
{
    const std::string s = read_text(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A key of a settings.ini file, "" when the file or the key is missing.
inline std::string ini_value(const std::string &path, const char *section, const char *key)
{
    fe_ini ini{};
    std::string value;
    if (fe_ini_load(&ini, path.c_str()))
        if (const char *v = fe_ini_get(&ini, section, key))
            value = v;
    fe_ini_clear(&ini);
    return value;
}

// The names of the files (not folders) of a folder.
inline std::vector<std::string> folder_files(const std::string &dir)
{
    std::vector<std::string> names;
    fe_dir_entry *list = nullptr;
    const int n = fe_list_dir(dir.c_str(), &list);
    for (int i = 0; i < n; i++)
        if (!list[i].is_dir)
            names.push_back(list[i].name);
    std::free(list);
    return names;
}

// A Unix socket bound at path (its descriptor, the caller closes it), or -1.
inline int bound_socket(const std::string &path)
{
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock >= 0 && bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}
