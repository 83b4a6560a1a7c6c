#include "InstallGuidanceCard.h"

#include "StatusWidgets.h"

#include <agent/cli/ClaudeCLI.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/SymbolLabel.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

InstallGuidanceCard::InstallGuidanceCard(std::function<void(const QUrl&)> openURL, QWidget* parent)
    : QWidget(parent), m_openURL(std::move(openURL))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);

    auto* warning = new QHBoxLayout;
    warning->setSpacing(6);
    warning->addWidget(
        new SymbolLabel(u"exclamationmark.triangle.fill"_s, ViewStyle::tint(TintRole::orange), 14, this));
    QLabel* title = StatusWidgets::text(u"claude"_s + u" CLI가 설치되어 있지 않습니다"_s, FontRole::callout,
                                        TintRole::orange, false, this);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    warning->addWidget(title, 1);
    column->addLayout(warning);
    column->addWidget(StatusWidgets::text(u"아래 명령으로 설치한 뒤 Vorn를 재시작하면 인식됩니다."_s,
                                          FontRole::caption, TintRole::secondary, true, this));

    auto* commandRow = new QHBoxLayout;
    commandRow->setSpacing(8);
    QLabel* command =
        StatusWidgets::text(installCommand(), FontRole::captionMono, TintRole::primary, false, this);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QColor fill = ViewStyle::tint(TintRole::secondary, 0.12);
    command->setStyleSheet(
        u"QLabel { background: rgba(%1,%2,%3,%4); border-radius: 6px; padding: 6px 8px; }"_s.arg(fill.red())
            .arg(fill.green())
            .arg(fill.blue())
            .arg(fill.alphaF()));
    commandRow->addWidget(command, 1);
    m_copy = StatusWidgets::iconButton(u"doc.on.doc"_s, u"명령 복사"_s, 20, TintRole::secondary, this);
    m_copy->setAccessibleName(u"설치 명령 복사"_s);
    connect(m_copy, &QToolButton::clicked, this, &InstallGuidanceCard::copyCommand);
    commandRow->addWidget(m_copy);
    column->addLayout(commandRow);

    if (const auto docs = ClaudeCLI::docsURL()) {
        m_docs = new QPushButton(SymbolIcon::icon(u"book"_s, ViewStyle::tint(TintRole::primary)),
                                 u"설치 문서 열기"_s, this);
        m_docs->setFont(ViewStyle::font(FontRole::caption));
        m_docs->setAutoDefault(false);
        connect(m_docs, &QPushButton::clicked, this, [this, url = *docs] {
            if (m_openURL)
                m_openURL(url);
        });
        auto* docsRow = new QHBoxLayout;
        docsRow->addWidget(m_docs);
        docsRow->addStretch(1);
        column->addLayout(docsRow);
    }
}

void InstallGuidanceCard::copyCommand()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(installCommand());
    showCopied(true);
    // Every press schedules its own return; none is cancelled.
    QTimer::singleShot(1500, this, [this] { showCopied(false); });
}

void InstallGuidanceCard::showCopied(bool copied)
{
    m_copied = copied;
    StatusWidgets::setIcon(m_copy, copied ? u"checkmark"_s : u"doc.on.doc"_s,
                           ViewStyle::tint(TintRole::secondary));
    m_copy->setToolTip(copied ? u"복사됨"_s : u"명령 복사"_s);
}
