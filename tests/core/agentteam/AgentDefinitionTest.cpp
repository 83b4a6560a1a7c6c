/*
 * Pins down when agent definitions and their groups are equal or share an identity, when the store
 * of groups signals a change, and the exact text of the retirement notice. Identity and equality
 * are separate: two values can have the same id and still differ. The store compares by value
 * before it signals, so a new but equal list stays silent.
 */
#include <core/accounts/CursorRetirement.h>
#include <core/agentteam/AgentDefinition.h>
#include <core/agentteam/AgentTeamStore.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(AgentDefinition, ScopeIdentityEqualityAndHash)
{
    EXPECT_EQ(agentScopeFromRawValue(QStringLiteral("project")), AgentScope::project);
    EXPECT_EQ(agentScopeFromRawValue(QStringLiteral("user")), AgentScope::user);
    // Raw values match by exact case.
    EXPECT_EQ(agentScopeFromRawValue(QStringLiteral("User")), std::nullopt);
    EXPECT_EQ(agentScopeRawValue(AgentScope::user), QStringLiteral("user"));

    const AgentDefinition base{
        QStringLiteral("reviewer"), QStringLiteral("reviews"), std::nullopt,
        QStringLiteral("sonnet"),   AgentScope::user,          QStringLiteral("/h/.claude/agents/r.md")};
    AgentDefinition emptyTools = base;
    // A tools entry that is present but empty, where base has none at all; the two must not be
    // taken for the same definition.
    emptyTools.tools = QString();
    EXPECT_NE(base, emptyTools);
    EXPECT_NE(qHash(base), qHash(emptyTools)); // absent and empty hash differently
    EXPECT_EQ(qHash(base), qHash(AgentDefinition(base)));
    AgentDefinition moved = base;
    moved.name = QStringLiteral("other");
    // The name is not part of the id, so renaming keeps the identity while the values become
    // unequal.
    EXPECT_EQ(moved.id(), base.id());
    EXPECT_NE(moved, base);

    const AgentTeamStore::Group a{AgentScope::project, {base}};
    const AgentTeamStore::Group b{AgentScope::project, {}};
    // A group's id follows its scope, whatever agents it holds.
    EXPECT_EQ(a.id(), b.id());
    EXPECT_NE(a, b);
}

TEST(AgentTeamStore, NotifiesOnlyRealChanges)
{
    AgentTeamStore store;
    QSignalSpy groups(&store, &AgentTeamStore::groupsChanged);
    QSignalSpy context(&store, &AgentTeamStore::claudeContextChanged);
    EXPECT_FALSE(store.claudeContext());
    store.setClaudeContext(true);
    store.setClaudeContext(true);
    // One group without agents already differs from the initial empty list, so this call signals
    // and the equal one after it does not.
    store.setGroups({{AgentScope::user, {}}});
    store.setGroups({{AgentScope::user, {}}});
    EXPECT_EQ(context.count(), 1);
    EXPECT_EQ(groups.count(), 1);
}

TEST(CursorRetirement, MessageText)
{
    const QString head =
        QStringLiteral("Vorn은 이제 Claude 하나만 구동합니다. 아래 계정은 목록에서 빠졌습니다.\n\n");
    const QString body =
        QStringLiteral("지운 것은 없습니다 — 계정 항목은 accounts.json에, API 키(CURSOR_API_KEY_…)는 "
                       "secrets.env에 그대로 있고, 대화 기록은 cursor-agent가 쓰던 ~/.cursor/ 아래에 "
                       "남아 있습니다. 더 안 쓰신다면 아래 폴더에서 직접 지우셔도 됩니다.\n\n");
    const QString path = QStringLiteral("/home/me/.local/share/vorn");
    const QString tail = QStringLiteral("\n\n이 안내는 한 번만 표시됩니다.");
    // Each label becomes one bullet line, in the order given. Without labels the list goes
    // together with its blank line, and a line feed inside a label is passed on unchanged.
    EXPECT_EQ(CursorRetirement::message({QStringLiteral("Work"), QStringLiteral("Personal")}, path),
              head + QStringLiteral("· Work\n· Personal\n\n") + body + path + tail);
    EXPECT_EQ(CursorRetirement::message({}, path), head + body + path + tail);
    EXPECT_EQ(CursorRetirement::message({QStringLiteral("two\nlines")}, path),
              head + QStringLiteral("· two\nlines\n\n") + body + path + tail);
}
