#pragma once
// The configuration of a test's private session bus (dbus-daemon --config-file=…, in place of --session): the
// session bus's own
// rules, without the machine's service folders, so that nothing installed on the machine (a desktop portal,
// a file manager) is started on it and found by the code under test. The bus holds what the test puts on it
// and starts only the services the test names. Plain C++: a test program may start its bus before Qt.

#include <string>
#include <vector>

namespace TestBusConfig {

// Writes `folder`/bus.conf, with `folder`/services as the bus's one service folder, and returns the
// configuration's path; empty when it cannot be written. `services` are names of services installed on the
// machine (such as "org.a11y.Bus") whose activation files are copied there, so that the bus can start
// them; a name the machine does not have is left out, and the bus answers for it as for any unknown name.
std::string write(const std::string& folder, const std::vector<std::string>& services = {});

} // namespace TestBusConfig
