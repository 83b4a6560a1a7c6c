/*
 * Turns a document's conflict and dirty flag into the visibility, enabled state and tooltips of
 * two header buttons. State comes in through setState, either from the owner or from followNow,
 * which reads it off the followed document; both end in refresh, which rewrites the buttons from
 * the stored pair. Conflict changes and saves are read at once, while further typing on a dirty
 * buffer waits for a single-shot timer.
 */
#include "DocumentSaveControls.h"

#include <markdown/MarkdownDocumentModel.h>

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

using namespace Qt::StringLiterals;

DocumentSaveControls::DocumentSaveControls(int spacing, QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_reload(new QPushButton(u"다시 읽기"_s, this)),
      m_save(new QPushButton(u"저장"_s, this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    m_layout->addWidget(m_reload, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_save, 0, Qt::AlignVCenter);
    for (QPushButton* button : {m_reload, m_save})
        button->setAutoDefault(false);
    connect(m_reload, &QPushButton::clicked, this, [this] { onReload(); });
    connect(m_save, &QPushButton::clicked, this, [this] { onSave(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void DocumentSaveControls::setState(std::optional<DocumentConflict> conflict, bool dirty)
{
    m_conflict = conflict;
    m_dirty = dirty;
    refresh();
}

void DocumentSaveControls::setSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
}

void DocumentSaveControls::follow(MarkdownDocumentModel* doc)
{
    // Drops the old document's connections first, so its later edits cannot reach this widget and
    // following the same document twice does not double them.
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    m_doc = doc;
    if (!m_dirtyCheck) {
        m_dirtyCheck = new QTimer(this);
        m_dirtyCheck->setSingleShot(true);
        m_dirtyCheck->setInterval(100);
        connect(m_dirtyCheck, &QTimer::timeout, this, &DocumentSaveControls::followNow);
    }
    if (!doc)
        return;
    // When this signal comes the model part of the object is already destroyed, so the pointer is
    // cleared without asking it anything. The buttons keep their last state.
    connect(doc, &QObject::destroyed, this, [this] {
        m_doc = nullptr;
        m_dirtyCheck->stop();
    });
    connect(doc, &MarkdownDocumentModel::conflictChanged, this, &DocumentSaveControls::followNow);
    // A save or reload settles the buffer: shown at once, so "저장" never stays enabled on a clean file.
    connect(doc, &MarkdownDocumentModel::savedTextChanged, this, &DocumentSaveControls::followNow);
    connect(doc, &MarkdownDocumentModel::textChanged, this, [this] {
        // The first edit of a clean buffer enables "저장" at once, and an adopted disk text (the same
        // string as the saved one) disables it at once; other keystrokes only need a recheck.
        const bool adopted = m_doc && m_doc->text().constData() == m_doc->savedText().constData();
        // A running timer is not restarted, so steady typing cannot put the check off: with edits
        // at 0, 30 and 60 ms on a clean buffer, the first is checked at once, the second starts
        // the timer and the third changes nothing, giving one recheck at about 130 ms.
        if ((!m_dirty && !m_conflict) || adopted)
            followNow();
        else if (!m_dirtyCheck->isActive())
            m_dirtyCheck->start();
    });
    followNow();
}

void DocumentSaveControls::followNow()
{
    m_dirtyCheck->stop();
    if (m_doc)
        setState(m_doc->conflict(), m_doc->isDirty());
}

void DocumentSaveControls::refresh()
{
    m_reload->setVisible(m_conflict.has_value());
    if (!m_conflict) {
        m_save->setEnabled(m_dirty);
        m_save->setToolTip(m_dirty ? u"지금 저장 (자동 저장을 기다리지 않음)"_s
                                   : u"저장할 변경이 없습니다"_s);
        return;
    }
    switch (*m_conflict) {
    case DocumentConflict::externalChange:
        // Set explicitly, because an earlier missing state may have left the button off.
        m_reload->setEnabled(true);
        m_reload->setToolTip(u"외부 변경 내용으로 교체 (내 편집은 버려짐)"_s);
        m_save->setEnabled(true);
        m_save->setToolTip(u"내 편집으로 덮어쓰기 (외부 변경 내용은 사라집니다)"_s);
        break;
    case DocumentConflict::unreadable:
        m_reload->setEnabled(true);
        m_reload->setToolTip(
            u"재시도 — 이제 읽히면 그 내용으로 교체합니다(내 편집은 버려짐). 여전히 못 읽으면 "_s
            u"지금 내용을 그대로 둡니다."_s);
        m_save->setEnabled(false);
        m_save->setToolTip(u"읽지 못한 파일이라 저장을 잠갔습니다 — 지금 저장하면 원본이 날아갑니다"_s);
        break;
    case DocumentConflict::missing:
        m_reload->setEnabled(false);
        m_reload->setToolTip(u"파일이 없어 읽어올 내용이 없습니다 — 편집을 남기려면 \"저장\"을 누르세요"_s);
        // Enabled even when the buffer is clean, since the file itself is gone and has to be
        // written again.
        m_save->setEnabled(true);
        m_save->setToolTip(u"사라진 경로에 파일을 다시 만들어 저장합니다"_s);
        break;
    }
}
