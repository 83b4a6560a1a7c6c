#pragma once
// What a start does before anything of the state is read or written: it becomes the one running vorn of the
// user's state folder, or it hands over to the one that runs and ends. A start that can reach neither says
// so (a line on standard error, and a dialog where there is a display) and ends with a failure status.

#include <QString>
#include <optional>

class SingleInstance;

namespace InstanceGate {

// How long a later start keeps trying to reach the running one (which may itself be starting) and waits
// for its answer.
inline constexpr int kPatienceMs = 5000;

// The user's runtime folder, where the socket lives.
QString runtimeFolder();
// The words a start that cannot go on gives the user.
QString alreadyRunningText();
QString notAnsweringText();
QString lockFailedText(const QString& lockPath, const QString& reason);

// Empty when this process goes on as the owner of the state folder; otherwise the status to exit with.
// Needs no application object; makes one only to show its dialog.
std::optional<int> enter(SingleInstance& instance, int& argc, char** argv);

} // namespace InstanceGate
