#pragma once
// A name put in a message as code (an alias, a session's title): a Markdown code span whose fences are one
// backtick longer than the longest run of backticks in the name, so the backticks it holds stay characters
// of the name and do not end the span. A name that begins or ends with a backtick gets a space inside each
// fence, which readers of Markdown drop again.

#include <QString>

namespace CodeSpan {

QString of(const QString& text);

} // namespace CodeSpan
