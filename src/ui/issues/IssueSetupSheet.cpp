#include "IssueSetupSheet.h"

#include "ui/issues/IssueSheetParts.h"

#include <issues/IssueScaffold.h>
#include <markdown/MarkdownStyle.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;
namespace Parts = IssueSheetParts;

IssueSetupSheet::IssueSetupSheet(const QString& projectName, const QString& projectPath, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(u"이슈 관리 시작하기"_s);
    setModal(true);
    setFixedWidth(460);
    QVBoxLayout* v = Parts::scrollingBody(this);
    v->addWidget(Parts::headline(u"이슈 관리 시작하기"_s, this));

    auto* folder = new QVBoxLayout;
    folder->setSpacing(4);
    folder->addWidget(Parts::label(u"폴더"_s, FontRole::caption, ViewStyle::tint(TintRole::secondary), this));
    auto* path = new QLabel(QDir::cleanPath(projectPath + u"/issues"_s), this);
    path->setTextFormat(Qt::PlainText);
    path->setFont(ViewStyle::font(FontRole::captionMono));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path->setWordWrap(true);
    folder->addWidget(path);
    v->addLayout(folder);

    auto* keyGroup = new QVBoxLayout;
    keyGroup->setSpacing(4);
    QLabel* keyLabel =
        Parts::label(u"이슈 키"_s, FontRole::caption, ViewStyle::tint(TintRole::secondary), this);
    keyGroup->addWidget(keyLabel);
    auto* keyRow = new QHBoxLayout;
    keyRow->setSpacing(8);
    m_key = new QLineEdit(this);
    // Named by its caption, for a screen reader too.
    keyLabel->setBuddy(m_key);
    m_key->setFixedWidth(100);
    m_key->setFont(MarkdownStyle::monospace(QFont().pointSizeF()));
    keyRow->addWidget(m_key);
    m_example = Parts::label({}, FontRole::caption, ViewStyle::tint(TintRole::secondary), this);
    keyRow->addWidget(m_example, 1);
    keyGroup->addLayout(keyRow);
    auto* note =
        Parts::label(u"이슈 파일 이름 앞에 붙습니다. 나중에 바꾸려면 파일을 전부 다시 이름지어야 하니 지금 "
                     u"정하세요."_s,
                     FontRole::caption2, ViewStyle::tint(TintRole::tertiary), this);
    note->setWordWrap(true);
    keyGroup->addWidget(note);
    v->addLayout(keyGroup);
    v->addWidget(Parts::divider(this));

    v->addWidget(
        Parts::symbolLine(u"doc.badge.plus"_s,
                          u"<code>README.md</code>(이슈 관리 규칙)와 <code>BOARD.md</code>(빈 보드)를 "
                          u"만듭니다 — 이미 있으면 그대로 둡니다."_s,
                          FontRole::caption, ViewStyle::tint(TintRole::secondary), this));
    v->addWidget(
        Parts::symbolLine(u"wand.and.stars"_s,
                          u"그다음 <b>프로젝트를 훑어 일감을 이슈로 정리하는 세션</b>이 열립니다. 지시가 "
                          u"컴포저에 채워지고, 보내기는 직접 하세요."_s,
                          FontRole::caption, ViewStyle::tint(TintRole::secondary), this));
    const Parts::Buttons buttons = Parts::buttons(u"시작하기"_s, this);
    m_start = buttons.confirm;
    Parts::placeButtons(this, buttons);

    connect(m_key, &QLineEdit::textChanged, this, &IssueSetupSheet::keyChanged);
    connect(m_start, &QPushButton::clicked, this, [this] {
        if (!valid() || m_finished)
            return;
        m_finished = true;
        accept();
        onStart(IssueScaffold::normalizedKey(m_key->text()));
    });
    connect(this, &QDialog::rejected, this, [this] {
        if (m_finished)
            return;
        m_finished = true;
        onCancel();
    });
    m_key->setText(IssueScaffold::suggestedKey(projectName));
    keyChanged();
    m_key->setFocus();
}

bool IssueSetupSheet::isValidKey(const QString& n)
{
    return n.size() >= 2 && n.size() <= 6 && n.front().isLetter();
}

bool IssueSetupSheet::valid() const
{
    return isValidKey(IssueScaffold::normalizedKey(m_key->text()));
}

void IssueSetupSheet::keyChanged()
{
    const QString normalized = IssueScaffold::normalizedKey(m_key->text());
    if (normalized != m_key->text()) {
        const int cursor = m_key->cursorPosition();
        m_key->setText(normalized);
        m_key->setCursorPosition(qMin(cursor, int(normalized.size())));
        return;
    }
    const bool ok = valid();
    m_example->setText(ok ? u"예) "_s + normalized + u"-001-first-thing-to-do.md"_s : u"영문 2~6자"_s);
    QPalette palette = m_example->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(ok ? TintRole::secondary : TintRole::orange));
    m_example->setPalette(palette);
    m_start->setEnabled(ok);
}
