#pragma once
// Where the application's quit stands, for the views that take part in it. The quit's one owner (the
// shell's QuitController) says so from the first request until the process ends, or until the user takes
// the quit back; nothing else changes it, so no event loop a question runs meanwhile can.

namespace QuitInProgress {

enum class Stage {
    // No quit was asked for, or the user took it back.
    none,
    // The quit waits for saves and asks about edits that cannot land; the windows stay.
    underWay,
    // Every edit is settled: the quit closes the windows, and each close is taken.
    closing,
};

Stage stage();
bool now();
bool closing();
// Only the quit's owner says where it stands.
void set(Stage stage);

} // namespace QuitInProgress
