/*
 * Builds and clears the surroundings of each handler test. Setup links the run-time data into a
 * temporary folder and enters it before loading the panel, whose file is given by a relative name.
 * Program state is reset before and after the test, and teardown leaves the folder before removing
 * it.
 */
#include "tests/support/panel_fixture.h"

#include <cstdlib>
#include <fstream>

#include "app/state.h"
#include "ui/panel.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace fs = std::filesystem;

void PanelTest::SetUp() {
    previousDir_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "kestrel-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    workDir_ = pattern;
    const fs::path data = KESTREL_DATA_DIR;
    for (const char* entry : {"kestrel.uir", "KolorPal", "wavelets", "Data"}) {
        fs::create_symlink(data / entry, workDir_ / entry);
    }
    fs::current_path(workDir_);
    // Settings kept by a test stay in its own folder.
    setenv("XDG_CONFIG_HOME", (workDir_ / "config").c_str(), 1);
    ResetProgramState();
    seam::Enable();
    panelHandle = LoadPanel(0, "kestrel.uir", PANEL);
    ASSERT_GT(panelHandle, 0) << "kestrel.uir did not load: " << GetSetUpFailure();
}

void PanelTest::TearDown() {
    // TearDown also runs after a failed SetUp, when there may be no panel to discard.
    if (panelHandle > 0) DiscardPanel(panelHandle);
    ResetProgramState();
    fs::current_path(previousDir_);
    std::error_code ignored;
    // Removes the links themselves without following them, so the linked data stays.
    fs::remove_all(workDir_, ignored);
}

fs::path PanelTest::WriteFile(const std::string& relativePath, const std::string& text) {
    const fs::path path = workDir_ / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void PanelTest::DetachFolder(const std::string& name) {
    const fs::path link = workDir_ / name;
    const fs::path target = fs::read_symlink(link);
    // The target was read first, because the link is the only record of it here.
    fs::remove(link);
    fs::create_directory(link);
    for (const auto& entry : fs::directory_iterator(target)) {
        fs::copy(entry.path(), link / entry.path().filename(), fs::copy_options::recursive);
    }
}

fs::path ArtifactDir() {
    const fs::path dir = fs::path(KESTREL_BUILD_DIR) / "artifacts";
    fs::create_directories(dir);
    return dir;
}
