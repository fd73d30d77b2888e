// The image computes what it shows: a result too large to wait for is shown
// first at the grid of the plot's pixel columns over the whole record (the
// base), and each range the user zooms or pans to is computed again at its
// own grid, then refined in the background to every row at the time step the
// user set when that is within reach. The base stays the result the window
// keeps; a piece for the range shown is drawn over it.
#pragma once

#include <memory>

#include "analysis/tf_view.h"
#include "analysis/toolkit/progress.h"

// Results of at most this many values are computed whole, as one job: they
// come about as fast as a first picture would.
constexpr long long kWholeResultValues = 1LL << 23;
// The most values a refinement computes for one range (256 MiB).
constexpr long long kRefinedValues = 1LL << 25;
// The most the pieces kept for panning back hold (128 MiB).
constexpr long long kKeptPieceBytes = 128LL << 20;

// The number of values above which Compute shows the result through views;
// kWholeResultValues unless a test set another (SetWholeResultValues; 0
// goes back to it).
long long WholeResultValues(void);
void SetWholeResultValues(long long values);
// The most values one refinement computes: kRefinedValues unless a test set
// another (0 goes back to it).
long long RefinedValues(void);
void SetRefinedValues(long long values);

// The plot's pixel columns, the width a view's grid is cut for.
int ImagePixelColumns(void);

// The grid the image computes for the seconds [from, to] of request's record:
// a quarter finer than a row per pixel column, so that rows computed for one
// range still serve when the range moves a little (a pixel's worth of the
// axis, or the base's last row short of the record's end).
TfViewGrid ImageGridOf(const TfRequest& request, double from, double to);

// Shows the computation the window now keeps through view, whose base is the
// kept result (null: the result is whole, and there is nothing to compute on
// zoom); VisibleRangeChanged then computes what the range shown needs.
void ShowThroughView(std::shared_ptr<TfView> view);
// The view of the kept result; null for a whole result or none.
std::shared_ptr<TfView> ShownView(void);
// Stops the view's work (waiting for a running piece to give up) and lets
// the view and its pieces go: the signal it reads is about to change, or a
// new computation replaces it.
void ForgetView(void);
// Stops the view's work, if any runs, and waits for it to give up: before
// another job starts.
void StopViewWork(void);
// 1 while a piece is being computed off the event loop.
int ViewWorkRunning(void);

// The handler's part of EVENT_VIEW_CHANGED on the image, and of a result
// just shown: the range now shown is drawn from a kept piece, or its piece
// (then its refinement) is computed.
void VisibleRangeChanged(void);

// Test hooks: installed as the progress hook of every later piece's kernel
// (called on a worker thread while it runs; null removes it), and whether
// the running piece has been asked to give up.
void ObserveViewProgress(void (*hook)(void* data), void* data);
// Gives progress that hook, for other work that computes the view's rows (a
// file written block by block).
void ObserveLikeAView(SptProgress* progress);
bool ViewWorkStopping(void);

// The piece drawn over the base, or null.
const TfViewPiece* DrawnDetail(void);

// The value the image draws at time seconds in column, as the kernel left it:
// from the piece drawn over the base where it reaches, else the base. False
// off the image.
bool DrawnValueAt(double seconds, int column, double* value);

// The row of the finest grid at or just before time seconds into values (the
// result's columns), from the kept result when it holds every row, else from
// the view (computed when no piece holds it). False off the record, or when
// it cannot be had.
bool FinestRowAt(double seconds, double* values);
