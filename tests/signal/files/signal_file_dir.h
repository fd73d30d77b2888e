// A folder of its own for each test of the signal-file readers and writer,
// removed when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class SignalFileDir : public ::testing::Test {
protected:
    // mkdtemp replaces the six X in the string itself, so the string must be writable and holds
    // the folder's real name afterwards.
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kestrel-signal-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // A test may have taken away rights on its folder, so the owner's are restored before removal.
    // Errors are ignored and can't fail the test.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    const std::filesystem::path& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // The stream closes within the statement, so the file is complete on return.
    std::string Write(const std::string& name, const std::string& content) const {
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return Path(name);
    }

private:
    std::filesystem::path dir_;
};
