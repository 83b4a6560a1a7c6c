#pragma once
// Slack's text format marks control sequences with "<" and ">", so it sends the three characters "&", "<"
// and ">" that a person typed as "&amp;", "&lt;" and "&gt;", and reads them the same way in what it is sent.

#include <QString>

namespace SlackText {

// What the person typed: the three escapes turned back into their characters, in one pass, so "&amp;lt;"
// gives "&lt;".
QString unescape(const QString& text);
// `text` as Slack shows it literally: "&", "<" and ">" escaped, nothing else touched.
QString escape(const QString& text);
// Slack's control sequences in an unescaped text turned back into what the person typed: a link
// "<https://…>" into its address, "<address|label>" into "label (address)" (the label alone when it is the
// address as typed, like "<http://example.com|example.com>"), a mention "<@U…>" into "@U…" (or
// "@name" when it carries one), a channel "<#C…|name>" into "#name", "<!here>" into "@here". Anything in
// angle brackets that is none of these stays as it is.
QString decodeMarkup(const QString& text);

} // namespace SlackText
