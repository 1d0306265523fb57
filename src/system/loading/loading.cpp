/*
 * Keeps one file-wide loading state. Start-up and refresh code drive it through loadingBegin,
 * loadingSetShare, the resource reports and loadingFinish, and loadingReset returns it to its
 * starting values. Progress is the share's lower bound plus its width times the fraction of
 * counted resources that have loaded.
 */
#include "system/loading/loading.h"

#include <climits>

#include "system/debug/debugOpenGl.h"

struct LoadingState {
    int loading = 0;
    int over = 0;
    int resourceTotal = 0;
    int resourceCounter = 0;
    double progress = 0.0;
    double lowerBound = 0.0;
    double upperBound = 0.0;
    void (*redraw)() = nullptr;
};

static LoadingState counter;

static double clamp01(double value) {
    if (value < 0.0) {
        return 0.0;
    }
    return value > 1.0 ? 1.0 : value;
}

void playerAddResourceCount(int count) {
    // The sum is formed in long long so that an int overflow shows before it happens; a refused
    // count leaves the total unchanged.
    long long total = static_cast<long long>(counter.resourceTotal) + count;
    if (total < INT_MIN || total > INT_MAX) {
        LOG(LEVEL_ERROR, "setResourceCount(%d) refused: the loading bar would count %lld resources, past %d", count,
            total, total < 0 ? INT_MIN : INT_MAX);
        return;
    }
    counter.resourceTotal = static_cast<int>(total);
}

void playerResourceLoaded() {
    // A total of 0 would divide by zero, and loadingFinish's -1 makes reports after loading do
    // nothing.
    if (counter.resourceTotal <= 0) {
        return;
    }
    counter.resourceCounter++;
    // With a share of 0.2 to 0.6 and 3 of 4 loaded, progress is 0.2 + 0.4 * 0.75 = 0.5; the clamp
    // holds progress at the upper bound when more resources load than were counted.
    double fraction = clamp01(static_cast<double>(counter.resourceCounter) / counter.resourceTotal);
    counter.progress = counter.lowerBound + (counter.upperBound - counter.lowerBound) * fraction;
    if (counter.redraw != nullptr) {
        counter.redraw();
    }
}

void loadingBegin() { counter.loading = 1; }

void loadingFinish() {
    counter.loading = 0;
    counter.over = 1;
    counter.resourceTotal = -1;
}

int isLoading() { return counter.loading && counter.resourceTotal >= 0; }

int loadingIsOver() { return counter.over; }

void loadingSetShare(double lower, double upper) {
    counter.lowerBound = clamp01(lower);
    counter.upperBound = clamp01(upper);
    counter.progress = counter.lowerBound;
}

void loadingSetRedraw(void (*redraw)()) { counter.redraw = redraw; }

int getPlayerResourceTotal() { return counter.resourceTotal; }

double getPlayerLoadingProgress() { return counter.progress; }

void setPlayerLoadingProgress(double progress) { counter.progress = progress; }

void loadingReset() { counter = LoadingState(); }
