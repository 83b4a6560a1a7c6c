#pragma once
// The system's error codes told in Korean: the locale's own wording of strerror is whatever the machine's
// language is, and the user reads Korean everywhere else.

#include <QString>

namespace SystemErrorText {

// One short sentence without a full stop, e.g. "디스크에 남은 공간이 없습니다" for ENOSPC; an errno
// without a sentence of its own is named by its symbol.
QString describe(int error);

} // namespace SystemErrorText
