/*
 * Tests what the user is told, and allowed to do, when a document and its file disagree. Both
 * tests walk a table of cases over one widget that is kept throughout, so each case also checks
 * the change from the state before it. The first covers the save and reload buttons, the second
 * the badge that names the conflict.
 */
#include <ui/markdown/DocumentConflictBadge.h>
#include <ui/markdown/DocumentSaveControls.h>

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(DocumentSaveControls, ButtonsFollowConflictAndDirtiness)
{
    struct Case {
        // No value means that there is no conflict; then `dirty` alone decides whether saving is
        // possible.
        std::optional<DocumentConflict> conflict;
        bool dirty;
        bool reloadShown;
        bool reloadEnabled;
        QString reloadTip;
        bool saveEnabled;
        QString saveTip;
    };
    // A conflict outweighs `dirty`: with an external change or a missing file saving is open even
    // without edits, and with an unreadable file it is locked even with them.
    const QList<Case> cases{
        {std::nullopt, true, false, true, {}, true, u"지금 저장 (자동 저장을 기다리지 않음)"_s},
        {std::nullopt, false, false, true, {}, false, u"저장할 변경이 없습니다"_s},
        {DocumentConflict::externalChange, false, true, true, u"외부 변경 내용으로 교체 (내 편집은 버려짐)"_s,
         true, u"내 편집으로 덮어쓰기 (외부 변경 내용은 사라집니다)"_s},
        {DocumentConflict::unreadable, true, true, true,
         u"재시도 — 이제 읽히면 그 내용으로 교체합니다(내 편집은 버려짐). 여전히 못 읽으면 지금 내용을 그대로 둡니다."_s,
         false, u"읽지 못한 파일이라 저장을 잠갔습니다 — 지금 저장하면 원본이 날아갑니다"_s},
        {DocumentConflict::missing, false, true, false,
         u"파일이 없어 읽어올 내용이 없습니다 — 편집을 남기려면 \"저장\"을 누르세요"_s, true,
         u"사라진 경로에 파일을 다시 만들어 저장합니다"_s},
    };
    DocumentSaveControls controls(8);
    controls.show();
    int reloads = 0;
    int saves = 0;
    controls.onReload = [&] { ++reloads; };
    controls.onSave = [&] { ++saves; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveTip.toStdString());
        controls.setState(c.conflict, c.dirty);
        EXPECT_EQ(controls.reloadButton()->isVisible(), c.reloadShown);
        // While the button is hidden its state and tooltip do not matter, so those columns are not
        // checked in the first two rows.
        if (c.reloadShown) {
            EXPECT_EQ(controls.reloadButton()->isEnabled(), c.reloadEnabled);
            EXPECT_EQ(controls.reloadButton()->toolTip(), c.reloadTip);
        }
        EXPECT_EQ(controls.saveButton()->isEnabled(), c.saveEnabled);
        EXPECT_EQ(controls.saveButton()->toolTip(), c.saveTip);
        EXPECT_EQ(controls.saveButton()->text(), u"저장"_s);
        EXPECT_EQ(controls.reloadButton()->text(), u"다시 읽기"_s);

        const int reloadsBefore = reloads;
        const int savesBefore = saves;
        if (controls.reloadButton()->isVisible())
            QTest::mouseClick(controls.reloadButton(), Qt::LeftButton);
        QTest::mouseClick(controls.saveButton(), Qt::LeftButton);
        // Compares the growth in this case alone. A disabled button ignores the click: for the
        // missing file the reload count grows by 0 and the save count by 1.
        EXPECT_EQ(reloads - reloadsBefore, c.reloadShown && c.reloadEnabled ? 1 : 0);
        EXPECT_EQ(saves - savesBefore, c.saveEnabled ? 1 : 0);
    }
}

TEST(DocumentConflictBadge, TitleTooltipAndAccessibleNamePerConflict)
{
    // This text is expected again inside the detail of the external change.
    const QString actor = u"이 이슈를 처리 중인 에이전트"_s;
    struct Case {
        DocumentConflict conflict;
        QString title;
        QString detail;
    };
    const QList<Case> cases{
        {DocumentConflict::externalChange, u"외부에서 변경됨"_s,
         u"다른 곳(예: 이 이슈를 처리 중인 에이전트)이 이 파일을 수정했습니다. \"저장\"은 내 편집으로 "
         u"덮어쓰고, "
         u"\"다시 읽기\"는 외부 내용을 가져옵니다."_s},
        {DocumentConflict::unreadable, u"읽지 못함 — 저장 잠김"_s,
         u"이 파일을 읽지 못했습니다(비UTF8이거나 권한 문제). 지금 보이는 내용이 파일의 현재 내용이라는 "
         u"보장이 없어 "
         u"저장을 잠갔습니다 — 그대로 쓰면 원본이 날아갑니다. 원인을 고친 뒤 \"다시 읽기\"로 재시도하세요."_s},
        {DocumentConflict::missing, u"파일 없음 — 저장하면 다시 만듭니다"_s,
         u"이 파일이 사라졌습니다(외부에서 삭제·이동). 편집 내용은 아직 앱 안에만 있습니다 — \"저장\"을 "
         u"누르면 이 "
         u"경로에 다시 만듭니다. 읽어올 내용이 없어 \"다시 읽기\"는 잠깁니다."_s},
    };
    QWidget window;
    // The window owns the badge and deletes it.
    auto* badge = new DocumentConflictBadge(actor, &window);
    window.show();
    EXPECT_FALSE(badge->isVisible()) << "no conflict, no badge";
    for (const Case& c : cases) {
        badge->setConflict(c.conflict);
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(badge->title(), c.title);
        EXPECT_EQ(badge->toolTip(), c.detail);
        // The full detail, not the short title, is what assistive tools get to read.
        EXPECT_EQ(badge->accessibleName(), c.detail);
    }
    // Clearing the conflict must hide the badge and also empty its tooltip.
    badge->setConflict(std::nullopt);
    EXPECT_FALSE(badge->isVisible());
    EXPECT_TRUE(badge->toolTip().isEmpty());
}
