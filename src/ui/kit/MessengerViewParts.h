#pragma once
// Small pieces first made for the messenger setup views and shared with the status views: the extra text
// sizes, plain and inline-markdown text, a symbol beside a text, a step heading and the buttons.

#include <ui/kit/ViewStyle.h>

#include <QDateTime>
#include <QFont>
#include <QString>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace MessengerViewParts {

QFont headline();
QFont subheadline();
QFont title2();
QFont title3();
QFont callout();
QFont caption();

// A top-aligned column filling `box` with no margins.
QVBoxLayout* stack(QWidget* box, int spacing);
// A thin line in the tertiary tint between sections.
QFrame* divider(QWidget* parent);

// "**bold**" and "`code`" as rich text; everything else shown as typed, line breaks kept.
QString inlineMarkdownHtml(const QString& text);

// A wrapping label shown verbatim.
QLabel* text(const QString& text, const QFont& font, ViewStyle::TintRole tint, QWidget* parent = nullptr);
// A wrapping label whose bold and code runs are drawn as such.
QLabel* markdown(const QString& text, const QFont& font, ViewStyle::TintRole tint, QWidget* parent = nullptr);
// A symbol in its own tint, then a text (named "text" for finding it); markdown when asked.
QWidget* symbolText(const QString& symbol, ViewStyle::TintRole symbolTint, const QString& text,
                    const QFont& font, ViewStyle::TintRole textTint, bool asMarkdown = false,
                    QWidget* parent = nullptr);
// Title in the headline font over a secondary subtitle, both verbatim.
QWidget* stepTitle(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
// How a messenger whose link went down is said, wherever its state is shown: with the time of the next
// attempt while the adapter pauses (`retryAt`, shown in this machine's zone), as being tried while an attempt
// is under way.
QString retryingLinkText(const std::optional<QDateTime>& retryAt = std::nullopt);
// How a messenger the user switched off is said, wherever its state is shown.
QString switchedOffText();
// `text` for a button, whose "&" would otherwise mark a shortcut letter.
QString buttonLabel(const QString& text);
// A push button with a leading symbol; prominent ones are filled with the accent colour.
QPushButton* button(const QString& text, const QString& symbol, bool prominent, QWidget* parent = nullptr);
void setProminent(QPushButton* button);

} // namespace MessengerViewParts
