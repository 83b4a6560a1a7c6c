// Remote message texts: the start-command parser and the dangerous-pattern detector take any text, and
// the detector's patterns finish in time on long hostile ones.

#include "FuzzCheck.h"

#include <messenger/policy/DangerousPatternDetector.h>
#include <messenger/policy/StartCommandParser.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)StartCommandParser::parse(text);
    const std::optional<QString> label = DangerousPatternDetector::defaultDetector().firstMatch(text);
    // A search that gives up would hold every such message for a confirmation.
    FuzzCheck::require(!label || !label->contains(QStringLiteral("detector match failed")),
                       "a detector search gave up");
    return 0;
}
