/*
 * Keeps the stored name and question of each signal in one table whose row order is the enum
 * order. A signal is just its position: names and questions are read from the row at that index,
 * and the surface is worked out from ranges of positions. Lookup by name goes the other way and
 * walks the table. A new signal therefore needs its enumerator and its row at the same place, and
 * the ranges in surface() moved to match.
 */
#include "core/usage/FeatureSignal.h"

#include <QHashFunctions>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Row {
    QString rawValue;
    QString question;
};

// In case order; the surface follows from the position.
const QList<Row>& rows()
{
    // Row 0 belongs to appLaunched and row 31 to accountSwitched. Swapping two rows would give
    // both signals the other's name and question without any compile error.
    static const QList<Row> table{
        {u"app_launched"_s, u"얼마나 자주 앱을 켜나(다른 모든 숫자의 분모)?"_s},
        {u"session_started"_s, u"앱을 켠 사람이 채팅 세션까지 오나?"_s},
        {u"session_resumed"_s, u"이전 세션 이어가기 동선이 실제로 쓰이나?"_s},
        {u"message_sent"_s, u"세션을 열고 실제로 대화하나, 열고 마나?"_s},
        {u"turn_interrupted"_s, u"돌던 턴을 중간에 끊고 싶어지는 일이 얼마나 잦나?"_s},
        {u"permission_approved"_s, u"도구 권한 카드를 사람이 실제로 만나나?"_s},
        {u"permission_denied"_s, u"권한 거부가 실제로 일어나나(카드가 형식이 아닌가)?"_s},
        {u"tool_activity_expanded"_s, u"접힌 도구 줄(ADR 0064)을 실제로 펼쳐 보나?"_s},
        {u"issue_window_opened"_s, u"이슈 트래커를 여는 사람이 있나?"_s},
        {u"issue_tracking_started"_s, u"이슈가 없던 프로젝트가 온보딩을 통과하나?"_s},
        {u"issue_created"_s, u"이슈를 앱에서 만드나, 파일로만 만드나?"_s},
        {u"issue_status_changed"_s, u"신호 A(상태 줄이 움직인다)가 창업자 밖에서도 도나?"_s},
        {u"issue_handed_to_session"_s, u"웨지의 핵심 동작(일감을 통째로 세션에 넘김)이 일어나나?"_s},
        {u"issue_board_synced"_s, u"보드 맞추기(ADR 0055)가 쓰이나?"_s},
        {u"issue_graph_opened"_s, u"의존관계 그림(ADR 0056)이 쓰이나?"_s},
        {u"issue_kanban_opened"_s, u"관계 없는 이슈 칸반(ADR 0056 개정 3~5)이 쓰이나?"_s},
        {u"issue_detail_opened"_s, u"목록만 훑나, 이슈 안까지 들어가나?"_s},
        {u"issue_opened_from_chat"_s, u"세션에서 이슈로 되돌아오는 동선(채팅의 이슈 링크)이 도나?"_s},
        {u"schedule_window_opened"_s, u"반복 작업 화면을 찾아오나?"_s},
        {u"schedule_saved"_s, u"반복 작업을 세팅까지 하는 사람이 있나?"_s},
        {u"schedule_removed"_s, u"만들었다가 접나(세팅이 기대와 달랐나)?"_s},
        {u"schedule_run_manual"_s, u"예약을 기다리지 않고 손으로 돌려 보나?"_s},
        {u"schedule_run_started"_s, u"세팅한 반복이 정말 도나, 만들고 마나?"_s},
        {u"version_window_opened"_s, u"형상관리 창(ADR 0039)이 쓰이나?"_s},
        {u"version_action_used"_s, u"패널에서 보기만 하나, 거기서 일도 하나?"_s},
        {u"resume_panel_opened"_s, u"세션 히스토리를 뒤지나?"_s},
        {u"background_panel_opened"_s, u"병렬 작업 진행을 들여다보나?"_s},
        {u"composer_autocomplete_used"_s, u"컴포저 자동완성이 실제로 쓰이나?"_s},
        {u"composer_attachment_added"_s, u"스크린샷 보고 흐름이 도나?"_s},
        {u"project_added"_s, u"몇 개 프로젝트를 물리고 쓰나?"_s},
        {u"project_removed"_s, u"프로젝트를 붙였다 떼는 일이 잦나?"_s},
        {u"account_switched"_s, u"다계정 스위치가 실제로 쓰이나(한도 소진 대응)?"_s},
    };
    return table;
}

} // namespace

const QList<FeatureSignal::Surface>& FeatureSignal::Surface::allCases()
{
    static const QList<Surface> cases{session, issues, schedules, version, composer, setup};
    return cases;
}

std::optional<FeatureSignal::Surface> FeatureSignal::Surface::fromRawValue(const QString& raw)
{
    // Compares the label exactly; text that is no label gives nullopt.
    for (const Surface surface : allCases())
        if (surface.rawValue() == raw)
            return surface;
    return std::nullopt;
}

QString FeatureSignal::Surface::rawValue() const
{
    switch (m_case) {
    case session:
        return u"세션"_s;
    case issues:
        return u"이슈"_s;
    case schedules:
        return u"반복 작업"_s;
    case version:
        return u"형상관리"_s;
    case composer:
        return u"컴포저·패널"_s;
    case setup:
        return u"프로젝트·계정"_s;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new surface gets no label.
    return {};
}

const QList<FeatureSignal>& FeatureSignal::allCases()
{
    static const QList<FeatureSignal> cases = [] {
        QList<FeatureSignal> all;
        // The table's length sets how many signals are listed: an enumerator without a row would
        // be missing here.
        for (int i = 0; i < rows().size(); ++i)
            all.append(FeatureSignal(static_cast<Case>(i)));
        return all;
    }();
    return cases;
}

std::optional<FeatureSignal> FeatureSignal::fromRawValue(const QString& raw)
{
    // The row index found is the enum value, so \"message_sent\" in row 3 gives messageSent.
    for (int i = 0; i < rows().size(); ++i)
        if (rows().at(i).rawValue == raw)
            return FeatureSignal(static_cast<Case>(i));
    return std::nullopt;
}

QString FeatureSignal::rawValue() const
{
    // Uses the enum value as the index with no range check of its own, so every case must have its
    // row.
    return rows().at(m_case).rawValue;
}

QString FeatureSignal::question() const
{
    return rows().at(m_case).question;
}

FeatureSignal::Surface FeatureSignal::surface() const
{
    // Runs of 8 session, 10 issues, 5 schedules, 2 version, 4 composer and 3 setup signals.
    const int i = m_case;
    // Each bound is the running total of the runs: 8, 8 + 10 = 18, then 23, 25 and 29.
    // issueOpenedFromChat is 17 and falls under issues, scheduleWindowOpened is 18 and falls under
    // schedules.
    if (i < 8)
        return Surface::session;
    if (i < 18)
        return Surface::issues;
    if (i < 23)
        return Surface::schedules;
    if (i < 25)
        return Surface::version;
    if (i < 29)
        return Surface::composer;
    return Surface::setup;
}

size_t qHash(FeatureSignal signal, size_t seed) noexcept
{
    // Hashes the name through Qt's QString overload. Equal signals have equal names, as a hash key
    // needs.
    return qHash(signal.rawValue(), seed);
}

size_t qHash(FeatureSignal::Surface surface, size_t seed) noexcept
{
    return qHash(surface.rawValue(), seed);
}
