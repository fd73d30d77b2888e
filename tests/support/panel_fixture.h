// Fixture for handler tests: a fresh program state and a freshly loaded panel
// in a working folder of its own, on the offscreen platform with the
// user-interface run-time's test seam enabled (no dialog or message blocks).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class PanelTest : public ::testing::Test {
protected:
    // Makes a temporary working folder holding links to the run-time files of
    // data/ (kestrel.uir, KolorPal, wavelets, Data), changes into it, resets the
    // program state and loads the panel into panelHandle.
    void SetUp() override;
    // Discards the panel, releases every buffer and removes the folder.
    void TearDown() override;

    // The temporary working folder.
    const std::filesystem::path& WorkDir() const { return workDir_; }
    // Writes text into a file below the working folder; returns its path.
    std::filesystem::path WriteFile(const std::string& relativePath, const std::string& text);
    // Replaces the link to a run-time folder by an empty folder of its own, so a
    // test may add, change or remove files in it without touching data/.
    void DetachFolder(const std::string& name);

private:
    std::filesystem::path workDir_;
    std::filesystem::path previousDir_;
};

// Where tests leave files for people to look at (screenshots), below the build folder.
std::filesystem::path ArtifactDir();
