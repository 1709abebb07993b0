#pragma once
// Service requests that the user has to wait for run on a worker thread
// while the interface thread keeps painting and delivering messages; input
// to the main window is held back meanwhile, so the user cannot start
// anything else, and the window can neither be closed nor used until the
// request is done. Other windows (the trace window, a proxy sign-in
// question) stay usable.
#include <functional>

class QWidget;

// Runs work on a worker thread and returns when it is done.
void RunBusy(const std::function<void()>& work);

// True while a RunBusy call is in progress.
bool IsBusy();

// The window whose input RunBusy holds back (the main window).
void SetBusyBlockedWindow(QWidget* window);
