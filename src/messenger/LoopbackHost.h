#pragma once

#include <QString>

// Whether an API endpoint's host is this machine: plain http is allowed only there (the test stand-ins).
bool isLoopbackHost(const QString& host);
