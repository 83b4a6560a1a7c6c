#include <messenger/ServiceDate.h>

#include <QTimeZone>
#include <gtest/gtest.h>

TEST(ServiceDate, ReadsTheDateHeaderAsServersSendItAndNothingElse)
{
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
    const struct {
        QByteArray header;
        std::optional<QDateTime> date;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", expected},
        {"  Sun, 06 Nov 1994 08:49:37 GMT ", expected},
        // Another zone, the obsolete forms and anything broken are not read.
        {"Sun, 06 Nov 1994 08:49:37 +0900", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sun, 31 Feb 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
        {"GMT", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceDate::parse(c.header), c.date) << c.header.constData();
}
