#include <platform/StartupNotification.h>

#include <QGuiApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The message that ends a launcher's startup notification, as the desktop's specification spells it: an id
// with a space, a quote or a backslash is quoted and escaped, any other is written as it is.
TEST(StartupNotification, TheRemoveMessageQuotesOnlyWhatMustBeQuoted)
{
    const struct {
        QString id;
        QByteArray message;
    } cases[] = {
        {u"openbox-vorn-4711-host-vorn_TIME123456"_s, "remove: ID=openbox-vorn-4711-host-vorn_TIME123456"},
        {u"a b_TIME1"_s, "remove: ID=\"a b_TIME1\""},
        {u"a\"b\\c"_s, "remove: ID=\"a\\\"b\\\\c\""},
        {u"키보드_TIME9"_s, "remove: ID=\xED\x82\xA4\xEB\xB3\xB4\xEB\x93\x9C_TIME9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartupNotification::removeMessage(c.id), c.message) << c.id.toStdString();
}
