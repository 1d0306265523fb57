#ifndef VELMORA_LOADING_H
#define VELMORA_LOADING_H

// The loading counter: while the player loads, pictures, shaders, models and the song analysis
// report what they load here, and the loading bar's progress follows. The player owns the bar
// and redraws it when told.

// Adds the count to the resource total (scripts declare theirs before loading begins); a sum
// that an int cannot hold is refused with a log line.
void playerAddResourceCount(int count);
// Reports one loaded resource: the progress moves within the current share of the bar and the
// redraw function is called; with a total of 0 or less nothing happens.
void playerResourceLoaded();

// The player's loading starts: reports from now on are part of it.
void loadingBegin();
// It is over: the total becomes -1, so later reports move nothing.
void loadingFinish();
// 1 after loadingBegin while the total is not -1.
int isLoading();
// 1 from loadingFinish until loadingReset: the demo runs. Before that (program start, the
// player's scripts, its loading) scripts are given more time.
int loadingIsOver();
// The share of the bar that the scene being loaded fills, 0 to 1 each; the progress goes to
// its lower end.
void loadingSetShare(double lower, double upper);
// Called after each counted resource (the player draws the bar); NULL for none.
void loadingSetRedraw(void (*redraw)());

// The resource total, -1 once loading is over.
int getPlayerResourceTotal();
// The bar's fill, 0 to 1.
double getPlayerLoadingProgress();
// Sets the bar's fill for the next draw. For tests.
void setPlayerLoadingProgress(double progress);
// Total, counter, progress and share to 0, not loading, no redraw function: the state at
// program start, and before the player loads again after a refresh.
void loadingReset();

#endif
