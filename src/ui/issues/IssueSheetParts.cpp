#include "IssueSheetParts.h"

#include "ui/kit/PlainLabel.h"
#include "ui/kit/ScreenFit.h"
#include "ui/kit/ScrollingForm.h"
#include "ui/kit/SymbolLabel.h"

#include <core/projects/ProjectFolder.h>

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace IssueSheetParts {

QLabel* label(const QString& text, ViewStyle::FontRole font, const QColor& color, QWidget* parent)
{
    return PlainLabel::make(text, font, color, parent);
}

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = QApplication::font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QWidget* symbolLine(const QString& symbol, const QString& html, ViewStyle::FontRole font, const QColor& color,
                    QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    const int size = QFontMetrics(ViewStyle::font(font)).height() - 2;
    h->addWidget(new SymbolLabel(symbol, color, size, row), 0, Qt::AlignTop);
    auto* text = new QLabel(html, row);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setFont(ViewStyle::font(font));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, color);
    text->setPalette(palette);
    h->addWidget(text, 1);
    return row;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

Buttons buttons(const QString& confirmTitle, QDialog* dialog)
{
    auto* row = new QWidget(dialog);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("취소"), row);
    cancel->setAutoDefault(false);
    auto* confirm = new QPushButton(confirmTitle, row);
    confirm->setDefault(true);
    h->addWidget(cancel);
    h->addWidget(confirm);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {row, cancel, confirm};
}

QVBoxLayout* scrollingBody(QDialog* dialog)
{
    ScreenFit::fitSheet(*dialog);
    return ScrollingForm::fill(dialog, QMargins(18, 18, 18, 4), 14);
}

void placeButtons(QDialog* dialog, const Buttons& buttons)
{
    buttons.row->layout()->setContentsMargins(18, 10, 18, 18);
    dialog->layout()->addWidget(buttons.row);
}

QString notAnsweringTitle()
{
    return QStringLiteral("폴더가 응답하지 않아요");
}

QString notAnsweringText(const QString& folder, const QString& then)
{
    return QStringLiteral("‘") + folder + QStringLiteral("’ 폴더가 응답하지 않습니다. ") +
           ProjectFolder::Problem{ProjectFolder::Problem::Kind::notAnswering, folder}.remedy() +
           QStringLiteral(" 폴더가 응답하면 그때 ") + then;
}

} // namespace IssueSheetParts
