/*
 * Builds a strip that stays hidden until present gives it a path and a text, which callers can
 * take from readText or drawnText. The button hands the stored path to the replaceable open
 * callback and passes the result to the note below the row.
 */
#include "FileHeadNotice.h"

#include <ui/kit/ByteCount.h>
#include <ui/kit/SymbolLabel.h>
#include <ui/kit/UnopenedNote.h>
#include <ui/kit/ViewStyle.h>

#include <platform/ExternalOpen.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FileHeadNotice::FileHeadNotice(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 4, 10, 4);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    column->addLayout(row);
    const QColor orange = ViewStyle::tint(ViewStyle::TintRole::orange);
    row->addWidget(new SymbolLabel(u"scissors"_s, orange, 12, this), 0, Qt::AlignVCenter);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, orange);
    m_label->setPalette(palette);
    // On a pane drawn in the base colour the text role would be taken instead.
    m_label->setForegroundRole(QPalette::WindowText);
    row->addWidget(m_label, 1);
    m_open = new QPushButton(u"편집기에서 열기"_s, this);
    m_open->setToolTip(u"파일 전체를 데스크톱의 기본 편집기로 엽니다"_s);
    row->addWidget(m_open, 0, Qt::AlignVCenter);
    // With no editor to take the file, the strip says so and offers its path to copy.
    m_unopened = new UnopenedNote(UnopenedNote::editor(), this);
    column->addWidget(m_unopened);
    // The path is read at the click, so the button opens whatever present stored last. An empty
    // open callback counts as nothing having taken the file.
    connect(m_open, &QPushButton::clicked, this,
            [this] { m_unopened->follow(m_path, open && open(m_path)); });
    setAccessibleName(u"잘린 문서 안내"_s);
    hide();
}

QString FileHeadNotice::readText(qint64 shownBytes, qint64 totalBytes)
{
    return u"파일이 커서 앞 "_s + ByteCount::text(shownBytes) + u"만 읽었습니다(전체 "_s +
           ByteCount::text(totalBytes) + u"). 나머지는 편집기에서 확인하세요"_s;
}

QString FileHeadNotice::drawnText(qint64 shownBytes, qint64 totalBytes)
{
    // Unlike readText this also points to the editing mode, since the whole text is there and only
    // the drawing was cut.
    return u"파일이 커서 앞 "_s + ByteCount::text(shownBytes) + u"만 그립니다(전체 "_s +
           ByteCount::text(totalBytes) + u"). 나머지는 편집 모드나 편집기에서 확인하세요"_s;
}

QString FileHeadNotice::endMarker()
{
    return u"… 여기서 잘렸습니다"_s;
}

bool FileHeadNotice::openWithDesktop(const QString& path)
{
    // fromLocalFile treats the string as a plain path, so a # or % in a file name stays part of
    // the name.
    return ExternalOpen::open(QUrl::fromLocalFile(path));
}

void FileHeadNotice::present(const QString& path, const QString& text)
{
    // Compared before m_path is overwritten: the note is reset for another file, while presenting
    // the same path again with a new text leaves it standing.
    if (path != m_path)
        m_unopened->follow({}, true);
    m_path = path;
    m_label->setText(text);
    m_label->setAccessibleName(m_label->text());
    show();
}
