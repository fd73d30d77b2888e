// A job off the event loop: its end comes back once, as a handler, and never
// inside another handler that turns the event loop (a modal dialog's loop).
#include "tests/ui/ui_test_support.h"

#include <atomic>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace {

// A job whose work waits until the test lets it return.
struct GatedJob {
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> cancelled{false};
    int finishedCalls = 0;
    int finishedResult = 0;
    bool finishedInsideOtherHandler = false;
};

int GatedWork(void* data) {
    auto* job = static_cast<GatedJob*>(data);
    while (!job->release && !job->cancelled) QThread::msleep(1);
    job->returned = true;
    return job->cancelled ? 2 : 7;
}
void GatedCancel(void* data) { static_cast<GatedJob*>(data)->cancelled = true; }
void GatedFinished(int result, void* data) {
    auto* job = static_cast<GatedJob*>(data);
    ++job->finishedCalls;
    job->finishedResult = result;
}
const JobFunctions kGated = {GatedWork, GatedCancel, nullptr, GatedFinished};

// Turns the event loop until the worker has returned and its end has had
// every chance to be delivered.
void TurnEventLoopPastEnd(const GatedJob& job) {
    while (!job.returned) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

using JobsTest = UiPanelTest;

TEST_F(JobsTest, OneJobAtATimeAndItsEndRunsOnce) {
    GatedJob job;
    ASSERT_EQ(RunInBackground(&kGated, &job), 0);
    EXPECT_EQ(BackgroundJobRunning(), 1);
    GatedJob second;
    EXPECT_EQ(RunInBackground(&kGated, &second), UIEJobRunning);
    job.release = true;
    seam::WaitForJobs();
    EXPECT_EQ(BackgroundJobRunning(), 0);
    EXPECT_EQ(job.finishedCalls, 1);
    EXPECT_EQ(job.finishedResult, 7);
    EXPECT_EQ(second.finishedCalls, 0);
    EXPECT_EQ(RunInBackground(nullptr, &job), UIEBadArgument);
}

TEST_F(JobsTest, CancelWithWaitEndsTheJobBeforeReturning) {
    GatedJob job;
    ASSERT_EQ(RunInBackground(&kGated, &job), 0);
    EXPECT_EQ(CancelBackgroundJob(1), 0);
    EXPECT_EQ(BackgroundJobRunning(), 0);
    EXPECT_EQ(job.finishedCalls, 1);
    EXPECT_EQ(job.finishedResult, 2);
    // The worker's queued end, delivered late, does not end the job twice or
    // end a newer one.
    GatedJob next;
    ASSERT_EQ(RunInBackground(&kGated, &next), 0);
    TurnEventLoopPastEnd(job);
    EXPECT_EQ(job.finishedCalls, 1);
    EXPECT_EQ(next.finishedCalls, 0);
    next.release = true;
    seam::WaitForJobs();
    EXPECT_EQ(next.finishedCalls, 1);
}

// A job that ends while a handler has the event loop turning inside it (as a
// file dialog or a message box does) finishes only after that handler.
TEST_F(JobsTest, AJobEndingInsideAHandlerFinishesAfterIt) {
    GatedJob job;
    ASSERT_EQ(RunInBackground(&kGated, &job), 0);
    int finishedDuringHandler = -1;
    DuringHandler() = [&](const HandlerCall&) {
        job.release = true;
        TurnEventLoopPastEnd(job);
        finishedDuringHandler = job.finishedCalls;
    };
    ASSERT_EQ(seam::SendEvent(panel, PANEL_READ, EVENT_COMMIT), 0);
    DuringHandler() = nullptr;
    EXPECT_EQ(finishedDuringHandler, 0);
    EXPECT_EQ(BackgroundJobRunning(), 1) << "the job is still running until its finished has run";
    seam::WaitForJobs();
    EXPECT_EQ(job.finishedCalls, 1);
    EXPECT_EQ(job.finishedResult, 7);
}

}  // namespace
