#include "analysis/visible_range.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "analysis/failure_reasons.h"
#include "analysis/tf_display.h"
#include "analysis/time_frequency.h"
#include "analysis/toolkit/progress.h"
#include "analysis/toolkit/spt_types.h"
#include "app/state.h"
#include "ui/panel.h"
#include "ui/userint.h"

namespace {

long long wholeResultValues = 0;
long long refinedValues = 0;
void (*progressHook)(void*) = nullptr;
void* progressHookData = nullptr;

std::shared_ptr<TfView> view;
// Drawn over the base: the piece that serves the range shown, or null.
std::shared_ptr<const TfViewPiece> detail;

// The piece being computed off the event loop. The job holds its view, so a
// view forgotten meanwhile stays alive until the job has given up.
struct PieceJob {
    std::shared_ptr<TfView> view;
    TfViewGrid grid;
    bool refinement = false;
    std::shared_ptr<const TfViewPiece> piece;
    SptProgress progress;
};
PieceJob job;
bool running = false;

// A quotient as a row index, truncated toward zero as the cursor's has always
// been; far off the record (or not a number) an index outside every row
// rather than an overflow.
int RowIndex(double quotient) {
    if (!(quotient > INT_MIN && quotient < INT_MAX)) return quotient > 0 ? INT_MAX : INT_MIN;
    return static_cast<int>(quotient);
}

int Work(void* data) {
    PieceJob& j = *static_cast<PieceJob*>(data);
    SptProgressScope scope(&j.progress);
    return j.view->Compute(j.grid, &j.piece);
}

void Cancel(void* data) { static_cast<PieceJob*>(data)->progress.stop = true; }

// The range the image's x axis shows now.
bool ShownRange(double* from, double* to) {
    return GetAxisRange(panelHandle, PANEL_TF_GRAPH, VAL_XAXIS, from, to) == 0 && *to > *from;
}

// The base, the kept result, holds the whole record at its grid.
bool BaseServes(int step) {
    const TfResult* base = ShownTimeFrequencyResult();
    if (base == nullptr || view == nullptr) return false;
    return std::lround(base->geometry.dx * view->Request().sampleRate) <= step;
}

// Draws piece over the base (null: the base alone), widening the colour
// scale first when the piece holds values beyond what was drawn.
void Draw(std::shared_ptr<const TfViewPiece> piece) {
    if (piece == detail) return;
    detail = std::move(piece);
    if (detail) WidenShownStatistics(detail->statistics);
    RedrawTimeFrequencyImage();
}

void StartPiece(const TfViewGrid& grid, bool refinement);

// What the range shown needs next: a kept piece to draw, or the piece of its
// grid, or its refinement to the finest step.
void Follow(void) {
    double from = 0, to = 0;
    if (view == nullptr || !TimeFrequencyImageShown() || !ShownRange(&from, &to)) return;
    const TfViewGrid grid = ImageGridOf(view->Request(), from, to);
    if (grid.rowCount < 1) return;
    // Rows a row per pixel column apart still serve.
    const int serving = std::max(grid.step, TfViewGridOf(view->Request(), from, to, ImagePixelColumns()).step);
    std::shared_ptr<const TfViewPiece> piece = view->Find(from, to, serving);
    if (piece == nullptr && !BaseServes(serving)) {
        StartPiece(grid, false);
        return;
    }
    if (piece == nullptr) {
        // The base serves: a piece drawn over it would only hide the same rows.
        Draw(nullptr);
    } else {
        Draw(piece);
    }
    const int finest = view->Request().timeStep;
    if (grid.step == finest) return;
    const TfViewGrid fine = TfViewGridOf(view->Request(), from, to, INT_MAX);
    if (fine.rowCount < 1 ||
        static_cast<long long>(fine.rowCount) * view->Finest().columns > RefinedValues()) {
        return;
    }
    if (std::shared_ptr<const TfViewPiece> refined = view->Find(from, to, finest)) {
        Draw(refined);
        return;
    }
    StartPiece(fine, true);
}

void Finished(int status, void* data) {
    PieceJob& j = *static_cast<PieceJob*>(data);
    running = false;
    std::shared_ptr<const TfViewPiece> piece = std::move(j.piece);
    const bool current = j.view == view;
    j.view.reset();
    if (j.progress.stop || !current) return;
    if (status != 0 || piece == nullptr) {
        // The image keeps what it drew; the status line says why no more.
        const std::string why = "The range shown could not be computed: " + SptStatusReason(status);
        SetCtrlVal(panelHandle, PANEL_STATUS, why.c_str());
        return;
    }
    view->Keep(piece);
    double from = 0, to = 0;
    if (ShownRange(&from, &to) && piece->Serves(from, to, piece->grid.step)) Draw(piece);
    // The refinement, once the grid's piece is drawn, or the range moved on.
    Follow();
}

void StartPiece(const TfViewGrid& grid, bool refinement) {
    if (running) {
        if (job.grid.step == grid.step && job.grid.firstRow == grid.firstRow &&
            job.grid.rowCount == grid.rowCount && job.view == view) {
            return;
        }
        StopViewWork();
    }
    // Another job (a computation) runs: its end starts the view again.
    if (BackgroundJobRunning()) return;
    job.view = view;
    job.grid = grid;
    job.refinement = refinement;
    job.piece.reset();
    job.progress.done = 0;
    job.progress.total = 0;
    job.progress.stop = false;
    job.progress.hook = progressHook;
    job.progress.hookData = progressHookData;
    static const JobFunctions functions = {Work, Cancel, nullptr, Finished};
    running = true;
    if (RunInBackground(&functions, &job) != 0) {
        running = false;
        job.view.reset();
    }
}

}  // namespace

long long WholeResultValues(void) { return wholeResultValues > 0 ? wholeResultValues : kWholeResultValues; }

void SetWholeResultValues(long long values) { wholeResultValues = values > 0 ? values : 0; }

long long RefinedValues(void) { return refinedValues > 0 ? refinedValues : kRefinedValues; }

void SetRefinedValues(long long values) { refinedValues = values > 0 ? values : 0; }

void ObserveViewProgress(void (*hook)(void* data), void* data) {
    progressHook = hook;
    progressHookData = data;
}

void ObserveLikeAView(SptProgress* progress) {
    progress->hook = progressHook;
    progress->hookData = progressHookData;
}

bool ViewWorkStopping(void) { return job.progress.stop.load(); }

int ImagePixelColumns(void) {
    int width = 0;
    if (GetCtrlAttribute(panelHandle, PANEL_TF_GRAPH, ATTR_PLOT_WIDTH, &width) != 0 || width < 64) {
        // Not laid out yet: about what a window on a laptop's screen gives.
        width = 1000;
    }
    return width;
}

TfViewGrid ImageGridOf(const TfRequest& request, double from, double to) {
    const int pixels = ImagePixelColumns();
    return TfViewGridOf(request, from, to, pixels + pixels / 4);
}

void ShowThroughView(std::shared_ptr<TfView> shownView) {
    ForgetView();
    view = std::move(shownView);
}

std::shared_ptr<TfView> ShownView(void) { return view; }

void StopViewWork(void) {
    if (running) CancelBackgroundJob(1);
}

void ForgetView(void) {
    StopViewWork();
    view.reset();
    detail.reset();
}

int ViewWorkRunning(void) { return running ? 1 : 0; }

void VisibleRangeChanged(void) { Follow(); }

const TfViewPiece* DrawnDetail(void) { return TimeFrequencyImageShown() ? detail.get() : nullptr; }

bool DrawnValueAt(double seconds, int column, double* value) {
    const TfResult* base = ShownTimeFrequencyResult();
    if (base == nullptr || column < 0 || column >= base->geometry.columns) return false;
    if (const TfViewPiece* d = DrawnDetail()) {
        const int i = RowIndex(seconds / d->geometry.dx) - d->grid.firstRow;
        if (i >= 0 && i < d->grid.rowCount) {
            *value = d->values[static_cast<long long>(i) * d->geometry.columns + column];
            return true;
        }
    }
    const int i = RowIndex(seconds / base->geometry.dx);
    if (i < 0 || i >= base->geometry.rows) return false;
    *value = base->values[static_cast<long long>(i) * base->geometry.columns + column];
    return true;
}

bool FinestRowAt(double seconds, double* values) {
    const TfResult* base = ShownTimeFrequencyResult();
    if (base == nullptr) return false;
    if (view == nullptr) {
        const int i = RowIndex(seconds / base->geometry.dx);
        if (i < 0 || i >= base->geometry.rows) return false;
        std::memcpy(values, base->values.get() + static_cast<long long>(i) * base->geometry.columns,
                    sizeof(double) * static_cast<std::size_t>(base->geometry.columns));
        return true;
    }
    const int i = RowIndex(seconds / view->Finest().dx);
    if (i < 0 || i >= view->Finest().rows) return false;
    return view->Rows(i, 1, values) == 0;
}
