// Helpers shared by the frontend's tests: a scratch folder, whole-file
// reads and writes, and a capture of the log.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/fe_files.h"

namespace fe_test {

inline std::string read_text(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

inline void write_text(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    ASSERT_EQ(text.size(), std::fwrite(text.data(), 1, text.size(), f));
    std::fclose(f);
}

// A fresh folder under /tmp for each test, removed afterwards; the log goes
// to a file in it so that tests can check what was logged.
struct ScratchDir : ::testing::Test {
    char root[64];
    std::string log_path;

    void SetUp() override
    {
        std::strcpy(root, "/tmp/vtq-fe-XXXXXX");
        ASSERT_NE(nullptr, mkdtemp(root));
        log_path = std::string(root) + "/test.log";
        fe_log_open(log_path.c_str());
    }
    void TearDown() override
    {
        fe_log_close();
        std::string cmd = std::string("rm -rf ") + root;
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
    std::string at(const std::string &name) const { return std::string(root) + "/" + name; }
    // The log so far, and a fresh start for the next check.
    std::string take_log()
    {
        fe_log_close();
        std::string text = read_text(log_path);
        fe_log_open(log_path.c_str());
        return text;
    }
};

} // namespace fe_test
