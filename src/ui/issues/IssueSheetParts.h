#pragma once
// Small pieces the issue window's sheets share: captions, symbol lines and the button row.

#include "ui/kit/ViewStyle.h"

#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace IssueSheetParts {

QLabel* label(const QString& text, ViewStyle::FontRole font, const QColor& color, QWidget* parent);
QLabel* headline(const QString& text, QWidget* parent);
// A symbol beside a line of rich text; `html` is the application's own text, already safe.
QWidget* symbolLine(const QString& symbol, const QString& html, ViewStyle::FontRole font, const QColor& color,
                    QWidget* parent);
QWidget* divider(QWidget* parent);
// "취소" (Escape) and the default action (Return) at the right of a row.
struct Buttons {
    QWidget* row;
    QPushButton* cancel;
    QPushButton* confirm;
};
Buttons buttons(const QString& confirmTitle, QDialog* dialog);
// The sheet's frame, bounded by its screen: a scrolling column for the content, returned, above the row of
// `buttons`, which stays in view however short the screen.
QVBoxLayout* scrollingBody(QDialog* dialog);
void placeButtons(QDialog* dialog, const Buttons& buttons);
// A call on `folder`'s lane unanswered for ProjectFolder::notAnsweringAfterMs(): "폴더가 응답하지 않아요",
// and the words that say what to check and what is done once the folder answers (`then`).
QString notAnsweringTitle();
QString notAnsweringText(const QString& folder, const QString& then);

} // namespace IssueSheetParts
