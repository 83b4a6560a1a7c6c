/*
 * Drives a ConversationModel through appends, inserts, updates, removals and whole-list
 * replacement, and checks both the resulting rows and the signals a view would receive. In the
 * first test a QAbstractItemModelTester watches the model while signal spies count its
 * announcements; the counts accumulate, so the steps there depend on their order. The second test
 * fills one row and reads it back role by role.
 */
#include <agent/session/ConversationModel.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

ChatMessage row(const QString& text, ChatMessage::Role role = ChatMessage::Role::assistant)
{
    ChatMessage m;
    m.id = QUuid::createUuid();
    m.role = role;
    m.text = text;
    return m;
}

QStringList texts(const ConversationModel& model)
{
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
        out << model.data(model.index(r, 0), ConversationModel::TextRole).toString();
    return out;
}

} // namespace

TEST(ConversationModel, EveryChangeIsOneRowAndNeverAReset)
{
    ConversationModel model;
    // Fatal mode aborts the run at the first broken model rule, so a wrong announcement fails even
    // where no expectation looks at it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    model.append(row(u"a"_s));
    model.append(row(u"c"_s));
    model.insert(1, row(u"b"_s));
    EXPECT_EQ(texts(model), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    ASSERT_EQ(inserted.count(), 3);
    // rowsInserted carries parent, first and last; both being 1 means the third call announced
    // just the row put between a and c.
    EXPECT_EQ(inserted.at(2).at(1).toInt(), 1);
    EXPECT_EQ(inserted.at(2).at(2).toInt(), 1);

    const QUuid idOfB = model.at(1).id;
    model.update(1, [](ChatMessage& m) {
        m.text += u"!"_s;
        m.id = QUuid::createUuid(); // a row keeps its identity whatever the change does
    });
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.at(1).id, idOfB);
    EXPECT_EQ(model.rowOf(idOfB), 1);
    // The callback leaves the row as it was, so the count must stay at the 1 reached by the update
    // above.
    model.update(1, [](ChatMessage&) {});
    EXPECT_EQ(changed.count(), 1) << "an update that changes nothing is not announced";

    model.remove(0);
    EXPECT_EQ(texts(model), (QStringList{u"b!"_s, u"c"_s}));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(model.rowOf(QUuid::createUuid()));

    model.replaceAll({row(u"x"_s), row(u"y"_s), row(u"z"_s)});
    EXPECT_EQ(texts(model), (QStringList{u"x"_s, u"y"_s, u"z"_s}));
    // Its own rows handed back (a session resumed onto what it shows) keep every row.
    model.replaceAll(model.messages());
    EXPECT_EQ(texts(model), (QStringList{u"x"_s, u"y"_s, u"z"_s}));
    model.replaceAll({});
    EXPECT_EQ(model.rowCount(), 0);
    // This spy has listened since before the first append, so it covers the three replaceAll calls
    // too, including the one that empties the model.
    EXPECT_EQ(reset.count(), 0);
}

TEST(ConversationModel, RolesExposeTheRowFields)
{
    ConversationModel model;
    ChatMessage m = row(u"hi"_s, ChatMessage::Role::user);
    m.streaming = true;
    m.isError = true;
    m.attachments = {u"/a"_s};
    // Default-built tools are enough here, since ToolCountRole gives the length of the list.
    m.tools = {ToolActivity{}, ToolActivity{}};
    model.append(m);
    const QModelIndex at = model.index(0, 0);
    EXPECT_EQ(model.data(at, Qt::DisplayRole).toString(), u"hi"_s);
    EXPECT_EQ(model.data(at, ConversationModel::IdRole).toUuid(), m.id);
    EXPECT_EQ(model.data(at, ConversationModel::RoleRole).toInt(), int(ChatMessage::Role::user));
    EXPECT_TRUE(model.data(at, ConversationModel::StreamingRole).toBool());
    EXPECT_TRUE(model.data(at, ConversationModel::IsErrorRole).toBool());
    EXPECT_EQ(model.data(at, ConversationModel::AttachmentsRole).toStringList(), QStringList{u"/a"_s});
    EXPECT_EQ(model.data(at, ConversationModel::ToolCountRole).toInt(), 2);
    // Row 5 lies past the single row, which must give an invalid QVariant rather than an empty
    // string.
    EXPECT_FALSE(model.data(model.index(5, 0), Qt::DisplayRole).isValid());
}
