/*
 * Shows one file's diff as one page of a stack: either the lines view, which lives as long as this
 * widget, or a panel built anew for each diff that has no lines. Each call of setDiff drops the
 * old panel, refills the model, rebuilds the view from it and then raises the page that fits. The
 * view reads the model by reference, so rebuild follows each change of content.
 */
#include "WorkingTreeDiffContent.h"

#include "ui/kit/ContentUnavailableView.h"
#include "ui/version/DiffLinesModel.h"
#include "ui/version/DiffText.h"
#include "ui/version/DiffTextView.h"

#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ContentKind = GitDiff::Content::Kind;

WorkingTreeDiffContent::WorkingTreeDiffContent(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    m_model = new DiffLinesModel(this);
    m_lines = new DiffTextView(*m_model, m_stack);
    m_stack->addWidget(m_lines);
}

void WorkingTreeDiffContent::setDiff(const GitDiff::FileDiff& diff, bool inCommit)
{
    // The old panel leaves the stack at once, but its deletion waits for the event loop. Clearing
    // the pointer keeps panel() null while lines are shown.
    if (m_panel) {
        m_stack->removeWidget(m_panel);
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    const GitDiff::Content& content = diff.content;
    if (content.kind == ContentKind::lines) {
        QStringList notices;
        if (const auto notice = DiffText::readClipNotice(diff))
            notices.append(*notice);
        if (const auto notice = DiffText::lineClipNotice(diff))
            notices.append(*notice);
        m_model->setContent(content.lines, notices);
        m_lines->rebuild();
        m_stack->setCurrentWidget(m_lines);
        return;
    }
    // The lines view stays in the stack behind the panel, so it is emptied to hold nothing of the
    // previous file.
    m_model->setContent({}, {});
    m_lines->rebuild();
    switch (content.kind) {
    case ContentKind::failed:
        m_panel = new ContentUnavailableView(u"diff를 읽지 못했습니다"_s, u"exclamationmark.triangle"_s,
                                             content.message);
        break;
    case ContentKind::binary:
        m_panel = new ContentUnavailableView(u"바이너리 파일"_s, u"doc.zipper"_s,
                                             u"내용 diff를 그리지 않습니다 — 바뀌었다는 것만 압니다."_s);
        break;
    case ContentKind::empty:
        m_panel = new ContentUnavailableView(
            u"내용 차이가 없습니다"_s, u"equal.circle"_s,
            inCommit ? u"내용은 같고 파일 모드만 바뀌었을 수 있습니다."_s
                     : u"HEAD와 작업트리의 내용이 같습니다 — 인덱스에만 있는 변경일 수 있습니다."_s);
        break;
    // Takes each kind not named above, so a kind added later would be shown with this folder text
    // until it gets a case.
    default:
        m_panel = new ContentUnavailableView(
            u"추적 안 하는 새 폴더"_s, u"folder.badge.plus"_s,
            u"git이 폴더 안을 펼치지 않아 파일별 diff가 없습니다. 안에 무엇이 있는지는 채팅으로 물어보세요."_s);
        break;
    }
    m_stack->addWidget(m_panel);
    m_stack->setCurrentWidget(m_panel);
}
