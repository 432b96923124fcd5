// A polite end on SIGTERM and SIGINT (a session ending, a service manager,
// Ctrl+C in the terminal): open message boxes and dialogs are closed without
// an answer, then the main window is closed as by "Exit", so the shut-down
// runs in order.
#pragma once

class QWidget;

/// From now on SIGTERM and SIGINT close window from inside the event loop.
void CloseOnTermination(QWidget* window);
