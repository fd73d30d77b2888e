// Work off the event loop: one job at a time runs on a worker thread of Qt's
// pool while the event loop goes on painting, moving and resizing the window
// and delivering events; its end comes back to the event loop as a queued
// signal, where the job's finished function runs like a handler.
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "ui/runtime.h"
#include "ui/test_seam.h"
#include "ui/userint.h"

namespace kui {

namespace {

// How often a running job's tick shows its progress.
const int kTickMilliseconds = 100;

struct Job {
    bool running = false;
    unsigned number = 0;  // counts the jobs started, so that a late end finds only its own job
    JobFunctions functions{};
    void* data = nullptr;
    QFutureWatcher<int>* watcher = nullptr;
    QTimer* ticker = nullptr;
};

Job& J() {
    static Job job;
    return job;
}

// The job's end, on the event loop: its finished runs once, as a handler
// runs, and may start the next job (a picture refined after its first grid).
void Finish(int result) {
    Job& j = J();
    if (!j.running) return;
    if (j.ticker != nullptr) {
        j.ticker->stop();
        j.ticker->deleteLater();
        j.ticker = nullptr;
    }
    if (j.watcher != nullptr) {
        QObject::disconnect(j.watcher, nullptr, nullptr, nullptr);
        j.watcher->deleteLater();
        j.watcher = nullptr;
    }
    const JobFunctions functions = j.functions;
    void* data = j.data;
    j.running = false;
    RunAsHandler([&] {
        if (functions.finished != nullptr) functions.finished(result, data);
    });
}

// The worker's end as the event loop sees it. A handler can turn the event
// loop inside itself (a file dialog, a message box); the job's finished then
// waits until that handler has returned, so that no handler ever finds the
// result changed under it.
void FinishWhenNoHandlerRuns(unsigned number, int result) {
    if (!J().running || J().number != number) return;  // Cancel with wait has finished it already
    if (HandlerRunning()) {
        QTimer::singleShot(kTickMilliseconds, App(), [number, result] {
            FinishWhenNoHandlerRuns(number, result);
        });
        return;
    }
    Finish(result);
}

}  // namespace

}  // namespace kui

using namespace kui;

int RunInBackground(const JobFunctions* functions, void* jobData) {
    Job& j = J();
    if (App() == nullptr || functions == nullptr || functions->work == nullptr) {
        return UIEBadArgument;
    }
    if (j.running) return UIEJobRunning;
    j.running = true;
    ++j.number;
    j.functions = *functions;
    j.data = jobData;
    j.watcher = new QFutureWatcher<int>();
    QObject::connect(j.watcher, &QFutureWatcher<int>::finished, j.watcher,
                     [watcher = j.watcher, number = j.number] {
        FinishWhenNoHandlerRuns(number, watcher->result());
    });
    if (functions->tick != nullptr) {
        j.ticker = new QTimer();
        QObject::connect(j.ticker, &QTimer::timeout, j.ticker, [tick = functions->tick, jobData] {
            tick(jobData);
        });
        j.ticker->start(kTickMilliseconds);
    }
    const JobWorkPtr work = functions->work;
    j.watcher->setFuture(QtConcurrent::run([work, jobData] { return work(jobData); }));
    return 0;
}

int BackgroundJobRunning(void) { return J().running ? 1 : 0; }

int CancelBackgroundJob(int wait) {
    Job& j = J();
    if (!j.running) return 0;
    if (j.functions.cancel != nullptr) j.functions.cancel(j.data);
    if (!wait || j.watcher == nullptr) return 0;
    // The worker stops soon after its cancel; its queued end is not needed.
    QObject::disconnect(j.watcher, nullptr, nullptr, nullptr);
    j.watcher->waitForFinished();
    Finish(j.watcher->result());
    return 0;
}

namespace seam {

void WaitForJobs() {
    while (J().running) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Post(std::function<void()> action) {
    QMetaObject::invokeMethod(
        App(), [action = std::move(action)] { action(); }, Qt::QueuedConnection);
}

}  // namespace seam
