// The question card collects one answer per question and hands it to a real session once, whose child
// records what it was sent.

#include "PromptSession.h"

#include <ui/kit/ViewStyle.h>
#include <ui/session/QuestionFormCard.h>
#include <ui/session/RemoteRequestBadge.h>

#include "support/Wait.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every option gets a description derived from its label, such as "about A", so a label and its
// description can never be mistaken for each other.
QJsonObject question(const QString& text, const QString& header, const QStringList& labels,
                     bool multi = false)
{
    QJsonArray options;
    for (const QString& label : labels)
        options.append(QJsonObject{{"label", label}, {"description", u"about "_s + label}});
    return QJsonObject{{"question", text}, {"header", header}, {"options", options}, {"multiSelect", multi}};
}

// One question of each kind: the first takes a single choice and has markup in its text, the
// second takes several and has an empty header. The question texts are also the keys of the
// answers sent back.
const QJsonArray kTwoQuestions{question(u"Which <b>store</b>?"_s, u"Store"_s, {u"A"_s, u"B"_s, u"C"_s}),
                               question(u"Which platforms?"_s, u""_s, {u"A"_s, u"B"_s, u"C"_s}, true)};

struct FormWindow {
    // A question must already be pending, as it is dereferenced here, so waitQuestion() comes
    // first. The window owns the card through its layout, and the stretch above pushes the card to
    // the bottom.
    FormWindow(PromptSession& session, bool isActive = true)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addStretch(1);
        card = new QuestionFormCard(session.chat.get(), *session.chat->pendingQuestion(), isActive);
        layout->addWidget(card);
        window.resize(900, 900);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    bool waitArmed() const
    {
        return TestWait::until([this] { return card->acceptsAnswer(); });
    }
    // Both indexes count from 0 in the order the request lists them, so click(1, 2) is option C of
    // the second question.
    void click(qsizetype q, int option) const
    {
        QTest::mouseClick(card->optionRows(q)[option], Qt::LeftButton);
    }

    QWidget window;
    QuestionFormCard* card = nullptr;
};

// Matching the id keeps a wait for q2 from ending on q1 while that is still pending.
bool waitQuestion(PromptSession& session, const QString& id)
{
    return TestWait::until([&] {
        const auto pending = session.chat->pendingQuestion();
        return pending && pending->requestId == id;
    });
}

// "id {answers}" per response, in the order written.
std::string answeredForms(const QList<QJsonObject>& responses)
{
    QStringList out;
    for (const QJsonObject& r : responses) {
        const QJsonObject answers =
            PromptSession::decisionOf(r).value(u"updatedInput"_s).toObject().value(u"answers"_s).toObject();
        QStringList pairs;
        // QJsonObject iterates in key order, not in the order the questions were asked. "Which
        // <b>store</b>?" comes before "Which platforms?" because "<" sorts before "p". A form
        // without answers leaves just "q1 {}".
        for (auto it = answers.begin(); it != answers.end(); ++it)
            pairs << it.key() + u'=' + it.value().toString();
        out << PromptSession::requestIdOf(r) + u" {"_s + pairs.join(u" | "_s) + u'}';
    }
    return out.join(u"; "_s).toStdString();
}

} // namespace

// Clicks follow one another on a single form, so every step builds on the state left by the one
// before. The form is not waited for first: choosing options works at once, unlike sending them.
TEST(QuestionFormCard, ClicksPickOneOptionOrCollectSeveralInClickOrder)
{
    PromptSession session;
    ASSERT_TRUE(
        session.openTurn({u"out "_s + PromptSession::questionLine(u"q1"_s, kTwoQuestions), u"wait never"_s}));
    ASSERT_TRUE(waitQuestion(session, u"q1"_s));
    FormWindow w(session);
    struct Step {
        qsizetype question;
        int option;
        QStringList selected;
    };
    // In the first question B replaces A, and a second click on B clears it. In the second
    // question the order of clicks is kept: A, then C, then B gives A, C, B, and taking C away
    // leaves A, B.
    const Step steps[] = {
        {0, 0, {u"A"_s}},         {0, 1, {u"B"_s}},         {0, 1, {}},
        {1, 0, {u"A"_s}},         {1, 2, {u"A"_s, u"C"_s}}, {1, 1, {u"A"_s, u"C"_s, u"B"_s}},
        {1, 2, {u"A"_s, u"B"_s}},
    };
    for (const Step& s : steps) {
        w.click(s.question, s.option);
        EXPECT_EQ(w.card->answers()[s.question].selected, s.selected) << s.question << " " << s.option;
        // All three rows are compared, so a row that stayed checked after its option was dropped
        // is noticed too.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w.card->optionRows(s.question)[i]->isChecked(),
                      s.selected.contains(QStringList{u"A"_s, u"B"_s, u"C"_s}[i]));
    }
    EXPECT_FALSE(w.card->submitButton()->isEnabled()) << "the first question lost its answer";
}

TEST(QuestionFormCard, SubmitWaitsForEveryQuestionAndFreeTextCountsOnlyWhenNotBlank)
{
    PromptSession session;
    ASSERT_TRUE(
        session.openTurn({u"out "_s + PromptSession::questionLine(u"q1"_s, kTwoQuestions), u"wait never"_s}));
    ASSERT_TRUE(waitQuestion(session, u"q1"_s));
    FormWindow w(session);
    // Armed before anything is clicked, so the refused submit further down is due to the missing
    // answer and not to the opening delay.
    ASSERT_TRUE(w.waitArmed());
    // Answers the second question with B and leaves the first open, which must keep submit
    // disabled.
    w.click(1, 1);
    EXPECT_FALSE(w.card->submitButton()->isEnabled());
    w.card->otherField(0)->setText(u" \n\t "_s);
    EXPECT_FALSE(w.card->submitButton()->isEnabled()) << "blanks are no answer";
    QTest::mouseClick(w.card->submitButton(), Qt::LeftButton);
    EXPECT_TRUE(session.settledResponses().isEmpty());
    w.card->otherField(0)->setText(u"  x  "_s);
    EXPECT_TRUE(w.card->submitButton()->isEnabled());
    EXPECT_EQ(w.card->answers()[0].other, u"  x  "_s) << "kept as typed";
    QTest::mouseClick(w.card->submitButton(), Qt::LeftButton);
    QTest::mouseClick(w.card->submitButton(), Qt::LeftButton);
    // The text is trimmed only on its way out: the card keeps "  x  " while the child gets "x".
    // The two clicks on submit yield a single response.
    EXPECT_EQ(answeredForms(session.settledResponses(1)), "q1 {Which <b>store</b>?=x | Which platforms?=B}");
    EXPECT_FALSE(session.chat->pendingQuestion());
}

// Both questions have an answer, one picked and one typed, before skip is clicked. If any of it
// slipped into the reply, the braces would not be empty.
TEST(QuestionFormCard, SkippingSendsEmptyAnswersWhateverWasChosen)
{
    PromptSession session;
    ASSERT_TRUE(
        session.openTurn({u"out "_s + PromptSession::questionLine(u"q1"_s, kTwoQuestions), u"wait never"_s}));
    ASSERT_TRUE(waitQuestion(session, u"q1"_s));
    FormWindow w(session);
    ASSERT_TRUE(w.waitArmed());
    w.click(0, 2);
    w.card->otherField(1)->setText(u"more"_s);
    QTest::mouseClick(w.card->skipButton(), Qt::LeftButton);
    QTest::mouseClick(w.card->skipButton(), Qt::LeftButton);
    EXPECT_EQ(answeredForms(session.settledResponses(1)), "q1 {}");
    // The activity text says that work goes on without an answer, so the session itself knows the
    // form was skipped.
    EXPECT_EQ(session.chat->currentActivity(), u"답 없이 진행 — 계속 진행 중…"_s);
}

// Return is tried in an inactive pane, then held down while the form changes, and finally pressed
// afresh on the new form. Only the first press in the active pane and the fresh one may submit.
TEST(QuestionFormCard, ReturnSubmitsOnlyInTheActivePaneAndNeverTheNextForm)
{
    const QJsonArray one{question(u"Go?"_s, u"Go"_s, {u"Yes"_s, u"No"_s})};
    PromptSession session;
    // The second form is printed only once the child has read the answer to the first. Both ask
    // the same question, so the ids and the chosen options tell the replies apart.
    ASSERT_TRUE(
        session.openTurn({u"out "_s + PromptSession::questionLine(u"q1"_s, one), u"wait control_response"_s,
                          u"out "_s + PromptSession::questionLine(u"q2"_s, one), u"wait never"_s}));
    ASSERT_TRUE(waitQuestion(session, u"q1"_s));
    FormWindow w(session, false);
    ASSERT_TRUE(w.waitArmed());
    // Picking an option works in an inactive pane too. The form is complete from here on, so
    // nothing but the inactive pane holds Return back.
    w.click(0, 0);
    w.card->otherField(0)->setFocus();
    QTest::keyClick(w.card->otherField(0), Qt::Key_Return);
    EXPECT_TRUE(session.settledResponses().isEmpty()) << "the pane is not the active one";

    w.card->setActive(true);
    // Only the press is sent, with no release, so the key counts as still down when q2 replaces
    // q1.
    QTest::simulateEvent(w.card->otherField(0), true, Qt::Key_Return, Qt::NoModifier, u"\r"_s, false);
    ASSERT_TRUE(waitQuestion(session, u"q2"_s));
    EXPECT_TRUE(w.card->answers()[0].selected.isEmpty()) << "a new form starts empty";
    // Makes q2 complete on purpose. An unanswered form would refuse the repeats anyway, and the
    // check would prove nothing.
    w.click(0, 1);
    // Ten repeats 30 ms apart hold the key for some 300 ms on the new form.
    for (int i = 0; i < 10; ++i)
        QTest::simulateEvent(&w.window, true, Qt::Key_Return, Qt::NoModifier, u"\r"_s, true, 30);
    EXPECT_EQ(answeredForms(session.settledResponses(1)), "q1 {Go?=Yes}");
    ASSERT_TRUE(w.waitArmed());
    // A new press once the form takes answers is deliberate and sends q2 with "No", the option
    // chosen above.
    QTest::keyClick(&w.window, Qt::Key_Return);
    EXPECT_EQ(answeredForms(session.responses(2)), "q1 {Go?=Yes}; q2 {Go?=No}");
}

TEST(QuestionFormCard, TitleHeadersAndAgentTextsAreShownAsWritten)
{
    PromptSession session;
    struct Case {
        qsizetype count;
        QString title;
    };
    // The title gives a number only when there is more than one question; none and one share the
    // plain wording.
    for (const Case& c :
         {Case{0, u"에이전트가 결정을 물었습니다"_s}, Case{1, u"에이전트가 결정을 물었습니다"_s},
          Case{3, u"에이전트가 3가지를 물었습니다"_s}}) {
        QuestionRequest request;
        request.requestId = u"r"_s;
        for (qsizetype i = 0; i < c.count; ++i)
            request.questions << QuestionRequest::Question{i, u"Q"_s, {}, {}, false};
        EXPECT_EQ(QuestionFormCard::title(request), c.title);
    }

    // Made by hand with no turn opened. Markup sits in the question, a label and a description,
    // and the second option has no description, to cover both forms of an option.
    QuestionRequest request{
        u"r"_s,
        std::nullopt,
        {QuestionRequest::Question{0,
                                   u"<h1>Pick</h1> &amp; go"_s,
                                   u""_s,
                                   {{u"<i>A</i>"_s, u"<b>bold</b>"_s}, {u"B"_s, std::nullopt}},
                                   false}},
        u"{}"_s,
        true};
    QuestionFormCard card(session.chat.get(), request, true);
    card.show();
    QStringList texts;
    // Visits every label in the block instead of named ones, so a text label added later is held
    // to plain text as well.
    for (QLabel* label : card.questionBlock(0)->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue; // a symbol
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        texts << label->text();
    }
    EXPECT_TRUE(texts.contains(u"<h1>Pick</h1> &amp; go"_s));
    EXPECT_TRUE(texts.contains(u"<i>A</i>"_s));
    EXPECT_TRUE(texts.contains(u"<b>bold</b>"_s));
    // Inside the option's button the description still draws in its own secondary tint, not ButtonText.
    QLabel* description = nullptr;
    for (QLabel* label : card.optionRows(0)[0]->findChildren<QLabel*>())
        if (label->text() == u"<b>bold</b>"_s)
            description = label;
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->palette().color(description->foregroundRole()),
              ViewStyle::tint(ViewStyle::TintRole::secondary));
    // The hint that several options may be chosen must be absent, since this question allows only
    // one.
    EXPECT_FALSE(texts.contains(u"여러 개 선택 가능"_s));
    EXPECT_EQ(card.otherField(0)->accessibleName(), u"<h1>Pick</h1> &amp; go 직접 입력"_s);
    EXPECT_EQ(card.otherField(0)->placeholderText(), u"직접 입력 (Other)"_s);
    // The spoken name joins label and description with a comma; an option without a description is
    // just its label, with no comma left over.
    EXPECT_EQ(card.optionRows(0)[0]->accessibleName(), u"<i>A</i>, <b>bold</b>"_s);
    EXPECT_EQ(card.optionRows(0)[1]->accessibleName(), u"B"_s);
    EXPECT_TRUE(card.remoteBadge()->isVisible());
    EXPECT_EQ(card.remoteBadge()->toolTip(), u"메신저에서 시작된 턴 — 답은 이 머신에서만 만듭니다"_s);
    EXPECT_EQ(card.skipButton()->toolTip(),
              u"답하지 않고 진행합니다 — 에이전트에 '선택 안 함'으로 전달(세션이 멈추지 않게)"_s);
    EXPECT_EQ(card.submitButton()->toolTip(), u"선택한 답을 에이전트에 전달"_s);
}

// The same list is measured with room to spare, in a window too small for it, and with one
// question left. It takes its full height if it can, gives way down to 132 and then scrolls, but a
// list shorter than that is not padded.
TEST(QuestionFormCard, ALongListTakesItsHeightWhenThereIsRoomAndScrollsFrom132Down)
{
    PromptSession session;
    QuestionRequest request;
    request.requestId = u"r"_s;
    for (qsizetype i = 0; i < 8; ++i)
        request.questions << QuestionRequest::Question{
            i, u"Question %1"_s.arg(i), u"H"_s, {{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}}, false};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* timeline = new QWidget;
    timeline->setMinimumHeight(40);
    // The stretch sends spare height to the timeline, so the card gets what it asks for and no
    // more, while the minimum of 40 keeps the timeline from giving up everything.
    layout->addWidget(timeline, 1);
    auto* card = new QuestionFormCard(session.chat.get(), request, true);
    layout->addWidget(card);
    window.resize(800, 2000);
    window.show();
    QApplication::processEvents();
    QScrollArea* list = card->questionList();
    const int full = list->widget()->height();
    EXPECT_GT(full, 132);
    EXPECT_EQ(list->height(), full) << "room enough: the whole list";
    // A height of 100 is less than the list's 132 alone, so the layout has to squeeze the list as
    // far as it will go.
    window.resize(800, 100);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(list->height(), 132) << "short of room: 132 and scrolling";
    // The content is taller than the visible part, so the rest is reached by scrolling and has not
    // been squashed.
    EXPECT_GT(list->widget()->height(), list->viewport()->height());

    // Keeps the first question only and takes a new id, so the card already on screen has to lay
    // itself out for a much shorter form.
    request.questions.resize(1);
    request.requestId = u"r2"_s;
    card->setRequest(request);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_LT(list->height(), 132) << "a short list keeps its own height";
    EXPECT_EQ(list->height(), list->widget()->height());
}
