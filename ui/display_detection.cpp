// Whether a display can be had, found before QApplication exists (which
// would abort without one).
#include "ui/display_detection.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

namespace kui {

namespace {

// A connection to the X server named by DISPLAY, made through libxcb loaded at
// run time so the build needs no X headers (without libxcb no xcb platform
// could run either). It is held until Qt holds its own: an X server that
// resets when its last client leaves (Xvfb's default) would otherwise reset
// between this check and Qt's connection, and Qt aborts on a connection that
// falls into the reset.
class XConnection {
public:
    ~XConnection() { Release(); }

    // True when the server answers; the connection is then kept. A server in
    // the middle of a reset refuses for a moment, so a refused attempt is
    // tried again a few times before the display counts as absent.
    bool Open(const char* display) {
        Release();
        lib_ = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (lib_ == nullptr) return false;
        using Connect = void* (*)(const char*, int*);
        using HasError = int (*)(void*);
        auto connect = reinterpret_cast<Connect>(dlsym(lib_, "xcb_connect"));
        auto hasError = reinterpret_cast<HasError>(dlsym(lib_, "xcb_connection_has_error"));
        disconnect_ = reinterpret_cast<Disconnect>(dlsym(lib_, "xcb_disconnect"));
        if (connect == nullptr || hasError == nullptr || disconnect_ == nullptr) {
            Release();
            return false;
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (attempt > 0) usleep(100 * 1000);
            int screen = 0;
            connection_ = connect(display, &screen);
            if (connection_ != nullptr && hasError(connection_) == 0) return true;
            if (connection_ != nullptr) disconnect_(connection_);
            connection_ = nullptr;
        }
        Release();
        return false;
    }

    void Release() {
        if (connection_ != nullptr && disconnect_ != nullptr) disconnect_(connection_);
        connection_ = nullptr;
        disconnect_ = nullptr;
        if (lib_ != nullptr) dlclose(lib_);
        lib_ = nullptr;
    }

private:
    using Disconnect = void (*)(void*);
    void* lib_ = nullptr;
    void* connection_ = nullptr;
    Disconnect disconnect_ = nullptr;
};

XConnection& HeldX() {
    static XConnection connection;
    return connection;
}

bool XServerAnswers() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    return HeldX().Open(display);
}

bool WaylandSocketExists() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (name == nullptr || *name == '\0') return false;
    std::string path = name;
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr) return false;
        path = std::string(runtime) + "/" + path;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool WaylandPluginInstalled() {
    const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !dir.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty();
}


}  // namespace

void ReleaseHeldDisplay() { HeldX().Release(); }

bool DisplayAvailable(std::string* why) {
    const char* env = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = env ? env : "";
    const char* displayEnv = std::getenv("DISPLAY");
    const std::string display = displayEnv ? displayEnv : "";
    const std::string noX = display.empty() ? "DISPLAY is not set"
                                            : "no X server answers on DISPLAY '" + display + "'";
    if (!platform.empty() && platform.rfind("xcb", 0) != 0) {
        if (platform.rfind("wayland", 0) == 0) {
            if (WaylandSocketExists()) return true;
            *why = "no Wayland compositor answers (QT_QPA_PLATFORM is '" + platform + "')";
            return false;
        }
        return true;  // offscreen, minimal, vnc, eglfs...: trust the choice
    }
    if (!platform.empty()) {  // xcb named
        if (XServerAnswers()) return true;
        *why = noX;
        return false;
    }
    // Nothing named: name what answers, so that Qt never tries what is not there.
    const bool wayland = WaylandSocketExists() && WaylandPluginInstalled();
    const bool x = XServerAnswers();
    if (wayland && x) return true;  // both answer: Qt's own choice works
    if (wayland) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        return true;
    }
    if (x) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }
    *why = noX + " and no Wayland compositor answers either";
    return false;
}

}  // namespace kui
