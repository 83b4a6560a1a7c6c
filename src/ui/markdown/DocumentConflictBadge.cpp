/*
 * Turns an optional DocumentConflict into a tinted symbol and title, with a longer explanation
 * behind them. The conflict is set directly through setConflict or comes from a followed
 * document's conflictChanged signal; both end in refresh, which redraws everything from
 * m_conflict. Font and palette changes run refresh again, because the drawn pixmap and the title's
 * colour are fixed at the time they are made.
 */
#include "DocumentConflictBadge.h"

#include <markdown/MarkdownDocumentModel.h>
#include <ui/kit/AlertText.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace {

struct Look {
    QString symbol;
    QString title;
    ViewStyle::TintRole tint;
};

Look look(DocumentConflict conflict)
{
    switch (conflict) {
    case DocumentConflict::externalChange:
        return {u"exclamationmark.triangle"_s, u"외부에서 변경됨"_s, ViewStyle::TintRole::orange};
    case DocumentConflict::unreadable:
        return {u"exclamationmark.octagon"_s, u"읽지 못함 — 저장 잠김"_s, ViewStyle::TintRole::red};
    case DocumentConflict::missing:
        return {u"questionmark.folder"_s, u"파일 없음 — 저장하면 다시 만듭니다"_s,
                ViewStyle::TintRole::orange};
    }
    // Reached only by a value outside the enumerators: symbol and title are empty, and the tint is
    // value 0, orange.
    return {};
}

} // namespace

DocumentConflictBadge::DocumentConflictBadge(QString externalActor, QWidget* parent)
    : QWidget(parent), m_externalActor(std::move(externalActor)), m_symbol(new QLabel(this)),
      m_title(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    layout->addWidget(m_title, 0, Qt::AlignVCenter);
    // Can call changeEvent, and so refresh, at once; the labels already exist and m_conflict is
    // still empty, so that only clears them.
    setFont(ViewStyle::font(ViewStyle::FontRole::caption));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setVisible(false);
}

void DocumentConflictBadge::setConflict(std::optional<DocumentConflict> conflict)
{
    m_conflict = conflict;
    refresh();
}

void DocumentConflictBadge::follow(MarkdownDocumentModel* doc)
{
    // Must come before m_doc is replaced: otherwise the old document's destruction would null the
    // pointer to the new one. It also keeps following the same document twice from doubling the
    // connections.
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    m_doc = doc;
    if (!doc) {
        setConflict(std::nullopt);
        return;
    }
    // m_doc is a raw pointer; nulling it keeps a later follow from disconnecting a destroyed
    // object.
    connect(doc, &QObject::destroyed, this, [this] { m_doc = nullptr; });
    connect(doc, &MarkdownDocumentModel::conflictChanged, this, [this] {
        if (m_doc)
            setConflict(m_doc->conflict());
    });
    // The signal reports only later changes, so a conflict that already stands is read here.
    setConflict(doc->conflict());
}

QString DocumentConflictBadge::title() const
{
    return m_conflict ? look(*m_conflict).title : QString();
}

QString DocumentConflictBadge::detail(DocumentConflict conflict) const
{
    switch (conflict) {
    case DocumentConflict::externalChange:
        return u"다른 곳(예: "_s + m_externalActor +
               u")이 이 파일을 수정했습니다. \"저장\"은 내 편집으로 덮어쓰고, "_s +
               u"\"다시 읽기\"는 외부 내용을 가져옵니다."_s;
    case DocumentConflict::unreadable:
        return u"이 파일을 읽지 못했습니다(비UTF8이거나 권한 문제). 지금 보이는 내용이 파일의 현재 내용이라는 보장이 "_s
               u"없어 저장을 잠갔습니다 — 그대로 쓰면 원본이 날아갑니다. 원인을 고친 뒤 \"다시 읽기\"로 "_s
               u"재시도하세요."_s;
    case DocumentConflict::missing:
        return u"이 파일이 사라졌습니다(외부에서 삭제·이동). 편집 내용은 아직 앱 안에만 있습니다 — \"저장\"을 "_s
               u"누르면 이 경로에 다시 만듭니다. 읽어올 내용이 없어 \"다시 읽기\"는 잠깁니다."_s;
    }
    return {};
}

void DocumentConflictBadge::refresh()
{
    if (!m_conflict) {
        setToolTip({});
        setAccessibleName({});
        m_title->clear();
        m_symbol->clear();
        setVisible(false);
        return;
    }
    const Look shown = look(*m_conflict);
    const QColor tint = ViewStyle::tint(shown.tint);
    // The symbol is as tall as a line of the badge's font, so it grows with the title.
    const int side = QFontMetrics(font()).height();
    m_symbol->setPixmap(SymbolIcon::pixmap(shown.symbol, tint, side, devicePixelRatioF()));
    m_title->setText(shown.title);
    // Starts from the label's current palette so that only the text colour changes. Setting it on
    // the label, not the badge, keeps it from triggering this badge's changeEvent and a refresh
    // loop.
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, tint);
    m_title->setPalette(palette);
    const QString text = detail(*m_conflict);
    setToolTip(AlertText::plainToolTip(text));
    setAccessibleName(text);
    setVisible(true);
}

void DocumentConflictBadge::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        refresh();
}
