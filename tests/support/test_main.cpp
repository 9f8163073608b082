// main() of every test program: each process gets its own temporary HOME and
// XDG folders, so no test reads or writes the user's real working files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "gui.h"
#include "pageview.h"

void setTestHome(const QString& home);  // gui.cpp

namespace {

std::string g_tempRoot;
pid_t g_owner = 0;

// Only the process that made the folder removes it: a test that forks must
// not lose the parent's home when its child ends.
void removeTempRoot() {
    if (g_tempRoot.empty() || getpid() != g_owner) return;
    std::error_code ec;
    std::filesystem::remove_all(g_tempRoot, ec);
    g_tempRoot.clear();
}

bool makeDir(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    return chmod(path.c_str(), mode) == 0;
}

// A test program that crashed or was killed could not clean up after
// itself: remove the folders of test processes that no longer exist.
void removeStaleHomes(const std::string& base) try {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        static const std::string prefix = "torimo-test-";
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
        bool stale = false;
        if (pid > 0) {
            stale = kill(pid, 0) != 0 && errno == ESRCH;
        } else {
            // No process number in the name: go by age, well past any test's time limit.
            std::error_code timeError;
            const auto mtime = std::filesystem::last_write_time(entry.path(), timeError);
            stale = !timeError &&
                    std::filesystem::file_time_type::clock::now() - mtime > std::chrono::minutes(30);
        }
        if (stale) {
            std::error_code ignored;
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
} catch (const std::filesystem::filesystem_error&) {
    // Another test program cleaning up at the same time: leave the rest to it.
}

bool prepareHome() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    removeStaleHomes(base);
    std::string buf = base + "/torimo-test-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        return false;
    }
    g_tempRoot = buf;
    g_owner = getpid();
    std::atexit(removeTempRoot);

    const std::string home = g_tempRoot + "/home";
    const struct {
        const char* var;
        std::string path;
        mode_t mode;
    } dirs[] = {
        {"HOME", home, 0755},
        {"XDG_DATA_HOME", home + "/.local/share", 0755},
        {"XDG_CONFIG_HOME", home + "/.config", 0755},
        {"XDG_CACHE_HOME", home + "/.cache", 0755},
        {"XDG_RUNTIME_DIR", g_tempRoot + "/runtime", 0700},
    };
    if (!makeDir(home, 0755) || !makeDir(home + "/.local", 0755)) return false;
    for (const auto& d : dirs) {
        if (!makeDir(d.path, d.mode)) {
            std::perror(d.path.c_str());
            return false;
        }
        setenv(d.var, d.path.c_str(), 1);
    }
    setTestHome(QString::fromStdString(home));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!prepareHome()) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    bool listOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) listOnly = true;
    }

    int rc = 0;
    if (listOnly) {
        // Test discovery: no window system, no browser engine.
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    } else {
        prepareWebEngine();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        auto app = std::make_unique<QApplication>(argc, argv);
        installHomeSiteHandler();
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
        app.reset();
    }
    removeTempRoot();
    return rc;
}
