// Start-up against an X server that resets when its last client leaves (the
// default of Xvfb and of some desktop servers): pairs of programs started at
// the same moment must each show their window. A check of the display that
// connects and disconnects again before Qt connects lets the server reset in
// between, and Qt then aborts on a connection that falls into the reset.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "tests/e2e/x_session.h"

namespace {

using namespace e2e;

// Thirty rounds of two. Before the mend between one start in five and one in
// thirty aborted, depending on the machine's load.
constexpr int kRounds = 30;
constexpr int kPerRound = 2;

class StartUp : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        ASSERT_TRUE(x_.Start(&why, XServer::Reset::WhenLastClientLeaves)) << why.toStdString();
        ASSERT_TRUE(work_.isValid());
        ASSERT_TRUE(QFile::link(QStringLiteral(KESTREL_DATA_DIR "/kestrel.uir"),
                                work_.path() + QStringLiteral("/kestrel.uir")));
    }

    // Starts one program; its window is looked for afterwards.
    void Launch(QProcess& program, int round, int which) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), x_.Display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(work_.path());
        program.setStandardErrorFile(
            work_.path() + QStringLiteral("/stderr-%1-%2.txt").arg(round).arg(which));
        program.start(QStringLiteral(KESTREL_PROGRAM), {});
    }

    QString Stderr(int round, int which) {
        QFile f(work_.path() + QStringLiteral("/stderr-%1-%2.txt").arg(round).arg(which));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    XServer x_;
    QTemporaryDir work_;
};

TEST_F(StartUp, PairsStartedTogetherAgainstAResettingServerEachShowTheirWindow) {
    int shown = 0;
    for (int round = 0; round < kRounds; ++round) {
        QProcess programs[kPerRound];
        for (int i = 0; i < kPerRound; ++i) Launch(programs[i], round, i);
        // No client of this test may hold the server while the programs
        // connect: their start-up must hold it up by itself.
        for (QProcess& p : programs) p.waitForStarted(10000);
        Sleep(1500);
        for (int i = 0; i < kPerRound; ++i) {
            QProcess& p = programs[i];
            ASSERT_TRUE(p.waitForStarted(10000)) << "the program does not start";
            bool window = false;
            WaitUntil(
                [&] {
                    for (const auto& [id, name] : VisibleWindows(p.processId())) {
                        if (name.startsWith(QStringLiteral("Kestrel"))) window = true;
                    }
                    return window || p.waitForFinished(0);
                },
                60000, 200);
            if (window) {
                ++shown;
                continue;
            }
            const bool ended = p.state() == QProcess::NotRunning;
            ADD_FAILURE() << "round " << round << ", program " << i << ": "
                          << (!ended ? std::string("no window within 60 s")
                              : p.exitStatus() == QProcess::CrashExit
                                  ? std::string("crashed before showing its window")
                                  : "ended with status " + std::to_string(p.exitCode()) +
                                        " before showing its window")
                          << "; stderr: " << Stderr(round, i).toStdString();
        }
        // Both end before the next round, so the server is left without a
        // client and resets, as it would between two users' starts.
        for (QProcess& p : programs) {
            if (p.state() != QProcess::NotRunning) {
                p.terminate();
                if (!p.waitForFinished(10000)) {
                    p.kill();
                    p.waitForFinished(5000);
                }
            }
        }
    }
    EXPECT_EQ(shown, kRounds * kPerRound);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // This process only runs commands: it needs no display of its own.
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
