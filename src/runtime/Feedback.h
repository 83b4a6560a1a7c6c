#pragma once
// The feedback page behind the menu's feedback entry. No page is published yet, so the entry stays hidden.

#include <QString>

namespace Feedback {
QString formURL();
} // namespace Feedback
